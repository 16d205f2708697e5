#include "reply_store.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>

namespace tamsi::shell {

namespace {

// A text handed out in pieces of `bytes` bytes each, cut wherever that falls: inside strings,
// escapes and characters alike.
class CutText final : public PieceSource {
public:
    CutText(std::string text, std::size_t bytes)
        : m_text(std::move(text))
        , m_bytes(bytes)
    {
    }
    std::size_t size() const override { return m_text.size(); }
    void write(PieceSink& sink) const override
    {
        for (std::size_t at = 0; at < m_text.size(); at += m_bytes)
            sink.put(std::string_view(m_text).substr(at, m_bytes));
    }

private:
    std::string m_text;
    std::size_t m_bytes;
};

// `text` whole, and cut into pieces of every size from one byte up to a little more than half of it.
std::vector<std::pair<std::string, ReplyText>> every_cut_of(std::string const& text)
{
    std::vector<std::pair<std::string, ReplyText>> cuts { { "whole", ReplyText(text) } };
    for (std::size_t bytes = 1; bytes <= text.size() / 2 + 1; ++bytes)
        cuts.emplace_back("pieces of " + std::to_string(bytes), ReplyText(std::make_shared<CutText>(text, bytes)));
    return cuts;
}

std::optional<std::string> text_read(ReplyStore& store, QString const& path)
{
    std::optional<ReplyStore::Read> read = store.read(path);
    if (!read)
        return std::nullopt;
    if (auto const* part = std::get_if<ReplyPart>(&*read))
        return part->str();
    return std::get<std::string>(*read);
}

}

TEST(ReplyStore, EachReplyIsReadOnceAtAPathOfItsOwn)
{
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    ReplyStore store;
    QSet<QString> paths;
    for (int i = 0; i < 100; ++i)
        paths.insert(store.put(std::string(70'000, static_cast<char>('a' + i % 26))).path);
    // 128 random bits each: no two alike, nothing to count along.
    ASSERT_EQ(paths.size(), 100);
    QRegularExpression const shape(QStringLiteral("^/reply/[0-9a-f]{32}$"));
    for (QString const& path : paths)
        EXPECT_TRUE(shape.match(path).hasMatch()) << path.toStdString();

    auto text_at = [&store](QString const& path) { return text_read(store, path); };
    ReplyLocation const location = store.put("{\"packs\":[]}");
    ASSERT_EQ(location.parts, 1);
    QString const path = location.path + QStringLiteral("/0");
    for (QString const& wrong : { location.path, location.path + QStringLiteral("/1"), location.path + QStringLiteral("/00"),
             location.path + QStringLiteral("/+0"), location.path + QStringLiteral("/-0"), location.path + QStringLiteral("/ 0"),
             path.toUpper(), QStringLiteral("/reply/00000000000000000000000000000000/0") })
        EXPECT_EQ(text_at(wrong), std::nullopt) << wrong.toStdString();
    EXPECT_EQ(text_at(path), "{\"packs\":[]}");
    EXPECT_EQ(text_at(path), std::nullopt);
    EXPECT_EQ(store.size(), 100);

    store.clear();
    EXPECT_EQ(store.size(), 0);
    EXPECT_EQ(text_at(*paths.begin() + QStringLiteral("/0")), std::nullopt);
}

TEST(ReplyStore, ALargeReplyIsReadInPartsThatJoinToItsText)
{
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    ReplyStore store(ReplyStore::EXPIRY_MS, 4);
    // "é" and "✓" are two and three bytes long: a cut at every fourth byte would fall inside them.
    std::string const text = "[\"Néon ✓\",\"ab\",\"✓✓\"]";
    for (auto const& [cut, reply] : every_cut_of(text)) {
        ReplyLocation const location = store.put(reply);
        ASSERT_GT(location.parts, 3) << cut;
        std::string joined;
        // Any order, each part once; the reply goes with its last part.
        for (int index = location.parts - 1; index >= 0; --index) {
            std::optional<ReplyStore::Read> read = store.read(location.path + QStringLiteral("/%1").arg(index));
            ASSERT_TRUE(read && std::holds_alternative<ReplyPart>(*read)) << cut << ", part " << index;
            ReplyPart const& part = std::get<ReplyPart>(*read);
            EXPECT_GT(part.length, 0U);
            EXPECT_NE(static_cast<unsigned char>(text[part.offset]) & 0xC0, 0x80) << cut << ": part " << index << " begins inside a character";
            joined.insert(0, part.str());
            EXPECT_EQ(store.size(), index == 0 ? 0 : 1);
        }
        EXPECT_EQ(joined, text) << cut;
    }
}

TEST(ReplyStore, PartsBeginBetweenCharacters)
{
    struct Case {
        std::string text;
        std::size_t part_bytes;
        std::vector<std::size_t> starts;
    };
    for (auto const& [text, part_bytes, starts] : std::initializer_list<Case> {
             { "", 4, { 0 } },
             { "abc", 4, { 0 } },
             { "abcd", 4, { 0 } },
             { "abcde", 4, { 0, 4 } },
             { "abc\u00e9e", 4, { 0, 5 } },
             { "abc\u2713\u2713", 4, { 0, 6 } },
             { "\u2713\u2713\u2713", 1, { 0, 3, 6 } },
             { "ab\u2713", 3, { 0 } },
         }) {
        EXPECT_EQ(reply_part_starts(StoredText(text), part_bytes), starts) << text << " in parts of " << part_bytes;
    }
}

TEST(ReplyStore, AnOutlineTakesOutTheLongStringsWhereverThePiecesAreCut)
{
    // With strings of 8 bytes or more counted long: escaped quotation marks and backslashes inside
    // and outside long strings, a string that begins with U+0000 (which would read as a reference),
    // a long string in an array, and non-ASCII text.
    std::string const text = R"({"a":"short","b":"long string","c":"x\"y\\\"z long","d":"\u0000","e":["abcdefgh", "é✓"],"f":"\\","g":"\u00001"})";
    std::string const outline = R"({"a":"short","b":"\u00000","c":"\u00001","d":"\u00002","e":["\u00003", "é✓"],"f":"\\","g":"\u00004"})";
    std::string const strings = R"(["long string","x\"y\\\"z long","\u0000","abcdefgh","\u00001"])";
    for (auto const& [cut, reply] : every_cut_of(text)) {
        StoredText const stored(reply);
        ReplyOutline const found = outline_reply(stored, 8);
        EXPECT_EQ(found.text, outline) << cut;
        std::string listed = "[";
        for (ReplyOutline::Span const& span : found.strings)
            listed += (listed.size() > 1 ? "," : "") + stored.copy(span.offset, span.length);
        EXPECT_EQ(listed + "]", strings) << cut;
    }
}

TEST(ReplyStore, AReplyReadInOutlineGivesItsStringsUntilReleased)
{
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    ReplyStore store;
    std::string const long_a(OUTLINE_STRING_BYTES, 'a');
    std::string const long_b(OUTLINE_STRING_BYTES + 1, 'b');
    ReplyLocation const location = store.put(ReplyText(std::make_shared<CutText>("{\"packs\":[\"" + long_a + "\",\"x\",\"" + long_b + "\"]}", 100)));
    QString const strings = location.path + QStringLiteral("/strings/");
    // No strings before the outline has been read, and the outline once.
    EXPECT_EQ(text_read(store, strings + QStringLiteral("0")), std::nullopt);
    EXPECT_EQ(text_read(store, location.path + QStringLiteral("/outline")), R"({"packs":["\u00000","x","\u00001"]})");
    EXPECT_EQ(text_read(store, location.path + QStringLiteral("/outline")), std::nullopt);
    // Any strings, in the order asked, as often as asked.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(text_read(store, strings + QStringLiteral("1,0,1")), "[\"" + long_b + "\",\"" + long_a + "\",\"" + long_b + "\"]");
        EXPECT_EQ(text_read(store, strings + QStringLiteral("0")), "[\"" + long_a + "\"]");
    }
    QStringList too_many;
    for (int i = 0; i <= ReplyStore::STRINGS_PER_READ; ++i)
        too_many << QStringLiteral("0");
    for (QString const& wrong : { QString(), QStringLiteral("2"), QStringLiteral("01"), QStringLiteral("-1"), QStringLiteral("0,"),
             QStringLiteral("0,,1"), QStringLiteral(" 0"), too_many.join(u',') })
        EXPECT_EQ(text_read(store, strings + wrong), std::nullopt) << wrong.left(20).toStdString();
    EXPECT_EQ(text_read(store, location.path + QStringLiteral("/release")), "");
    EXPECT_EQ(store.size(), 0);
    EXPECT_EQ(text_read(store, strings + QStringLiteral("0")), std::nullopt);
    EXPECT_EQ(text_read(store, location.path + QStringLiteral("/0")), std::nullopt);
}

TEST(ReplyStore, AReplyNobodyReadsGoes)
{
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    ReplyStore store(20);
    // Started before the reply is put, so the clock never reads less than the reply's age.
    QElapsedTimer clock;
    clock.start();
    QString const unread = store.put("[1]").path + QStringLiteral("/0");
    QString const read_soon = store.put("[2]").path + QStringLiteral("/0");
    ASSERT_TRUE(store.read(read_soon));
    while (store.size() > 0 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(store.read(unread));
    EXPECT_GE(clock.elapsed(), 20);
}

TEST(ReplyStore, OnlyTheAppsOwnDocumentsMayReadReplies)
{
    struct Case {
        char const* method;
        char const* initiator;
        bool allowed;
    };
    for (auto const& [method, initiator, allowed] : std::initializer_list<Case> {
             { "GET", "app://tamsi", true },
             { "POST", "app://tamsi", false },
             { "GET", "", false },
             { "GET", "null", false },
             { "GET", "https://tamsi", false },
             { "GET", "app://other", false },
             { "GET", "app://tamsi:8080", false },
             { "GET", "http://127.0.0.1:47613", false },
         }) {
        EXPECT_EQ(may_read_reply(method, QUrl(QString::fromLatin1(initiator))), allowed) << method << " " << initiator;
    }
}

}
