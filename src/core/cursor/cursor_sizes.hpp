#pragma once

#include "util/result.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tamsi {

// The sizes a `.cur` file, or the first frame of an animated cursor, holds: each directory entry's
// larger side, ascending and distinct. Only the directory is read, never a payload's pixels, so it
// needs no image decoder. The error is a short reason.
Result<std::vector<std::uint32_t>> cursor_entry_sizes(std::span<std::byte const> bytes);

}
