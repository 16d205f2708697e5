/*
 * Hashes a text under a 128-bit key by seeding four words of state, absorbing the text as
 * little-endian 64-bit words, whatever the machine's byte order, and folding the mixed state into
 * one word.
 */
#include "siphash.hpp"

#include <bit>

namespace tamsi {

namespace {

struct State {
    std::uint64_t v0, v1, v2, v3;

    void round()
    {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    void absorb(std::uint64_t word)
    {
        v3 ^= word;
        round();
        v0 ^= word;
    }
};

std::uint64_t load_le(unsigned char const* bytes, std::size_t count)
{
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i)
        word |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return word;
}

}

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view text)
{
    State state { k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull, k1 ^ 0x7465646279746573ull };
    auto const* bytes = reinterpret_cast<unsigned char const*>(text.data());
    std::size_t full = text.size() / 8 * 8;
    for (std::size_t i = 0; i < full; i += 8)
        state.absorb(load_le(bytes + i, 8));
    // The last word carries the 0 to 7 bytes left over, with the length's low byte on top, and is
    // absorbed even when none are: 11 bytes leave three, and the top byte is 11.
    std::uint64_t last = load_le(bytes + full, text.size() - full) | (static_cast<std::uint64_t>(text.size() & 0xFF) << 56);
    state.absorb(last);
    state.v2 ^= 0xFF;
    for (int i = 0; i < 3; ++i)
        state.round();
    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

}
