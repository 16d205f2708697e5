#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tamsi::shell {

// One part of a stored reply: a stretch of its text, which the text outlives.
struct ReplyPart {
    std::shared_ptr<std::string const> text;
    std::size_t offset = 0;
    std::size_t length = 0;

    std::string_view view() const { return std::string_view(*text).substr(offset, length); }
};

// Where the page reads a stored reply: `parts` paths, `path` followed by "/" and 0, 1, ...
struct ReplyLocation {
    QString path;
    int parts = 0;
};

// Large command replies wait here until the page reads them through the app scheme, as response
// bodies that the page parses itself: a reply of 100 MB then crosses to the page without being
// escaped into a web channel message and parsed twice.
//
// A reply is cut into parts of about PART_BYTES, read one after another: a page that keeps only
// part of a large value (the library's cards) takes it in as it arrives and never holds the whole
// text, and each part is served as the text it is (a part that is all ASCII as Latin-1, which the
// engine keeps one byte a character). A cut never falls inside a UTF-8 sequence, so each part is
// whole text of its own.
//
// Each reply is kept under a fresh token of 128 random bits, handed to the page through the web
// channel, and each of its parts is given out once. A reply goes when its last part has been
// read, after `expiry_ms` if it is not read by then, and when the page loads anew. Used on the UI
// thread only.
class ReplyStore : public QObject {
    Q_OBJECT
public:
    // The path under the app host where replies are read: "/reply/" and the token.
    static constexpr char PATH_PREFIX[] = "/reply/";
    static constexpr int EXPIRY_MS = 60'000;
    static constexpr std::size_t PART_BYTES = 4 * 1024 * 1024;

    explicit ReplyStore(int expiry_ms = EXPIRY_MS, std::size_t part_bytes = PART_BYTES, QObject* parent = nullptr)
        : QObject(parent)
        , m_expiry_ms(expiry_ms)
        , m_part_bytes(part_bytes)
    {
    }

    // Keeps `text` and answers where the page reads it.
    ReplyLocation put(std::string text);
    // The part at `path` ("/reply/<token>/<index>"), given out once; nothing when there is none
    // (never put, already read, expired or cleared).
    std::optional<ReplyPart> take(QString const& path);
    void clear() { m_replies.clear(); }
    qsizetype size() const { return m_replies.size(); }

private:
    struct Stored {
        std::shared_ptr<std::string const> text;
        // Where each part begins; the last part ends at the text's end.
        std::vector<std::size_t> starts;
        std::vector<bool> read;
        std::size_t unread = 0;
    };

    int m_expiry_ms;
    std::size_t m_part_bytes;
    QHash<QString, Stored> m_replies;
};

// Where the parts of `text` begin when it is cut into parts of about `part_bytes`: never inside a
// UTF-8 sequence, never an empty part, and always one part at least.
std::vector<std::size_t> reply_part_starts(std::string_view text, std::size_t part_bytes);

// Whether a request to the app scheme may read a reply: a GET from a document of the app's own
// origin. Any other page (none is ever loaded, but the scheme is the engine's to route) and requests
// without an initiator, such as a navigation typed into the engine, are refused.
bool may_read_reply(QByteArray const& method, QUrl const& initiator);

}
