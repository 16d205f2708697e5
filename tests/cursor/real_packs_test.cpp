// Every cursor file of the real packs kept in the repository decodes, and every PNG made from it reads
// back with libpng as the frames say. Entries are cross-checked against icotool (icoutils).
#include "cursor/cursor.hpp"
#include "cursor/cursor_image.hpp"
#include "cursor_fixtures.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace tamsi {

namespace {

using namespace testing;

std::filesystem::path real_packs()
{
    return real_packs_folder();
}

// Only the path's side is lowered, so `extension` must come in lower case with its dot: "Busy.ANI"
// matches ".ani", but nothing matches ".ANI".
bool has_extension(std::filesystem::path const& path, std::string_view extension)
{
    auto text = path.extension().string();
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text == extension;
}

// With no filter, both cursor extensions are taken. The list is sorted because directory iteration
// has no set order, and failures should show up in the same order on each run.
std::vector<std::filesystem::path> cursor_files(std::string_view only_extension = {})
{
    std::vector<std::filesystem::path> files;
    for (auto const& item : std::filesystem::recursive_directory_iterator(real_packs())) {
        auto const& path = item.path();
        bool wanted = only_extension.empty() ? has_extension(path, ".cur") || has_extension(path, ".ani") : has_extension(path, only_extension);
        if (item.is_regular_file() && wanted)
            files.push_back(path);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A file that cannot be opened gives empty Bytes here, not an error.
Bytes read_bytes(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The preview the frame should give, derived here from its full image on its own terms.
PngPixels expected_preview(CursorFrame const& frame)
{
    // The box starts inside out, so the first pixel that counts sets all four edges. `right` and
    // `bottom` are exclusive.
    std::uint32_t left = frame.full_width, top = frame.full_height, right = 0, bottom = 0;
    for (std::uint32_t y = 0; y < frame.full_height; ++y) {
        for (std::uint32_t x = 0; x < frame.full_width; ++x) {
            // Pixels with alpha below 8 do not widen the box, but those that fall inside it are
            // still copied below.
            if (pixel_at(frame.full_rgba, frame.full_width, x, y).a >= 8) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
        }
    }
    // A counted pixel makes `right` at least 1, so 0 means that none counted, and the whole image
    // is used.
    if (right == 0) {
        left = top = 0;
        right = frame.full_width;
        bottom = frame.full_height;
    }
    // The longer side plus 8 leaves at least 4 clear pixels around the box. A 20 by 11 box gives
    // side 28, x0 = 4 and y0 = 17 / 2 = 8, with the odd row left at the bottom.
    std::uint32_t side = std::max(right - left, bottom - top) + 8;
    PngPixels preview { side, side, Bytes(std::size_t { side } * side * 4, 0) };
    std::uint32_t x0 = (side - (right - left)) / 2, y0 = (side - (bottom - top)) / 2;
    for (std::uint32_t y = top; y < bottom; ++y) {
        for (std::uint32_t x = left; x < right; ++x) {
            for (std::size_t c = 0; c < 4; ++c)
                preview.rgba[((std::size_t { y - top + y0 }) * side + (x - left + x0)) * 4 + c] = frame.full_rgba[(std::size_t { y } * frame.full_width + x) * 4 + c];
        }
    }
    return preview;
}

// A failed ASSERT leaves only this function, so the calling loop goes on to the next file; the
// trace names the file in each failure.
void check_decoded_file(std::filesystem::path const& path)
{
    SCOPED_TRACE(path.string());
    std::string file = read_text_file(path);
    auto frames = read_cursor_frames(std::as_bytes(std::span(file)));
    // The streamed part is evaluated only when the assertion fails, so error() is not called on a
    // result that holds frames.
    ASSERT_TRUE(frames) << frames.error();
    auto cursor = decode_cursor_bytes(std::as_bytes(std::span(file)), path.filename().string());
    ASSERT_TRUE(cursor) << cursor.error();
    EXPECT_EQ(cursor->hotspot, frames->front().hotspot);
    // The hover image is 32 by 32, so the hotspot must lie in 0 to 31 on both axes.
    EXPECT_LE(cursor->hotspot[0], 31);
    EXPECT_LE(cursor->hotspot[1], 31);

    auto preview_png = data_url_png(cursor->preview);
    ASSERT_TRUE(preview_png);
    auto preview = read_png_with_libpng(*preview_png);
    ASSERT_TRUE(preview);
    auto expected = expected_preview(frames->front());
    // The bounds follow from the margin of 8: a box of one pixel gives 9, and one of 256 gives
    // 264.
    EXPECT_GE(preview->width, 9u);
    EXPECT_LE(preview->width, 264u);
    EXPECT_EQ(preview->width, expected.width);
    EXPECT_EQ(preview->height, expected.height);
    EXPECT_TRUE(preview->rgba == expected.rgba);

    auto hover_png = data_url_png(cursor->hover);
    ASSERT_TRUE(hover_png);
    auto chunks = png_chunks(*hover_png);
    ASSERT_TRUE(chunks);
    // A .ani file with a single frame is expected to give a plain PNG, without acTL.
    bool animated = has_extension(path, ".ani") && frames->size() >= 2;
    EXPECT_EQ((*chunks)[1].type == "acTL", animated);
    if (animated) {
        // The acTL data begins with the number of frames.
        EXPECT_EQ(big_endian_u32((*chunks)[1].data, 0), frames->size());
        // IHDR, acTL, fcTL + IDAT or fdAT per frame, IEND.
        ASSERT_EQ(chunks->size(), 3 + 2 * frames->size());
        // fcTL and fdAT chunks share one running number while IDAT carries none: frame 0 uses 0,
        // frame 1 uses 1 and 2, frame 2 uses 3 and 4.
        std::uint32_t sequence = 0;
        for (std::size_t i = 0; i < frames->size(); ++i) {
            // IHDR and acTL come first, so frame 3 has its control chunk at index 8 and its data
            // at 9. The size check above keeps both indices in range.
            auto const& control = (*chunks)[2 + 2 * i];
            auto const& data = (*chunks)[3 + 2 * i];
            ASSERT_EQ(control.type, "fcTL");
            ASSERT_EQ(data.type, i == 0 ? "IDAT" : "fdAT");
            EXPECT_TRUE(control.crc_matches && data.crc_matches);
            EXPECT_EQ(big_endian_u32(control.data, 0), sequence++);
            Bytes stream = data.data;
            if (i > 0) {
                EXPECT_EQ(big_endian_u32(stream, 0), sequence++);
                // After its four-byte sequence number, fdAT holds the same kind of stream as IDAT,
                // so the rest can go into a PNG of its own.
                stream.erase(stream.begin(), stream.begin() + 4);
            }
            // Each frame is read under the shared IHDR, so its stream must cover the full canvas.
            auto frame = read_png_with_libpng(standalone_png((*chunks)[0].data, stream));
            ASSERT_TRUE(frame);
            // Giving both ends of both ranges makes a difference in length count as a mismatch
            // too.
            EXPECT_TRUE(std::equal(frame->rgba.begin(), frame->rgba.end(), (*frames)[i].hover_rgba.begin(), (*frames)[i].hover_rgba.end()))
                << "frame " << i;
        }
    } else {
        // A still image is just IHDR, one IDAT and IEND.
        ASSERT_EQ(chunks->size(), 3u);
        auto hover = read_png_with_libpng(*hover_png);
        ASSERT_TRUE(hover);
        EXPECT_EQ(hover->width, 32u);
        EXPECT_EQ(hover->height, 32u);
        EXPECT_TRUE(std::equal(hover->rgba.begin(), hover->rgba.end(), frames->front().hover_rgba.begin(), frames->front().hover_rgba.end()));
    }
}

// ASSERT cannot be used in a function that returns a value, so a failed read is recorded with
// EXPECT and gives an empty vector. Callers must check the size before they index.
std::vector<CursorFrame> frames_of(std::filesystem::path const& relative)
{
    std::string file = read_text_file(real_packs() / relative);
    auto frames = read_cursor_frames(std::as_bytes(std::span(file)));
    EXPECT_TRUE(frames) << frames.error();
    return frames ? *frames : std::vector<CursorFrame> {};
}

}

TEST(RealPacks, EveryCursorFileDecodes)
{
    // Checked first because the directory iterator throws on a missing folder.
    ASSERT_TRUE(std::filesystem::is_directory(real_packs())) << "TAMSI_REAL_PACKS=" << real_packs();
    auto files = cursor_files();
    // Without a lower limit, an empty folder would pass the loop with nothing checked.
    EXPECT_GE(files.size(), 290u);
    for (auto const& path : files)
        check_decoded_file(path);
}

TEST(RealPacks, KnownFacts)
{
    EXPECT_EQ(frames_of("telegram/Busy.ani").size(), 86u);
    EXPECT_EQ(frames_of("capitaine/busy.ani").size(), 23u);
    // Its first frame's hotspot differs from the others.
    auto working = frames_of("capitaine/working-in-background.ani");
    ASSERT_EQ(working.size(), 22u);
    EXPECT_EQ(working[0].hotspot, (std::array<std::uint16_t, 2> { 3, 3 }));
    EXPECT_EQ(working[1].hotspot, (std::array<std::uint16_t, 2> { 2, 3 }));
    EXPECT_EQ(frames_of("materia-light/Wait.ani").size(), 24u);
    auto resize = frames_of("telegram/Horizontal Resize.cur");
    ASSERT_EQ(resize.size(), 1u);
    EXPECT_EQ(resize[0].hotspot, (std::array<std::uint16_t, 2> { 11, 3 }));
    // 30, 45 and 60 pixels: hover from the 30, full image the 60.
    auto cross = frames_of("breeze/cross.cur");
    ASSERT_EQ(cross.size(), 1u);
    EXPECT_EQ(cross[0].full_width, 60u);
    auto material = frames_of("modern-inverted/unavailable.cur");
    ASSERT_EQ(material.size(), 1u);
    EXPECT_EQ(material[0].full_width, 128u);
}

// The breeze resize cursors hold nothing but paletted PNG entries.
TEST(RealPacks, PalettedPngCursorsDecode)
{
    for (char const* name : { "size_ver.cur", "size_hor.cur", "size_bdiag.cur" }) {
        auto bytes = read_bytes(real_packs() / "breeze" / name);
        auto entries = read_cursor_directory(as_bytes(bytes));
        ASSERT_TRUE(entries) << name;
        for (auto const& entry : *entries) {
            ASSERT_TRUE(is_png_payload(entry.payload));
            // The colour type sits at offset 25: 8 bytes of signature, 8 of chunk length and type,
            // 8 of width and height, 1 of bit depth. The value 3 means palette.
            EXPECT_EQ(static_cast<int>(entry.payload[25]), 3) << name << ": IHDR colour type";
        }
        // The entries of one .cur are sizes of the same picture, so together they make one frame.
        EXPECT_EQ(frames_of(std::filesystem::path("breeze") / name).size(), 1u) << name;
    }
}

// icotool -x writes one PNG per entry; every entry this reader decodes must match it pixel for
// pixel, alpha everywhere and colour wherever the pixel is not fully transparent.
TEST(RealPacks, EntriesMatchIcotool)
{
    if (std::system("icotool --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "icotool (icoutils) is not installed";
    std::size_t compared = 0;
    for (auto const& path : cursor_files(".cur")) {
        SCOPED_TRACE(path.string());
        auto bytes = read_bytes(path);
        auto entries = read_cursor_directory(as_bytes(bytes));
        if (!entries)
            continue; // an animated cursor under a .cur name; icotool refuses it too
        // A fresh folder for each cursor keeps files extracted from another one out of the name
        // search below.
        TempFolder folder;
        // The quotes keep names with spaces, such as "Horizontal Resize.cur", in one shell
        // argument.
        std::string command = "icotool -x -o '" + folder.path().string() + "' '" + path.string() + "' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        for (std::size_t i = 0; i < entries->size(); ++i) {
            auto mine = decode_cursor_entry((*entries)[i]);
            ASSERT_TRUE(mine) << "entry " << i;
            // icotool counts entries from 1, and the closing underscore keeps entry 1 from
            // matching the file of entry 10.
            std::string prefix = path.stem().string() + "_" + std::to_string(i + 1) + "_";
            std::filesystem::path extracted;
            for (auto const& item : std::filesystem::directory_iterator(folder.path())) {
                if (item.path().filename().string().starts_with(prefix))
                    extracted = item.path();
            }
            ASSERT_FALSE(extracted.empty()) << "entry " << i;
            auto theirs = read_png_with_libpng(read_bytes(extracted));
            ASSERT_TRUE(theirs);
            ASSERT_EQ(theirs->width, mine->width);
            ASSERT_EQ(theirs->height, mine->height);
            std::size_t differing = 0;
            for (std::size_t p = 0; p < mine->rgba.size(); p += 4) {
                bool alpha_differs = mine->rgba[p + 3] != theirs->rgba[p + 3];
                // The end pointer is exclusive, so this compares the three colour bytes and leaves
                // out alpha.
                bool colour_differs = mine->rgba[p + 3] != 0 && !std::equal(&mine->rgba[p], &mine->rgba[p + 3], &theirs->rgba[p]);
                // The two flags are joined before they are added, so a pixel counts once at most.
                differing += alpha_differs || colour_differs;
            }
            EXPECT_EQ(differing, 0u) << extracted.filename();
            ++compared;
        }
    }
    // Skipped files add nothing to the count, so this limit shows that enough entries were really
    // compared.
    EXPECT_GE(compared, 500u);
}

}
