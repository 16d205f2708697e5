// Previews, hover images and the PNG/APNG writer, read back with libpng.
#include "cursor/cursor.hpp"
#include "cursor_fixtures.hpp"

#include <gtest/gtest.h>

namespace tamsi {

namespace {

using namespace testing;

using Colour = std::function<Rgba(std::uint32_t, std::uint32_t)>;

Bytes one_entry_cursor(Bytes payload, std::uint16_t hotspot_x = 0, std::uint16_t hotspot_y = 0)
{
    EntrySpec spec;
    spec.payload = std::move(payload);
    spec.hotspot_x = hotspot_x;
    spec.hotspot_y = hotspot_y;
    return cursor_file({ spec });
}

// A failed decode is reported and replaced by an empty result, so the caller's later checks fail
// without reading a value that is not there.
DecodedCursor decode(Bytes const& file, std::string_view name = "arrow.cur")
{
    auto cursor = decode_cursor_bytes(as_bytes(file), name);
    EXPECT_TRUE(cursor) << cursor.error();
    return cursor ? *cursor : DecodedCursor {};
}

// Reads the image as a plain PNG, so an animated one gives its first frame. On failure the result
// is empty, and the message quotes only the first 40 characters of a possibly very long URL.
PngPixels read_url(std::string const& url)
{
    auto png = data_url_png(url);
    EXPECT_TRUE(png) << url.substr(0, 40);
    if (!png)
        return {};
    auto pixels = read_png_with_libpng(*png);
    EXPECT_TRUE(pixels);
    return pixels ? *pixels : PngPixels {};
}

// Every pixel of the preview: the box of the source at (x0, y0), transparent black elsewhere.
void expect_preview(PngPixels const& preview, std::uint32_t side, Colour const& source, std::uint32_t box_left, std::uint32_t box_top,
    std::uint32_t box_width, std::uint32_t box_height, std::uint32_t x0, std::uint32_t y0)
{
    ASSERT_EQ(preview.width, side);
    ASSERT_EQ(preview.height, side);
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            // With side 9 and a 1 by 1 box at (4, 4), a single pixel is inside. If the box starts
            // at (5, 7) in the source, it is compared with source pixel (5, 7).
            bool inside = x >= x0 && x < x0 + box_width && y >= y0 && y < y0 + box_height;
            Rgba expected = inside ? source(box_left + x - x0, box_top + y - y0) : Rgba { 0, 0, 0, 0 };
            // Stops at the first wrong pixel, which avoids one message for each of thousands. It
            // leaves only this helper, and the calling test goes on.
            ASSERT_EQ(pixel_at(preview.rgba, side, x, y), expected) << "at " << x << "," << y;
        }
    }
}

// Red and green hold the position, so a shifted box is noticed. Pixels outside have alpha 7, not
// 0, so any that leak into the transparent margin are noticed too.
Colour only_visible_in(std::uint32_t left, std::uint32_t top, std::uint32_t width, std::uint32_t height)
{
    return [=](std::uint32_t x, std::uint32_t y) {
        bool inside = x >= left && x < left + width && y >= top && y < top + height;
        return Rgba { static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 9, static_cast<std::uint8_t>(inside ? 200 : 7) };
    };
}

// The counts come from the acTL chunk and the frames from the image chunks, so a test can compare
// what the file claims with what it holds.
struct Apng {
    std::uint32_t frame_count { 0 };
    std::uint32_t plays { 0 };
    std::vector<PngPixels> frames;
};

// Checks the chunk sequence of an animated PNG (IHDR, acTL, then fcTL + IDAT, then fcTL + fdAT
// per further frame, IEND), every CRC, the sequence numbers and the frame controls, and decodes
// every frame with libpng.
Apng read_apng(Bytes const& png)
{
    Apng result;
    auto chunks = png_chunks(png);
    EXPECT_TRUE(chunks);
    if (!chunks)
        return result;
    std::vector<std::string> types;
    for (auto const& chunk : *chunks) {
        EXPECT_TRUE(chunk.crc_matches) << chunk.type;
        types.push_back(chunk.type);
    }
    // IHDR, acTL, one fcTL, one IDAT and IEND are the least an animated PNG from this writer can
    // have, and the fixed indexes below rely on them.
    EXPECT_GE(types.size(), 5u);
    if (types.size() < 5)
        return result;
    EXPECT_EQ(types[0], "IHDR");
    EXPECT_EQ(types[1], "acTL");
    EXPECT_EQ(types.back(), "IEND");
    Bytes const& header = (*chunks)[0].data;
    result.frame_count = big_endian_u32((*chunks)[1].data, 0);
    result.plays = big_endian_u32((*chunks)[1].data, 4);
    std::uint32_t sequence = 0;
    // Steps through pairs of control and data and leaves out IEND. Six frames make 15 chunks, so
    // the last pair starts at index 12.
    for (std::size_t i = 2; i + 1 < chunks->size(); i += 2) {
        auto const& control = (*chunks)[i];
        auto const& data = (*chunks)[i + 1];
        EXPECT_EQ(control.type, "fcTL");
        EXPECT_EQ(data.type, i == 2 ? "IDAT" : "fdAT");
        EXPECT_EQ(control.data.size(), 26u);
        // The checks below read up to byte 25, so a control chunk of another size ends the reading
        // here.
        if (control.data.size() != 26)
            return result;
        // Control and data chunks share one count, and IDAT has no number. The first fcTL is 0,
        // the next frame uses 1 and 2, the one after it 3 and 4.
        EXPECT_EQ(big_endian_u32(control.data, 0), sequence++);
        EXPECT_EQ(big_endian_u32(control.data, 4), big_endian_u32(header, 0)); // width
        EXPECT_EQ(big_endian_u32(control.data, 8), big_endian_u32(header, 4)); // height
        // Both offsets are zero and the size equals that in the header, so each frame covers the
        // whole canvas.
        EXPECT_EQ(big_endian_u32(control.data, 12), 0u);
        EXPECT_EQ(big_endian_u32(control.data, 16), 0u);
        // The delay is the fraction 5 / 100 of a second, so 50 ms per frame.
        EXPECT_EQ(big_endian_u16(control.data, 20), 5);
        EXPECT_EQ(big_endian_u16(control.data, 22), 100);
        EXPECT_EQ(control.data[24], 0); // dispose_op NONE
        EXPECT_EQ(control.data[25], 0); // blend_op SOURCE
        Bytes stream = data.data;
        if (data.type == "fdAT") {
            EXPECT_EQ(big_endian_u32(stream, 0), sequence++);
            // fdAT puts its sequence number before the compressed data. Without those 4 bytes the
            // rest can serve as the IDAT of an ordinary PNG.
            stream.erase(stream.begin(), stream.begin() + 4);
        }
        auto frame = read_png_with_libpng(standalone_png(header, stream));
        EXPECT_TRUE(frame);
        if (frame)
            result.frames.push_back(*frame);
    }
    return result;
}

// Only red is constant. Green and blue hold the coordinates, so a test can tell both which image a
// pixel came from and where it was.
Colour flat(std::uint8_t red)
{
    return [red](std::uint32_t x, std::uint32_t y) { return Rgba { red, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 255 }; };
}

}

// Alpha 7 is below the visible limit everywhere, so there is no box to crop to. The full 32 pixels
// plus a margin of 4 on both sides make 40.
TEST(Preview, NothingVisibleKeepsTheWholeImage)
{
    Colour faint = [](std::uint32_t x, std::uint32_t y) { return Rgba { static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 1, 7 }; };
    auto cursor = decode(one_entry_cursor(dib32(32, 32, faint)));
    expect_preview(read_url(cursor.preview), 40, faint, 0, 0, 32, 32, 4, 4);
}

TEST(Preview, OneVisiblePixelGivesNineByNine)
{
    Colour source = only_visible_in(5, 7, 1, 1);
    auto cursor = decode(one_entry_cursor(dib32(32, 32, source)));
    expect_preview(read_url(cursor.preview), 9, source, 5, 7, 1, 1, 4, 4);
}

TEST(Preview, ShorterSideIsCentredWithTheOddPixelBelow)
{
    // 20 wide and 11 tall: canvas 28, box at (4, ⌊17 / 2⌋ = 8).
    Colour source = only_visible_in(3, 2, 20, 11);
    auto cursor = decode(one_entry_cursor(dib32(32, 32, source)));
    expect_preview(read_url(cursor.preview), 28, source, 3, 2, 20, 11, 4, 8);
    // 11 wide and 20 tall: the odd pixel goes to the right.
    source = only_visible_in(2, 3, 11, 20);
    cursor = decode(one_entry_cursor(dib32(32, 32, source)));
    expect_preview(read_url(cursor.preview), 28, source, 2, 3, 11, 20, 8, 4);
}

TEST(Preview, AlphaSevenIsOutsideAndEightInside)
{
    Colour source = [](std::uint32_t x, std::uint32_t y) {
        std::uint8_t alpha = x == 10 && y == 10 ? 8 : (x == 20 && y == 20 ? 7 : 0);
        return Rgba { 50, 60, 70, alpha };
    };
    auto cursor = decode(one_entry_cursor(dib32(32, 32, source)));
    // If alpha 7 counted as visible, the box would run from 10 to 20 and the canvas would be 11 +
    // 8 = 19 wide, not 9.
    expect_preview(read_url(cursor.preview), 9, source, 10, 10, 1, 1, 4, 4);
}

// The preview comes from the 64 by 64 entry, 64 + 8 = 72 wide, while the hover image comes from
// the 32 by 32 one, as its red value 1 shows.
TEST(Preview, UsesTheLargestEntryUnscaled)
{
    EntrySpec small;
    small.payload = dib32(32, 32, flat(1));
    EntrySpec large;
    large.payload = dib32(64, 64, flat(2));
    auto cursor = decode(cursor_file({ small, large }));
    expect_preview(read_url(cursor.preview), 72, flat(2), 0, 0, 64, 64, 4, 4);
    auto hover = read_url(cursor.hover);
    EXPECT_EQ(pixel_at(hover.rgba, 32, 0, 0).r, 1);
}

TEST(Preview, LargestPossibleIs264)
{
    auto cursor = decode(one_entry_cursor(dib32(256, 256, flat(3))));
    auto preview = read_url(cursor.preview);
    EXPECT_EQ(preview.width, 264u);
    EXPECT_EQ(preview.height, 264u);
}

TEST(Hover, CurFileGivesStill32By32WithHotspot)
{
    auto cursor = decode(one_entry_cursor(dib32(64, 64, flat(4)), 63, 10));
    auto png = data_url_png(cursor.hover);
    ASSERT_TRUE(png);
    auto chunks = png_chunks(*png);
    ASSERT_TRUE(chunks);
    std::vector<std::string> types;
    for (auto const& chunk : *chunks)
        types.push_back(chunk.type);
    EXPECT_EQ(types, (std::vector<std::string> { "IHDR", "IDAT", "IEND" }));
    // 8-bit RGBA, not interlaced.
    auto const& header = (*chunks)[0].data;
    EXPECT_EQ(header[8], 8);
    EXPECT_EQ(header[9], 6);
    EXPECT_EQ(header[12], 0);
    auto hover = read_url(cursor.hover);
    EXPECT_EQ(hover.width, 32u);
    EXPECT_EQ(hover.height, 32u);
    // Halving 64 to 32 takes source pixel (10, 14) for (5, 7) exactly. Averaging with its
    // neighbours would change green and blue.
    EXPECT_EQ(pixel_at(hover.rgba, 32, 5, 7), flat(4)(10, 14));
    // The hotspot is scaled like the image and rounded down: 63 × 32 / 64 = 31.5 becomes 31, and
    // 10 becomes 5.
    EXPECT_EQ(cursor.hotspot, (std::array<std::uint16_t, 2> { 31, 5 }));
}

TEST(Hover, AniInCapitalsWithSixImagesIsAnimated)
{
    // Each image has its own red value and hotspot, 2 to 7 across, so a frame out of order or a
    // hotspot from a later image would be noticed.
    std::vector<Bytes> images;
    for (std::uint8_t i = 0; i < 6; ++i)
        images.push_back(one_entry_cursor(dib32(32, 32, flat(static_cast<std::uint8_t>(i * 40))), static_cast<std::uint16_t>(i + 2), 1));
    auto cursor = decode(ani_file(images), "Busy.ANI");
    auto png = data_url_png(cursor.hover);
    ASSERT_TRUE(png);
    auto apng = read_apng(*png);
    EXPECT_EQ(apng.frame_count, 6u);
    // In an APNG, 0 plays means that the animation repeats without end.
    EXPECT_EQ(apng.plays, 0u);
    ASSERT_EQ(apng.frames.size(), 6u);
    for (std::uint8_t i = 0; i < 6; ++i) {
        ASSERT_EQ(apng.frames[i].width, 32u);
        EXPECT_EQ(pixel_at(apng.frames[i].rgba, 32, 3, 9), flat(static_cast<std::uint8_t>(i * 40))(3, 9)) << int(i);
    }
    // A decoder without animation support shows the first frame.
    auto still = read_url(cursor.hover);
    EXPECT_EQ(still.rgba, apng.frames[0].rgba);
    // The preview and the hotspot come from the first frame only.
    expect_preview(read_url(cursor.preview), 40, flat(0), 0, 0, 32, 32, 4, 4);
    EXPECT_EQ(cursor.hotspot, (std::array<std::uint16_t, 2> { 2, 1 }));
}

// What counts is the text after the last dot, in any letter case, and something must stand before
// that dot. "..ani" therefore has an extension, while ".ani" is a bare name. The contents are the
// same in each case.
TEST(Hover, ExtensionRule)
{
    auto two = ani_file({ one_entry_cursor(dib32(32, 32, flat(1))), one_entry_cursor(dib32(32, 32, flat(2))) });
    struct Case {
        char const* name;
        bool animated;
    };
    Case const cases[] = {
        { "busy.ani", true },
        { "busy.Ani", true },
        { "archive.cur.ani", true },
        { "..ani", true },
        { "busy.ani.cur", false },
        { ".ani", false },
        { "ani", false },
        { "busy.anim", false },
        { "busy.", false },
    };
    for (auto const& test : cases) {
        auto cursor = decode(two, test.name);
        auto png = data_url_png(cursor.hover);
        ASSERT_TRUE(png);
        auto chunks = png_chunks(*png);
        ASSERT_TRUE(chunks);
        // The second chunk tells the forms apart: acTL in an animated file, IDAT in a still one.
        EXPECT_EQ((*chunks)[1].type == "acTL", test.animated) << test.name;
        // A still hover of a file with several images shows the first.
        auto hover = read_url(cursor.hover);
        EXPECT_EQ(pixel_at(hover.rgba, 32, 0, 0).r, 1) << test.name;
    }
}

// A single image is written as IHDR, IDAT and IEND even under an .ani name. The encoder would make
// an APNG of one frame if asked to, so the decoder must choose the still form itself.
TEST(Hover, AniWithOneImageIsStill)
{
    auto cursor = decode(ani_file({ one_entry_cursor(dib32(32, 32, flat(1))) }), "one.ani");
    auto png = data_url_png(cursor.hover);
    ASSERT_TRUE(png);
    auto chunks = png_chunks(*png);
    ASSERT_TRUE(chunks);
    EXPECT_EQ(chunks->size(), 3u);
}

// An empty input passes through the decoder's own error text with nothing added, not even the file
// name.
TEST(DecodeCursorFile, ErrorsPassUnchanged)
{
    auto empty = decode_cursor_bytes({}, "empty.cur");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "No supported cursor frame found");
}

TEST(PngDataUrl, PaddedBase64WithoutLineBreaks)
{
    EXPECT_EQ(png_data_url(std::vector<std::uint8_t> {}), "data:image/png;base64,");
    EXPECT_EQ(png_data_url(std::vector<std::uint8_t> { 'a' }), "data:image/png;base64,YQ==");
    // The bits split into 62, 63 and 60, which are '+', '/' and '8' in the standard alphabet. The
    // URL-safe one would give '-' and '_' instead.
    EXPECT_EQ(png_data_url(std::vector<std::uint8_t> { 0xFB, 0xFF }), "data:image/png;base64,+/8=");
    std::vector<std::uint8_t> long_input(1000, 0xA5);
    auto url = png_data_url(long_input);
    EXPECT_EQ(url.find('\n'), std::string::npos);
    // 1000 bytes fill 334 groups of three, the last one padded. Each group gives 4 characters,
    // after a prefix of 22.
    EXPECT_EQ(url.size(), 22u + 4 * 334);
}

TEST(EncodePngFrames, RoundTripsEveryPixel)
{
    // Sides of 7 and 5 reveal swapped dimensions. The 140 byte values are all different and alpha
    // varies too, so channels that were swapped or multiplied by alpha would not compare equal.
    Bytes pixels(7 * 5 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 37 + 11);
    // The spans only refer to the pixels, so the vector must stay alive and unchanged during the
    // call.
    std::span<std::uint8_t const> frames[] = { pixels };
    auto png = encode_png_frames(7, 5, frames, PngAnimation::Still);
    ASSERT_TRUE(png) << png.error();
    auto decoded = read_png_with_libpng(*png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 7u);
    EXPECT_EQ(decoded->height, 5u);
    EXPECT_EQ(decoded->rgba, pixels);
}

// The encoder obeys the requested form and does not fall back to a still PNG for one frame.
TEST(EncodePngFrames, AnimatedWithOneFrameIsStillAnApng)
{
    Bytes pixels(4 * 4 * 4, 0x80);
    std::span<std::uint8_t const> frames[] = { pixels };
    auto png = encode_png_frames(4, 4, frames, PngAnimation::Animated);
    ASSERT_TRUE(png);
    auto apng = read_apng(*png);
    EXPECT_EQ(apng.frame_count, 1u);
    ASSERT_EQ(apng.frames.size(), 1u);
    EXPECT_EQ(apng.frames[0].rgba, pixels);
}

// A frame must have exactly width × height × 4 bytes, here 64, and a still image takes exactly one
// frame. Refusals come back as errors, not as exceptions.
TEST(EncodePngFrames, RefusedArguments)
{
    Bytes pixels(4 * 4 * 4);
    Bytes short_pixels(4 * 4 * 4 - 1);
    std::span<std::uint8_t const> one[] = { pixels };
    std::span<std::uint8_t const> two[] = { pixels, pixels };
    // The first frame is right and the second is one byte short, so checking the first alone would
    // not be enough.
    std::span<std::uint8_t const> mismatched[] = { pixels, short_pixels };
    EXPECT_FALSE(encode_png_frames(4, 4, {}, PngAnimation::Still));
    EXPECT_FALSE(encode_png_frames(4, 4, {}, PngAnimation::Animated));
    EXPECT_FALSE(encode_png_frames(4, 4, two, PngAnimation::Still));
    EXPECT_FALSE(encode_png_frames(4, 4, mismatched, PngAnimation::Animated));
    EXPECT_FALSE(encode_png_frames(0, 4, one, PngAnimation::Still));
    // Too much data is refused as well: 4 by 3 pixels need 48 bytes, and the frame has 64.
    EXPECT_FALSE(encode_png_frames(4, 3, one, PngAnimation::Still));
    auto error = encode_png_frames(4, 3, one, PngAnimation::Still);
    EXPECT_TRUE(error.error().starts_with("PNG encoder: ")) << error.error();
}

}
