#pragma once

#include "cursor_animation.hpp"

#include <cstddef>
#include <string>

namespace tamsi {

// A Windows cursor file holding a whole animation.
struct EncodedCursorFile {
    // "cur" for a still cursor (one step), "ani" for an animated one.
    std::string extension;
    std::string bytes;
};

// Writes `animation` as a `.cur` file (one entry per size of its single frame) or an animated
// cursor (every step its own frame with every size, and each step's rate), every image a 32-bit
// bitmap with its alpha and hotspot. Fails, before writing anything, when the file would take more
// than `max_bytes`. The error is a short reason.
Result<EncodedCursorFile> encode_cursor_file(CursorAnimation const& animation, std::size_t max_bytes);

}
