/*
 * Builds a complete cursor file in memory, with each number of several bytes written low byte
 * first.
 */
#include "tiny_cursor.hpp"

#include <cstdint>

namespace tamsi::testing {

namespace {

void put16(std::vector<unsigned char>& out, unsigned value)
{
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void put32(std::vector<unsigned char>& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

}

std::vector<unsigned char> tiny_cursor(unsigned char shade)
{
    std::vector<unsigned char> out;
    put16(out, 0); // reserved
    put16(out, 2); // cursor
    put16(out, 1); // one entry
    out.push_back(2); // width
    out.push_back(2); // height
    out.push_back(0);
    out.push_back(0);
    put16(out, 1); // hotspot x
    put16(out, 1); // hotspot y
    put32(out, 40 + 16 + 8);
    // The image data starts after the 6-byte file header and the single 16-byte entry: 6 + 16 =
    // 22.
    put32(out, 22);
    put32(out, 40);
    put32(out, 2);
    put32(out, 4); // XOR and AND halves
    put16(out, 1);
    put16(out, 32);
    // Six zero fields fill up the bitmap header: 16 bytes so far and 24 here make the 40 it
    // declares.
    for (int i = 0; i < 6; ++i)
        put32(out, 0);
    for (int i = 0; i < 4; ++i) {
        out.push_back(shade);
        out.push_back(static_cast<unsigned char>(255 - shade));
        out.push_back(shade);
        out.push_back(255);
    }
    // Each of the 2 mask rows is padded to 4 bytes.
    out.resize(out.size() + 8, 0); // AND mask: all opaque
    return out;
}

}
