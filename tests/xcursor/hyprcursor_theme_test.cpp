#include "hyprcursor_reader.hpp"
#include "temp_folder.hpp"
#include "xcursor/hyprcursor_theme.hpp"

#include <gtest/gtest.h>
#include <X11/Xcursor/Xcursor.h>

#include <fmt/format.h>
#include <memory>

namespace tamsi {

namespace {

// One image of an Xcursor file as libXcursor writes it: its nominal size, its side, a hotspot and
// one colour (straight RGBA, premultiplied as Xcursor keeps it).
struct XImage {
    std::uint32_t nominal;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t xhot;
    std::uint32_t yhot;
    std::uint32_t delay { 0 };
};

constexpr XcursorPixel OPAQUE_RED = 0xffff0000;
constexpr testing::Rgba RED { 255, 0, 0, 255 };
constexpr testing::Rgba CLEAR { 0, 0, 0, 0 };

// The bytes of an Xcursor file holding `images` in order, written by libXcursor.
std::string xcursor_file(std::vector<XImage> const& images, std::filesystem::path const& folder)
{
    std::unique_ptr<XcursorImages, decltype(&XcursorImagesDestroy)> all(XcursorImagesCreate(static_cast<int>(images.size())), XcursorImagesDestroy);
    for (auto const& image : images) {
        XcursorImage* made = XcursorImageCreate(static_cast<int>(image.width), static_cast<int>(image.height));
        made->size = image.nominal;
        made->xhot = image.xhot;
        made->yhot = image.yhot;
        made->delay = image.delay;
        std::fill_n(made->pixels, std::size_t { image.width } * image.height, OPAQUE_RED);
        all->images[all->nimage++] = made;
    }
    auto path = folder / "made";
    EXPECT_TRUE(XcursorFilenameSaveImages(path.c_str(), all.get()));
    return testing::read_text_file(path);
}

}

// Each nominal size becomes one square side: an image narrower or lower than the side sits in the
// top left corner on transparent pixels, with its hotspot; a size that animates keeps its delays;
// two nominal sizes whose images share a side keep the one named by that side.
TEST(HyprcursorTheme, EachNominalSizeIsOneSquareSideImageForImage)
{
    testing::TempFolder folder;
    auto bytes = xcursor_file({
                                  { 24, 32, 32, 1, 1 }, // the same side as the nominal 32: left out
                                  { 32, 20, 32, 5, 30 },
                                  { 48, 48, 48, 7, 45, 50 },
                                  { 48, 48, 48, 7, 45, 70 },
                              },
        folder.path());
    std::vector<std::string> links { "arrow" };
    HyprcursorShape const shape { "left_ptr", std::span(bytes.data(), bytes.size()), links };
    auto files = encode_hyprcursor_theme("mine", "Pack", std::span(&shape, 1));
    ASSERT_TRUE(files) << files.error();
    testing::TestPlatform platform(folder.path() / "app");
    ASSERT_TRUE(write_hyprcursor_files(platform, folder.path(), *files));

    auto theme = testing::read_hyprcursor_theme(folder.path());
    ASSERT_EQ(theme.error, "");
    ASSERT_EQ(theme.shapes.size(), 1u);
    auto const& read = theme.shapes[0];
    EXPECT_EQ(read.name, "left_ptr");
    EXPECT_EQ(read.overrides, std::vector<std::string> { "arrow" });
    ASSERT_EQ(read.images.size(), 3u);
    struct Want {
        std::uint32_t size;
        std::uint32_t delay;
        std::uint32_t width;
        std::uint32_t height;
    };
    Want const want[] = { { 32, 0, 20, 32 }, { 48, 50, 48, 48 }, { 48, 70, 48, 48 } };
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.images[i].size, want[i].size);
        EXPECT_EQ(read.images[i].delay, want[i].delay);
        auto const& png = read.pixels.at(read.images[i].file);
        ASSERT_EQ(png.width, want[i].size);
        ASSERT_EQ(png.height, want[i].size);
        for (std::uint32_t y = 0; y < want[i].size; ++y) {
            for (std::uint32_t x = 0; x < want[i].size; ++x) {
                bool inside = x < want[i].width && y < want[i].height;
                auto expected = inside ? RED : CLEAR;
                ASSERT_EQ(testing::pixel_at(png.rgba, png.width, x, y), expected) << x << "," << y;
            }
        }
    }
    // 5/32 and 7/48 share a window of fractions, as do 30/32 and 45/48.
    for (auto size : { 32u, 48u }) {
        EXPECT_EQ(testing::hyprcursor_hotspot(read.hotspot_x, size), size == 32 ? 5u : 7u);
        EXPECT_EQ(testing::hyprcursor_hotspot(read.hotspot_y, size), size == 32 ? 30u : 45u);
    }
}

// Names the configuration language or the library would read otherwise are left out, a shape
// answering to its first plain name; a shape with none is left to the Xcursor files. An image
// past the bounds fails the whole theme, naming the shape.
TEST(HyprcursorTheme, NamesAndSizesThatTheFormatCannotHold)
{
    testing::TempFolder folder;
    auto small = xcursor_file({ { 32, 32, 32, 0, 0 } }, folder.path());
    std::vector<std::string> spaced_links { "a#b", "arrow", "semi;colon", ".hidden" };
    std::vector<std::string> no_plain { "c d", "e$f" };
    std::vector<std::string> none;
    HyprcursorShape const shapes[] = {
        { "left ptr", std::span(small.data(), small.size()), spaced_links },
        { "x;y", std::span(small.data(), small.size()), no_plain },
    };
    auto files = encode_hyprcursor_theme("mine", "Pack #1", shapes);
    ASSERT_TRUE(files) << files.error();
    testing::TestPlatform platform(folder.path() / "app");
    ASSERT_TRUE(write_hyprcursor_files(platform, folder.path(), *files));
    auto theme = testing::read_hyprcursor_theme(folder.path());
    ASSERT_EQ(theme.error, "");
    EXPECT_EQ(theme.manifest["description"], "Made by Tamsi Cursors from the cursor pack Pack 1");
    ASSERT_EQ(theme.shapes.size(), 1u);
    EXPECT_EQ(theme.shapes[0].name, "arrow");
    EXPECT_TRUE(theme.shapes[0].overrides.empty());

    struct Case {
        char const* name;
        std::vector<XImage> images;
        std::string error;
    };
    Case const cases[] = {
        { "a side past 1024", { { 1025, 1025, 1, 0, 0 } }, "Could not write the hyprcursor shape big: its images of size 1025 are larger than 1024 pixels" },
        { "too many pixels once square", std::vector<XImage>(17, { 1024, 1024, 1024, 0, 0, 10 }),
            "Could not write the hyprcursor shape big: its images are too large for a hyprcursor theme" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        auto bytes = xcursor_file(test.images, folder.path());
        HyprcursorShape const big { "big", std::span(bytes.data(), bytes.size()), none };
        auto refused = encode_hyprcursor_theme("mine", "Pack", std::span(&big, 1));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), test.error);
    }

    // Among many shapes, read on several threads, the first one that fails names the error.
    auto damaged = small.substr(0, small.size() / 2);
    auto oversized = xcursor_file({ { 1025, 1025, 1, 0, 0 } }, folder.path());
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back(fmt::format("shape{}", i));
    std::vector<HyprcursorShape> many;
    for (int i = 0; i < 40; ++i) {
        auto const& bytes = i == 25 ? damaged : i == 31 ? oversized : small;
        many.push_back({ names[i], std::span(bytes.data(), bytes.size()), none });
    }
    auto first_failure = encode_hyprcursor_theme("mine", "Pack", many);
    ASSERT_FALSE(first_failure);
    EXPECT_TRUE(first_failure.error().starts_with("Could not write the hyprcursor shape shape25: ")) << first_failure.error();
    many[25].xcursor = std::span(small.data(), small.size());
    first_failure = encode_hyprcursor_theme("mine", "Pack", many);
    ASSERT_FALSE(first_failure);
    EXPECT_EQ(first_failure.error(), "Could not write the hyprcursor shape shape31: its images of size 1025 are larger than 1024 pixels");
}

}
