// The entry payloads: DIB at every accepted bit count with its AND mask, and PNG payloads of the
// accepted formats, paletted ones included.
#include "cursor/cursor.hpp"
#include "cursor/cursor_image.hpp"
#include "cursor_fixtures.hpp"

#include <gtest/gtest.h>

namespace tamsi {

namespace {

using namespace testing;

// The full image of a file holding one entry with this payload, or nothing when it yields no frame.
std::optional<PngPixels> decode_single(Bytes const& payload)
{
    EntrySpec spec;
    spec.payload = payload;
    // The file is a temporary that is gone after this statement, so the frames must own their
    // pixels rather than point into it.
    auto frames = read_cursor_frames(as_bytes(cursor_file({ spec })));
    if (!frames)
        return std::nullopt;
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. A refused
    // payload has already left as nullopt, which lets the tests below check for refusal without a
    // recorded failure.
    EXPECT_EQ(frames->size(), 1u);
    return PngPixels { frames->front().full_width, frames->front().full_height, frames->front().full_rgba };
}

Rgba at(PngPixels const& image, std::uint32_t x, std::uint32_t y)
{
    return pixel_at(image.rgba, image.width, x, y);
}

// Channels are in red, green, blue order; the DIB builder reverses them when writing. Pure red and
// blue entries therefore show a reader that forgets to swap them back.
std::array<std::uint8_t, 3> const RED { 0xFF, 0x00, 0x00 };
std::array<std::uint8_t, 3> const GREEN { 0x00, 0xFF, 0x00 };
std::array<std::uint8_t, 3> const BLUE { 0x00, 0x00, 0xFF };
std::array<std::uint8_t, 3> const WHITE { 0xFF, 0xFF, 0xFF };

}

TEST(DibPayload, MonochromeMaskMakesPixelsTransparentWhateverTheirColour)
{
    // The four combinations of colour bit and AND bit, in a 3-pixel-wide image so rows need padding.
    DibImage image;
    image.width = 3;
    image.height = 2;
    image.bit_count = 1;
    image.palette = { { 0, 0, 0 }, WHITE };
    // Row 0 holds colour bits 0, 1, 0 with AND bits 0, 0, 1; row 1 holds 1, 0, 1 with AND bits all
    // 1. Three bits fill part of one byte, and each row is padded to four.
    image.pixel = [](std::uint32_t x, std::uint32_t y) { return (x + y) % 2; };
    image.mask = [](std::uint32_t x, std::uint32_t y) { return y == 1 || x == 2; };
    auto decoded = decode_single(dib_payload(image));
    ASSERT_TRUE(decoded);
    // The AND bit affects alpha alone: pixels (1, 0) and (0, 1) share the white palette entry and
    // differ only in their last channel.
    EXPECT_EQ(at(*decoded, 0, 0), (Rgba { 0, 0, 0, 255 }));
    EXPECT_EQ(at(*decoded, 1, 0), (Rgba { 255, 255, 255, 255 }));
    EXPECT_EQ(at(*decoded, 2, 0), (Rgba { 0, 0, 0, 0 }));
    // The inverting pixels of a monochrome cursor (AND 1, colour 1) come out transparent white.
    EXPECT_EQ(at(*decoded, 0, 1), (Rgba { 255, 255, 255, 0 }));
    EXPECT_EQ(at(*decoded, 1, 1), (Rgba { 0, 0, 0, 0 }));
}

TEST(DibPayload, FourBitIndexesAreHighNibbleFirst)
{
    DibImage image;
    image.width = 5;
    image.height = 2;
    image.bit_count = 4;
    image.palette = { RED, GREEN, BLUE };
    // Entries 3 to 15 become white, so the second row, which uses indexes 15 down to 11, must come
    // out white throughout.
    image.palette.resize(16, WHITE);
    image.pixel = [](std::uint32_t x, std::uint32_t y) { return y == 0 ? x % 3 : 15 - x; };
    auto decoded = decode_single(dib_payload(image));
    ASSERT_TRUE(decoded);
    // The first byte of this row is 0x01: index 0 in the high nibble, 1 in the low. Reading the
    // low nibble first would give green here and red next to it.
    EXPECT_EQ(at(*decoded, 0, 0), (Rgba { 255, 0, 0, 255 }));
    EXPECT_EQ(at(*decoded, 1, 0), (Rgba { 0, 255, 0, 255 }));
    EXPECT_EQ(at(*decoded, 2, 0), (Rgba { 0, 0, 255, 255 }));
    // The fifth pixel sits alone in the high nibble of the third byte, index 4 % 3 = 1. Its unused
    // low nibble and the padding byte after it must not become pixels.
    EXPECT_EQ(at(*decoded, 4, 0), (Rgba { 0, 255, 0, 255 }));
    EXPECT_EQ(at(*decoded, 0, 1), (Rgba { 255, 255, 255, 255 }));
}

TEST(DibPayload, EightBitIndexesUseAllOf256Entries)
{
    DibImage image;
    image.width = 16;
    image.height = 16;
    image.bit_count = 8;
    // Red rises and green falls with the index, so a decoded colour shows which entry was used.
    for (unsigned i = 0; i < 256; ++i)
        image.palette.push_back({ static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7 });
    image.pixel = [](std::uint32_t x, std::uint32_t y) { return y * 16 + x; };
    image.mask = [](std::uint32_t x, std::uint32_t y) { return x == 15 && y == 15; };
    auto decoded = decode_single(dib_payload(image));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(at(*decoded, 0, 0), (Rgba { 0, 255, 7, 255 }));
    // Index 2 × 16 + 3 = 35, hence red 35 and green 255 − 35 = 220.
    EXPECT_EQ(at(*decoded, 3, 2), (Rgba { 35, 220, 7, 255 }));
    // The last index, 255, needs the full palette to be read; the mask clears its alpha but leaves
    // the colour.
    EXPECT_EQ(at(*decoded, 15, 15), (Rgba { 255, 0, 7, 0 }));
}

TEST(DibPayload, SixteenBitChannelsScaleFiveBitsTo255)
{
    // Red in bits 10–14, green 5–9, blue 0–4; v becomes ⌊(v × 255 + 15) / 31⌋.
    DibImage image;
    image.width = 4;
    image.height = 2;
    image.bit_count = 16;
    // Worked through: 31 gives ⌊7920 / 31⌋ = 255, 1 gives ⌊270 / 31⌋ = 8 and 16 gives ⌊4095 / 31⌋
    // = 132. The last value sets all three channels and bit 15 as well.
    std::uint32_t const values[] = { 31u << 10, 1u << 5, 16, 0x8000 | 31u << 10 | 31u << 5 | 31 };
    // Both rows hold the same values, so pixels (0, 0) and (0, 1) can differ only through the
    // mask.
    image.pixel = [&](std::uint32_t x, std::uint32_t) { return values[x]; };
    image.mask = [](std::uint32_t x, std::uint32_t y) { return x == 0 && y == 1; };
    auto decoded = decode_single(dib_payload(image));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(at(*decoded, 0, 0), (Rgba { 255, 0, 0, 255 }));
    EXPECT_EQ(at(*decoded, 1, 0), (Rgba { 0, 8, 0, 255 }));
    EXPECT_EQ(at(*decoded, 2, 0), (Rgba { 0, 0, 132, 255 }));
    // Bit 15 plays no part.
    EXPECT_EQ(at(*decoded, 3, 0), (Rgba { 255, 255, 255, 255 }));
    EXPECT_EQ(at(*decoded, 0, 1), (Rgba { 255, 0, 0, 0 }));
}

TEST(DibPayload, TwentyFourBitRowsAreBottomUpAndPadded)
{
    DibImage image;
    image.width = 3; // 9 bytes of colour per row, padded to 12
    image.height = 2;
    image.bit_count = 24;
    // Each column is a multiple of 0x102030 and the lower row adds 1 to red, with no carry between
    // channels: (2, 1) is 0x306090 + 0x010000 = 0x316090. Swapped rows would show in red, swapped
    // channels in any pixel.
    image.pixel = [](std::uint32_t x, std::uint32_t y) { return 0x102030u * (x + 1) + (y << 16); };
    image.mask = [](std::uint32_t x, std::uint32_t y) { return x == 1 && y == 0; };
    auto decoded = decode_single(dib_payload(image));
    ASSERT_TRUE(decoded);
    // The top row is stored last, after the 12 bytes of the bottom one. A reader that skipped only
    // the 9 colour bytes would start three bytes early here.
    EXPECT_EQ(at(*decoded, 0, 0), (Rgba { 0x10, 0x20, 0x30, 255 }));
    EXPECT_EQ(at(*decoded, 1, 0), (Rgba { 0x20, 0x40, 0x60, 0 }));
    EXPECT_EQ(at(*decoded, 2, 1), (Rgba { 0x31, 0x60, 0x90, 255 }));
}

TEST(DibPayload, ThirtyTwoBitAlphaIsKeptAndTheMaskIsNotRead)
{
    DibImage image;
    image.width = 2;
    image.height = 2;
    image.bit_count = 32;
    // One pixel has alpha 0x80 and the other three alpha 0, while the mask marks all four as
    // transparent. Any use of the mask would change the first pixel.
    image.pixel = [](std::uint32_t x, std::uint32_t y) { return x == 0 && y == 0 ? 0x80102030u : 0x00405060u; };
    image.mask = [](std::uint32_t, std::uint32_t) { return true; };
    auto decoded = decode_single(dib_payload(image));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(at(*decoded, 0, 0), (Rgba { 0x10, 0x20, 0x30, 0x80 }));
    // Alpha 0 with an AND mask of zeros is still transparent.
    image.mask = nullptr;
    decoded = decode_single(dib_payload(image));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(at(*decoded, 1, 1), (Rgba { 0x40, 0x50, 0x60, 0 }));
}

TEST(DibPayload, ThirtyTwoBitNeedsNoMaskBytes)
{
    auto payload = dib32(32, 32, [](std::uint32_t, std::uint32_t) { return Rgba { 1, 2, 3, 4 }; });
    // The AND mask takes 32 rows of 4 bytes, 128 in all. Without it the payload ends exactly at
    // the last colour byte, 40 + 4096 = 4136 bytes.
    payload.resize(payload.size() - 4 * 32);
    EXPECT_TRUE(decode_single(payload));
    // One byte less cuts into the colour data itself, and that is refused.
    payload.pop_back();
    EXPECT_FALSE(decode_single(payload));
}

TEST(DibPayload, RefusedHeaders)
{
    struct Case {
        char const* name;
        // Byte offset in the DIB header: 0 is the header size, 4 the width, 8 the height and 14
        // the bit count. The height field counts colour and mask rows together, 64 for a 32-row
        // image, which is why an odd value is refused and why −64 stands for top-down.
        std::size_t offset;
        std::uint32_t value;
        ImageError error;
    };
    Case const cases[] = {
        { "header size 108 (BITMAPV4HEADER)", 0, 108, ImageError::DibBadHeader },
        { "header size 12 (BITMAPCOREHEADER)", 0, 12, ImageError::DibBadHeader },
        { "width 0", 4, 0, ImageError::DibBadHeader },
        { "negative width", 4, 0xFFFFFFE0, ImageError::DibBadHeader },
        { "odd height field", 8, 63, ImageError::DibBadHeader },
        { "height field 0", 8, 0, ImageError::DibBadHeader },
        { "top-down (negative) height", 8, 0xFFFFFFC0, ImageError::DibBadHeader },
        { "2 bits per pixel", 14, 2, ImageError::DibUnsupportedBitCount },
        { "0 bits per pixel", 14, 0, ImageError::DibUnsupportedBitCount },
        { "64 bits per pixel", 14, 64, ImageError::DibUnsupportedBitCount },
        { "width 257", 4, 257, ImageError::TooLarge },
    };
    for (auto const& test : cases) {
        // Every case starts from a valid 32×32 payload and changes one field, so that field alone
        // explains the refusal. The data is not resized: width 257 would need more bytes than
        // there are, yet TooLarge is expected, so the limit has to be checked before the length.
        auto payload = dib32(32, 32, [](std::uint32_t, std::uint32_t) { return Rgba { 1, 2, 3, 255 }; });
        // The bit count is a 16-bit field and the others are 32-bit. Writing four bytes at 14
        // would also overwrite the field behind it.
        std::size_t bytes = test.offset == 14 ? 2 : 4;
        for (std::size_t i = 0; i < bytes; ++i)
            payload[test.offset + i] = static_cast<std::uint8_t>(test.value >> (8 * i));
        // The payload decoder is called directly because it reports the exact reason; the check
        // through a whole cursor file below can only tell that no frame came out.
        auto decoded = decode_dib_payload(as_bytes(payload));
        ASSERT_FALSE(decoded) << test.name;
        EXPECT_EQ(decoded.error(), test.error) << test.name;
        EXPECT_FALSE(decode_single(payload)) << test.name;
    }
}

TEST(DibPayload, TallestAndWidestAccepted)
{
    auto colour = [](std::uint32_t x, std::uint32_t y) { return Rgba { static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0, 255 }; };
    // 256 is the largest side accepted, one below the refused 257. For the tall image the height
    // field holds 512, so the limit must apply to the halved value.
    auto decoded = decode_single(dib32(256, 2, colour));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 256u);
    decoded = decode_single(dib32(1, 256, colour));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->height, 256u);
}

TEST(PngPayload, AcceptedDirectColourFormats)
{
    struct Case {
        char const* name;
        std::uint8_t colour_type;
        Bytes sample; // one pixel's samples
        Rgba expected;
    };
    Case const cases[] = {
        { "grey", 0, { 0x40 }, { 0x40, 0x40, 0x40, 255 } },
        { "grey with alpha", 4, { 0x40, 0x80 }, { 0x40, 0x40, 0x40, 0x80 } },
        { "RGB", 2, { 1, 2, 3 }, { 1, 2, 3, 255 } },
        { "RGBA", 6, { 1, 2, 3, 4 }, { 1, 2, 3, 4 } },
    };
    for (auto const& test : cases) {
        // The fields are given by position: width, height, bit depth, colour type, rows, palette,
        // transparency.
        PngImage image { 3, 2, 8, test.colour_type, {}, {}, std::nullopt };
        for (int i = 0; i < 6; ++i)
            image.rows.insert(image.rows.end(), test.sample.begin(), test.sample.end());
        auto decoded = decode_single(png_payload(image));
        ASSERT_TRUE(decoded) << test.name;
        EXPECT_EQ(decoded->width, 3u);
        EXPECT_EQ(decoded->height, 2u);
        // The last pixel of the second row is checked, so the reader must step by the right number
        // of samples per pixel and skip the filter byte of each row. Grey is copied to three
        // channels, and formats without alpha become opaque.
        EXPECT_EQ(at(*decoded, 2, 1), test.expected) << test.name;
    }
}

TEST(PngPayload, GreyAndRgbIgnoreTheirTransparencyKey)
{
    // The key is a 16-bit sample, 0x0040, and equals the only pixel. A reader that applied it
    // would return alpha 0. The RGB case below does the same with three samples.
    PngImage grey { 1, 1, 8, 0, { 0x40 }, {}, Bytes { 0x00, 0x40 } };
    auto decoded = decode_single(png_payload(grey));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(at(*decoded, 0, 0), (Rgba { 0x40, 0x40, 0x40, 255 }));
    PngImage rgb { 1, 1, 8, 2, { 1, 2, 3 }, {}, Bytes { 0, 1, 0, 2, 0, 3 } };
    decoded = decode_single(png_payload(rgb));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(at(*decoded, 0, 0), (Rgba { 1, 2, 3, 255 }));
}

TEST(PngPayload, RefusedFormats)
{
    struct Case {
        char const* name;
        std::uint8_t bit_depth;
        std::uint8_t colour_type;
        // Bytes for one row of two pixels: 2 × 4 × 2 = 16 for 16-bit RGBA, and one byte for grey
        // at 1 or 4 bits. The rows have the proper length, so only the format is left to refuse.
        std::size_t row_bytes;
    };
    Case const cases[] = {
        { "16-bit RGBA", 16, 6, 16 },
        { "16-bit grey", 16, 0, 4 },
        { "1-bit grey", 1, 0, 1 },
        { "4-bit grey", 4, 0, 1 },
    };
    for (auto const& test : cases) {
        PngImage image { 2, 2, test.bit_depth, test.colour_type, Bytes(test.row_bytes * 2, 0x55), {}, std::nullopt };
        // Calling the decoder directly shows that the reason is the format and not damaged data.
        // Depths of 1 and 4 bits are refused here for grey but accepted below for palettes.
        auto decoded = decode_png_payload(as_bytes(png_payload(image)));
        ASSERT_FALSE(decoded) << test.name;
        EXPECT_EQ(decoded.error(), ImageError::PngUnsupportedFormat) << test.name;
    }
}

// Paletted PNG payloads are accepted: image optimisers write them, and real packs hold nothing
// else for some cursors.
TEST(PngPayload, PalettedAtEveryBitDepthWithTransparency)
{
    for (std::uint8_t depth : { std::uint8_t { 1 }, std::uint8_t { 2 }, std::uint8_t { 4 }, std::uint8_t { 8 } }) {
        // Depths 1, 2, 4 and 8 give 2, 4, 16 and 256 entries and widths of 7, 11, 35 and 253. At 8
        // bits the first row reaches indexes 0 to 252 and the second 255 down to 3, so together
        // they use every entry.
        std::uint32_t entries = 1u << depth;
        // Not a whole number of bytes at small depths; within the 256-pixel limit at 8 bits.
        std::uint32_t width = std::min(2 * entries + 3, 253u);
        PngImage image { width, 2, depth, 3, {}, {}, std::nullopt };
        // Red is spread over the full range, for example 0, 85, 170, 255 at depth 2, and green
        // holds the index itself. There are at least two entries, so the divisor is never 0.
        for (std::uint32_t i = 0; i < entries; ++i)
            image.palette.push_back({ static_cast<std::uint8_t>(i * 255 / (entries - 1)), static_cast<std::uint8_t>(i), 0x77 });
        // The transparency chunk covers only the first entry or first half; the others are opaque.
        Bytes alpha(std::max<std::uint32_t>(1, entries / 2));
        // Past entry 85 the product no longer fits in a byte and wraps: 86 × 3 = 258 is stored as
        // 2. The expected values are read back from this same array, so they agree.
        for (std::size_t i = 0; i < alpha.size(); ++i)
            alpha[i] = static_cast<std::uint8_t>(i * 3);
        image.transparency = alpha;
        // Row 0 counts through the palette; row 1 runs it backwards.
        for (std::uint32_t y = 0; y < 2; ++y) {
            // Rounded up to whole bytes: 11 pixels at 2 bits are 22 bits, hence 3 bytes.
            std::size_t row_bytes = (std::size_t { width } * depth + 7) / 8;
            Bytes row(row_bytes, 0);
            for (std::uint32_t x = 0; x < width; ++x) {
                // The check after decoding repeats this formula; the two must change together.
                std::uint32_t index = y == 0 ? x % entries : entries - 1 - x % entries;
                std::size_t bit = std::size_t { x } * depth;
                // The leftmost pixel takes the highest bits. At depth 2, x = 5 starts at bit 10,
                // which is byte 1 with a shift of 8 − 2 − 2 = 4. Every depth used divides 8, so no
                // index crosses a byte boundary, and the OR relies on the row starting out as
                // zeros.
                row[bit / 8] |= static_cast<std::uint8_t>(index << (8 - depth - bit % 8));
            }
            image.rows.insert(image.rows.end(), row.begin(), row.end());
        }
        auto decoded = decode_single(png_payload(image));
        // The depth is converted to int because a std::uint8_t would be printed as a character.
        ASSERT_TRUE(decoded) << "depth " << int(depth);
        for (std::uint32_t y = 0; y < 2; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint32_t index = y == 0 ? x % entries : entries - 1 - x % entries;
                auto colour = image.palette[index];
                // Entries beyond the end of the transparency chunk are opaque. At depth 2 the
                // chunk has two values, so indexes 2 and 3 expect 255.
                std::uint8_t expected_alpha = index < alpha.size() ? alpha[index] : 255;
                ASSERT_EQ(at(*decoded, x, y), (Rgba { colour[0], colour[1], colour[2], expected_alpha }))
                    << "depth " << int(depth) << " at " << x << "," << y;
            }
        }
    }
}

TEST(PngPayload, PalettedWithoutTransparencyIsOpaque)
{
    // Two entries are enough at 8 bits per index: a palette may be shorter than the depth allows
    // as long as no pixel points past it.
    PngImage image { 2, 1, 8, 3, { 0, 1 }, { RED, GREEN }, std::nullopt };
    auto decoded = decode_single(png_payload(image));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(at(*decoded, 0, 0), (Rgba { 255, 0, 0, 255 }));
    EXPECT_EQ(at(*decoded, 1, 0), (Rgba { 0, 255, 0, 255 }));
}

TEST(PngPayload, PalettedWithoutPaletteOrWithIndexPastItIsRefused)
{
    PngImage no_palette { 2, 1, 8, 3, { 0, 1 }, {}, std::nullopt };
    EXPECT_FALSE(decode_single(png_payload(no_palette)));
    // With two entries the highest valid index is 1. Index 2 makes the whole image fail instead of
    // getting a substitute colour.
    PngImage past_end { 2, 1, 8, 3, { 0, 2 }, { RED, GREEN }, std::nullopt };
    EXPECT_FALSE(decode_single(png_payload(past_end)));
}

TEST(CursorDirectory, EntrySizeComesFromThePayloadHeader)
{
    EntrySpec spec;
    // The DIB height field holds 32, colour and mask rows together, so the expected height of 16
    // also checks that it is halved.
    spec.payload = dib32(48, 16, [](std::uint32_t, std::uint32_t) { return Rgba { 1, 2, 3, 255 }; });
    spec.width = 0; // the directory says 256
    spec.height = 7;
    EntrySpec png;
    png.payload = rgba_png(20, 24, [](std::uint32_t, std::uint32_t) { return Rgba { 1, 2, 3, 255 }; });
    EntrySpec short_payload;
    // The first byte looks like the start of a 40-byte header, but the width and height fields are
    // absent.
    short_payload.payload = { 0x28, 0, 0 };
    short_payload.width = 0;
    short_payload.height = 12;
    auto file = cursor_file({ spec, png, short_payload });
    auto entries = read_cursor_directory(as_bytes(file));
    // The directory is accepted although its third payload could never be decoded: reading entries
    // does not decode pixels, and only frame building passes over such an entry.
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0].width, 48u);
    EXPECT_EQ((*entries)[0].height, 16u);
    EXPECT_EQ((*entries)[1].width, 20u);
    EXPECT_EQ((*entries)[1].height, 24u);
    // Too short to hold a header: the directory's bytes, 0 read as 256.
    EXPECT_EQ((*entries)[2].width, 256u);
    EXPECT_EQ((*entries)[2].height, 12u);
}

TEST(CursorDirectory, RefusedDirectories)
{
    auto good = [] {
        EntrySpec spec;
        spec.payload = dib32(32, 32, [](std::uint32_t, std::uint32_t) { return Rgba { 1, 2, 3, 255 }; });
        return spec;
    };
    struct Case {
        char const* name;
        Bytes file;
        ImageError error;
    };
    auto bad_reserved = good();
    bad_reserved.reserved = 1;
    auto past_end = good();
    // This entry is the last in its file, so its payload ends where the file ends and one more
    // byte falls outside.
    past_end.size = static_cast<std::uint32_t>(past_end.payload.size() + 1);
    auto wrapping = good();
    // 0xFFFFFFF0 + 0x20 is 0x100000010, which cut to 32 bits is 16, a position inside the file.
    // The range check must therefore not add the two in 32 bits.
    wrapping.offset = 0xFFFFFFF0;
    wrapping.size = 0x20;
    Bytes header_reserved = cursor_file({ good() });
    // This is the high byte of the 16-bit reserved field, so both of its bytes have to be looked
    // at.
    header_reserved[1] = 1;
    Bytes bad_type = cursor_file({ good() });
    bad_type[2] = 3;
    Bytes missing_entry = cursor_file({ good() });
    // Both count bytes are set, giving 65535 entries of 16 bytes each, about 1 MB of directory in
    // a file of about 4 KB.
    missing_entry[4] = 0xFF;
    missing_entry[5] = 0xFF;
    Case const cases[] = {
        { "reserved header field", header_reserved, ImageError::ReservedNotZero },
        { "type 3", bad_type, ImageError::UnknownType },
        { "an entry's reserved byte, beside a good entry", cursor_file({ good(), bad_reserved }), ImageError::ReservedNotZero },
        { "a payload one byte past the end", cursor_file({ good(), past_end }), ImageError::PayloadOutOfRange },
        { "an offset plus size that wraps in 32 bits", cursor_file({ wrapping }), ImageError::PayloadOutOfRange },
        { "more entries than the bytes hold", missing_entry, ImageError::Truncated },
        { "header only", { 0, 0, 2, 0 }, ImageError::Truncated },
    };
    for (auto const& test : cases) {
        // The directory reader is called directly because it gives the precise error, while
        // reading frames reports a text.
        auto entries = read_cursor_directory(as_bytes(test.file));
        ASSERT_FALSE(entries) << test.name;
        EXPECT_EQ(entries.error(), test.error) << test.name;
    }
    // One bad entry refuses the whole directory, so no frame at all.
    EXPECT_FALSE(read_cursor_frames(as_bytes(cursor_file({ good(), bad_reserved }))));
}

}
