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
        paths.insert(store.put(std::string(70'000, static_cast<char>('a' + i % 26))));
    // 128 random bits each: no two alike, nothing to count along.
    ASSERT_EQ(paths.size(), 100);
    QRegularExpression const shape(QStringLiteral("^/reply/[0-9a-f]{32}$"));
    for (QString const& path : paths)
        EXPECT_TRUE(shape.match(path).hasMatch()) << path.toStdString();

    QString const path = store.put("{\"packs\":[]}");
    EXPECT_EQ(store.take(path), "{\"packs\":[]}");
    EXPECT_EQ(store.take(path), std::nullopt);
    EXPECT_EQ(store.take(QStringLiteral("/reply/00000000000000000000000000000000")), std::nullopt);
    EXPECT_EQ(store.take(path.toUpper()), std::nullopt);

    store.clear();
    EXPECT_EQ(store.size(), 0);
    EXPECT_EQ(store.take(*paths.begin()), std::nullopt);
}

TEST(ReplyStore, AReplyNobodyReadsGoes)
{
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    ReplyStore store(20);
    // Started before the reply is put, so the clock never reads less than the reply's age.
    QElapsedTimer clock;
    clock.start();
    QString const unread = store.put("[1]");
    QString const read_soon = store.put("[2]");
    EXPECT_EQ(store.take(read_soon), "[2]");
    while (store.size() > 0 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(store.take(unread), std::nullopt);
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
