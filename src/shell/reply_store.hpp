#pragma once

#include "util/reply_outline.hpp"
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

// Some strings of a reply as a JSON array of them, made of the reply's own bytes: nothing is
// copied until the engine reads the body.
class StringList {
public:
    StringList(std::shared_ptr<StoredText const> text, std::vector<ReplyOutline::Span> strings);

    std::size_t size() const { return m_size; }
    // Copies the `count` bytes from `offset` on (offset + count <= size()) to `out`.
    void copy_to(std::size_t offset, std::size_t count, char* out) const;
    std::string str() const;
    // As high_bits() of the list's text.
    unsigned char high_bits() const;
    // Lets the pages of the reply's text go (see StoredText), as copy_to() also does as it goes.
    void release_pages() const { m_text->release_pages(); }

private:
    std::shared_ptr<StoredText const> m_text;
    std::vector<ReplyOutline::Span> m_strings;
    // Where each string begins in the list; a comma follows each but the last, and a bracket ends it.
    std::vector<std::size_t> m_starts;
    std::size_t m_size = 0;
    // The block of the text (see copy_to) whose pages the copies have brought back.
    static constexpr std::size_t BLOCK_BYTES = 2 << 20;
    mutable std::size_t m_block = 0;
};

// A large reply made ready to keep: its text and its outline, made on the thread that ran the
// command, so that the UI thread only files it.
struct PreparedReply {
    std::shared_ptr<StoredText const> text;
    ReplyOutline outline;
};

PreparedReply prepare_reply(ReplyText text);

// Where the page reads a stored reply (see ReplyStore), and how many strings its outline refers to.
struct ReplyLocation {
    QString path;
    int strings = 0;
};

// Large command replies wait here until the page reads them through the app scheme, as response
// bodies that the page parses itself: a reply of 100 MB then crosses to the page without being
// escaped into a web channel message and parsed twice. A reply is read in outline (see
// ReplyOutline): the outline at "<path>/outline", given out once, and the strings it refers to at
// "<path>/strings/<list>", as a JSON array of them in the order asked, as often as asked; the list
// holds indexes and runs of them ("3,7-9"). "<path>/release" lets the reply go. A page that keeps
// only some of the long strings (the library's cards keep one image or two of each pack's
// thirty-five) reads only those; a page that reads the whole value asks for the outline and every
// string at once (the location tells how many there are) and parses each batch as it arrives.
//
// Each reply is kept under a fresh token of 128 random bits, handed to the page through the web
// channel. A reply also goes after `expiry_ms` if it is not released by then, and when the page
// loads anew. Used on the UI thread only.
class ReplyStore : public QObject {
    Q_OBJECT
public:
    // The path under the app host where replies are read: "/reply/" and the token.
    static constexpr char PATH_PREFIX[] = "/reply/";
    static constexpr int EXPIRY_MS = 60'000;
    // The most strings one read may ask for.
    static constexpr int STRINGS_PER_READ = 1024;

    explicit ReplyStore(int expiry_ms = EXPIRY_MS, QObject* parent = nullptr)
        : QObject(parent)
        , m_expiry_ms(expiry_ms)
    {
    }

    // Keeps `reply` and answers where the page reads it.
    ReplyLocation put(PreparedReply reply);
    ReplyLocation put(ReplyText text) { return put(prepare_reply(std::move(text))); }
    // What the page reads at `path`: the outline's text, a list of strings, or nothing (an empty
    // text) on release; std::nullopt when there is no such reply (never put, expired, released or
    // cleared) or no such read.
    using Read = std::variant<std::string, StringList>;
    std::optional<Read> read(QString const& path);
    void clear() { m_replies.clear(); }
    qsizetype size() const { return m_replies.size(); }

private:
    struct Stored {
        std::shared_ptr<StoredText const> text;
        // Until it has been read.
        std::optional<std::string> outline;
        std::vector<ReplyOutline::Span> strings;
    };

    std::optional<Read> read_strings(Stored const& stored, QStringView list) const;

    int m_expiry_ms;
    QHash<QString, Stored> m_replies;
};

// Whether a request to the app scheme may read a reply: a GET from a document of the app's own
// origin. Any other page (none is ever loaded, but the scheme is the engine's to route) and requests
// without an initiator, such as a navigation typed into the engine, are refused.
bool may_read_reply(QByteArray const& method, QUrl const& initiator);

}
