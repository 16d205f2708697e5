#pragma once

// The sizes, types and flags of the Windows cursor formats, for their readers and their writer
// alike: the CUR/ICO directory, the DIB payload, and the RIFF animation (.ani).

#include <cstddef>
#include <cstdint>

namespace tamsi {

// The directory's header: reserved, type and entry count, a u16 each. The entries follow it.
inline constexpr std::size_t CURSOR_HEADER_SIZE = 6;
// An entry: width, height, colour count and reserved (a u8 each), the hotspot (two u16), then the
// payload's size and offset (a u32 each).
inline constexpr std::size_t CURSOR_ENTRY_SIZE = 16;
// The header's type.
inline constexpr std::uint16_t CURSOR_TYPE_ICON = 1;
inline constexpr std::uint16_t CURSOR_TYPE_CURSOR = 2;

// A PNG payload starts with the PNG signature; a reader tells it apart by the first four bytes.
inline constexpr std::uint8_t PNG_SIGNATURE[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
inline constexpr std::size_t PNG_SIGNATURE_PREFIX = 4;

// A DIB payload's BITMAPINFOHEADER, the only header kind read or written.
inline constexpr std::uint32_t DIB_INFO_HEADER_SIZE = 40;

// An animation's "anih" chunk: its own size, frames, steps, width, height, bit count, planes,
// jiffies and flags, a u32 each.
inline constexpr std::uint32_t ANIMATION_HEADER_SIZE = 36;
// anih flag: the frames are icon or cursor resources (otherwise raw bitmaps, which no known writer
// produces and Windows itself does not show).
inline constexpr std::uint32_t ANIMATION_FRAMES_ARE_RESOURCES = 0x1;

}
