#include "catalog/catalog.hpp"
#include "cli.hpp"
#include "cursor/cursor_image.hpp"
#include "desktop_session.hpp"
#include "pack_fixture.hpp"
#include "scheme/apply.hpp"
#include "scheme/restore.hpp"
#include "xcursor/cursor_theme.hpp"

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros such as None and Bool.
#include <X11/Xcursor/Xcursor.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

namespace tamsi {

namespace {

struct ImagesDeleter {
    void operator()(XcursorImages* images) const { XcursorImagesDestroy(images); }
};
using Images = std::unique_ptr<XcursorImages, ImagesDeleter>;

// What a desktop program gets when it asks libXcursor for `name`: from `theme`, or with no theme
// named, from the user's default theme, the way X programs look cursors up.
Images load(char const* name, char const* theme, int size)
{
    return Images(XcursorLibraryLoadImages(name, theme, size));
}

std::vector<XcursorPixel> pixels_of(XcursorImage const* image)
{
    return { image->pixels, image->pixels + std::size_t { image->width } * image->height };
}

// The pixels of every entry of a real cursor file, decoded by the product's cursor reader and
// premultiplied as Xcursor stores them, by entry width.
std::map<std::uint32_t, std::vector<XcursorPixel>> premultiplied_entries(std::filesystem::path const& path)
{
    std::map<std::uint32_t, std::vector<XcursorPixel>> entries;
    auto bytes = testing::read_text_file(path);
    auto directory = read_cursor_directory(std::as_bytes(std::span(bytes)));
    EXPECT_TRUE(directory) << path;
    for (auto const& entry : directory.value_or(std::vector<CursorEntry> {})) {
        auto image = decode_cursor_entry(entry);
        EXPECT_TRUE(image) << path;
        std::vector<XcursorPixel> pixels;
        for (std::size_t i = 0; i + 3 < image->rgba.size(); i += 4) {
            XcursorPixel a = image->rgba[i + 3];
            auto scale = [a](XcursorPixel c) { return (c * a + 127) / 255; };
            pixels.push_back(a << 24 | scale(image->rgba[i]) << 16 | scale(image->rgba[i + 1]) << 8 | scale(image->rgba[i + 2]));
        }
        entries[image->width] = std::move(pixels);
    }
    return entries;
}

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

// Imports one real pack folder through the command-line tool and gives the pack's id.
std::string import_real_pack(std::string const& folder)
{
    auto run = cli({ "import", (testing::real_packs_folder() / folder).string() });
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    auto start = run.output.find(" as ");
    auto end = run.output.find(" (", start);
    EXPECT_NE(start, std::string::npos) << run.output;
    return run.output.substr(start + 4, end - start - 4);
}

CliRun apply(std::string const& pack_id)
{
    return cli({ "invoke", "apply_cursor_pack", "{\"packId\":\"" + pack_id + "\"}" });
}

CliRun restore()
{
    return cli({ "invoke", "restore_windows_default_cursors" });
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

// The theme the user's default theme inherits.
std::string default_theme(testing::DesktopSession const& session)
{
    auto text = testing::read_text_file(session.default_index());
    auto start = text.find("\nInherits=");
    if (start == std::string::npos)
        return {};
    start += 10;
    return text.substr(start, text.find('\n', start) - start);
}

}

class CursorTheme : public ::testing::Test {
protected:
    testing::DesktopSession m_session;
};

TEST_F(CursorTheme, AnAppliedPackIsWhatXProgramsGetAndRestoreBringsBackTheDefault)
{
    m_session.start_display();
    auto pack = import_real_pack("capitaine");
    auto applied = apply(pack);
    ASSERT_EQ(applied.exit_code, 0) << applied.errors;
    EXPECT_EQ(applied.output, "null\n");

    auto theme = default_theme(m_session);
    ASSERT_TRUE(theme.starts_with("tamsi-cursors-")) << theme;
    EXPECT_EQ(m_session.gnome_cursor_theme(), "'" + theme + "'");

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // Nothing names a theme on this display, so programs take the user's default theme.
    EXPECT_EQ(XcursorGetTheme(display), nullptr);

    auto folder = testing::real_packs_folder() / "capitaine";
    auto left_ptr = load("left_ptr", nullptr, 32);
    ASSERT_TRUE(left_ptr) << "libXcursor found no left_ptr through ~/.icons/default";
    ASSERT_EQ(left_ptr->nimage, 1);
    EXPECT_EQ(left_ptr->images[0]->width, 32u);
    EXPECT_EQ(left_ptr->images[0]->height, 32u);
    EXPECT_EQ(left_ptr->images[0]->xhot, 3u);
    EXPECT_EQ(left_ptr->images[0]->yhot, 3u);
    auto arrow_pixels = premultiplied_entries(folder / "normal-select.cur").at(32);
    EXPECT_EQ(pixels_of(left_ptr->images[0]), arrow_pixels);

    // busy.ani: 23 frames, no rate or sequence chunk, 2 jiffies in its header.
    auto watch = load("watch", nullptr, 32);
    ASSERT_TRUE(watch);
    ASSERT_EQ(watch->nimage, 23);
    for (int i = 0; i < watch->nimage; ++i) {
        EXPECT_EQ(watch->images[i]->delay, 33u) << i;
        EXPECT_EQ(watch->images[i]->xhot, 16u) << i;
        EXPECT_EQ(watch->images[i]->yhot, 15u) << i;
    }
    EXPECT_NE(pixels_of(watch->images[0]), pixels_of(watch->images[1]));

    // working-in-background.ani: 22 frames played in 23 steps, the sequence showing frame 16
    // twice; rates of 2 jiffies for the first step and 3 for the rest; the first frame's hotspot
    // is (3, 3), the others' (2, 3).
    auto progress = load("progress", nullptr, 32);
    ASSERT_TRUE(progress);
    ASSERT_EQ(progress->nimage, 23);
    for (int i = 0; i < progress->nimage; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(progress->images[i]->delay, i == 0 ? 33u : 50u);
        EXPECT_EQ(progress->images[i]->xhot, i == 0 ? 3u : 2u);
        EXPECT_EQ(progress->images[i]->yhot, 3u);
    }
    EXPECT_EQ(pixels_of(progress->images[16]), pixels_of(progress->images[17]));
    EXPECT_NE(pixels_of(progress->images[15]), pixels_of(progress->images[16]));
    EXPECT_NE(pixels_of(progress->images[17]), pixels_of(progress->images[18]));

    // Aliases reach the same cursors.
    auto hand = load("pointer", nullptr, 32);
    ASSERT_TRUE(hand);
    EXPECT_EQ(pixels_of(hand->images[0]), premultiplied_entries(folder / "link-select.cur").at(32));
    auto busy_alias = load("wait", theme.c_str(), 32);
    ASSERT_TRUE(busy_alias);
    EXPECT_EQ(busy_alias->nimage, 23);

    // The X server itself shows the pack's arrow over a window that asks for left_ptr.
    XcursorSetDefaultSize(display, 32);
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 240, 0, 0, 0);
    Cursor cursor = XcursorLibraryLoadCursor(display, "left_ptr");
    ASSERT_NE(cursor, 0u);
    XDefineCursor(display, window, cursor);
    XMapRaised(display, window);
    XSync(display, False);
    XWarpPointer(display, 0, window, 0, 0, 0, 0, 100, 100);
    XSync(display, False);
    XFixesCursorImage* shown = XFixesGetCursorImage(display);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->width, 32);
    EXPECT_EQ(shown->xhot, 3);
    EXPECT_EQ(shown->yhot, 3);
    std::vector<XcursorPixel> shown_pixels(shown->pixels, shown->pixels + 32 * 32);
    EXPECT_EQ(shown_pixels, arrow_pixels);
    XFree(shown);
    XCloseDisplay(display);

    auto restored = restore();
    ASSERT_EQ(restored.exit_code, 0) << restored.errors;
    EXPECT_FALSE(std::filesystem::exists(m_session.default_index()));
    EXPECT_EQ(m_session.gnome_cursor_theme(), "'Adwaita'");
    EXPECT_TRUE(m_session.names_starting(m_session.themes(), "tamsi-cursors-").empty());
    EXPECT_TRUE(m_session.names_starting(m_session.legacy_themes(), "tamsi-cursors-").empty());
    // The system's default theme (Adwaita) gives the arrow again.
    auto system_arrow = load("left_ptr", nullptr, 32);
    ASSERT_TRUE(system_arrow);
    EXPECT_NE(pixels_of(system_arrow->images[0]), arrow_pixels);
}

TEST_F(CursorTheme, EverySizeOfEveryFrameInSequence)
{
    auto pack = import_real_pack("telegram");
    auto applied = apply(pack);
    ASSERT_EQ(applied.exit_code, 0) << applied.errors;
    auto theme = default_theme(m_session);
    auto folder = testing::real_packs_folder() / "telegram";

    // Normal Select.cur holds 32 and 48 pixels, both with the hotspot (0, 0).
    auto arrow = premultiplied_entries(folder / "Normal Select.cur");
    Images all(XcursorFilenameLoadAllImages((m_session.themes() / theme / "cursors" / "left_ptr").c_str()));
    ASSERT_TRUE(all);
    ASSERT_EQ(all->nimage, 2);
    for (int i = 0; i < 2; ++i) {
        std::uint32_t size = i == 0 ? 32 : 48;
        EXPECT_EQ(all->images[i]->size, size);
        EXPECT_EQ(all->images[i]->width, size);
        EXPECT_EQ(pixels_of(all->images[i]), arrow.at(size));
        // A program asking for a size gets the nearest one the pack has.
        auto asked = load("left_ptr", nullptr, static_cast<int>(size) + 2);
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->images[0]->width, size);
    }

    // Busy.ani: 86 frames of 32 and 48 pixels in 87 steps of 2 jiffies; step 71 shows frame 6 again.
    for (auto [size, hotspot] : { std::pair { 32, 15u }, std::pair { 48, 23u } }) {
        SCOPED_TRACE(size);
        auto watch = load("watch", nullptr, size);
        ASSERT_TRUE(watch);
        ASSERT_EQ(watch->nimage, 87);
        for (int i = 0; i < 87; ++i) {
            EXPECT_EQ(watch->images[i]->width, static_cast<XcursorDim>(size));
            EXPECT_EQ(watch->images[i]->delay, 33u);
            EXPECT_EQ(watch->images[i]->xhot, hotspot);
        }
        EXPECT_EQ(pixels_of(watch->images[71]), pixels_of(watch->images[6]));
        EXPECT_NE(pixels_of(watch->images[71]), pixels_of(watch->images[70]));
        EXPECT_NE(pixels_of(watch->images[72]), pixels_of(watch->images[71]));
    }
}

TEST_F(CursorTheme, TheFirstSettingsAreKeptAndOnlyGeneratedThemesGo)
{
    m_session.set_gnome_cursor_theme("Bibata");
    std::string const users_index = "[Icon Theme]\nInherits=Bibata\n";
    testing::write_text_file(m_session.default_index(), users_index);
    testing::write_text_file(m_session.themes() / "MyTheme" / "index.theme", "[Icon Theme]\nName=Mine\n");
    testing::write_text_file(m_session.themes() / "tamsi-cursors-lookalike" / "index.theme", "[Icon Theme]\nName=Not generated\n");
    m_session.add_tool("plasma-apply-cursortheme", "exit 0");

    auto first = import_real_pack("capitaine");
    auto second = import_real_pack("pxga");
    ASSERT_EQ(apply(first).exit_code, 0);
    auto first_theme = default_theme(m_session);
    auto backup = testing::read_text_file(m_session.app_folder() / "cursor-theme-backup.json");
    EXPECT_EQ(backup.substr(0, backup.find(",\"themes\":")),
        "{\"defaultIndex\":\"[Icon Theme]\\nInherits=Bibata\\n\",\"defaultFolder\":true,\"defaultLink\":null,\"gnome\":\"'Bibata'\",\"xfce\":null,\"kde\":null");

    auto applied = apply(second);
    ASSERT_EQ(applied.exit_code, 0) << applied.errors;
    auto second_theme = default_theme(m_session);
    EXPECT_NE(second_theme, first_theme);
    auto second_backup = testing::read_text_file(m_session.app_folder() / "cursor-theme-backup.json");
    EXPECT_EQ(second_backup.substr(0, second_backup.find(",\"themes\":")), backup.substr(0, backup.find(",\"themes\":"))) << "the settings are taken once";
    EXPECT_TRUE(second_backup.ends_with(",\"themes\":[\"" + second_theme + "\"]}\n")) << second_backup;
    EXPECT_EQ(m_session.gnome_cursor_theme(), "'" + second_theme + "'");
    std::vector<std::string> kept { second_theme, "tamsi-cursors-lookalike" };
    std::ranges::sort(kept);
    EXPECT_EQ(m_session.names_starting(m_session.themes(), "tamsi-cursors-"), kept);
    EXPECT_FALSE(std::filesystem::exists(m_session.themes() / first_theme));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(m_session.legacy_themes() / first_theme)));
    EXPECT_TRUE(std::filesystem::is_symlink(m_session.legacy_themes() / second_theme));
    auto index = testing::read_text_file(m_session.themes() / second_theme / "index.theme");
    EXPECT_NE(index.find("\nName=PXGA"), std::string::npos) << index;
    // The system's default theme covers the shapes the pack has no cursor for.
    EXPECT_NE(index.find("\nInherits=Adwaita\n"), std::string::npos) << index;

    // Restore gives back the settings from before the first apply, the user's own index byte for byte.
    ASSERT_EQ(restore().exit_code, 0);
    EXPECT_EQ(m_session.tool_log("plasma-apply-cursortheme"), (std::vector<std::string> { first_theme, second_theme, "breeze_cursors" }));
    EXPECT_EQ(m_session.gnome_cursor_theme(), "'Bibata'");
    EXPECT_EQ(testing::read_text_file(m_session.default_index()), users_index);
    EXPECT_FALSE(std::filesystem::exists(m_session.app_folder() / "cursor-theme-backup.json")) << "the next apply takes the settings anew";
    EXPECT_TRUE(std::filesystem::exists(m_session.themes() / "MyTheme" / "index.theme"));
    EXPECT_EQ(m_session.names_starting(m_session.themes(), "tamsi-cursors-"), (std::vector<std::string> { "tamsi-cursors-lookalike" }));
    EXPECT_TRUE(m_session.names_starting(m_session.legacy_themes(), "tamsi-cursors-").empty());
}

TEST_F(CursorTheme, AFailureWhileWritingOrActivatingPutsTheRecordedSettingsBack)
{
    struct Case {
        char const* name;
        std::function<void(testing::DesktopSession&)> inject;
        std::string error;
        // The tool that failed, and how the rollback ran it.
        std::string tool;
        std::string rollback_call;
    };
    Case const cases[] = {
        { "an XFCE settings daemon that refuses the value",
            [](testing::DesktopSession& session) {
                session.add_tool("xfconf-query", "case \"$*\" in *' -s '*) echo 'xfconfd is not running' >&2; exit 1;; esac\necho Bibata-xfce");
            },
            "xfconf-query failed: xfconfd is not running", "xfconf-query", "-c xsettings -p /Gtk/CursorThemeName -n -t string -s Bibata-xfce" },
        { "a Plasma tool that fails without a word", [](testing::DesktopSession& session) { session.add_tool("plasma-apply-cursortheme", "exit 3"); },
            "plasma-apply-cursortheme failed with exit code 3", "plasma-apply-cursortheme", "breeze_cursors" },
        { "a file where the themes folder must be",
            [](testing::DesktopSession& session) { testing::write_text_file(session.themes(), "not a folder"); },
            "Could not write the cursor theme: Not a directory (os error 20)", "", "" },
    };
    auto pack = import_real_pack("capitaine");
    std::string const users_index = "[Icon Theme]\nInherits=Bibata\n";
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        testing::DesktopSession session;
        ASSERT_EQ(import_real_pack("capitaine"), pack);
        session.set_gnome_cursor_theme("Bibata");
        testing::write_text_file(session.default_index(), users_index);
        test.inject(session);

        auto applied = apply(pack);
        EXPECT_EQ(applied.exit_code, 1);
        EXPECT_EQ(applied.errors, test.error + "\n");
        EXPECT_EQ(session.gnome_cursor_theme(), "'Bibata'");
        EXPECT_EQ(testing::read_text_file(session.default_index()), users_index);
        EXPECT_TRUE(session.names_starting(session.legacy_themes(), "tamsi-cursors-").empty());
        if (std::filesystem::is_directory(session.themes())) {
            EXPECT_TRUE(session.names_starting(session.themes(), "").empty());
        }
        if (!test.tool.empty()) {
            EXPECT_EQ(std::ranges::count(session.tool_log(test.tool), test.rollback_call), 1) << test.rollback_call;
        }
    }
}

TEST_F(CursorTheme, APackThatCannotBeConvertedChangesNothing)
{
    // Applying decodes every file before it touches anything; these files are not cursors.
    testing::TestPlatform platform { m_session.app_folder() };
    auto pack = testing::write_pack(m_session.app_folder() / "cursor-imports", "plain", "plain", testing::role_keys(false));
    ASSERT_TRUE(save_imported_catalog(platform, LocalCatalog { { pack } }));
    m_session.set_gnome_cursor_theme("Bibata");

    auto applied = apply("plain");
    EXPECT_EQ(applied.exit_code, 1);
    EXPECT_EQ(applied.errors, "Could not convert cursor file arrow.cur: No supported cursor frame found\n");
    EXPECT_EQ(m_session.gnome_cursor_theme(), "'Bibata'");
    EXPECT_FALSE(std::filesystem::exists(m_session.default_index()));
    EXPECT_FALSE(std::filesystem::exists(m_session.themes()));
    EXPECT_FALSE(std::filesystem::exists(m_session.app_folder() / "cursor-theme-backup.json"));
}

}

namespace tamsi {

TEST_F(CursorTheme, ThePackOfTheActiveThemeCannotBeRemovedAndAnotherPackTakesItsThemeAlong)
{
    auto first = import_real_pack("capitaine");
    auto second = import_real_pack("pxga");
    ASSERT_EQ(apply(first).exit_code, 0);
    auto theme = default_theme(m_session);
    auto remove = [](std::string const& id) { return cli({ "invoke", "remove_cursor_pack", "{\"packId\":\"" + id + "\"}" }); };

    // Either setting that names the theme makes the pack in use: the default index, or GNOME's alone.
    for (bool default_index_names_it : { true, false }) {
        SCOPED_TRACE(default_index_names_it);
        if (!default_index_names_it)
            testing::write_text_file(m_session.default_index(), "[Icon Theme]\nInherits=Bibata\n");
        auto refused = remove(first);
        EXPECT_EQ(refused.exit_code, 1);
        EXPECT_TRUE(refused.errors.starts_with("Cursor pack ")) << refused.errors;
        EXPECT_TRUE(refused.errors.ends_with(" is in use; apply another pack or revert to the default first\n")) << refused.errors;
        EXPECT_TRUE(std::filesystem::exists(m_session.themes() / theme / "index.theme"));
        EXPECT_NE(cli({ "invoke", "list_cursor_packs" }).output.find("\"id\":\"" + first + "\""), std::string::npos);
    }

    // The user picks a theme of their own in the desktop: the generated theme is no longer in use,
    // and goes with its pack, link and all; the other pack and the user's settings stay.
    m_session.set_gnome_cursor_theme("Bibata");
    auto removed = remove(first);
    ASSERT_EQ(removed.exit_code, 0) << removed.errors;
    EXPECT_EQ(removed.output.find("\"id\":\"" + first + "\""), std::string::npos);
    EXPECT_NE(removed.output.find("\"id\":\"" + second + "\""), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(m_session.themes() / theme));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(m_session.legacy_themes() / theme)));
    EXPECT_EQ(m_session.gnome_cursor_theme(), "'Bibata'");
    EXPECT_EQ(testing::read_text_file(m_session.default_index()), "[Icon Theme]\nInherits=Bibata\n");
}

}

namespace tamsi {

namespace {

// What ~/.icons/default is, read without following it: "link -> TARGET", "folder" with the
// index's bytes after a colon, or "nothing".
std::string default_entry(testing::DesktopSession const& session)
{
    auto folder = session.default_index().parent_path();
    auto status = std::filesystem::symlink_status(folder);
    if (std::filesystem::is_symlink(status))
        return "link -> " + std::filesystem::read_symlink(folder).string();
    if (!std::filesystem::exists(status))
        return "nothing";
    if (!std::filesystem::exists(session.default_index()))
        return "folder";
    return "folder: " + testing::read_text_file(session.default_index());
}

}

TEST_F(CursorTheme, RestoreGivesBackTheUsersDefaultThemeExactlyAndNeverWritesThroughALink)
{
    struct Case {
        char const* name;
        std::function<void(testing::DesktopSession&, std::filesystem::path const& elsewhere)> arrange;
    };
    Case const cases[] = {
        { "the user's own index", [](testing::DesktopSession& session, auto const&) {
             testing::write_text_file(session.default_index(), "[Icon Theme]\r\nInherits=MyOwnTheme\r\n# mine\r\n");
         } },
        { "a link to a folder elsewhere", [](testing::DesktopSession& session, std::filesystem::path const& elsewhere) {
             testing::write_text_file(elsewhere / "index.theme", "[Icon Theme]\nInherits=Elsewhere\n");
             std::filesystem::create_directories(session.legacy_themes());
             std::filesystem::create_directory_symlink(elsewhere, session.default_index().parent_path());
         } },
        { "nothing", [](testing::DesktopSession&, auto const&) {} },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        testing::DesktopSession session;
        auto elsewhere = session.home().parent_path() / "elsewhere";
        std::filesystem::create_directories(elsewhere);
        auto pack = import_real_pack("capitaine");
        session.set_gnome_cursor_theme("Bibata");
        test.arrange(session, elsewhere);
        auto before = default_entry(session);

        auto applied = apply(pack);
        ASSERT_EQ(applied.exit_code, 0) << applied.errors;
        auto theme = default_theme(session);
        EXPECT_TRUE(theme.starts_with("tamsi-cursors-")) << default_entry(session);
        EXPECT_FALSE(std::filesystem::is_symlink(session.default_index().parent_path())) << "a link is put aside, never followed";
        EXPECT_EQ(testing::read_text_file(elsewhere / "index.theme"), before.starts_with("link") ? "[Icon Theme]\nInherits=Elsewhere\n" : "");

        auto restored = restore();
        ASSERT_EQ(restored.exit_code, 0) << restored.errors;
        EXPECT_EQ(default_entry(session), before);
        EXPECT_EQ(session.gnome_cursor_theme(), "'Bibata'");
        EXPECT_FALSE(std::filesystem::exists(session.themes() / theme));
        EXPECT_EQ(testing::read_text_file(elsewhere / "index.theme"), before.starts_with("link") ? "[Icon Theme]\nInherits=Elsewhere\n" : "");
    }
}

// Apply pack A, then make the next apply of pack B (or a restore) fail: what was active stays
// active, A's theme whole, and only what the failed step made is gone.
TEST_F(CursorTheme, AFailureLeavesTheActiveThemeActiveAndWhole)
{
    struct Case {
        char const* name;
        std::function<void(testing::DesktopSession&)> inject;
        bool restore;
        std::string error;
    };
    Case const cases[] = {
        { "a default folder that refuses the new index",
            [](testing::DesktopSession& session) {
                std::filesystem::create_directories(session.default_index().parent_path() / "index.theme.tamsi-partial");
            },
            false, "Could not write the default cursor theme: Is a directory (os error 21)" },
        { "a Plasma tool that fails", [](testing::DesktopSession& session) { session.add_tool("plasma-apply-cursortheme", "exit 3"); }, false,
            "plasma-apply-cursortheme failed with exit code 3" },
        { "gsettings killed while it checks the schema", [](testing::DesktopSession& session) { session.add_tool("gsettings", "kill -9 $$"); }, false,
            "Could not read the desktop's cursor settings: gsettings failed with exit code 137" },
        { "gsettings killed during a restore", [](testing::DesktopSession& session) { session.add_tool("gsettings", "kill -9 $$"); }, true,
            "Could not read the desktop's cursor settings: gsettings failed with exit code 137" },
        { "gsettings that fails to set during a restore",
            [](testing::DesktopSession& session) {
                session.add_tool("gsettings", "case \"$1\" in set|reset) echo 'dconf is gone' >&2; exit 1;; esac\nexec /usr/bin/gsettings \"$@\"");
            },
            true, "gsettings failed: dconf is gone" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        testing::DesktopSession session;
        auto first = import_real_pack("capitaine");
        auto second = import_real_pack("pxga");
        session.set_gnome_cursor_theme("Bibata");
        session.add_tool("plasma-apply-cursortheme", "exit 0");
        ASSERT_EQ(apply(first).exit_code, 0);
        auto theme = default_theme(session);
        auto index = testing::read_text_file(session.default_index());
        auto backup = testing::read_text_file(session.app_folder() / "cursor-theme-backup.json");
        test.inject(session);

        auto failed = test.restore ? restore() : apply(second);
        EXPECT_EQ(failed.exit_code, 1);
        EXPECT_EQ(failed.errors, test.error + "\n");
        EXPECT_EQ(testing::read_text_file(session.default_index()), index);
        EXPECT_EQ(session.gnome_cursor_theme(), "'" + theme + "'");
        EXPECT_EQ(session.names_starting(session.themes(), "tamsi-cursors-"), std::vector<std::string> { theme });
        EXPECT_TRUE(std::filesystem::is_regular_file(session.themes() / theme / "cursors" / "left_ptr"));
        EXPECT_TRUE(std::filesystem::is_symlink(session.legacy_themes() / theme));
        EXPECT_EQ(testing::read_text_file(session.app_folder() / "cursor-theme-backup.json"), backup);
    }
}

TEST_F(CursorTheme, AThemeFolderThatLeadsOutsideTheHomeFolderIsRefused)
{
    auto pack = import_real_pack("capitaine");
    auto elsewhere = m_session.home().parent_path() / "elsewhere";
    for (auto const& linked : { m_session.themes(), m_session.legacy_themes() }) {
        SCOPED_TRACE(linked);
        std::filesystem::create_directories(elsewhere);
        std::filesystem::create_directories(linked.parent_path());
        std::filesystem::create_directory_symlink(elsewhere, linked);

        auto refused = apply(pack);
        EXPECT_EQ(refused.exit_code, 1);
        EXPECT_EQ(refused.errors, "Could not write the cursor theme: " + linked.string() + " leads outside the home folder\n");
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(m_session.default_index().parent_path())));
        EXPECT_FALSE(std::filesystem::exists(m_session.app_folder() / "cursor-theme-backup.json"));
        std::filesystem::remove(linked);
    }
}

}

namespace tamsi {

// A default theme the user sets up between two applies is theirs: the second apply records it, and
// restore gives it back.
TEST_F(CursorTheme, ADefaultThemeSetUpBetweenAppliesComesBack)
{
    auto first = import_real_pack("capitaine");
    auto second = import_real_pack("pxga");
    ASSERT_EQ(apply(first).exit_code, 0);
    std::string const users_index = "[Icon Theme]\nInherits=SetUpLater\n";
    testing::write_text_file(m_session.default_index(), users_index);
    ASSERT_EQ(apply(second).exit_code, 0);
    EXPECT_NE(testing::read_text_file(m_session.default_index()), users_index);
    ASSERT_EQ(restore().exit_code, 0);
    EXPECT_EQ(testing::read_text_file(m_session.default_index()), users_index);
}

// Every real pack, applied: its generated theme archived as a theme site ships one (aliases as
// links), imported into a fresh library and applied again gives back every image.
TEST_F(CursorTheme, EveryRealPacksThemeArchivedAndImportedComesBackImageForImage)
{
    auto const& session = m_session;
    testing::TempFolder archives;
    std::vector<std::pair<std::string, std::filesystem::path>> themes;
    for (auto const& folder : std::filesystem::directory_iterator(testing::real_packs_folder())) {
        if (!folder.is_directory())
            continue;
        // A folder of schemes that all lack files imports nothing, and has no theme to give.
        auto run = cli({ "import", folder.path().string() });
        for (auto const& id : imported_ids(run.output)) {
            auto applied = apply(id);
            ASSERT_EQ(applied.exit_code, 0) << id << ": " << applied.errors;
            auto theme = default_theme(session);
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
        auto applied = apply(ids[0]);
        ASSERT_EQ(applied.exit_code, 0) << applied.errors;
        auto again = default_theme(session);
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
