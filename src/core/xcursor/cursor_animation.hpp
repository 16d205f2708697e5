#pragma once

#include "util/result.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tamsi {

// One image of a cursor at one size. Pixels are RGBA, 8 bits per channel, rows top-down, not
// premultiplied: exactly width × height × 4 bytes.
struct SizedCursorImage {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
    std::uint16_t hotspot_x { 0 };
    std::uint16_t hotspot_y { 0 };
    std::vector<std::uint8_t> rgba;
};

// One step of the animation: which frame shows, and for how long.
struct AnimationStep {
    std::size_t frame { 0 };
    // Sixtieths of a second.
    std::uint32_t jiffies { 0 };
};

// A cursor file with everything it carries: every frame at every size it stores, and the order
// and timing in which the frames play. A static cursor has one frame and one step of 0 jiffies.
struct CursorAnimation {
    // Each frame holds its images in directory order, one per distinct size.
    std::vector<std::vector<SizedCursorImage>> frames;
    std::vector<AnimationStep> steps;
};

// Reads a `.cur` file, or an animated cursor (RIFF "ACON", whatever the file's extension) with its
// header rate, its "rate" chunk (per-step rates) and its "seq " chunk (the frame of each step).
// The error is a short reason for the user.
Result<CursorAnimation> read_cursor_animation(std::span<std::byte const> bytes);

}
