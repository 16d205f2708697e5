#pragma once

#include "cursor.hpp"

namespace tamsi {

// The zlib level of every PNG the product writes. Level 3 is the last of zlib's greedy levels:
// on the previews and hover images of the real packs it writes 6% more bytes than level 6 in 60%
// of the time, while levels 4 to 6 cost 30–70% more time for 1–6% fewer bytes and 7 to 9 cost
// two to eight times as much for another 2%. The benchmark in bench/cursor measures every level.
inline constexpr int PNG_COMPRESSION_LEVEL = 3;

// encode_png_frames at another zlib level (0 to 9), for that benchmark.
Result<std::vector<std::uint8_t>> encode_png_frames_at_level(std::uint32_t width, std::uint32_t height,
    std::span<std::span<std::uint8_t const> const> frames, PngAnimation animation, int compression_level);

}
