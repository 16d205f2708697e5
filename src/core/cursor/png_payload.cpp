#include "cursor_image.hpp"

#include <spng.h>

#include <array>
#include <memory>

namespace tamsi {

namespace {

struct SpngContextDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

using SpngContext = std::unique_ptr<spng_ctx, SpngContextDeleter>;

// 8 bits per sample in grey, grey with alpha, RGB or RGBA, or a palette of 1, 2, 4 or 8 bits.
bool is_accepted_format(spng_ihdr const& header)
{
    switch (header.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
    case SPNG_COLOR_TYPE_TRUECOLOR:
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
        return header.bit_depth == 8;
    case SPNG_COLOR_TYPE_INDEXED:
        return header.bit_depth == 1 || header.bit_depth == 2 || header.bit_depth == 4 || header.bit_depth == 8;
    default:
        return false;
    }
}

// Paletted images are expanded here rather than by libspng, which gives an index past the end of
// the palette some colour instead of refusing it. Palette entries past the transparency chunk
// are opaque.
std::expected<DecodedImage, ImageError> decode_paletted(spng_ctx* png, spng_ihdr const& header)
{
    std::size_t size = 0;
    std::size_t row_size = (std::size_t { header.width } * header.bit_depth + 7) / 8;
    if (spng_decoded_image_size(png, SPNG_FMT_PNG, &size) != SPNG_OK || size != row_size * header.height)
        return std::unexpected(ImageError::PngUnreadable);
    std::vector<std::uint8_t> indexes(size);
    spng_plte palette {};
    if (spng_decode_image(png, indexes.data(), size, SPNG_FMT_PNG, 0) != SPNG_OK || spng_get_plte(png, &palette) != SPNG_OK)
        return std::unexpected(ImageError::PngUnreadable);
    std::array<std::uint8_t, 256> alpha;
    alpha.fill(255);
    spng_trns transparency {};
    if (spng_get_trns(png, &transparency) == SPNG_OK) {
        for (std::uint32_t i = 0; i < transparency.n_type3_entries && i < alpha.size(); ++i)
            alpha[i] = transparency.type3_alpha[i];
    }

    DecodedImage image { header.width, header.height, {} };
    image.rgba.resize(std::size_t { header.width } * header.height * 4);
    unsigned depth = header.bit_depth;
    unsigned const mask = (1u << depth) - 1;
    std::uint8_t* out = image.rgba.data();
    for (std::uint32_t y = 0; y < header.height; ++y) {
        std::uint8_t const* row = indexes.data() + y * row_size;
        for (std::uint32_t x = 0; x < header.width; ++x) {
            // Packed most significant bits first.
            std::size_t bit = std::size_t { x } * depth;
            unsigned index = (row[bit / 8] >> (8 - depth - bit % 8)) & mask;
            if (index >= palette.n_entries)
                return std::unexpected(ImageError::PngUnreadable);
            *out++ = palette.entries[index].red;
            *out++ = palette.entries[index].green;
            *out++ = palette.entries[index].blue;
            *out++ = alpha[index];
        }
    }
    return image;
}

}

std::expected<DecodedImage, ImageError> decode_png_payload(std::span<std::byte const> payload)
{
    SpngContext context(spng_ctx_new(0));
    if (!context)
        return std::unexpected(ImageError::PngUnreadable);
    spng_ctx* png = context.get();
    // No chunk can be longer than the payload, and ancillary chunks (text, ICC profiles) may not
    // inflate to more than it either: a small payload never costs more memory than its image.
    spng_set_chunk_limits(png, payload.size(), payload.size());
    spng_set_image_limits(png, MAX_IMAGE_SIDE, MAX_IMAGE_SIDE);
    if (spng_set_png_buffer(png, payload.data(), payload.size()) != SPNG_OK)
        return std::unexpected(ImageError::PngUnreadable);

    spng_ihdr header {};
    int status = spng_get_ihdr(png, &header);
    if (status == SPNG_EUSER_WIDTH || status == SPNG_EUSER_HEIGHT)
        return std::unexpected(ImageError::TooLarge);
    if (status != SPNG_OK)
        return std::unexpected(ImageError::PngUnreadable);
    if (!is_accepted_format(header))
        return std::unexpected(ImageError::PngUnsupportedFormat);

    if (header.color_type == SPNG_COLOR_TYPE_INDEXED)
        return decode_paletted(png, header);

    DecodedImage image { header.width, header.height, {} };
    std::size_t size = 0;
    if (spng_decoded_image_size(png, SPNG_FMT_RGBA8, &size) != SPNG_OK || size != std::size_t { image.width } * image.height * 4)
        return std::unexpected(ImageError::PngUnreadable);
    image.rgba.resize(size);
    // Without SPNG_DECODE_TRNS a transparency chunk is not applied: grey and RGB images become
    // opaque whatever it says.
    if (spng_decode_image(png, image.rgba.data(), size, SPNG_FMT_RGBA8, 0) != SPNG_OK)
        return std::unexpected(ImageError::PngUnreadable);
    return image;
}

}
