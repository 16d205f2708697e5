#include "cursor_image.hpp"

#include <spng.h>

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

    DecodedImage image { header.width, header.height, {} };
    std::size_t size = 0;
    if (spng_decoded_image_size(png, SPNG_FMT_RGBA8, &size) != SPNG_OK || size != std::size_t { image.width } * image.height * 4)
        return std::unexpected(ImageError::PngUnreadable);
    image.rgba.resize(size);
    // A palette takes its alpha from the transparency chunk. Grey and RGB images become opaque
    // whatever their transparency chunk says, so the flag is only given for palettes.
    int flags = header.color_type == SPNG_COLOR_TYPE_INDEXED ? SPNG_DECODE_TRNS : 0;
    if (spng_decode_image(png, image.rgba.data(), size, SPNG_FMT_RGBA8, flags) != SPNG_OK)
        return std::unexpected(ImageError::PngUnreadable);
    return image;
}

}
