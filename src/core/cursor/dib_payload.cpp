/*
 * Turns a cursor image stored as a device-independent bitmap without a file header into top-down
 * RGBA, four bytes per pixel. The header is checked first and reduced to a layout of offsets and
 * row strides; the row decoders then work from that layout alone. Colour rows are decoded before
 * the mask is applied, since the mask only clears alpha that the colour step has set. Failures
 * come back as an ImageError, and no pixel is decoded unless the layout was accepted.
 */
#include "util/byte_reader.hpp"
#include "cursor_image.hpp"

namespace tamsi {

namespace {

// Offsets count from the start of the payload and strides are in bytes, padding included. The
// height is that of the visible image, half of what the header stores.
struct DibLayout {
    std::uint32_t width;
    std::uint32_t height;
    std::uint16_t bit_count;
    std::size_t palette_offset;
    std::size_t colour_offset;
    std::size_t colour_stride;
    std::size_t mask_offset;
    std::size_t mask_stride;
};

// Rows of colour data and of the mask are padded to a multiple of four bytes.
std::size_t padded_row_size(std::uint32_t width, std::uint32_t bits_per_pixel)
{
    // Adding 31 rounds up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 =
    // 3 units, so 12 bytes.
    return (std::size_t { width } * bits_per_pixel + 31) / 32 * 4;
}

std::expected<DibLayout, ImageError> read_layout(std::span<std::byte const> payload)
{
    ByteReader reader(payload);
    auto header_size = reader.u32();
    auto width = reader.i32();
    auto height_field = reader.i32();
    reader.u16(); // Planes play no part.
    auto bit_count = reader.u16();
    if (!reader.ok() || payload.size() < DIB_INFO_HEADER_SIZE)
        return std::unexpected(ImageError::Truncated);
    // The height field counts colour and mask rows together, so 2 is the least it can be and an
    // odd value cannot be halved. Negative heights are refused too.
    if (header_size != DIB_INFO_HEADER_SIZE || width <= 0 || height_field < 2 || height_field % 2 != 0)
        return std::unexpected(ImageError::DibBadHeader);
    if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 16 && bit_count != 24 && bit_count != 32)
        return std::unexpected(ImageError::DibUnsupportedBitCount);

    DibLayout layout {};
    layout.width = static_cast<std::uint32_t>(width);
    // The other half of the height field is the AND mask.
    layout.height = static_cast<std::uint32_t>(height_field / 2);
    // Every size below is computed from sides of at most 256, so none of them can overflow.
    if (layout.width > MAX_IMAGE_SIDE || layout.height > MAX_IMAGE_SIDE)
        return std::unexpected(ImageError::TooLarge);
    layout.bit_count = bit_count;
    // The palette is taken to be full-sized, 256 entries for 8 bits and 2 for 1 bit, so no index a
    // pixel can hold points past it.
    std::size_t palette_entries = bit_count <= 8 ? std::size_t { 1 } << bit_count : 0;
    layout.palette_offset = DIB_INFO_HEADER_SIZE;
    layout.colour_offset = layout.palette_offset + palette_entries * 4;
    layout.colour_stride = padded_row_size(layout.width, bit_count);
    layout.mask_offset = layout.colour_offset + layout.colour_stride * layout.height;
    layout.mask_stride = padded_row_size(layout.width, 1);
    // A 32-bit image carries its own alpha and its AND mask is not read, so it need not be there.
    std::size_t end = bit_count == 32 ? layout.mask_offset : layout.mask_offset + layout.mask_stride * layout.height;
    // The later reads rely on this check, because byte_at tests no bounds. Extra bytes after the
    // end are accepted.
    if (payload.size() < end)
        return std::unexpected(ImageError::Truncated);
    return layout;
}

std::uint8_t byte_at(std::span<std::byte const> bytes, std::size_t offset)
{
    return static_cast<std::uint8_t>(bytes[offset]);
}

// Palette entries are blue, green, red, reserved.
void put_palette_colour(std::span<std::byte const> payload, DibLayout const& layout, unsigned index, std::uint8_t* pixel)
{
    std::size_t entry = layout.palette_offset + std::size_t { index } * 4;
    pixel[0] = byte_at(payload, entry + 2);
    pixel[1] = byte_at(payload, entry + 1);
    pixel[2] = byte_at(payload, entry);
}

std::uint8_t scale_five_bits(unsigned value)
{
    // Adding 15 rounds to nearest: 31 gives 255, and 16 gives 4095 / 31 = 132.
    return static_cast<std::uint8_t>((value * 255 + 15) / 31);
}

void decode_colour_row(std::span<std::byte const> payload, DibLayout const& layout, std::size_t row, std::uint8_t* out)
{
    std::size_t base = layout.colour_offset + row * layout.colour_stride;
    for (std::uint32_t x = 0; x < layout.width; ++x) {
        std::uint8_t* pixel = out + std::size_t { x } * 4;
        // Opaque unless the 32-bit case below or the mask changes it.
        pixel[3] = 255;
        switch (layout.bit_count) {
        case 1:
            // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
            put_palette_colour(payload, layout, (byte_at(payload, base + x / 8) >> (7 - x % 8)) & 1, pixel);
            break;
        case 4:
            put_palette_colour(payload, layout, (byte_at(payload, base + x / 2) >> (x % 2 == 0 ? 4 : 0)) & 0xF, pixel);
            break;
        case 8:
            put_palette_colour(payload, layout, byte_at(payload, base + x), pixel);
            break;
        case 16: {
            // Low byte first, five bits per colour with red highest; the top bit is ignored.
            // 0x7C00 becomes pure red.
            unsigned value = byte_at(payload, base + 2 * std::size_t { x }) | byte_at(payload, base + 2 * std::size_t { x } + 1) << 8;
            pixel[0] = scale_five_bits((value >> 10) & 31);
            pixel[1] = scale_five_bits((value >> 5) & 31);
            pixel[2] = scale_five_bits(value & 31);
            break;
        }
        case 24:
        case 32: {
            std::size_t source = base + std::size_t { x } * (layout.bit_count / 8);
            pixel[0] = byte_at(payload, source + 2);
            pixel[1] = byte_at(payload, source + 1);
            pixel[2] = byte_at(payload, source);
            if (layout.bit_count == 32)
                pixel[3] = byte_at(payload, source + 3);
            break;
        }
        }
    }
}

// A mask bit of 1 makes the pixel transparent and leaves its colour as decoded.
void apply_mask_row(std::span<std::byte const> payload, DibLayout const& layout, std::size_t row, std::uint8_t* out)
{
    std::size_t base = layout.mask_offset + row * layout.mask_stride;
    for (std::uint32_t x = 0; x < layout.width; ++x) {
        if ((byte_at(payload, base + x / 8) >> (7 - x % 8)) & 1)
            out[std::size_t { x } * 4 + 3] = 0;
    }
}

}

std::expected<DecodedImage, ImageError> decode_dib_payload(std::span<std::byte const> payload)
{
    auto layout = read_layout(payload);
    if (!layout)
        return std::unexpected(layout.error());
    DecodedImage image { layout->width, layout->height, {} };
    image.rgba.resize(std::size_t { image.width } * image.height * 4);
    std::size_t out_stride = std::size_t { image.width } * 4;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        // Stored bottom-up.
        std::size_t row = image.height - 1 - y;
        // Output runs top-down while `row` counts from the stored bottom: with 3 rows, y = 0 reads
        // row 2. Colours and mask share that order, so both take the same `row`.
        std::uint8_t* out = image.rgba.data() + y * out_stride;
        decode_colour_row(payload, *layout, row, out);
        if (layout->bit_count != 32)
            apply_mask_row(payload, *layout, row, out);
    }
    return image;
}

}
