/*
 * Trims and lowers text by ASCII rules, and checks, decodes and produces UTF-8. Decoding goes
 * through sequence_at, which either completes a code point or tells how many bytes to give up on;
 * Utf8Decoder::next turns the second case into U+FFFD. utf8_lossy feeds the decoder's code points
 * to append_utf8, but only for text that is_valid_utf8 refuses, so the checker and the decoder
 * must accept the same sequences.
 */
#include "utf8.hpp"

#include <cstdint>
#include <cstring>

namespace tamsi {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// The length of the well-formed sequence at `at`, or the number of bytes that begin one and must be
// replaced together (negated), following the Unicode practice of maximal subparts.
int sequence_at(unsigned char const* bytes, std::size_t size, std::size_t at, char32_t& code_point)
{
    unsigned char lead = bytes[at];
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    int length;
    // Only the second byte's range depends on the lead. E0 80 80 fails at k = 1 and returns -1, so
    // the E0 is replaced alone, and so is each 80 after it.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return -1;
    }
    // A wrong or missing byte ends the sequence before itself: E2 82 41 returns -2, and the 41 is
    // then read as a letter of its own.
    for (int k = 1; k < length; ++k) {
        if (at + static_cast<std::size_t>(k) >= size)
            return -k;
        unsigned char byte = bytes[at + static_cast<std::size_t>(k)];
        if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF))
            return -k;
        code_point = (code_point << 6) | (byte & 0x3F);
    }
    return length;
}

}

// The result points into `text`, so it must not outlive the text's storage.
std::string_view trim_white_space(std::string_view text)
{
    constexpr std::string_view WHITE_SPACE = " \t\n\v\f\r";
    auto first = text.find_first_not_of(WHITE_SPACE);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(WHITE_SPACE) - first + 1);
}

std::string lower_ascii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::string lower_extension(std::string_view file_name)
{
    auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return lower_ascii(file_name.substr(dot + 1));
}

// Each byte after the first carries six bits: U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Call it only while done() is false, as sequence_at reads the byte at m_at unchecked. Each call
// moves on by at least one byte, so a loop until done() ends on ill-formed text too.
char32_t Utf8Decoder::next()
{
    char32_t code_point = 0;
    int length = sequence_at(reinterpret_cast<unsigned char const*>(m_text.data()), m_text.size(), m_at, code_point);
    m_at += static_cast<std::size_t>(length < 0 ? -length : length);
    return length < 0 ? REPLACEMENT : code_point;
}

std::string utf8_lossy(std::string_view bytes)
{
    if (is_valid_utf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 16);
    Utf8Decoder decoder(bytes);
    while (!decoder.done())
        append_utf8(out, decoder.next());
    return out;
}

std::string utf8_from_utf16le(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t units = bytes.size() / 2;
    // The casts to unsigned char keep a byte of 0x80 or more from being sign-extended over the
    // other half.
    auto unit = [&](std::size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) | (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    };
    for (std::size_t i = 0; i < units; ++i) {
        char16_t first = unit(i);
        // A pair joins into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // U+1F600. When the second unit is no low surrogate, only the first is replaced, and the
        // second gets its own turn.
        if (first >= 0xD800 && first <= 0xDBFF && i + 1 < units) {
            char16_t second = unit(i + 1);
            if (second >= 0xDC00 && second <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((static_cast<char32_t>(first) - 0xD800) << 10) + (second - 0xDC00));
                ++i;
                continue;
            }
        }
        append_utf8(out, first >= 0xD800 && first <= 0xDFFF ? REPLACEMENT : first);
    }
    return out;
}

bool is_valid_utf8(std::string_view text)
{
    auto const* bytes = reinterpret_cast<unsigned char const*>(text.data());
    std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // Most text here is ASCII (Base64 image data above all): check eight bytes at a time.
        if (i + 8 <= size) {
            // Copied with memcpy because bytes + i need not be aligned. The mask tests the top bit
            // of every byte, so byte order does not matter.
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0; // no overlong forms
            else if (lead == 0xED)
                high = 0x9F; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F; // nothing past U+10FFFF
        } else {
            return false;
        }
        // Checked before the bytes after the lead are read, which keeps those reads inside the
        // text.
        if (size - i < length)
            return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (std::size_t k = 2; k < length; ++k) {
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF)
                return false;
        }
        i += length;
    }
    return true;
}

}
