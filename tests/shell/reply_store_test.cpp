/*
 * Drives a ReplyStore through the paths it hands out. A reply goes in with put, is read in outline
 * at its path plus "/outline", has its long strings fetched by index under "/strings/", and leaves
 * by "/release", clear or the passing of time. The path decides what a read does, so the tests
 * mostly compare what text_read gives for right and wrong paths. Tests that use a store first make
 * a QCoreApplication.
 */
#include "reply_store.hpp"

#include "cut_text.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>

namespace tamsi::shell {

using testing::CutText;

namespace {

// Flattens both kinds of read to plain text, so a test can compare them with a literal. A refused
// path gives nullopt, which stays distinct from the empty text that a release answers with.
std::optional<std::string> text_read(ReplyStore& store, QString const& path)
{
    std::optional<ReplyStore::Read> read = store.read(path);
    if (!read)
        return std::nullopt;
    if (auto const* strings = std::get_if<StringList>(&*read))
        return strings->str();
    return std::get<std::string>(*read);
}

}

TEST(ReplyStore, EachReplyIsReadAtAPathOfItsOwn)
{
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    ReplyStore store;
    QSet<QString> paths;
    // The letters repeat after 26 replies, so replies 0 and 26 hold the same text and must still
    // get different paths.
    for (int i = 0; i < 100; ++i)
        paths.insert(store.put(std::string(70'000, static_cast<char>('a' + i % 26))).path);
    // 128 random bits each: no two alike, nothing to count along.
    ASSERT_EQ(paths.size(), 100);
    QRegularExpression const shape(QStringLiteral("^/reply/[0-9a-f]{32}$"));
    for (QString const& path : paths)
        EXPECT_TRUE(shape.match(path).hasMatch()) << path.toStdString();

    ReplyLocation const location = store.put("{\"packs\":[]}");
    QString const outline = location.path + QStringLiteral("/outline");
    // None of these refused reads may use up the outline, which can be read once: the right path
    // still has to give it afterwards.
    for (QString const& wrong : { location.path, location.path + QStringLiteral("/"), location.path + QStringLiteral("/0"),
             outline + QStringLiteral("/"), location.path + QStringLiteral("/Outline"), outline.toUpper(),
             location.path + QStringLiteral("/strings"), QStringLiteral("/reply/00000000000000000000000000000000/outline") })
        EXPECT_EQ(text_read(store, wrong), std::nullopt) << wrong.toStdString();
    EXPECT_EQ(text_read(store, outline), "{\"packs\":[]}");
    // The 100 replies and this one. Reading an outline does not take the reply out of the store.
    EXPECT_EQ(store.size(), 101);

    store.clear();
    EXPECT_EQ(store.size(), 0);
    EXPECT_EQ(text_read(store, *paths.begin() + QStringLiteral("/outline")), std::nullopt);
}

TEST(ReplyStore, AListOfStringsReadsTheSameWhateverTheReadsSizes)
{
    std::string const text = R"(["ab","c\"d","\u00e9f"])";
    auto const stored = std::make_shared<StoredText const>(ReplyText(std::make_shared<CutText>(text, 3)));
    // A limit of 1 byte makes even "ab" count as long, so all three strings get a span.
    std::vector<ReplyOutline::Span> const spans = outline_reply(*stored, 1).strings;
    ASSERT_EQ(spans.size(), 3U);
    struct Case {
        std::vector<std::size_t> indexes;
        std::string json;
    };
    // The spans are joined as they stand in the text, escapes included, in the order asked and
    // with repeats. Indexes 2, 0, 2 give 9 + 4 + 9 bytes of quoted strings, two commas and two
    // brackets: 26 bytes.
    for (auto const& [indexes, json] : std::initializer_list<Case> {
             { {}, "[]" },
             { { 1 }, R"(["c\"d"])" },
             { { 2, 0, 2 }, R"(["\u00e9f","ab","\u00e9f"])" },
         }) {
        std::vector<ReplyOutline::Span> asked;
        for (std::size_t index : indexes)
            asked.push_back(spans[index]);
        StringList const list(stored, asked);
        ASSERT_EQ(list.size(), json.size());
        // Each step size starts its reads at other offsets, within strings, commas and brackets.
        // With 26 bytes and a step of 5, the last read starts at 25 and takes 1 byte. A byte that
        // no read fills stays "?" and fails the comparison.
        for (std::size_t step = 1; step <= json.size(); ++step) {
            std::string read(json.size(), '?');
            for (std::size_t at = 0; at < json.size(); at += step)
                list.copy_to(at, std::min(step, json.size() - at), read.data() + at);
            EXPECT_EQ(read, json) << "read " << step << " bytes at a time";
        }
    }
}

// A reply of a mapped file lets its pages go once its outline is made, and a list of its strings
// again each time the copy moves on to another block of the text: once per block, not per string.
TEST(ReplyStore, ReadingAReplyLetsItsPagesGoAsItGoes)
{
    class CountedReleases final : public PieceSource {
    public:
        explicit CountedReleases(std::string text)
            : m_text(std::move(text))
        {
        }
        std::size_t size() const override { return m_text.size(); }
        void write(PieceSink& sink) const override { sink.put(m_text); }
        void release_pages() const override { ++releases; }
        // Mutable because release_pages is const and still has to count.
        mutable int releases = 0;

    private:
        std::string m_text;
    };
    // Six strings of 1 MiB: two in each of the text's first three blocks of 2 MiB.
    std::string text = "[";
    // Each string takes 2^20 - 6 bytes with its quotes. With five commas and two brackets the text
    // has 6,291,427 bytes, 29 short of 6 MiB, so it fills three blocks and does not reach a
    // fourth.
    for (char letter : std::string("abcdef"))
        text += (text.size() > 1 ? ",\"" : "\"") + std::string((1 << 20) - 8, letter) + "\"";
    text += "]";
    auto source = std::make_shared<CountedReleases>(text);
    PreparedReply const prepared = prepare_reply(ReplyText(source));
    EXPECT_EQ(source->releases, 1);
    ASSERT_EQ(prepared.outline.strings.size(), 6U);

    // The text is a bare array without spaces, so the list of all its strings has to equal it byte
    // for byte.
    StringList const all(prepared.text, prepared.outline.strings);
    std::string read(all.size(), '?');
    all.copy_to(0, all.size(), read.data());
    // Compared outside EXPECT_EQ, which would print megabytes on a failure.
    EXPECT_TRUE(read == text);
    // One release from preparing the reply, then one for each move, from the first block to the
    // second and from the second to the third. Counting per string would give more.
    EXPECT_EQ(source->releases, 1 + 2);
}

TEST(ReplyStore, AReplyReadInOutlineGivesItsStringsUntilReleased)
{
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    ReplyStore store;
    // One string right at the limit and one a byte above it: both leave the outline, while the
    // short "x" stays in it.
    std::string const long_a(OUTLINE_STRING_BYTES, 'a');
    std::string const long_b(OUTLINE_STRING_BYTES + 1, 'b');
    ReplyLocation const location = store.put(ReplyText(std::make_shared<CutText>("{\"packs\":[\"" + long_a + "\",\"x\",\"" + long_b + "\"]}", 100)));
    EXPECT_EQ(location.strings, 2);
    QString const strings = location.path + QStringLiteral("/strings/");
    // The strings may be read before the outline, which is read once.
    EXPECT_EQ(text_read(store, strings + QStringLiteral("1")), "[\"" + long_b + "\"]");
    EXPECT_EQ(text_read(store, location.path + QStringLiteral("/outline")), R"({"packs":["\u00000","x","\u00001"]})");
    EXPECT_EQ(text_read(store, location.path + QStringLiteral("/outline")), std::nullopt);
    // Any strings, in the order asked, as often as asked.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(text_read(store, strings + QStringLiteral("1,0,1")), "[\"" + long_b + "\",\"" + long_a + "\",\"" + long_b + "\"]");
        EXPECT_EQ(text_read(store, strings + QStringLiteral("0")), "[\"" + long_a + "\"]");
        // A range counts both ends: 1,0-1 asks for strings 1, 0 and 1, just as 1,0,1 does.
        EXPECT_EQ(text_read(store, strings + QStringLiteral("1,0-1")), "[\"" + long_b + "\",\"" + long_a + "\",\"" + long_b + "\"]");
    }
    QStringList too_many;
    // The loop runs one past the limit. Each index is valid by itself, so only their number can
    // get the read refused.
    for (int i = 0; i <= ReplyStore::STRINGS_PER_READ; ++i)
        too_many << QStringLiteral("0");
    // With two strings the highest index is 1, so both 2 and the range 0-2 reach too far. The
    // other short ones are malformed or, like 1-0, run backwards.
    for (QString const& wrong : { QString(), QStringLiteral("2"), QStringLiteral("01"), QStringLiteral("-1"), QStringLiteral("0,"),
             QStringLiteral("0,,1"), QStringLiteral(" 0"), QStringLiteral("1-0"), QStringLiteral("0-2"), QStringLiteral("0-"), QStringLiteral("0-1-1"),
             too_many.join(u',') })
        EXPECT_EQ(text_read(store, strings + wrong), std::nullopt) << wrong.left(20).toStdString();
    // A release answers with empty text, not with a refusal, and drops the reply together with its
    // strings.
    EXPECT_EQ(text_read(store, location.path + QStringLiteral("/release")), "");
    EXPECT_EQ(store.size(), 0);
    EXPECT_EQ(text_read(store, strings + QStringLiteral("0")), std::nullopt);
    EXPECT_EQ(text_read(store, location.path + QStringLiteral("/0")), std::nullopt);
}

TEST(ReplyStore, AReplyNobodyReleasesGoes)
{
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    ReplyStore store(20);
    // Started before the reply is put, so the clock never reads less than the reply's age.
    QElapsedTimer clock;
    clock.start();
    // One reply is never read and the other is read in outline but not released. Both have to go.
    QString const unread = store.put("[1]").path;
    QString const read = store.put("[2]").path;
    ASSERT_TRUE(store.read(read + QStringLiteral("/outline")));
    // Events are processed while waiting, and the limit of 5 seconds turns a reply that stays into
    // a failure instead of a hang.
    while (store.size() > 0 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(store.read(unread + QStringLiteral("/outline")));
    EXPECT_FALSE(store.read(read + QStringLiteral("/release")));
    // The loop ends once the store is empty, so this shows that the last reply did not go before
    // its 20 ms were over.
    EXPECT_GE(clock.elapsed(), 20);
}

TEST(ReplyStore, OnlyTheAppsOwnDocumentsMayReadReplies)
{
    struct Case {
        char const* method;
        char const* initiator;
        bool allowed;
    };
    // Only the first case passes; the others differ from it in method, scheme, host or port, or
    // name no origin at all. "null" is how browsers write an opaque origin, and QUrl parses it as
    // a relative path.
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
