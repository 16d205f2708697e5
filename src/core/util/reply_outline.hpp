#pragma once

#include "util/reply_text.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tamsi {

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
        if (count == 0)
            return;
        for (std::size_t piece = piece_at(offset); count > 0; ++piece) {
            std::string_view stretch = m_pieces[piece].substr(offset - m_starts[piece], count);
            visit(stretch);
            offset += stretch.size();
            count -= stretch.size();
        }
    }
    std::string copy(std::size_t offset, std::size_t count) const;
    // See PieceSource::release_pages: for a reply made of a mapped catalog, the file's pages leave
    // the process until read again.
    void release_pages() const { m_text.release_pages(); }

private:
    // The piece that holds the byte at `offset` (< size()).
    std::size_t piece_at(std::size_t offset) const;

    ReplyText m_text;
    std::vector<std::string_view> m_pieces;
    std::vector<std::size_t> m_starts;
    std::size_t m_size = 0;
};

// A reply's outline: its JSON text with every long string value (and every value that begins with
// the character U+0000) put in a table and replaced by a reference, the string "\u0000" followed by
// its index in the table; object keys stay as they are. The outline of a catalog of 100 MB, which
// is nearly all images, takes a few megabytes.
struct ReplyOutline {
    // Where a string lies in the reply, its quotation marks included.
    struct Span {
        std::size_t offset = 0;
        std::size_t length = 0;
    };
    std::string text;
    std::vector<Span> strings;
};

// Every bit set in any byte of `text`: below 0x80 when it is all ASCII.
unsigned char high_bits(std::string_view text);

// Strings whose text between the quotation marks is this long or longer go into an outline's table.
inline constexpr std::size_t OUTLINE_STRING_BYTES = 256;

ReplyOutline outline_reply(StoredText const& text, std::size_t long_string_bytes = OUTLINE_STRING_BYTES);

}
