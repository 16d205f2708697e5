/*
 * Checks the path from Windows cursors to Xcursor files and back into the program's own animation
 * form. Cursors are built in memory, read_cursor_animation() turns them into frames and timed
 * steps, and encode_xcursor_file() writes those as an Xcursor file that libXcursor itself then
 * loads, so the output is judged by the library that will use it. Most frames are one solid
 * colour, so a single pixel tells which frame an image came from. The last test goes the other way
 * and feeds hand-built Xcursor files to the decoder.
 */
#include "cursor_fixtures.hpp"
#include "temp_folder.hpp"
#include "xcursor/cursor_animation.hpp"
#include "xcursor/xcursor_file.hpp"

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros such as None and Bool.
#include <X11/Xcursor/Xcursor.h>

#include <algorithm>
#include <array>
#include <memory>

namespace tamsi {

namespace {

using testing::Bytes;
using testing::Rgba;

// A cursor directory with one 32-bit entry per size, every pixel `colour`; the hotspot of each
// entry is (size / 4 + shift, size / 8).
Bytes solid_cursor(std::vector<std::uint32_t> const& sizes, Rgba colour, std::uint16_t shift = 0)
{
    std::vector<testing::EntrySpec> entries;
    for (auto size : sizes) {
        testing::EntrySpec entry;
        entry.payload = testing::dib32(size, size, [&](std::uint32_t, std::uint32_t) { return colour; });
        entry.width = entry.height = static_cast<std::uint8_t>(size);
        // At 32 pixels the hotspot is (8, 4), and with a shift of 2 it is (10, 4), which lets a
        // test tell two frames apart by hotspot as well as by colour.
        entry.hotspot_x = static_cast<std::uint16_t>(size / 4 + shift);
        entry.hotspot_y = static_cast<std::uint16_t>(size / 8);
        entries.push_back(std::move(entry));
    }
    return testing::cursor_file(entries);
}

constexpr Rgba RED { 255, 0, 0, 255 };
constexpr Rgba GREEN { 0, 255, 0, 255 };
constexpr Rgba BLUE { 0, 0, 255, 255 };

std::vector<Bytes> three_frames()
{
    return { solid_cursor({ 32 }, RED), solid_cursor({ 32 }, GREEN), solid_cursor({ 32 }, BLUE) };
}

// The two fields of an animation step that the tests compare. The defaulted comparison lets
// EXPECT_EQ take whole lists, so a missing, extra or misplaced step fails too.
struct Step {
    std::size_t frame;
    std::uint32_t jiffies;
    bool operator==(Step const&) const = default;
};

std::vector<Step> steps_of(CursorAnimation const& animation)
{
    std::vector<Step> steps;
    for (auto const& step : animation.steps)
        steps.push_back({ step.frame, step.jiffies });
    return steps;
}

// XcursorImagesDestroy frees the images along with the list. A unique_ptr does not call its
// deleter on null, so a failed load is simply an empty LoadedImages.
struct XcursorImagesDeleter {
    void operator()(XcursorImages* images) const { XcursorImagesDestroy(images); }
};
using LoadedImages = std::unique_ptr<XcursorImages, XcursorImagesDeleter>;

// The Xcursor file read back by libXcursor itself.
LoadedImages load_all(std::string const& xcursor)
{
    // The images are loaded into memory before this folder is removed on return, so they do not
    // depend on the file. The result is null when libXcursor refuses the file, which callers check
    // before using it.
    testing::TempFolder folder;
    auto path = folder.path() / "cursor";
    testing::write_text_file(path, xcursor);
    return LoadedImages(XcursorFilenameLoadAllImages(path.c_str()));
}

}

TEST(CursorAnimation, StepsFollowTheSequenceAndTheRates)
{
    struct Case {
        char const* name;
        std::vector<std::uint32_t> sequence;
        std::vector<std::uint32_t> rates;
        std::vector<Step> steps;
    };
    // Rates belong to steps, not frames: with the sequence 2, 0, 2, 1 and the rates 1, 5, 9, 0,
    // frame 2 shows for 1 jiffy the first time and 9 the second. The 10 is the header's rate, used
    // for each step that has no rate of its own; a rate of 0 is kept as it is.
    Case const cases[] = {
        { "header rate, frames in order", {}, {}, { { 0, 10 }, { 1, 10 }, { 2, 10 } } },
        { "sequence repeats and reorders", { 2, 0, 2, 1 }, {}, { { 2, 10 }, { 0, 10 }, { 2, 10 }, { 1, 10 } } },
        { "a rate per step", { 2, 0, 2, 1 }, { 1, 5, 9, 0 }, { { 2, 1 }, { 0, 5 }, { 2, 9 }, { 1, 0 } } },
        { "rates without a sequence", {}, { 4, 6, 8 }, { { 0, 4 }, { 1, 6 }, { 2, 8 } } },
        { "a short rate chunk falls back to the header", {}, { 4 }, { { 0, 4 }, { 1, 10 }, { 2, 10 } } },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        auto ani = testing::ani_file(three_frames(), test.sequence, test.rates);
        auto animation = read_cursor_animation(testing::as_bytes(ani));
        ASSERT_TRUE(animation) << animation.error();
        ASSERT_EQ(animation->frames.size(), 3u);
        EXPECT_EQ(steps_of(*animation), test.steps);
        // Byte 1 is the green of the first pixel. Only the middle frame has 255 there, so frames
        // stored in playing order, such as 2, 0, 2, 1, would show up here.
        EXPECT_EQ(animation->frames[1][0].rgba[1], 255) << "frames keep their file order";
    }
}

TEST(CursorAnimation, FramesKeepEverySizeWithItsOwnHotspot)
{
    // The hotspots come to (9, 4), (13, 6) and (17, 8), so an entry given another entry's hotspot
    // is noticed.
    auto cur = solid_cursor({ 32, 48, 64 }, GREEN, 1);
    auto animation = read_cursor_animation(testing::as_bytes(cur));
    ASSERT_TRUE(animation) << animation.error();
    ASSERT_EQ(animation->frames.size(), 1u);
    // A still cursor is one step of 0 jiffies, which the encoder later turns into an image without
    // a delay.
    EXPECT_EQ(steps_of(*animation), (std::vector<Step> { { 0, 0 } }));
    auto const& images = animation->frames[0];
    ASSERT_EQ(images.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        std::uint32_t size = 32 + 16 * static_cast<std::uint32_t>(i);
        EXPECT_EQ(images[i].width, size);
        EXPECT_EQ(images[i].height, size);
        EXPECT_EQ(images[i].hotspot_x, size / 4 + 1);
        EXPECT_EQ(images[i].hotspot_y, size / 8);
        // Four bytes a pixel with no padding between rows: 4096 for the 32-pixel image.
        EXPECT_EQ(images[i].rgba.size(), size * size * 4);
    }
}

TEST(CursorAnimation, AnAnimatedCursorIsKnownByItsContentNotItsName)
{
    // Real packs ship one-frame animated cursors named .cur; the reader never sees the name.
    auto ani = testing::ani_file({ solid_cursor({ 32, 48 }, RED) });
    auto animation = read_cursor_animation(testing::as_bytes(ani));
    ASSERT_TRUE(animation) << animation.error();
    EXPECT_EQ(animation->frames.at(0).size(), 2u);
    // The single step keeps the header's rate of 10, where a plain cursor file would give 0.
    EXPECT_EQ(steps_of(*animation), (std::vector<Step> { { 0, 10 } }));
}

TEST(CursorAnimation, RefusesWhatItCannotPlay)
{
    testing::EntrySpec icon_entry;
    icon_entry.payload = testing::dib32(32, 32, [](std::uint32_t, std::uint32_t) { return RED; });
    // The 1 makes this an icon directory, whose entries have no hotspot, though its image data is
    // as good as a cursor's.
    auto icon = testing::cursor_file({ icon_entry }, 1);
    struct Case {
        char const* name;
        Bytes file;
        std::string error;
    };
    // Three frames are numbered 0 to 2, so 3 is the first number past them. The file without a
    // header has a RIFF length of 4, which covers just the ACON mark and leaves no room for
    // chunks.
    Case const cases[] = {
        { "a sequence naming a missing frame", testing::ani_file(three_frames(), { 0, 3 }), "the animated cursor's sequence names a frame it does not hold" },
        { "icon frames, which carry no hotspot", testing::ani_file({ icon }), "No supported cursor frame found" },
        { "a plain icon", icon, "No supported cursor frame found" },
        { "no header", testing::concat({ Bytes { 'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'C', 'O', 'N' } }), "the animated cursor has no header" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        auto animation = read_cursor_animation(testing::as_bytes(test.file));
        ASSERT_FALSE(animation);
        EXPECT_EQ(animation.error(), test.error);
    }
}

TEST(XcursorFile, EverySizePlaysEveryStepWithItsDelay)
{
    // Frame 0 has 32 and 48 pixels, frame 1 only 32: at 48 it shows its 32-pixel image.
    Rgba const half_orange { 200, 100, 50, 128 };
    // The steps are blue for 2 jiffies, orange for 9 and blue for 1. The shift of 2 gives blue its
    // own hotspot, so a hotspot taken from the wrong frame fails as well.
    auto ani = testing::ani_file({ solid_cursor({ 32, 48 }, half_orange), solid_cursor({ 32 }, BLUE, 2) }, { 1, 0, 1 }, { 2, 9, 1 });
    auto animation = read_cursor_animation(testing::as_bytes(ani));
    ASSERT_TRUE(animation) << animation.error();
    auto xcursor = encode_xcursor_file(*animation);
    ASSERT_TRUE(xcursor) << xcursor.error();

    auto images = load_all(*xcursor);
    ASSERT_TRUE(images);
    // Two sizes times three steps, although only one frame holds a 48-pixel image.
    ASSERT_EQ(images->nimage, 6);
    struct Expected {
        // The size is the one the image is listed under and the width is what it really measures;
        // they differ where a frame lacks that size, as in 48 and 32.
        XcursorDim size, width, xhot, yhot, delay;
        XcursorPixel pixel;
    };
    // One jiffy is 1/60 s: 2 → 33 ms, 9 → 150 ms, 1 → 17 ms. Colours are premultiplied by alpha.
    XcursorPixel const orange = 0x80643219, blue = 0xFF0000FF;
    // Images are grouped by size, in step order within each. Half orange is stored as ARGB with
    // each colour scaled by 128/255: 200 becomes 100 (0x64), 100 becomes 50 (0x32) and 50 becomes
    // 25 (0x19).
    Expected const expected[] = {
        { 32, 32, 10, 4, 33, blue },
        { 32, 32, 8, 4, 150, orange },
        { 32, 32, 10, 4, 17, blue },
        { 48, 32, 10, 4, 33, blue },
        { 48, 48, 12, 6, 150, orange },
        { 48, 32, 10, 4, 17, blue },
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        XcursorImage const* image = images->images[i];
        EXPECT_EQ(image->size, expected[i].size);
        EXPECT_EQ(image->width, expected[i].width);
        // Every image here is square, so the expected width serves for the height too.
        EXPECT_EQ(image->height, expected[i].width);
        EXPECT_EQ(image->xhot, expected[i].xhot);
        EXPECT_EQ(image->yhot, expected[i].yhot);
        EXPECT_EQ(image->delay, expected[i].delay);
        EXPECT_EQ(image->pixels[0], expected[i].pixel);
        // The last pixel is checked with the first, so an image cut short or shifted does not
        // pass.
        EXPECT_EQ(image->pixels[image->width * image->height - 1], expected[i].pixel);
    }
}

TEST(XcursorFile, AStillCursorHasNoDelayAndKeepsAHotspotUpToTheImagesEdge)
{
    // libXcursor takes a hotspot on the right or bottom edge and refuses one beyond it.
    struct Case {
        std::uint16_t hotspot_x;
        std::uint32_t xhot;
    };
    // A hotspot of 40 on a 16-pixel image is pulled back to 16, the furthest libXcursor takes,
    // while 16 itself and anything smaller stay as they are.
    for (auto [hotspot_x, xhot] : { Case { 40, 16 }, Case { 16, 16 }, Case { 15, 15 }, Case { 0, 0 } }) {
        testing::EntrySpec entry;
        // Only the leftmost column is opaque, so pixel 0 must come back red and pixel 1 fully
        // clear.
        entry.payload = testing::dib32(16, 16, [](std::uint32_t x, std::uint32_t) { return x == 0 ? RED : Rgba { 0, 0, 0, 0 }; });
        entry.width = entry.height = 16;
        entry.hotspot_x = hotspot_x;
        entry.hotspot_y = 3;
        auto cur = testing::cursor_file({ entry });
        auto animation = read_cursor_animation(testing::as_bytes(cur));
        ASSERT_TRUE(animation) << animation.error();
        auto xcursor = encode_xcursor_file(*animation);
        ASSERT_TRUE(xcursor) << xcursor.error();
        auto images = load_all(*xcursor);
        ASSERT_TRUE(images) << "libXcursor refuses the hotspot " << hotspot_x;
        ASSERT_EQ(images->nimage, 1);
        EXPECT_EQ(images->images[0]->delay, 0u);
        EXPECT_EQ(images->images[0]->xhot, xhot) << hotspot_x;
        EXPECT_EQ(images->images[0]->yhot, 3u);
        EXPECT_EQ(images->images[0]->pixels[0], 0xFFFF0000u);
        EXPECT_EQ(images->images[0]->pixels[1], 0u);
    }
}

TEST(XcursorFile, AStepOfNoTimeShowsForOneJiffy)
{
    // Unlike a still cursor, whose delay stays 0, an animation's steps of 0 jiffies are raised to
    // one, 17 ms. The step of 3 jiffies comes out as 50 ms.
    auto ani = testing::ani_file(three_frames(), {}, { 0, 0, 3 });
    auto animation = read_cursor_animation(testing::as_bytes(ani));
    ASSERT_TRUE(animation);
    auto images = load_all(encode_xcursor_file(*animation).value());
    ASSERT_TRUE(images);
    ASSERT_EQ(images->nimage, 3);
    EXPECT_EQ(images->images[0]->delay, 17u);
    EXPECT_EQ(images->images[1]->delay, 17u);
    EXPECT_EQ(images->images[2]->delay, 50u);
}

}

namespace tamsi {

namespace {

// An Xcursor file built entry by entry: the table's entries (type, size, position) and the
// bytes after the table, placed where the positions say.
std::string xcursor_with_table(std::vector<std::array<std::uint32_t, 3>> const& table, std::string const& chunks)
{
    // The header takes 16 bytes and each table entry 12, so the chunks begin at 16 + 12 times the
    // number of entries. Positions count from the start of the file and are written as given, so
    // the caller has to work them out with that sum.
    std::string out;
    // Writes the low byte first whatever the host's own byte order, as the Xcursor format asks.
    auto put = [&](std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>(value >> (8 * i)));
    };
    for (auto value : { 0x72756358u, 16u, 0x10000u, static_cast<std::uint32_t>(table.size()) })
        put(value);
    for (auto const& entry : table) {
        for (auto value : entry)
            put(value);
    }
    return out + chunks;
}

std::string image_chunk(std::uint32_t side, std::uint32_t delay)
{
    std::string chunk;
    auto put = [&](std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            chunk.push_back(static_cast<char>(value >> (8 * i)));
    };
    // Nine words make the 36-byte chunk header that the first word announces. The type and the
    // size after it repeat what the table entry says, the two zeros are the hotspot, and the delay
    // is in milliseconds.
    for (auto value : { 36u, 0xfffd0002u, side, 1u, side, side, 0u, 0u, delay })
        put(value);
    // Four bytes for each pixel follow, so a chunk of side 8 is 36 + 256 = 292 bytes long.
    for (std::uint32_t i = 0; i < side * side; ++i)
        put(0xff102030);
    return chunk;
}

}

// A table may name one chunk many times: the chunk is decoded once and every step that shows it
// shares one frame, so the memory follows the file's real chunks, not the table's count. Chunks
// that overlap are refused, as they would let a small file stand for many large images.
TEST(XcursorFile, ImagesFollowTheFilesChunksNotItsTable)
{
    // Decoding the 64-pixel chunk once for each entry would take 65,536 times 16 KiB, a full
    // gigabyte of pixels, from a file of about 800 KB.
    constexpr std::uint32_t ENTRIES = 65536;
    std::uint32_t const first = 16 + 12 * ENTRIES;
    std::vector<std::array<std::uint32_t, 3>> table(ENTRIES, { 0xfffd0002u, 64, first });
    auto bytes = xcursor_with_table(table, image_chunk(64, 20));
    auto animation = decode_xcursor_file(std::as_bytes(std::span(bytes)));
    ASSERT_TRUE(animation) << animation.error();
    EXPECT_EQ(animation->steps.size(), ENTRIES);
    ASSERT_EQ(animation->frames.size(), 1u) << "every step shows the one chunk";
    EXPECT_EQ(animation->frames[0].at(0).width, 64u);
    // 20 ms is 1.2 jiffies, which becomes 1.
    EXPECT_TRUE(std::ranges::all_of(animation->steps, [](AnimationStep const& step) { return step.frame == 0 && step.jiffies == 1; }));
    // The size is listed once, however many entries name it.
    EXPECT_EQ(decode_xcursor_sizes(std::as_bytes(std::span(bytes))), (std::vector<std::uint32_t> { 64 }));

    // Two steps alternating between two chunks: two frames, four steps.
    std::uint32_t const second = 16 + 12 * 4;
    auto two = image_chunk(8, 100);
    // The table ends at 64 and the first chunk is 292 bytes long, so the second begins at 356.
    std::uint32_t const other = second + static_cast<std::uint32_t>(two.size());
    auto alternating = xcursor_with_table({ { 0xfffd0002u, 8, second }, { 0xfffd0002u, 8, other }, { 0xfffd0002u, 8, second }, { 0xfffd0002u, 8, other } },
        two + image_chunk(8, 100));
    auto played = decode_xcursor_file(std::as_bytes(std::span(alternating)));
    ASSERT_TRUE(played) << played.error();
    // The two chunks are alike byte for byte and still give two frames: a frame is shared by
    // position in the file, not by content.
    EXPECT_EQ(played->frames.size(), 2u);
    ASSERT_EQ(played->steps.size(), 4u);
    EXPECT_EQ(played->steps[2].frame, played->steps[0].frame);
    EXPECT_NE(played->steps[1].frame, played->steps[0].frame);

    // A second chunk that begins inside the first one's pixels, with a forged header there.
    std::uint32_t const start = 16 + 12 * 2;
    auto outer = image_chunk(16, 0);
    auto inner = image_chunk(8, 0);
    // The inner chunk goes in after the 36-byte header and four pixels. It replaces as many bytes
    // as it has, so the outer chunk keeps its length: in the file the outer one spans 40 to 1100
    // and the inner one 92 to 384.
    outer.replace(36 + 16, inner.size(), inner);
    auto overlapping = xcursor_with_table({ { 0xfffd0002u, 16, start }, { 0xfffd0002u, 8, start + 36 + 16 } }, outer);
    // Listing the sizes must refuse the file just as full decoding does, with the same message.
    for (auto const& decoded : { decode_xcursor_file(std::as_bytes(std::span(overlapping))).error(),
             decode_xcursor_sizes(std::as_bytes(std::span(overlapping))).error() })
        EXPECT_EQ(decoded, "image chunks of the Xcursor file overlap");
}

}
