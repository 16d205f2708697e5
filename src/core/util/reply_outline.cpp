#include "reply_outline.hpp"

#include "json_string_scan.hpp"

#include <algorithm>
#include <cassert>
#include <optional>

namespace tamsi {

unsigned char high_bits(std::string_view text)
{
    // One pass without an early exit, which the compiler turns into wide loads.
    unsigned char seen = 0;
    for (char byte : text)
        seen |= static_cast<unsigned char>(byte);
    return seen;
}

StoredText::StoredText(ReplyText text)
    : m_text(std::move(text))
{
    // The pieces point into storage that m_text keeps, and this object never moves.
    class Collect final : public PieceSink {
    public:
        explicit Collect(StoredText& text)
            : m_text(text)
        {
        }
        void put(std::string_view piece) override
        {
            if (piece.empty())
                return;
            m_text.m_pieces.push_back(piece);
            m_text.m_starts.push_back(m_text.m_size);
            m_text.m_size += piece.size();
        }

    private:
        StoredText& m_text;
    } collect(*this);
    m_text.write(collect);
    assert(m_size == m_text.size());
}

std::size_t StoredText::piece_at(std::size_t offset) const
{
    return static_cast<std::size_t>(std::ranges::upper_bound(m_starts, offset) - m_starts.begin()) - 1;
}

char StoredText::at(std::size_t offset) const
{
    std::size_t const piece = piece_at(offset);
    return m_pieces[piece][offset - m_starts[piece]];
}

std::string StoredText::copy(std::size_t offset, std::size_t count) const
{
    std::string text;
    text.reserve(count);
    visit(offset, count, [&](std::string_view stretch) { text += stretch; });
    return text;
}

ReplyOutline outline_reply(StoredText const& text, std::size_t long_string_bytes)
{
    ReplyOutline outline;
    // The text before `flushed` is in the outline already.
    std::size_t flushed = 0;
    auto flush_to = [&](std::size_t end) {
        text.visit(flushed, end - flushed, [&](std::string_view stretch) { outline.text += stretch; });
    };
    auto begins_with_nul = [&](std::size_t first, std::size_t length) {
        constexpr std::string_view NUL = "\\u0000";
        return length >= NUL.size() && text.at(first) == '\\' && text.copy(first, NUL.size()) == NUL;
    };
    // A long string that has ended, whose reference waits for what follows it: a string before a
    // colon is an object's key, and keys stay as they are.
    std::optional<ReplyOutline::Span> pending;
    auto refer = [&](ReplyOutline::Span span) {
        flush_to(span.offset);
        outline.text += "\"\\u0000";
        outline.text += std::to_string(outline.strings.size());
        outline.text += '"';
        outline.strings.push_back(span);
        flushed = span.offset + span.length;
    };

    bool inside = false;
    // Inside a string, the byte before was a backslash that escapes the next one.
    bool escaped = false;
    std::size_t opening = 0;
    std::size_t base = 0;
    text.visit(0, text.size(), [&](std::string_view piece) {
        for (std::size_t at = 0; at < piece.size();) {
            if (pending && !inside) {
                while (at < piece.size() && (piece[at] == ' ' || piece[at] == '\t' || piece[at] == '\n' || piece[at] == '\r'))
                    ++at;
                if (at == piece.size())
                    break;
                if (piece[at] != ':')
                    refer(*pending);
                pending.reset();
                continue;
            }
            if (!inside) {
                std::size_t const quote = piece.find('"', at);
                if (quote == std::string_view::npos)
                    break;
                inside = true;
                opening = base + quote;
                at = quote + 1;
                continue;
            }
            if (escaped) {
                escaped = false;
                ++at;
                continue;
            }
            // The string's end or its next escape, with the scanner the listing checks catalogs with.
            bool high = false;
            std::size_t const special = find_json_string_special(piece, at, high);
            if (special == std::string_view::npos)
                break;
            if (piece[special] == '\\') {
                escaped = true;
                at = special + 1;
                continue;
            }
            // A control character, which the reply's writer never leaves unescaped; passed over.
            if (piece[special] != '"') {
                at = special + 1;
                continue;
            }
            std::size_t const closing = base + special;
            std::size_t const length = closing - opening - 1;
            if (length >= long_string_bytes || begins_with_nul(opening + 1, length))
                pending = ReplyOutline::Span { opening, closing + 1 - opening };
            inside = false;
            at = special + 1;
        }
        base += piece.size();
    });
    if (pending)
        refer(*pending);
    flush_to(text.size());
    return outline;
}

}
