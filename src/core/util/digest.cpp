/*
 * One-shot hashing over the incremental hasher, plus writing a digest as hex text and checking
 * that form.
 */
#include "digest.hpp"

namespace tamsi {

Sha256 sha256(std::span<unsigned char const> bytes)
{
    Sha256Hasher hasher;
    hasher.update(bytes);
    return hasher.finish();
}

std::string hex_digest(Sha256 const& digest)
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text(64, '0');
    for (size_t i = 0; i < digest.size(); ++i) {
        // High nibble first: a byte 0x3A at index 1 puts '3' in text[2] and 'a' in text[3].
        text[2 * i] = DIGITS[digest[i] >> 4];
        text[2 * i + 1] = DIGITS[digest[i] & 0xF];
    }
    return text;
}

bool is_sha256_hex(std::string_view text)
{
    if (text.size() != 64)
        return false;
    for (char c : text) {
        // Upper-case digits fail too, as hex_digest never writes them.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

}
