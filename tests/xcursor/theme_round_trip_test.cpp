// Xcursor themes imported into the library and applied again: what libXcursor gives programs for
// every name of the theme, at every common size, is what it gave them from the theme itself.
#include "cli.hpp"
#include "desktop_session.hpp"
#include "importer/theme_import.hpp"
#include "platform.hpp"
#include "temp_folder.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros such as None and Bool.
#include <X11/Xcursor/Xcursor.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

namespace tamsi {

namespace {

// One image chunk of a theme's cursor file. `nominal` is the size libXcursor matches, on purpose
// often not the pixel size.
struct Image {
    std::uint32_t nominal;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t xhot;
    std::uint32_t yhot;
    std::uint32_t delay;
    std::uint32_t seed;
};

void put_u32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>(value >> shift));
}

// An Xcursor file holding the images in the order given, each a pattern of its seed with an
// opaque, a half transparent (premultiplied) and a clear pixel in every run of three.
std::string xcursor_file(std::vector<Image> const& images)
{
    std::string out;
    put_u32(out, 0x72756358);
    put_u32(out, 16);
    put_u32(out, 0x10000);
    put_u32(out, static_cast<std::uint32_t>(images.size()));
    std::uint32_t position = 16 + 12 * static_cast<std::uint32_t>(images.size());
    for (auto const& image : images) {
        put_u32(out, 0xfffd0002);
        put_u32(out, image.nominal);
        put_u32(out, position);
        position += 36 + 4 * image.width * image.height;
    }
    for (auto const& image : images) {
        for (auto value : { 36u, 0xfffd0002u, image.nominal, 1u, image.width, image.height, image.xhot, image.yhot, image.delay })
            put_u32(out, value);
        for (std::uint32_t i = 0; i < image.width * image.height; ++i) {
            std::uint32_t colour = (image.seed * 2654435761u + i * 40503u) & 0x7f7f7f;
            std::uint32_t pixel = i % 3 == 0 ? 0xff000000u | colour << 1 : i % 3 == 1 ? 0x80000000u | colour : 0;
            put_u32(out, pixel);
        }
    }
    return out;
}

// `count` steps at each nominal size, each size's images `scale` times its nominal size.
std::vector<Image> animation(std::vector<std::uint32_t> const& sizes, std::uint32_t count, std::uint32_t delay, std::uint32_t seed, double scale = 1)
{
    std::vector<Image> images;
    for (auto size : sizes) {
        auto side = static_cast<std::uint32_t>(size * scale);
        for (std::uint32_t step = 0; step < count; ++step)
            images.push_back({ size, side, side, side / 2, side / 3, delay + step, seed + size * 1000 + step });
    }
    return images;
}

std::vector<Image> still(std::uint32_t seed)
{
    return { { 24, 24, 24, 3, 2, 0, seed }, { 32, 32, 32, 4, 3, 0, seed + 1 } };
}

struct ThemeSpec {
    std::string name;
    std::optional<std::string> inherits;
    std::map<std::string, std::vector<Image>> cursors;
    // Names that are links to another name's file.
    std::map<std::string, std::string> links;
    // Lies in the system's data folder (XDG_DATA_DIRS) rather than beside the imported theme.
    bool in_system_folder { false };
};

struct Case {
    std::string label;
    // The first theme is the one imported; the others lie beside it or in the system's folder.
    std::vector<ThemeSpec> themes;
};

// The themes of a partial theme named `name` whose missing roles come from `base`.
std::vector<ThemeSpec> partial_theme(std::string const& name, std::string const& base, std::uint32_t seed, bool base_in_system_folder)
{
    return { { name, base, { { "watch", animation({ 24, 32 }, 4, 80, seed) } }, {} },
        { base, std::nullopt, { { "left_ptr", still(seed + 10) }, { "watch", still(seed + 11) }, { "hand2", still(seed + 12) }, { "dnd-move", still(seed + 13) } },
            { { "pointer", "hand2" } }, base_in_system_folder } };
}

std::vector<Case> const& cases()
{
    static std::vector<Case> const table {
        { "nominal sizes that differ from the pixel sizes",
            { { "nominal", std::nullopt,
                { { "left_ptr", { { 24, 32, 32, 4, 4, 0, 1 }, { 32, 48, 48, 6, 6, 0, 2 }, { 48, 64, 64, 8, 8, 0, 3 }, { 64, 96, 96, 12, 12, 0, 4 } } },
                    { "watch", animation({ 24, 48 }, 3, 50, 10, 4.0 / 3) },
                    { "xterm", { { 24, 20, 30, 10, 15, 0, 5 }, { 96, 60, 90, 30, 45, 0, 6 } } } },
                { { "default", "left_ptr" }, { "wait", "watch" } } } } },
        { "frames of several pixel sizes within one nominal size",
            { { "mixed", std::nullopt,
                { { "left_ptr", still(20) },
                    { "watch", { { 32, 32, 32, 16, 16, 30, 21 }, { 32, 30, 30, 15, 15, 40, 22 }, { 32, 32, 32, 16, 16, 50, 23 }, { 32, 28, 28, 14, 14, 60, 24 },
                                   { 48, 48, 48, 24, 24, 70, 25 } } },
                    { "center_ptr", { { 24, 24, 24, 12, 0, 500, 26 }, { 24, 22, 22, 11, 0, 500, 27 } } } },
                {} } } },
        { "a hotspot on the image's edge",
            { { "edge", std::nullopt,
                { { "left_ptr", { { 24, 16, 16, 16, 16, 0, 30 } } }, { "pencil", { { 32, 32, 32, 32, 0, 0, 31 }, { 48, 48, 48, 47, 47, 0, 32 } } } },
                {} } } },
        { "a partial theme that inherits the theme holding its arrow", partial_theme("partial", "base", 40, false) },
        { "an animated cursor larger than the library's file limit and the old read limit",
            { { "large", std::nullopt, { { "left_ptr", still(60) }, { "watch", animation({ 24, 32, 48, 64, 96 }, 250, 20, 61) } }, {} } } },
        { "names of one role given by files of their own and by links",
            { { "names", std::nullopt,
                { { "left_ptr", still(80) }, { "fleur", still(81) }, { "grabbing", still(82) }, { "hand2", still(83) }, { "dnd-move", still(84) } },
                { { "default", "left_ptr" }, { "arrow", "left_ptr" }, { "pointer", "hand2" }, { "size_all", "fleur" } } } } },
        { "an inheritance loop",
            { { "loop-a", "loop-b", { { "left_ptr", still(70) } }, {} },
                { "loop-b", "loop-a, loop-c", { { "watch", still(71) }, { "left_ptr", still(72) } }, {} },
                { "loop-c", "loop-b", { { "crosshair", still(73) } }, {} } } },
        { "a partial theme that inherits a theme only the system's data folder holds", partial_theme("user-partial", "system-base", 140, true) },
        { "an inherited theme beside the theme and another of its name in the system's data folder",
            { { "near-child", "near-base", { { "watch", still(90) } }, {} },
                { "near-base", std::nullopt, { { "left_ptr", still(91) }, { "hand2", still(92) } }, {} },
                { "near-base", std::nullopt, { { "left_ptr", still(93) }, { "hand2", still(94) } }, {}, true } } },
    };
    return table;
}

struct ImagesDeleter {
    void operator()(XcursorImages* images) const { XcursorImagesDestroy(images); }
};
using Images = std::unique_ptr<XcursorImages, ImagesDeleter>;

void expect_same_images(XcursorImages const& want, XcursorImages const& got)
{
    ASSERT_EQ(got.nimage, want.nimage);
    for (int i = 0; i < want.nimage; ++i) {
        SCOPED_TRACE(i);
        auto const& a = *want.images[i];
        auto const& b = *got.images[i];
        EXPECT_EQ(b.size, a.size);
        ASSERT_EQ(b.width, a.width);
        ASSERT_EQ(b.height, a.height);
        EXPECT_EQ(b.xhot, a.xhot);
        EXPECT_EQ(b.yhot, a.yhot);
        EXPECT_EQ(b.delay, a.delay);
        EXPECT_TRUE(std::equal(a.pixels, a.pixels + std::size_t { a.width } * a.height, b.pixels)) << "pixels differ";
    }
}

std::string run(std::vector<std::string> const& arguments, int& code)
{
    std::istringstream in;
    std::ostringstream out, err;
    code = run_cli(arguments, in, out, err);
    return out.str() + err.str();
}

// The theme that the user's default theme inherits once a pack is applied.
std::string generated_theme(testing::DesktopSession const& session)
{
    auto text = testing::read_text_file(session.default_index());
    auto start = text.find("\nInherits=") + 10;
    return text.substr(start, text.find('\n', start) - start);
}

constexpr int SIZES[] = { 24, 32, 48, 64, 96 };

}

class ThemeRoundTrip : public ::testing::Test {
protected:
    ThemeRoundTrip()
    {
        // libXcursor reads the path once per process; "~" it expands at every look-up, and each
        // test's home is its own. The system's data folder comes last, as in Xcursor's own order.
        ::setenv("XCURSOR_PATH", "~/.local/share/icons:~/fixture-themes:~/fixture-system/icons", 1);
        // The system's folders stay after it: gsettings finds its schemas there.
        ::setenv("XDG_DATA_DIRS", (system_folder().string() + ":/usr/local/share:/usr/share").c_str(), 1);
    }

    std::filesystem::path system_folder() const { return m_session.home() / "fixture-system"; }

    std::filesystem::path write_case(Case const& test_case) const
    {
        auto root = m_session.home() / "fixture-themes";
        for (auto const& theme : test_case.themes) {
            auto folder = (theme.in_system_folder ? system_folder() / "icons" : root) / theme.name;
            std::filesystem::create_directories(folder / "cursors");
            std::string index = "[Icon Theme]\nName=" + theme.name + "\n";
            if (theme.inherits)
                index += "Inherits=" + *theme.inherits + "\n";
            testing::write_text_file(folder / "index.theme", index);
            for (auto const& [name, images] : theme.cursors)
                testing::write_text_file(folder / "cursors" / name, xcursor_file(images));
            for (auto const& [name, target] : theme.links)
                std::filesystem::create_symlink(target, folder / "cursors" / name);
        }
        return root / test_case.themes.front().name;
    }

    testing::DesktopSession m_session;
};

TEST_F(ThemeRoundTrip, EveryNameAtEveryCommonSizeComesBackAsLibXcursorLoadedIt)
{
    for (auto const& test_case : cases()) {
        SCOPED_TRACE(test_case.label);
        auto theme = write_case(test_case);
        int code = 0;
        auto imported = run({ "import", theme.string() }, code);
        ASSERT_EQ(code, 0) << imported;
        auto start = imported.find(" as ") + 4;
        auto id = imported.substr(start, imported.find(" (", start) - start);
        auto applied = run({ "invoke", "apply_cursor_pack", "{\"packId\":\"" + id + "\"}" }, code);
        ASSERT_EQ(code, 0) << applied;
        auto generated = generated_theme(m_session);
        ASSERT_TRUE(generated.starts_with("tamsi-cursors-")) << generated;

        // Every name of every theme of the case, as the imported theme's look-up finds it.
        std::set<std::string> names;
        for (auto const& spec : test_case.themes) {
            for (auto const& entry : spec.cursors)
                names.insert(entry.first);
            for (auto const& entry : spec.links)
                names.insert(entry.first);
        }
        std::size_t compared = 0;
        for (auto const& name : names) {
            for (int size : SIZES) {
                SCOPED_TRACE(name + " at " + std::to_string(size));
                Images want(XcursorLibraryLoadImages(name.c_str(), test_case.themes.front().name.c_str(), size));
                if (!want)
                    continue;
                Images got(XcursorLibraryLoadImages(name.c_str(), generated.c_str(), size));
                ASSERT_TRUE(got) << "the applied theme lacks a name the theme had";
                expect_same_images(*want, *got);
                ++compared;
            }
        }
        EXPECT_GE(compared, 2 * std::size(SIZES));

        // The library's own cursor files stay within the limit a downloaded pack's have.
        for (auto const& file : std::filesystem::directory_iterator(m_session.app_folder() / "cursor-imports" / id)) {
            if (file.is_regular_file()) {
                EXPECT_LE(file.file_size(), 4194304u) << file.path();
            }
        }
    }
}

TEST_F(ThemeRoundTrip, PreviewsGiveTheNominalSizesLibXcursorPicksFrom)
{
    struct Expected {
        std::string label;
        std::map<std::string, std::vector<std::uint32_t>> sizes;
    };
    // Nominal sizes, not the images' pixel sizes; a role of one file answers that file's.
    for (auto const& [label, sizes] : std::vector<Expected> {
             { "nominal sizes that differ from the pixel sizes", { { "arrow", { 24, 32, 48, 64 } }, { "busy", { 24, 48 } }, { "textSelect", { 24, 96 } } } },
             { "frames of several pixel sizes within one nominal size", { { "arrow", { 24, 32 } }, { "busy", { 32, 48 } } } },
         }) {
        SCOPED_TRACE(label);
        auto theme = write_case(*std::ranges::find(cases(), label, &Case::label));
        auto previews = theme_role_previews(native_platform().files, theme, std::filesystem::canonical(theme), {});
        ASSERT_TRUE(previews) << previews.error();
        for (auto const& [key, expected] : sizes)
            EXPECT_EQ(previews->sizes.at(key), expected) << key;
        // Every role drawn has its sizes.
        EXPECT_EQ(previews->sizes.size(), previews->roles.size());
    }
}

TEST_F(ThemeRoundTrip, ARoleTheThemeLacksComesFromTheThemeItInheritsAndSaysWhere)
{
    auto search_folders = cursor_theme_search_folders(native_platform().desktop);
    for (auto const& label : { "a partial theme that inherits the theme holding its arrow", "a partial theme that inherits a theme only the system's data folder holds" }) {
        SCOPED_TRACE(label);
        auto const& partial = *std::ranges::find(cases(), std::string(label), &Case::label);
        auto const& base_spec = partial.themes.back();
        auto theme = write_case(partial);
        auto base_folder = (base_spec.in_system_folder ? system_folder() / "icons" : theme.parent_path()) / base_spec.name;
        auto base = std::filesystem::canonical(base_folder);
        auto sources = theme_role_sources(native_platform().files, theme, std::filesystem::canonical(theme), search_folders);
        ASSERT_TRUE(sources) << sources.error();
        std::map<std::string_view, ThemeRoleSource> by_role;
        for (auto const& source : *sources)
            by_role.emplace(source.key, source);
        EXPECT_EQ(by_role.at("arrow").file, base / "cursors" / "left_ptr");
        EXPECT_EQ(by_role.at("arrow").theme, base_folder);
        EXPECT_FALSE(by_role.at("arrow").defaulted);
        // The theme's own busy cursor comes before the one it inherits.
        EXPECT_EQ(by_role.at("busy").file, std::filesystem::canonical(theme) / "cursors" / "watch");
        EXPECT_EQ(by_role.at("linkSelect").file, base / "cursors" / "hand2");
        // A shape no theme of the chain has takes the default cursor.
        EXPECT_TRUE(by_role.at("textSelect").defaulted);
        EXPECT_EQ(by_role.at("textSelect").file, base / "cursors" / "left_ptr");

        // The previews name the file each role came from.
        auto previews = theme_role_previews(native_platform().files, theme, std::filesystem::canonical(theme), search_folders);
        ASSERT_TRUE(previews) << previews.error();
        EXPECT_EQ(previews->roles.at("arrow").file, (base / "cursors" / "left_ptr").string());

        // The theme's page hears which roles came from the theme it inherits. A theme beside it is
        // listed from the user's folder, where the desktop finds it.
        std::filesystem::create_directories(m_session.legacy_themes());
        std::filesystem::create_symlink(theme, m_session.legacy_themes() / partial.themes.front().name);
        if (!base_spec.in_system_folder)
            std::filesystem::create_symlink(base_folder, m_session.legacy_themes() / base_spec.name);
        int code = 0;
        auto reply = run({ "invoke", "cursor_theme_previews", "{\"themeId\":\"" + partial.themes.front().name + "\"}" }, code);
        ASSERT_EQ(code, 0) << reply;
        auto inherited = fmt::format(",\"inheritedFrom\":{{\"arrow\":\"{0}\",\"linkSelect\":\"{0}\",\"move\":\"{0}\"}},", base_spec.name);
        EXPECT_NE(reply.find(inherited), std::string::npos) << reply.substr(reply.size() - 200);

        // Without the theme it inherits, the arrow is missing, as before.
        std::filesystem::remove_all(base_folder);
        auto alone = theme_role_sources(native_platform().files, theme, std::filesystem::canonical(theme), search_folders);
        ASSERT_FALSE(alone);
        EXPECT_EQ(alone.error(), theme.string() + " is missing arrow");
        auto refused = run({ "import", theme.string() }, code);
        EXPECT_EQ(code, 1);
        EXPECT_EQ(refused, std::filesystem::canonical(theme).string() + " is missing arrow\n");
    }
}

}

namespace tamsi {

TEST_F(ThemeRoundTrip, AKeptFileThatIsALinkOrNoCursorIsRefusedAndNothingChanges)
{
    auto theme = write_case(cases()[0]);
    int code = 0;
    auto imported = run({ "import", theme.string() }, code);
    ASSERT_EQ(code, 0) << imported;
    auto start = imported.find(" as ") + 4;
    auto id = imported.substr(start, imported.find(" (", start) - start);
    auto kept = m_session.app_folder() / "cursor-imports" / id / "xcursor";
    ASSERT_TRUE(std::filesystem::is_regular_file(kept / "watch"));
    auto apply = [&] { return run({ "invoke", "apply_cursor_pack", "{\"packId\":\"" + id + "\"}" }, code); };

    auto secret = m_session.home() / "secret";
    testing::write_text_file(secret, "Xcur not the user's to copy");
    std::filesystem::remove(kept / "watch");
    std::filesystem::create_symlink(secret, kept / "watch");
    auto through_link = apply();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(through_link, "Could not read " + (kept / "watch").string() + ": it is not a file\n");
    EXPECT_FALSE(std::filesystem::exists(m_session.default_index()));
    EXPECT_TRUE(m_session.names_starting(m_session.themes(), "tamsi-cursors-").empty());

    // The kept folder itself a link to a folder elsewhere.
    auto elsewhere = m_session.home() / "elsewhere";
    std::filesystem::rename(kept, elsewhere);
    std::filesystem::create_symlink(elsewhere, kept);
    auto folder_link = apply();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(folder_link, "Could not read " + kept.string() + ": it is not a folder\n");
    std::filesystem::remove(kept);
    std::filesystem::rename(elsewhere, kept);

    std::filesystem::remove(kept / "watch");
    testing::write_text_file(kept / "watch", "not a cursor");
    auto not_cursor = apply();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(not_cursor, "Could not read " + (kept / "watch").string() + ": not an Xcursor file\n");
    EXPECT_FALSE(std::filesystem::exists(m_session.default_index()));
}

}
