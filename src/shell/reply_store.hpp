#pragma once

#include "util/reply_text.hpp"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tamsi::shell {

// A reply's text kept as the pieces it is made of (the pieces of a mapped catalog, or one
// string), read at any offset without ever being joined into one copy.
class StoredText {
public:
    explicit StoredText(ReplyText text);
    StoredText(StoredText const&) = delete;
    StoredText& operator=(StoredText const&) = delete;

    std::size_t size() const { return m_size; }
    char at(std::size_t offset) const;
    // Hands `visit` the stretches of the text from `offset` on, `count` bytes in all, in order.
    template <typename Visit>
    void visit(std::size_t offset, std::size_t count, Visit&& visit) const
    {
        for (std::size_t piece = piece_at(offset); count > 0; ++piece) {
            std::string_view stretch = m_pieces[piece].substr(offset - m_starts[piece], count);
            visit(stretch);
            offset += stretch.size();
            count -= stretch.size();
        }
    }
    std::string copy(std::size_t offset, std::size_t count) const;

private:
    // The piece that holds the byte at `offset` (< size()).
    std::size_t piece_at(std::size_t offset) const;

    ReplyText m_text;
    std::vector<std::string_view> m_pieces;
    std::vector<std::size_t> m_starts;
    std::size_t m_size = 0;
};

// One part of a stored reply: a stretch of its text, which the text outlives.
struct ReplyPart {
    std::shared_ptr<StoredText const> text;
    std::size_t offset = 0;
    std::size_t length = 0;

    std::string str() const { return text->copy(offset, length); }
};

// Where the page reads a stored reply: `parts` paths, `path` followed by "/" and 0, 1, ...
struct ReplyLocation {
    QString path;
    int parts = 0;
};

// A reply's outline: its JSON text with every long string (and every string that begins with the
// character U+0000) put in a table and replaced by a reference, the string "\u0000" followed by
// its index in the table. The outline of a catalog of 100 MB, which is nearly all images, takes a
// few megabytes.
struct ReplyOutline {
    // Where a string lies in the reply, its quotation marks included.
    struct Span {
        std::size_t offset = 0;
        std::size_t length = 0;
    };
    std::string text;
    std::vector<Span> strings;
};

// Strings whose text between the quotation marks is this long or longer go into an outline's table.
inline constexpr std::size_t OUTLINE_STRING_BYTES = 256;

ReplyOutline outline_reply(StoredText const& text, std::size_t long_string_bytes = OUTLINE_STRING_BYTES);

// Large command replies wait here until the page reads them through the app scheme, as response
// bodies that the page parses itself: a reply of 100 MB then crosses to the page without being
// escaped into a web channel message and parsed twice. A reply is read one of two ways:
//
// - Whole, in parts of about PART_BYTES at "<path>/0", "<path>/1", ..., each given out once; the
//   reply goes when its last part has been read. Each part is served as the text it is (a part that
//   is all ASCII as Latin-1, which the engine keeps one byte a character). A cut never falls inside
//   a UTF-8 sequence, so each part is whole text of its own.
// - In outline (see ReplyOutline), for a page that keeps only some of the long strings: the outline
//   at "<path>/outline", given out once, then the strings it needs at "<path>/strings/<i>,<j>,...",
//   as a JSON array of them in that order; "<path>/release" lets the reply go.
//
// Each reply is kept under a fresh token of 128 random bits, handed to the page through the web
// channel. A reply also goes after `expiry_ms` if it is not read by then, and when the page loads
// anew. Used on the UI thread only.
class ReplyStore : public QObject {
    Q_OBJECT
public:
    // The path under the app host where replies are read: "/reply/" and the token.
    static constexpr char PATH_PREFIX[] = "/reply/";
    static constexpr int EXPIRY_MS = 60'000;
    static constexpr std::size_t PART_BYTES = 4 * 1024 * 1024;
    // The most strings one request may ask for.
    static constexpr int STRINGS_PER_READ = 4096;

    explicit ReplyStore(int expiry_ms = EXPIRY_MS, std::size_t part_bytes = PART_BYTES, QObject* parent = nullptr)
        : QObject(parent)
        , m_expiry_ms(expiry_ms)
        , m_part_bytes(part_bytes)
    {
    }

    // Keeps `text` and answers where the page reads it.
    ReplyLocation put(ReplyText text);
    // What the page reads at `path`: a part, or the text of an outline, of strings or (on release)
    // nothing; std::nullopt when there is no such reply (never put, already read, expired, released
    // or cleared) or no such read.
    using Read = std::variant<ReplyPart, std::string>;
    std::optional<Read> read(QString const& path);
    void clear() { m_replies.clear(); }
    qsizetype size() const { return m_replies.size(); }

private:
    struct Stored {
        std::shared_ptr<StoredText const> text;
        // Where each part begins; the last part ends at the text's end.
        std::vector<std::size_t> starts;
        std::vector<bool> read;
        std::size_t unread = 0;
        bool outlined = false;
        std::vector<ReplyOutline::Span> strings;
    };

    std::optional<Read> read_part(QHash<QString, Stored>::iterator found, QStringView index);
    std::optional<Read> read_strings(Stored const& stored, QStringView list);

    int m_expiry_ms;
    std::size_t m_part_bytes;
    QHash<QString, Stored> m_replies;
};

// Where the parts of `text` begin when it is cut into parts of about `part_bytes`: never inside a
// UTF-8 sequence, never an empty part, and always one part at least.
std::vector<std::size_t> reply_part_starts(StoredText const& text, std::size_t part_bytes);

// Whether a request to the app scheme may read a reply: a GET from a document of the app's own
// origin. Any other page (none is ever loaded, but the scheme is the engine's to route) and requests
// without an initiator, such as a navigation typed into the engine, are refused.
bool may_read_reply(QByteArray const& method, QUrl const& initiator);

}
