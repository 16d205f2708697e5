#pragma once

// Builders for small cursor files, and an independent PNG reader (libpng) for what the product
// writes. Everything here is written for the tests; none of it shares code with the product.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tamsi::testing {

using Bytes = std::vector<std::uint8_t>;

inline std::span<std::byte const> as_bytes(Bytes const& bytes)
{
    return std::as_bytes(std::span(bytes));
}

struct Rgba {
    std::uint8_t r, g, b, a;
    bool operator==(Rgba const&) const = default;
};

// A DIB payload with a 40-byte header. `pixel` gives, top-down, a palette index (1, 4, 8 bits),
// a 5-5-5 value (16 bits) or 0xAARRGGBB (24 and 32 bits; alpha ignored at 24). `mask` gives the
// AND bit; it is written for every bit count, 32 included.
struct DibImage {
    std::int32_t width { 32 };
    std::int32_t height { 32 };
    std::uint16_t bit_count { 32 };
    // Red, green, blue; written as blue, green, red, 0 and padded to 2^bit_count entries.
    std::vector<std::array<std::uint8_t, 3>> palette;
    std::function<std::uint32_t(std::uint32_t x, std::uint32_t y)> pixel;
    std::function<bool(std::uint32_t x, std::uint32_t y)> mask;
};
Bytes dib_payload(DibImage const& image);

// A 32-bit DIB whose pixel (x, y) is colour(x, y); AND mask all zero.
Bytes dib32(std::uint32_t width, std::uint32_t height, std::function<Rgba(std::uint32_t, std::uint32_t)> const& colour);

// A PNG payload written chunk by chunk: IHDR, PLTE and tRNS when given, one IDAT with filter 0 on
// every row, IEND. `rows` holds the packed samples of each row without the filter byte.
struct PngImage {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
    std::uint8_t bit_depth { 8 };
    std::uint8_t colour_type { 6 };
    Bytes rows;
    std::vector<std::array<std::uint8_t, 3>> palette;
    // Raw tRNS data (alpha per palette entry, or the grey / RGB key).
    std::optional<Bytes> transparency;
};
Bytes png_payload(PngImage const& image);
Bytes rgba_png(std::uint32_t width, std::uint32_t height, std::function<Rgba(std::uint32_t, std::uint32_t)> const& colour);

struct EntrySpec {
    Bytes payload;
    std::uint16_t hotspot_x { 0 };
    std::uint16_t hotspot_y { 0 };
    // Directory bytes; 0 means 256.
    std::uint8_t width { 32 };
    std::uint8_t height { 32 };
    std::uint8_t reserved { 0 };
    // Overrides of the payload's offset and size as written in the directory.
    std::optional<std::uint32_t> offset;
    std::optional<std::uint32_t> size;
};

// A header (reserved 0, `type`, count), the entries, then the payloads in entry order.
Bytes cursor_file(std::vector<EntrySpec> const& entries, std::uint16_t type = 2);

// A RIFF "ACON" animated cursor: anih (10 jiffies per step), an optional seq chunk, an optional
// rate chunk, and LIST "fram" with one "icon" chunk per frame.
Bytes ani_file(std::vector<Bytes> const& frames, std::vector<std::uint32_t> const& sequence = {}, std::vector<std::uint32_t> const& rates = {});

Bytes concat(std::vector<Bytes> const& parts);

// Decoded by libpng into 8-bit RGBA.
struct PngPixels {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
    Bytes rgba;
};
std::optional<PngPixels> read_png_with_libpng(std::span<std::uint8_t const> png);

struct PngChunk {
    std::string type;
    Bytes data;
    bool crc_matches { false };
};
// The chunks after the signature; nothing when the signature is wrong or a chunk is cut short.
std::optional<std::vector<PngChunk>> png_chunks(std::span<std::uint8_t const> png);

// A PNG made of the given IHDR data and one IDAT, for decoding one frame of an APNG on its own.
Bytes standalone_png(Bytes const& ihdr, Bytes const& zlib_stream);

std::uint32_t big_endian_u32(std::span<std::uint8_t const> bytes, std::size_t offset);
std::uint16_t big_endian_u16(std::span<std::uint8_t const> bytes, std::size_t offset);

// The PNG inside "data:image/png;base64,..."; nothing for any other text.
std::optional<Bytes> data_url_png(std::string const& url);

Rgba pixel_at(std::span<std::uint8_t const> rgba, std::uint32_t width, std::uint32_t x, std::uint32_t y);

}
