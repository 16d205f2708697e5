#pragma once

#include "cursor.hpp"

namespace tamsi {

// The libdeflate level of every PNG the product writes. On the previews and hover images of the
// real packs level 5 writes as few bytes as zlib's level 6 (975 KB) in about a third of its time;
// levels 1 and 2 are up to a quarter faster for 4-6% more bytes, and 7 to 9 cost two to four times
// as much for another 2%. The benchmark in bench/cursor measures every level.
inline constexpr int PNG_COMPRESSION_LEVEL = 5;

// encode_png_frames at another level (0 to 12), for that benchmark.
Result<std::vector<std::uint8_t>> encode_png_frames_at_level(std::uint32_t width, std::uint32_t height,
    std::span<std::span<std::uint8_t const> const> frames, PngAnimation animation, int compression_level);

}
