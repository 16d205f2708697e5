#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>
#include <string>

namespace tamsi::shell {

// Large command replies wait here until the page reads them through the app scheme, as a response
// body that the page parses itself: a reply of 100 MB then crosses to the page at memory speed
// instead of being escaped into a web channel message and parsed twice.
//
// Each reply is kept under a fresh token of 128 random bits, handed to the page through the web
// channel, and given out once: the first read takes it. A reply that nobody reads goes after
// `expiry_ms`, and every reply goes when the page loads anew. Used on the UI thread only.
class ReplyStore : public QObject {
    Q_OBJECT
public:
    // The path under the app host where replies are read: "/reply/" and the token.
    static constexpr char PATH_PREFIX[] = "/reply/";
    static constexpr int EXPIRY_MS = 60'000;

    explicit ReplyStore(int expiry_ms = EXPIRY_MS, QObject* parent = nullptr)
        : QObject(parent)
        , m_expiry_ms(expiry_ms)
    {
    }

    // Keeps `text` and answers the path the page reads it at.
    QString put(std::string text);
    // The reply at `path`, taken out of the store; nothing when there is none (never put, already
    // read, expired or cleared).
    std::optional<std::string> take(QString const& path);
    void clear() { m_replies.clear(); }
    qsizetype size() const { return m_replies.size(); }

private:
    int m_expiry_ms;
    QHash<QString, std::string> m_replies;
};

// Whether a request to the app scheme may read a reply: a GET from a document of the app's own
// origin. Any other page (none is ever loaded, but the scheme is the engine's to route) and requests
// without an initiator, such as a navigation typed into the engine, are refused.
bool may_read_reply(QByteArray const& method, QUrl const& initiator);

}
