#pragma once

#include "util/result.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamsi {

// The side of the hover image, in pixels.
inline constexpr std::uint32_t HOVER_SIDE = 32;
inline constexpr std::size_t HOVER_RGBA_SIZE = HOVER_SIDE * HOVER_SIDE * 4;

// One cursor image of a `.cur` or `.ani` file: the pixels in the two sizes the previews need and
// the hotspot. Pixels are RGBA, 8 bits per channel, rows top-down.
struct CursorFrame {
    // The entry closest to 32×32, resampled to 32×32 by nearest neighbour.
    std::array<std::uint8_t, HOVER_RGBA_SIZE> hover_rgba {};
    // The entry with the largest area, unscaled: full_width × full_height × 4 bytes.
    std::vector<std::uint8_t> full_rgba;
    std::uint32_t full_width { 0 };
    std::uint32_t full_height { 0 };
    // x and y in the 32×32 grid of hover_rgba, each 0..31.
    std::array<std::uint16_t, 2> hotspot {};

    bool operator==(CursorFrame const&) const = default;
};

// The three values stored with every cursor role of an installed pack.
struct DecodedCursor {
    // "data:image/png;base64,..." of a still, square PNG, 9 to 264 pixels on a side.
    std::string preview;
    // "data:image/png;base64,..." of a 32×32 PNG, animated (APNG) for an animated cursor.
    std::string hover;
    // x and y in the 32×32 grid of `hover`, each 0..31.
    std::array<std::uint16_t, 2> hotspot {};

    bool operator==(DecodedCursor const&) const = default;
};

// The same three values with the images as the PNG files' bytes, for a caller that writes them to
// files: each data URL of DecodedCursor is png_data_url of these bytes.
struct DecodedCursorPngs {
    std::vector<std::uint8_t> preview;
    std::vector<std::uint8_t> hover;
    std::array<std::uint16_t, 2> hotspot {};
};

// The decoders take the bytes of a whole cursor file; the caller reads it (through the platform
// seam, whose read_file_naming_path words the read error), so nothing here touches the disk.

// One frame per cursor directory found in the bytes, in file order. Fails only with
// "No supported cursor frame found".
Result<std::vector<CursorFrame>> read_cursor_frames(std::span<std::byte const> bytes);

// The preview, hover image and hotspot of a cursor file. The hover image is animated when
// `file_name`'s extension is "ani" (any letter case) and the file holds two or more frames; the
// name decides nothing else. Errors: read_cursor_frames's, unchanged, or the PNG encoder's text.
Result<DecodedCursor> decode_cursor_bytes(std::span<std::byte const> bytes, std::string_view file_name);

// decode_cursor_bytes with the images left as PNG bytes; the same errors.
Result<DecodedCursorPngs> decode_cursor_pngs(std::span<std::byte const> bytes, std::string_view file_name);

// The DecodedCursor of decoded images: their data URLs and the same hotspot.
DecodedCursor cursor_with_data_urls(DecodedCursorPngs const& pngs);

enum class PngAnimation {
    // One frame, written as a plain PNG.
    Still,
    // An APNG that plays every frame for 50 ms and repeats for ever.
    Animated,
};

// Encodes width × height RGBA frames as an 8-bit RGBA PNG. A still PNG takes exactly one frame; an
// animated one takes one or more. The error is the encoder's own text.
Result<std::vector<std::uint8_t>> encode_png_frames(std::uint32_t width, std::uint32_t height,
    std::span<std::span<std::uint8_t const> const> frames, PngAnimation animation);

// "data:image/png;base64," followed by the padded standard Base64 of the bytes.
std::string png_data_url(std::span<std::uint8_t const> png);

}
