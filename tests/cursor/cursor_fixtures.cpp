/*
 * Builds cursor, animated cursor, DIB and PNG bytes in memory for tests, and takes PNG data apart
 * again to check results. The writers append to a byte vector through small helpers that fix the
 * byte order: little-endian for the Windows formats, big-endian for PNG. Image payloads are made
 * first, then wrapped by `cursor_file`, whose output can in turn serve as a frame for `ani_file`.
 * Sizes, offsets and checksums are computed from the data, but some fields can be overridden to
 * make malformed files. On the reading side, libpng gives an independent view of the pixels and
 * `png_chunks` one of the structure.
 */
#include "cursor_fixtures.hpp"

#include "util/base64.hpp"

#include <png.h>
#include <zlib.h>

#include <stdexcept>

namespace tamsi::testing {

namespace {

// Low byte first, so 0x1234 becomes 34 12. Bits above the low 16 are dropped silently.
void put_le16(Bytes& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_le32(Bytes& out, std::uint32_t value)
{
    put_le16(out, value & 0xFFFF);
    put_le16(out, value >> 16);
}

// High byte first, as PNG requires: 0x12345678 is written as 12 34 56 78.
void put_be32(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The parameter type admits only arrays of five characters, so a literal of any length but four
// does not compile. Its closing zero is not written.
void put_tag(Bytes& out, char const (&tag)[5])
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

void put_chunk(Bytes& out, char const (&type)[5], Bytes const& data)
{
    // The length counts the data alone, while the checksum below covers the type and the data.
    // That is why the two are joined in `typed` first.
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put_be32(out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

constexpr std::uint8_t PNG_SIGNATURE[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };

Bytes zlib_compress(Bytes const& raw)
{
    // `size` goes in as the room available, an upper bound for the worst case, and comes out as
    // the length actually written, to which the buffer is then cut.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    if (compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK)
        throw std::runtime_error("compress failed");
    out.resize(size);
    return out;
}

}

// Lays out a cursor image as Windows stores it: a 40-byte header, a palette for up to 8 bits a
// pixel, the colour rows and then the 1-bit mask rows. `pixel` and `mask` are asked with y counted
// from the top. A missing function gives zeros.
Bytes dib_payload(DibImage const& image)
{
    Bytes out;
    put_le32(out, 40);
    put_le32(out, static_cast<std::uint32_t>(image.width));
    // The height is given doubled because it covers the colour rows and the mask rows together: a
    // cursor 32 pixels high says 64.
    put_le32(out, static_cast<std::uint32_t>(image.height * 2));
    put_le16(out, 1);
    put_le16(out, image.bit_count);
    // Six zero fields of four bytes complete the 40 bytes, after the 16 written above.
    for (int i = 0; i < 6; ++i)
        put_le32(out, 0);
    if (image.bit_count <= 8) {
        // The palette has the full number of entries for the depth, 16 for 4 bits, because the
        // header leaves the colour count at zero. Entries the image does not supply are black, and
        // the bytes go out as blue, green, red and a zero.
        std::size_t entries = std::size_t { 1 } << image.bit_count;
        for (std::size_t i = 0; i < entries; ++i) {
            auto colour = i < image.palette.size() ? image.palette[i] : std::array<std::uint8_t, 3> {};
            out.insert(out.end(), { colour[2], colour[1], colour[0], 0 });
        }
    }
    auto width = static_cast<std::uint32_t>(image.width);
    auto height = static_cast<std::uint32_t>(image.height);
    // Rows are padded to a multiple of four bytes. Five pixels of 24 bits are 120 bits, and (120 +
    // 31) / 32 * 4 gives 16 bytes.
    std::size_t stride = (std::size_t { width } * image.bit_count + 31) / 32 * 4;
    for (std::uint32_t row = 0; row < height; ++row) {
        // Rows are stored bottom up, so the first one written is the last one of the picture.
        std::uint32_t y = height - 1 - row;
        Bytes line(stride, 0);
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t value = image.pixel ? image.pixel(x, y) : 0;
            switch (image.bit_count) {
            case 1:
                // The leftmost pixel takes the highest bit: x = 10 goes to byte 1, shifted left by
                // 5. The bits are combined with OR because eight pixels share a byte.
                line[x / 8] |= static_cast<std::uint8_t>((value & 1) << (7 - x % 8));
                break;
            case 4:
                // Two pixels share a byte, and the even one takes the upper half.
                line[x / 2] |= static_cast<std::uint8_t>((value & 0xF) << (x % 2 == 0 ? 4 : 0));
                break;
            case 8:
                line[x] = static_cast<std::uint8_t>(value);
                break;
            case 16:
                line[2 * x] = static_cast<std::uint8_t>(value);
                line[2 * x + 1] = static_cast<std::uint8_t>(value >> 8);
                break;
            // Takes 24 and 32 bits, with the value read as 0xAARRGGBB and stored blue first. The
            // fourth byte exists only at 32 bits; writing it at 24 would spill into the next
            // pixel, or past the line at its end.
            default: {
                std::size_t at = std::size_t { x } * (image.bit_count / 8);
                line[at] = static_cast<std::uint8_t>(value);
                line[at + 1] = static_cast<std::uint8_t>(value >> 8);
                line[at + 2] = static_cast<std::uint8_t>(value >> 16);
                if (image.bit_count == 32)
                    line[at + 3] = static_cast<std::uint8_t>(value >> 24);
            }
            }
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    // The mask has its own row length, one bit a pixel and again padded to four bytes: 33 pixels
    // take 8 bytes.
    std::size_t mask_stride = (std::size_t { width } + 31) / 32 * 4;
    for (std::uint32_t row = 0; row < height; ++row) {
        std::uint32_t y = height - 1 - row;
        Bytes line(mask_stride, 0);
        for (std::uint32_t x = 0; x < width; ++x) {
            if (image.mask && image.mask(x, y))
                line[x / 8] |= static_cast<std::uint8_t>(1 << (7 - x % 8));
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

Bytes dib32(std::uint32_t width, std::uint32_t height, std::function<Rgba(std::uint32_t, std::uint32_t)> const& colour)
{
    DibImage image;
    image.width = static_cast<std::int32_t>(width);
    image.height = static_cast<std::int32_t>(height);
    image.bit_count = 32;
    // Capturing by reference is enough, as `dib_payload` calls the function before this one
    // returns. No mask is set, so transparency rests on the alpha byte alone.
    image.pixel = [&](std::uint32_t x, std::uint32_t y) {
        Rgba c = colour(x, y);
        return std::uint32_t { c.a } << 24 | std::uint32_t { c.r } << 16 | std::uint32_t { c.g } << 8 | c.b;
    };
    return dib_payload(image);
}

// Writes the chunks in the order that PNG demands: the palette before the transparency, and both
// before the image data. Depth, colour type and row contents are not checked against each other,
// so they must match if a valid file is wanted.
Bytes png_payload(PngImage const& image)
{
    Bytes out(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE));
    Bytes header;
    put_be32(header, image.width);
    put_be32(header, image.height);
    // The three zeros are the compression method, the filter method and no interlacing. With width
    // and height they make the 13 bytes of the header.
    header.insert(header.end(), { image.bit_depth, image.colour_type, 0, 0, 0 });
    put_chunk(out, "IHDR", header);
    if (!image.palette.empty()) {
        Bytes palette;
        for (auto const& colour : image.palette)
            palette.insert(palette.end(), colour.begin(), colour.end());
        put_chunk(out, "PLTE", palette);
    }
    if (image.transparency)
        put_chunk(out, "tRNS", *image.transparency);
    // The row length comes from dividing the data by the height, so `rows` must hold rows of equal
    // length, without filter bytes. A height of zero is handled apart to avoid a division by zero.
    std::size_t row_size = image.height == 0 ? 0 : image.rows.size() / image.height;
    Bytes raw;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        // Each row is preceded by its filter type, and 0 means the bytes are stored unfiltered.
        raw.push_back(0);
        raw.insert(raw.end(), image.rows.begin() + static_cast<std::ptrdiff_t>(y * row_size),
            image.rows.begin() + static_cast<std::ptrdiff_t>((y + 1) * row_size));
    }
    put_chunk(out, "IDAT", zlib_compress(raw));
    put_chunk(out, "IEND", {});
    return out;
}

Bytes rgba_png(std::uint32_t width, std::uint32_t height, std::function<Rgba(std::uint32_t, std::uint32_t)> const& colour)
{
    // Eight bits a channel and colour type 6, which is RGBA, so a pixel takes four bytes in
    // `rows`.
    PngImage image { width, height, 8, 6, {}, {}, std::nullopt };
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            Rgba c = colour(x, y);
            image.rows.insert(image.rows.end(), { c.r, c.g, c.b, c.a });
        }
    }
    return png_payload(image);
}

Bytes cursor_file(std::vector<EntrySpec> const& entries, std::uint16_t type)
{
    Bytes out;
    put_le16(out, 0);
    put_le16(out, type);
    put_le16(out, static_cast<std::uint32_t>(entries.size()));
    // The first payload follows the 6-byte header and 16 bytes for each entry: with two entries it
    // starts at 38.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
    for (auto const& entry : entries) {
        out.insert(out.end(), { entry.width, entry.height, 0, entry.reserved });
        put_le16(out, entry.hotspot_x);
        put_le16(out, entry.hotspot_y);
        // An entry may state a false size or offset to build a damaged file. The running offset
        // still advances by the true payload size, so the entries after it keep pointing at their
        // own data.
        put_le32(out, entry.size.value_or(static_cast<std::uint32_t>(entry.payload.size())));
        put_le32(out, entry.offset.value_or(offset));
        offset += static_cast<std::uint32_t>(entry.payload.size());
    }
    for (auto const& entry : entries)
        out.insert(out.end(), entry.payload.begin(), entry.payload.end());
    return out;
}

// Builds a RIFF file with the header, the optional step order, the optional step times and the
// list of frames. The lengths of `sequence` and `rates` and the frame numbers are written as
// given, without checks.
Bytes ani_file(std::vector<Bytes> const& frames, std::vector<std::uint32_t> const& sequence, std::vector<std::uint32_t> const& rates)
{
    Bytes body;
    put_tag(body, "ACON");
    put_tag(body, "anih");
    put_le32(body, 36);
    // The same number twice, first as the size of the chunk and then as the structure's own size
    // field. Nine fields of four bytes make up the 36.
    put_le32(body, 36);
    put_le32(body, static_cast<std::uint32_t>(frames.size()));
    // Steps and frames are counted separately: a sequence of 0, 1, 0 over two frames gives 2
    // frames and 3 steps. Without a sequence each frame is one step.
    put_le32(body, static_cast<std::uint32_t>(sequence.empty() ? frames.size() : sequence.size()));
    for (int i = 0; i < 4; ++i)
        put_le32(body, 0);
    put_le32(body, 10); // jiffies
    put_le32(body, sequence.empty() ? 1 : 3); // AF_ICON, plus AF_SEQUENCE
    if (!sequence.empty()) {
        put_tag(body, "seq ");
        put_le32(body, static_cast<std::uint32_t>(4 * sequence.size()));
        for (auto step : sequence)
            put_le32(body, step);
    }
    if (!rates.empty()) {
        put_tag(body, "rate");
        put_le32(body, static_cast<std::uint32_t>(4 * rates.size()));
        for (auto rate : rates)
            put_le32(body, rate);
    }
    Bytes list;
    put_tag(list, "fram");
    for (auto const& frame : frames) {
        put_tag(list, "icon");
        put_le32(list, static_cast<std::uint32_t>(frame.size()));
        list.insert(list.end(), frame.begin(), frame.end());
        // RIFF chunks start at even offsets, so an odd frame gets a padding byte that its size
        // field does not count: 5 bytes are stated as 5 but take up 6.
        if (frame.size() % 2 != 0)
            list.push_back(0);
    }
    put_tag(body, "LIST");
    // The size includes the "fram" tag, since that was put into `list` first.
    put_le32(body, static_cast<std::uint32_t>(list.size()));
    body.insert(body.end(), list.begin(), list.end());

    Bytes out;
    put_tag(out, "RIFF");
    // Counts everything after this field, the "ACON" tag included, which is why the body is
    // assembled before the file's start is written.
    put_le32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes concat(std::vector<Bytes> const& parts)
{
    Bytes out;
    for (auto const& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Decodes a PNG with a library that shares no code with the writers here. Data it cannot read
// gives an empty optional, not an exception.
std::optional<PngPixels> read_png_with_libpng(std::span<std::uint8_t const> png)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return std::nullopt;
    // Must be set after the header is read and before the buffer is sized: it asks libpng to
    // convert whatever the file holds to 8-bit RGBA, and `PNG_IMAGE_SIZE` depends on it.
    image.format = PNG_FORMAT_RGBA;
    PngPixels pixels { image.width, image.height, Bytes(PNG_IMAGE_SIZE(image)) };
    if (!png_image_finish_read(&image, nullptr, pixels.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return pixels;
}

// The caller must make sure that four bytes exist at `offset`, as nothing is checked here. The
// first three bytes are widened before shifting, so a high top byte cannot overflow a signed int.
std::uint32_t big_endian_u32(std::span<std::uint8_t const> bytes, std::size_t offset)
{
    return std::uint32_t { bytes[offset] } << 24 | std::uint32_t { bytes[offset + 1] } << 16 | std::uint32_t { bytes[offset + 2] } << 8
        | bytes[offset + 3];
}

std::uint16_t big_endian_u16(std::span<std::uint8_t const> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

// Splits a PNG into its chunks and returns nothing if the signature is wrong or a chunk is cut
// off. A wrong checksum is not a failure but is noted on the chunk, so tests can assert it. Chunk
// order and a final IEND are not checked.
std::optional<std::vector<PngChunk>> png_chunks(std::span<std::uint8_t const> png)
{
    if (png.size() < 8 || !std::equal(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE), png.begin()))
        return std::nullopt;
    std::vector<PngChunk> chunks;
    std::size_t at = 8;
    while (at < png.size()) {
        // 12 bytes is the smallest chunk: length, type and checksum around no data.
        if (png.size() - at < 12)
            return std::nullopt;
        std::uint32_t length = big_endian_u32(png, at);
        // Compared by subtracting from what is left, which the check above keeps from going below
        // zero. A huge stated length thus cannot overflow a sum and slip through.
        if (png.size() - at - 12 < length)
            return std::nullopt;
        PngChunk chunk;
        chunk.type.assign(reinterpret_cast<char const*>(png.data() + at + 4), 4);
        chunk.data.assign(png.begin() + static_cast<std::ptrdiff_t>(at + 8), png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        // The checksum starts at the type, four bytes into the chunk, hence `length + 4`.
        auto crc = crc32(0, png.data() + at + 4, static_cast<uInt>(length + 4));
        chunk.crc_matches = crc == big_endian_u32(png, at + 8 + length);
        chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    return chunks;
}

// Wraps a header and an already compressed stream into a complete PNG with fresh checksums. Both
// are taken as they are, so compressed data from elsewhere can be handed to a decoder.
Bytes standalone_png(Bytes const& ihdr, Bytes const& zlib_stream)
{
    Bytes out(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE));
    put_chunk(out, "IHDR", ihdr);
    put_chunk(out, "IDAT", zlib_stream);
    put_chunk(out, "IEND", {});
    return out;
}

// Returns nothing for another kind of URL. The prefix is matched exactly, so the rest is passed on
// as pure Base64.
std::optional<Bytes> data_url_png(std::string const& url)
{
    static constexpr std::string_view PREFIX = "data:image/png;base64,";
    if (!url.starts_with(PREFIX))
        return std::nullopt;
    return base64_decode(std::string_view(url).substr(PREFIX.size()));
}

Rgba pixel_at(std::span<std::uint8_t const> rgba, std::uint32_t width, std::uint32_t x, std::uint32_t y)
{
    // Pixels lie row by row, four bytes each: with a width of 10, the pixel at x = 2, y = 3 starts
    // at (30 + 2) * 4 = 128. Neither coordinate is checked, and an x beyond the width would read
    // from a later row.
    std::size_t at = (std::size_t { y } * width + x) * 4;
    return { rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3] };
}

}
