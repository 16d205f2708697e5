#pragma once

// The ICO/CUR reader inside the cursor module: one directory of a cursor resource, and the images
// of its entries. Nothing here reaches the user; the reasons exist for tests and debugging.

#include "cursor.hpp"
#include "cursor_format.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace tamsi {

// Entries larger than this on either side fail to decode. The directory can only express sizes up
// to 256, so larger payload headers are treated as lies; the cap also bounds every allocation.
inline constexpr std::uint32_t MAX_IMAGE_SIDE = 256;

enum class ImageError {
    // The directory or a payload ends before a field it must hold.
    Truncated,
    // A reserved field of the header or of an entry is not 0.
    ReservedNotZero,
    // The header's type is neither 1 (icon) nor 2 (cursor).
    UnknownType,
    // An entry's payload offset plus size passes the end of the bytes.
    PayloadOutOfRange,
    // A PNG payload that libspng cannot decode.
    PngUnreadable,
    // A PNG payload with a bit depth or colour type outside the accepted set.
    PngUnsupportedFormat,
    // A DIB payload whose header size is not 40, whose width is not positive or whose height
    // field is odd or below 2.
    DibBadHeader,
    // A DIB payload at a bit count other than 1, 4, 8, 16, 24 or 32.
    DibUnsupportedBitCount,
    // An image wider or taller than MAX_IMAGE_SIDE.
    TooLarge,
    // The decoded image's size differs from the entry's.
    SizeMismatch,
};

// Pixels are RGBA, 8 bits per channel, rows top-down: exactly width × height × 4 bytes.
struct DecodedImage {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
    std::vector<std::uint8_t> rgba;
};

struct CursorEntry {
    // The payload's own size when its header can be read, otherwise the directory's bytes with 0
    // read as 256.
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
    std::uint16_t hotspot_x { 0 };
    std::uint16_t hotspot_y { 0 };
    // Always inside the directory's slice.
    std::span<std::byte const> payload;
};

// Reads the directory at the start of `slice`; payload offsets count from the slice's first byte
// and must stay inside it. One bad entry refuses the whole directory.
std::expected<std::vector<CursorEntry>, ImageError> read_cursor_directory(std::span<std::byte const> slice);

// Decodes one entry's payload, PNG or DIB by its first bytes, and checks the size against the entry.
std::expected<DecodedImage, ImageError> decode_cursor_entry(CursorEntry const& entry);

bool is_png_payload(std::span<std::byte const> payload);
std::expected<DecodedImage, ImageError> decode_png_payload(std::span<std::byte const> payload);
std::expected<DecodedImage, ImageError> decode_dib_payload(std::span<std::byte const> payload);

enum class FullImages {
    EveryFrame,
    // Later frames carry no full image (empty, 0 × 0): previews only need the first, and an
    // animated cursor then costs one decode per frame and 4 KB of memory, not up to 256 KB.
    FirstFrameOnly,
};

Result<std::vector<CursorFrame>> read_cursor_frames(std::span<std::byte const> bytes, FullImages full_images);

}
