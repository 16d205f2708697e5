#include "reply_store.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>

namespace tamsi::shell {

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

    auto text_at = [&store](QString const& path) -> std::optional<std::string> {
        std::optional<ReplyPart> part = store.take(path);
        return part ? std::optional(std::string(part->view())) : std::nullopt;
    };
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
    ReplyLocation const location = store.put(text);
    ASSERT_GT(location.parts, 3);
    std::string joined;
    // Any order, each part once; the reply goes with its last part.
    for (int index = location.parts - 1; index >= 0; --index) {
        std::optional<ReplyPart> part = store.take(location.path + QStringLiteral("/%1").arg(index));
        ASSERT_TRUE(part) << index;
        EXPECT_GT(part->length, 0U);
        EXPECT_NE(static_cast<unsigned char>(text[part->offset]) & 0xC0, 0x80) << "part " << index << " begins inside a character";
        joined.insert(0, part->view());
        EXPECT_EQ(store.size(), index == 0 ? 0 : 1);
    }
    EXPECT_EQ(joined, text);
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
        EXPECT_EQ(reply_part_starts(text, part_bytes), starts) << text << " in parts of " << part_bytes;
    }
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
    ASSERT_TRUE(store.take(read_soon));
    while (store.size() > 0 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(store.take(unread));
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
