#pragma once

#include <vector>

namespace tamsi::testing {

// A 2×2 32-bit cursor whose pixels all have the given shade, so every role can differ.
std::vector<unsigned char> tiny_cursor(unsigned char shade);

}
