#include "util/byte_reader.hpp"
#include "cursor_image.hpp"

#include <optional>

namespace tamsi {

namespace {

struct Size {
    std::uint32_t width;
    std::uint32_t height;
};

// The size a payload declares in its own header: PNG IHDR width and height, or a DIB's width field
// and half its height field. Nothing when the header is too short to hold them.
std::optional<Size> payload_size(std::span<std::byte const> payload)
{
    if (is_png_payload(payload)) {
        // Signature (8), IHDR length (4) and type (4), then width and height, big-endian.
        ByteReader ihdr(payload, 16);
        auto width = ihdr.u32_be();
        auto height = ihdr.u32_be();
        if (!ihdr.ok())
            return std::nullopt;
        return Size { width, height };
    }
    ByteReader reader(payload, 4);
    auto width = reader.u32();
    auto height = reader.u32();
    if (!reader.ok())
        return std::nullopt;
    return Size { width, height / 2 };
}

std::uint32_t directory_side(std::uint8_t byte)
{
    return byte == 0 ? 256 : byte;
}

}

std::expected<std::vector<CursorEntry>, ImageError> read_cursor_directory(std::span<std::byte const> slice)
{
    ByteReader reader(slice);
    auto reserved = reader.u16();
    auto type = reader.u16();
    auto count = reader.u16();
    if (!reader.ok())
        return std::unexpected(ImageError::Truncated);
    if (reserved != 0)
        return std::unexpected(ImageError::ReservedNotZero);
    if (type != CURSOR_TYPE_ICON && type != CURSOR_TYPE_CURSOR)
        return std::unexpected(ImageError::UnknownType);
    // Checked before reserving, so a lying count never controls an allocation.
    if (slice.size() - CURSOR_HEADER_SIZE < std::size_t { count } * CURSOR_ENTRY_SIZE)
        return std::unexpected(ImageError::Truncated);

    std::vector<CursorEntry> entries;
    entries.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        auto width = reader.u8();
        auto height = reader.u8();
        reader.u8(); // The colour count plays no part.
        auto entry_reserved = reader.u8();
        auto hotspot_x = reader.u16();
        auto hotspot_y = reader.u16();
        auto size = reader.u32();
        auto offset = reader.u32();
        if (!reader.ok())
            return std::unexpected(ImageError::Truncated);
        if (entry_reserved != 0)
            return std::unexpected(ImageError::ReservedNotZero);
        // Summed in 64 bits: two 32-bit fields cannot wrap there.
        if (std::uint64_t { offset } + size > slice.size())
            return std::unexpected(ImageError::PayloadOutOfRange);
        auto payload = slice.subspan(offset, size);
        Size declared = payload_size(payload).value_or(Size { directory_side(width), directory_side(height) });
        entries.push_back({ declared.width, declared.height, hotspot_x, hotspot_y, payload });
    }
    return entries;
}

bool is_png_payload(std::span<std::byte const> payload)
{
    if (payload.size() < PNG_SIGNATURE_PREFIX)
        return false;
    for (std::size_t i = 0; i < PNG_SIGNATURE_PREFIX; ++i) {
        if (static_cast<std::uint8_t>(payload[i]) != PNG_SIGNATURE[i])
            return false;
    }
    return true;
}

}
