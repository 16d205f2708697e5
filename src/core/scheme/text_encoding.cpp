/*
 * Turns UTF-8 into little-endian UTF-16, one code point at a time.
 */
#include "text_encoding.hpp"

namespace tamsi {

namespace {

void append_utf16le_unit(std::string& out, char32_t unit)
{
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>((unit >> 8) & 0xFF);
}

}

std::string utf16le_with_bom(std::string_view text)
{
    std::string out = "\xFF\xFE";
    out.reserve(2 + text.size() * 2);
    Utf8Decoder decoder(text);
    while (!decoder.done()) {
        char32_t code_point = decoder.next();
        if (code_point < 0x10000) {
            append_utf16le_unit(out, code_point);
        } else {
            // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600, whose upper bits
            // give D83D and lower ten bits DE00.
            code_point -= 0x10000;
            append_utf16le_unit(out, 0xD800 + (code_point >> 10));
            append_utf16le_unit(out, 0xDC00 + (code_point & 0x3FF));
        }
    }
    return out;
}

}
