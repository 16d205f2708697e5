#pragma once

#include "catalog/catalog.hpp"
#include "cursor_animation.hpp"

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace tamsi {

// Whether `bytes` start as an Xcursor file does. Every Xcursor file is read within
// MAX_XCURSOR_FILE_BYTES (catalog.hpp): a theme's cursor imported or previewed, the active arrow.
bool has_xcursor_magic(std::span<std::byte const> bytes);

// The bytes of an Xcursor file holding `animation` at every size any of its frames carries. Each
// size plays every step in order, the step's frame at that size (or, where a frame lacks it, at
// the nearest size it has), for the step's rate in milliseconds (one jiffy is 1/60 s); a single
// step is a still cursor. The error is a short reason.
Result<std::string> encode_xcursor_file(CursorAnimation const& animation);

// Reads an Xcursor file back into frames and steps: the images of each nominal size in the order
// of the table of contents are that size's steps, step i showing every size's i-th image (sizes with
// fewer images repeat theirs). Pixels are un-premultiplied, delays become jiffies rounded from
// milliseconds; a file whose sizes hold one image each is a still cursor. Images of one step with
// the same dimensions are kept once. The error is a short reason.
Result<CursorAnimation> decode_xcursor_file(std::span<std::byte const> bytes);

// An Xcursor file's images as its table lists them: each distinct image chunk once, pixels
// un-premultiplied as decode_xcursor_file gives them, and each nominal size's entries in table order.
struct XcursorImageTable {
    struct Entry {
        // Which of `images` the entry shows, and for how many milliseconds.
        std::size_t image;
        std::uint32_t delay;
    };
    std::vector<SizedCursorImage> images;
    std::map<std::uint32_t, std::vector<Entry>> sizes;
};

// Read with decode_xcursor_file's checks and budget. The error is a short reason.
Result<XcursorImageTable> decode_xcursor_images(std::span<std::byte const> bytes);

// The nominal sizes of an Xcursor file's images, ascending: the sizes Xcursor matches against the
// size a program asks for. Read as decode_xcursor_file reads the file, with the same checks.
Result<std::vector<std::uint32_t>> decode_xcursor_sizes(std::span<std::byte const> bytes);

}
