#pragma once

#include <string>
#include <string_view>

namespace tamsi {

// The text with ASCII letters A-Z turned to a-z and every other byte unchanged.
std::string lower_ascii(std::string_view text);

// The text without ASCII white space (space, tab, line breaks, vertical tab, form feed) at either end.
std::string_view trim_white_space(std::string_view text);

// A file name's extension in ASCII lower case, without its dot: the text after the last dot, or
// nothing when there is no dot or the only dot is the first character (".ani" has no extension).
// Every extension rule of the product (cursor files, .inf files, animated hover images) uses it.
std::string lower_extension(std::string_view file_name);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// UTF-8 with every ill-formed sequence (its longest valid beginning, or one byte) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// UTF-16 little-endian bytes as UTF-8: a last odd byte is ignored, unpaired surrogates become U+FFFD.
std::string utf8_from_utf16le(std::string_view bytes);

// Appends the UTF-8 form of a code point (at most U+10FFFF, not a surrogate).
void append_utf8(std::string& out, char32_t code_point);

// The code points of well-formed UTF-8 text, one at a time.
class Utf8Decoder {
public:
    explicit Utf8Decoder(std::string_view text)
        : m_text(text)
    {
    }
    bool done() const { return m_at >= m_text.size(); }
    // The next code point; U+FFFD for an ill-formed sequence.
    char32_t next();

private:
    std::string_view m_text;
    std::size_t m_at { 0 };
};

}
