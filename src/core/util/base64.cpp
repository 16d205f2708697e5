/*
 * Converts bytes to padded Base64 and back. Both directions work through a 24-bit group that holds
 * three bytes or four 6-bit values, and the decoding table is derived at compile time from the
 * encoding alphabet, so the two cannot disagree. Malformed text gives an empty optional, never
 * partial bytes.
 */
#include "base64.hpp"

#include <array>
#include <cstdint>

namespace tamsi {

namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t NOT_BASE64 = 0xFF;

// Inverts ALPHABET: 'A' maps to 0, '/' to 63, and every byte outside it, '=' included, to
// NOT_BASE64.
constexpr std::array<std::uint8_t, 256> make_values()
{
    std::array<std::uint8_t, 256> values {};
    values.fill(NOT_BASE64);
    for (std::uint8_t i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(ALPHABET[i])] = i;
    return values;
}

constexpr std::array<std::uint8_t, 256> VALUES = make_values();

}

std::string base64_encode(std::span<unsigned char const> bytes)
{
    // Rounds up to whole groups, so 4 bytes give 8 characters and no bytes give an empty string.
    std::string text(4 * ((bytes.size() + 2) / 3), '=');
    char* out = text.data();
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3, out += 4) {
        std::uint32_t group = std::uint32_t { bytes[i] } << 16 | std::uint32_t { bytes[i + 1] } << 8 | bytes[i + 2];
        out[0] = ALPHABET[group >> 18];
        out[1] = ALPHABET[(group >> 12) & 63];
        out[2] = ALPHABET[(group >> 6) & 63];
        out[3] = ALPHABET[group & 63];
    }
    // One or two bytes left: two or three characters, and the padding already in place.
    if (std::size_t left = bytes.size() - i) {
        std::uint32_t group = std::uint32_t { bytes[i] } << 16 | (left == 2 ? std::uint32_t { bytes[i + 1] } << 8 : 0);
        out[0] = ALPHABET[group >> 18];
        out[1] = ALPHABET[(group >> 12) & 63];
        if (left == 2)
            out[2] = ALPHABET[(group >> 6) & 63];
    }
    return text;
}

std::optional<std::vector<unsigned char>> base64_decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    // Stops at two, so a third '=' is left to the loop below, where the table rejects it.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    // Sized as if nothing were padding; the resize at the end trims it.
    std::vector<unsigned char> bytes(text.size() / 4 * 3);
    std::uint32_t group = 0;
    std::size_t out = 0;
    std::size_t end = text.size() - padding;
    for (std::size_t i = 0; i < end; ++i) {
        std::uint8_t value = VALUES[static_cast<unsigned char>(text[i])];
        if (value == NOT_BASE64)
            return std::nullopt;
        group = group << 6 | value;
        if (i % 4 == 3) {
            bytes[out++] = static_cast<unsigned char>(group >> 16);
            bytes[out++] = static_cast<unsigned char>(group >> 8);
            bytes[out++] = static_cast<unsigned char>(group);
            group = 0;
        }
    }
    // The last group's padding stands for zero bits; the bytes they would complete are not there.
    if (padding == 1) {
        group <<= 6;
        bytes[out++] = static_cast<unsigned char>(group >> 16);
        bytes[out++] = static_cast<unsigned char>(group >> 8);
    } else if (padding == 2) {
        // Two characters hold 12 bits: "TQ==" gives 19 and 16, so group is 1232, and after the
        // shift its top byte is 77, 'M'.
        group <<= 12;
        bytes[out++] = static_cast<unsigned char>(group >> 16);
    }
    bytes.resize(out);
    return bytes;
}

}
