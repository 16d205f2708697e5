#include "pack_id.hpp"

#include "util/siphash.hpp"
#include "util/utf8.hpp"

#include <fmt/format.h>

namespace tamsi {

namespace {

constexpr std::size_t MAX_SLUG = 56;

// The ASCII letters and digits that a character's full lower-case mapping yields, with 0 standing
// for each other character of the mapping. Only three kinds of character lower-case to ASCII: A-Z,
// U+0130 (to "i" and a combining dot above) and the Kelvin sign U+212A (to "k"); every other
// non-ASCII character lower-cases to non-ASCII characters only.
std::u32string lower_case_for_slug(char32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return std::u32string(1, c - 'A' + 'a');
    if (c == 0x0130)
        return U"i\u0307";
    if (c == 0x212A)
        return U"k";
    return std::u32string(1, c);
}

}

std::string imported_pack_id(std::string_view root, std::string_view name)
{
    std::string key = utf8_lossy(root);
    key += ':';
    key += utf8_lossy(name);

    std::string slug;
    Utf8Decoder decoder(key);
    while (!decoder.done() && slug.size() < MAX_SLUG) {
        for (char32_t c : lower_case_for_slug(decoder.next())) {
            if (slug.size() >= MAX_SLUG)
                break;
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
                slug += static_cast<char>(c);
            else if (!slug.empty() && slug.back() != '-')
                slug += '-';
        }
    }
    auto first = slug.find_first_not_of('-');
    slug = first == std::string::npos ? std::string() : slug.substr(first, slug.find_last_not_of('-') - first + 1);
    if (slug.empty())
        slug = "imported";

    // A string's hash, as a hasher of text sees it: its UTF-8 bytes followed by 0xFF.
    std::string hashed = key;
    hashed += '\xFF';
    auto hash = static_cast<std::uint32_t>(siphash13(0, 0, hashed));
    return fmt::format("{}-{:08x}", slug, hash);
}

}
