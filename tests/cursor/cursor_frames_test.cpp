// Reading cursor files into frames: which directories count, which entries serve as hover and full
// image, resampling to 32×32 and the hotspot.
#include "cursor/cursor.hpp"
#include "cursor_fixtures.hpp"

#include <gtest/gtest.h>

namespace tamsi {

namespace {

using namespace testing;

// A colour that names its pixel, so a test can tell which source pixel landed where.
Rgba coordinate_colour(std::uint32_t x, std::uint32_t y)
{
    // Coordinates are cut to eight bits, so a colour names its pixel uniquely on sides up to 256;
    // the images built with it here reach 64 at most.
    return { static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0x80, 0xFF };
}

// A flat colour whose red byte tells the entries of a directory apart.
std::function<Rgba(std::uint32_t, std::uint32_t)> flat(std::uint8_t red)
{
    return [red](std::uint32_t, std::uint32_t) { return Rgba { red, 0x11, 0x22, 0xFF }; };
}

// The directory bytes stay at the EntrySpec default of 32×32 whatever the payload measures, so the
// tests with 48 or 64 pixel images rely on the size being read from the payload header.
EntrySpec entry(Bytes payload, std::uint16_t hotspot_x = 0, std::uint16_t hotspot_y = 0)
{
    EntrySpec spec;
    spec.payload = std::move(payload);
    spec.hotspot_x = hotspot_x;
    spec.hotspot_y = hotspot_y;
    return spec;
}

// gtest's ASSERT macros need a function returning void, so a failed read is recorded with EXPECT
// and an empty list handed back. Callers check the size with ASSERT before they index. The error
// is only evaluated when the check fails.
std::vector<CursorFrame> frames_of(Bytes const& file)
{
    auto frames = read_cursor_frames(as_bytes(file));
    EXPECT_TRUE(frames) << frames.error();
    return frames ? *frames : std::vector<CursorFrame> {};
}

// A file that decodes yields a marker text instead of a message, so a comparison with an expected
// error fails visibly rather than reading an error that does not exist.
std::string error_of(Bytes const& file)
{
    auto frames = read_cursor_frames(as_bytes(file));
    return frames ? "(decoded)" : frames.error();
}

// The hover image has a fixed row length of 32 pixels whatever the entry measured; full_rgba must
// be indexed with full_width instead.
Rgba hover_pixel(CursorFrame const& frame, std::uint32_t x, std::uint32_t y)
{
    return pixel_at(frame.hover_rgba, 32, x, y);
}

}

TEST(CursorFrames, SingleEntryIsBothHoverAndFull)
{
    auto pixels = dib32(32, 32, coordinate_colour);
    auto frames = frames_of(cursor_file({ entry(pixels, 3, 4) }));
    ASSERT_EQ(frames.size(), 1u);
    auto const& frame = frames[0];
    EXPECT_EQ(frame.full_width, 32u);
    EXPECT_EQ(frame.full_height, 32u);
    // With both ends given, std::equal also compares the lengths, so a shorter image with the same
    // beginning does not pass.
    EXPECT_TRUE(std::equal(frame.hover_rgba.begin(), frame.hover_rgba.end(), frame.full_rgba.begin(), frame.full_rgba.end()));
    // Unequal coordinates expose swapped axes as well as upside-down rows, since DIB rows are
    // stored bottom first.
    EXPECT_EQ(hover_pixel(frame, 5, 9), coordinate_colour(5, 9));
    EXPECT_EQ(frame.hotspot, (std::array<std::uint16_t, 2> { 3, 4 }));
}

TEST(CursorFrames, HoverIsClosestTo32AndFullIsLargest)
{
    // The distances |w − 32| + |h − 32| are 0, 32 and 64, the areas 1024, 2304 and 4096, so the
    // first entry must give the hover image and the last the full one.
    auto file = cursor_file({
        entry(dib32(32, 32, flat(1)), 10, 20),
        entry(dib32(48, 48, flat(2)), 15, 30),
        entry(dib32(64, 64, flat(3)), 20, 40),
    });
    auto frames = frames_of(file);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(hover_pixel(frames[0], 0, 0).r, 1);
    EXPECT_EQ(frames[0].full_width, 64u);
    EXPECT_EQ(frames[0].full_rgba[0], 3);
    // The hotspot is in hover pixels. All three entries agree on it after scaling: 15 on a side of
    // 48 gives ⌊(15 × 32 + 24) / 48⌋ = 10.
    EXPECT_EQ(frames[0].hotspot, (std::array<std::uint16_t, 2> { 10, 20 }));
}

TEST(CursorFrames, EqualDistanceFromHoverSizeTakesTheEarliest)
{
    // |48 − 32| + |48 − 32| = 32 = |16 − 32| + |16 − 32|.
    auto frames = frames_of(cursor_file({ entry(dib32(48, 48, flat(1))), entry(dib32(16, 16, flat(2))) }));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(hover_pixel(frames[0], 0, 0).r, 1);

    // The same two entries in reverse order show that position breaks the tie, not a preference
    // for the larger or the smaller image.
    frames = frames_of(cursor_file({ entry(dib32(16, 16, flat(2))), entry(dib32(48, 48, flat(1))) }));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(hover_pixel(frames[0], 0, 0).r, 2);
}

TEST(CursorFrames, EqualLargestAreaTakesTheLatest)
{
    // All three areas are 1024 (32 × 32, 64 × 16, 16 × 64). The full image goes to the last of
    // equals, the opposite of the tie rule for the hover image.
    auto frames = frames_of(cursor_file({ entry(dib32(32, 32, flat(1))), entry(dib32(64, 16, flat(2))), entry(dib32(16, 64, flat(3))) }));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].full_width, 16u);
    EXPECT_EQ(frames[0].full_height, 64u);
    EXPECT_EQ(frames[0].full_rgba[0], 3);
}

TEST(CursorFrames, HotspotIsScaledRoundedAndClamped)
{
    struct Case {
        std::uint32_t side;
        std::uint16_t hotspot;
        std::uint16_t expected;
    };
    // ⌊(h × 32 + ⌊side / 2⌋) / side⌋, at most 31.
    Case const cases[] = {
        { 64, 63, 31 }, // 32, clamped
        { 64, 1, 1 },
        { 64, 0, 0 },
        { 64, 3, 2 },   // 1.5 rounds up
        { 48, 47, 31 }, // 31.33
        { 48, 23, 15 }, // 15.33
        { 16, 15, 30 }, // 30, not 31
        { 32, 40, 31 }, // a hotspot outside the image is clamped too
        { 45, 22, 16 }, // 15.64
        { 30, 29, 31 }, // 30.93
    };
    // Adding half the side before the integer division rounds to the nearest pixel: 3 on 64 gives
    // (96 + 32) / 64 = 2. The clamp comes last: 63 on 64 gives 2048 / 64 = 32, one past the final
    // hover pixel, hence 31.
    for (auto const& test : cases) {
        auto frames = frames_of(cursor_file({ entry(dib32(test.side, test.side, flat(1)), test.hotspot, test.hotspot) }));
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].hotspot[0], test.expected) << "side " << test.side << " hotspot " << test.hotspot;
        EXPECT_EQ(frames[0].hotspot[1], test.expected);
    }
}

TEST(CursorFrames, ReducingTakesEveryThirdHalfPixelOf48)
{
    auto frames = frames_of(cursor_file({ entry(dib32(48, 48, coordinate_colour)) }));
    ASSERT_EQ(frames.size(), 1u);
    // Hover pixel i reads source pixel ⌊i × 48 / 32⌋, so 3 reads ⌊4.5⌋ = 4. Sampling at pixel
    // centres would read 2 instead of 1 for i = 1, so this list pins down the rounding.
    std::uint8_t const expected[] = { 0, 1, 3, 4, 6, 7, 9, 10, 12 };
    for (std::uint32_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(hover_pixel(frames[0], i, 0).r, expected[i]) << i;
        EXPECT_EQ(hover_pixel(frames[0], 0, i).g, expected[i]) << i;
    }
    EXPECT_EQ(hover_pixel(frames[0], 31, 31), coordinate_colour(46, 46));
}

TEST(CursorFrames, EnlargingDoublesEveryPixelOf16)
{
    auto frames = frames_of(cursor_file({ entry(dib32(16, 16, coordinate_colour)) }));
    ASSERT_EQ(frames.size(), 1u);
    // Source pixel ⌊x × 16 / 32⌋ serves columns 2k and 2k + 1 alike, and rows likewise. The whole
    // image is compared, so blending between neighbours would show.
    for (std::uint32_t y = 0; y < 32; ++y) {
        for (std::uint32_t x = 0; x < 32; ++x)
            ASSERT_EQ(hover_pixel(frames[0], x, y), coordinate_colour(x / 2, y / 2)) << x << "," << y;
    }
}

TEST(CursorFrames, NonSquareEntriesResampleEachAxisOnItsOwn)
{
    auto frames = frames_of(cursor_file({ entry(dib32(64, 16, coordinate_colour), 63, 15) }));
    ASSERT_EQ(frames.size(), 1u);
    // Across, 5 × 64 / 32 = 10; down, 5 × 16 / 32 = 2.5, cut to 2. The hotspot follows the same
    // split: 63 of 64 clamps to 31, while 15 of 16 gives ⌊488 / 16⌋ = 30.
    EXPECT_EQ(hover_pixel(frames[0], 5, 5), coordinate_colour(10, 2));
    EXPECT_EQ(frames[0].hotspot, (std::array<std::uint16_t, 2> { 31, 30 }));
}

TEST(CursorFrames, AnimatedCursorGivesOneFramePerImageInFileOrder)
{
    // Each frame is a complete cursor file with its own directory, marked by its red byte and
    // hotspot so that its place in the result can be checked.
    std::vector<Bytes> images;
    for (std::uint8_t i = 0; i < 8; ++i)
        images.push_back(cursor_file({ entry(dib32(32, 32, flat(static_cast<std::uint8_t>(10 + i))), i, i) }));
    // The sequence chunk plays the frames backwards and repeats some; it plays no part.
    auto frames = frames_of(ani_file(images, { 7, 6, 5, 4, 3, 2, 1, 0, 0, 0 }));
    // Eight images give eight frames although the sequence has ten steps.
    ASSERT_EQ(frames.size(), 8u);
    for (std::uint8_t i = 0; i < 8; ++i) {
        EXPECT_EQ(hover_pixel(frames[i], 0, 0).r, 10 + i);
        EXPECT_EQ(frames[i].hotspot[0], i);
        EXPECT_EQ(frames[i].full_width, 32u);
        EXPECT_EQ(frames[i].full_rgba.size(), 32u * 32 * 4);
    }
}

TEST(CursorFrames, IconsAreNotCursors)
{
    // Only the type field differs from a cursor file: 1 instead of 2. The second check below wraps
    // such files in an animated container, which does not make them count.
    auto icon = cursor_file({ entry(dib32(32, 32, flat(1))) }, 1);
    EXPECT_EQ(error_of(icon), "No supported cursor frame found");
    EXPECT_EQ(error_of(ani_file({ icon, icon })), "No supported cursor frame found");
}

TEST(CursorFrames, DirectoryMayStartAtAnyByteOffset)
{
    auto cursor = cursor_file({ entry(dib32(32, 32, flat(7))) });
    // Three bytes in front put the directory at an odd offset. Its payload offset still counts
    // from the directory's own first byte, not from the start of the file.
    auto frames = frames_of(concat({ { 0xAB, 0xCD, 0xEF }, cursor }));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(hover_pixel(frames[0], 0, 0).r, 7);
}

// With four bytes in front, the first hit reads a count of 0 and yields nothing, and the search
// goes on at offset 4, exactly where the real directory starts.
TEST(CursorFrames, SearchResumesFourBytesAfterEveryHit)
{
    // 00 00 02 followed by a cursor starting 00 00 02 00: the first hit at 0 reads a count of
    // 0x0200 entries and is refused; the real directory at 3 overlaps it and is never seen.
    auto cursor = cursor_file({ entry(dib32(32, 32, flat(7))) });
    EXPECT_EQ(error_of(concat({ { 0x00, 0x00, 0x02 }, cursor })), "No supported cursor frame found");
    // One byte further apart, both hits are seen.
    EXPECT_EQ(frames_of(concat({ { 0x00, 0x00, 0x02, 0x00 }, cursor })).size(), 1u);
}

TEST(CursorFrames, SignatureWithFewerThanSixBytesLeftIsIgnored)
{
    EXPECT_EQ(error_of({ 0x00, 0x00, 0x02, 0x00, 0x01 }), "No supported cursor frame found");
    auto cursor = cursor_file({ entry(dib32(32, 32, flat(7))) });
    // A cut-off signature at the end must not spoil the frame already found before it.
    EXPECT_EQ(frames_of(concat({ cursor, { 0x00, 0x00, 0x02, 0x00, 0x01 } })).size(), 1u);
}

TEST(CursorFrames, EntriesThatFailToDecodeArePassedOver)
{
    // The broken entry is the largest, so it would supply the full image if it were not dropped
    // before the choice. The other two then tie at distance 32, and the earlier one, 48×48,
    // supplies both images.
    Bytes broken = dib32(64, 64, flat(9));
    broken[14] = 3; // bit count 3
    auto frames = frames_of(cursor_file({ entry(broken), entry(dib32(48, 48, flat(2))), entry(dib32(16, 16, flat(1))) }));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(hover_pixel(frames[0], 0, 0).r, 2);
    EXPECT_EQ(frames[0].full_width, 48u);
}

TEST(CursorFrames, DirectoryWithoutDecodableEntryGivesNoFrame)
{
    Bytes broken = dib32(32, 32, flat(9));
    broken[0] = 12; // header size 12
    // The undecodable directory comes first, so the search has to carry on past it to find the
    // good one.
    auto file = concat({ cursor_file({ entry(broken) }), cursor_file({ entry(dib32(32, 32, flat(4))) }) });
    // The second directory's payload offsets count from its own header.
    auto frames = frames_of(file);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(hover_pixel(frames[0], 0, 0).r, 4);
}

TEST(CursorFrames, OnlyEntryPointingPastTheEndIsPassedOver)
{
    auto spec = entry(dib32(32, 32, flat(1)));
    // The offset of 1048576 lies far beyond a file of about 4 KB, while the size stays that of the
    // real payload. The caller sees the general message, not the reason the directory was refused.
    spec.offset = 1 << 20;
    EXPECT_EQ(error_of(cursor_file({ spec })), "No supported cursor frame found");
}

}
