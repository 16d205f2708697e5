#include "catalog/catalog.hpp"
#include "cli.hpp"
#include "desktop_session.hpp"

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros such as None and Bool.
#include <X11/Xcursor/Xcursor.h>

#include <memory>
#include <sstream>

namespace tamsi {

namespace {

struct ImagesDeleter {
    void operator()(XcursorImages* images) const { XcursorImagesDestroy(images); }
};
using Images = std::unique_ptr<XcursorImages, ImagesDeleter>;

struct CliRun {
    int exit_code;
    std::string output;
    std::string errors;
};

CliRun cli(std::vector<std::string> const& arguments)
{
    std::istringstream in;
    std::ostringstream out, err;
    int code = run_cli(arguments, in, out, err);
    return { code, out.str(), err.str() };
}

// The ids `import` printed, one per "as ID (" it wrote.
std::vector<std::string> imported_ids(std::string const& output)
{
    std::vector<std::string> ids;
    for (std::size_t start = output.find(" as "); start != std::string::npos; start = output.find(" as ", start)) {
        start += 4;
        ids.push_back(output.substr(start, output.find(" (", start) - start));
    }
    return ids;
}

// The theme the user's default theme inherits: the one the last apply generated.
std::string applied_theme(testing::DesktopSession const& session)
{
    auto text = testing::read_text_file(session.default_index());
    auto start = text.find("\nInherits=") + 10;
    return text.substr(start, text.find('\n', start) - start);
}

std::string apply_pack(testing::DesktopSession const& session, std::string const& pack_id)
{
    auto applied = cli({ "invoke", "apply_cursor_pack", "{\"packId\":\"" + pack_id + "\"}" });
    EXPECT_EQ(applied.exit_code, 0) << pack_id << ": " << applied.errors;
    return applied_theme(session);
}

// Every image of two Xcursor files agrees: sizes, hotspots, pixels and order exactly, delays
// within one jiffy.
void expect_same_cursor(std::filesystem::path const& expected_file, std::filesystem::path const& actual_file)
{
    SCOPED_TRACE(actual_file.string());
    Images expected(XcursorFilenameLoadAllImages(expected_file.c_str()));
    Images actual(XcursorFilenameLoadAllImages(actual_file.c_str()));
    ASSERT_TRUE(expected);
    ASSERT_TRUE(actual);
    ASSERT_EQ(actual->nimage, expected->nimage);
    for (int i = 0; i < expected->nimage; ++i) {
        SCOPED_TRACE(i);
        XcursorImage const& want = *expected->images[i];
        XcursorImage const& got = *actual->images[i];
        EXPECT_EQ(got.size, want.size);
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        EXPECT_EQ(got.xhot, want.xhot);
        EXPECT_EQ(got.yhot, want.yhot);
        EXPECT_LE(got.delay > want.delay ? got.delay - want.delay : want.delay - got.delay, 17u);
        std::size_t count = std::size_t { want.width } * want.height;
        EXPECT_TRUE(std::equal(want.pixels, want.pixels + count, got.pixels)) << "pixels differ";
    }
}

}

// Every real pack, applied: its generated theme archived as a theme site ships one (aliases as
// links), imported into a fresh library and applied again gives back every image.
TEST(ThemeRoundTrip, EveryRealPacksThemeComesBackImageForImage)
{
    testing::DesktopSession session;
    testing::TempFolder archives;
    std::vector<std::pair<std::string, std::filesystem::path>> themes;
    for (auto const& folder : std::filesystem::directory_iterator(testing::real_packs_folder())) {
        if (!folder.is_directory())
            continue;
        // A folder of schemes that all lack files imports nothing, and has no theme to give.
        auto run = cli({ "import", folder.path().string() });
        for (auto const& id : imported_ids(run.output)) {
            auto theme = apply_pack(session, id);
            auto archive = archives.path() / (id + ".tar.gz");
            // The next apply removes this theme: a copy unpacked from the archive is what the
            // round trip is compared with.
            auto listing = testing::run_shell("tar -C '" + session.themes().string() + "' -czf '" + archive.string() + "' '" + theme + "' && tar -C '"
                + archives.path().string() + "' -xzf '" + archive.string() + "' && echo done");
            ASSERT_EQ(listing, "done\n");
            themes.emplace_back(theme, archive);
        }
    }
    ASSERT_GE(themes.size(), 6u);

    // A fresh library: the packs and their records go.
    std::filesystem::remove_all(session.app_folder());
    for (auto const& [theme, archive] : themes) {
        SCOPED_TRACE(theme);
        auto run = cli({ "import", archive.string() });
        ASSERT_EQ(run.exit_code, 0) << run.errors;
        auto ids = imported_ids(run.output);
        ASSERT_EQ(ids.size(), 1u) << run.output;
        auto again = apply_pack(session, ids[0]);
        ASSERT_NE(again, theme);
        std::size_t compared = 0;
        for (auto const& cursor : std::filesystem::directory_iterator(archives.path() / theme / "cursors")) {
            auto name = cursor.path().filename();
            EXPECT_EQ(std::filesystem::is_symlink(session.themes() / again / "cursors" / name), cursor.is_symlink()) << name;
            if (cursor.is_symlink())
                continue;
            expect_same_cursor(cursor.path(), session.themes() / again / "cursors" / name);
            ++compared;
        }
        EXPECT_EQ(compared, 15u);
    }
}

}
