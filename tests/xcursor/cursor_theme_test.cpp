/*
 * Runs the program's commands in this process against temporary desktop sessions, then reads back
 * what they left in theme folders, settings stores, configuration files and the call logs of
 * scripted tools. The usual path is to arrange a session, import a pack or lay out a theme, apply
 * it or set a size, check the places that name the cursor, and restore. Failure cases arrange the
 * obstacle just before the command under test and compare the session with its earlier state.
 * Cursor images are judged by libXcursor and, in one test, by the X server, so the files are
 * checked by their real readers. Sessions carry their state in files and environment variables, so
 * a library must be filled again for each new session, and variables must be set before the
 * command that reads them.
 */
#include "catalog/catalog.hpp"
#include "cli.hpp"
#include "cursor/cursor_image.hpp"
#include "desktop_session.hpp"
#include "hyprcursor_reader.hpp"
#include "pack_fixture.hpp"
#include "scheme/apply.hpp"
#include "scheme/restore.hpp"
#include "util/base64.hpp"
#include "xcursor/cursor_animation.hpp"
#include "xcursor/cursor_theme.hpp"
#include "xcursor/xcursor_file.hpp"

#include <rapidjson/document.h>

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

// The image list is allocated by libXcursor and has to go back through its own destroy function,
// not through delete. unique_ptr does not call this for null, so a load that found nothing is
// simply an Images that tests false.
struct ImagesDeleter {
    void operator()(XcursorImages* images) const { XcursorImagesDestroy(images); }
};
using Images = std::unique_ptr<XcursorImages, ImagesDeleter>;

// What a desktop program gets when it asks libXcursor for `name`: from `theme`, or with no theme
// named, from the user's default theme, the way X programs look cursors up.
Images load(char const* name, char const* theme, int size)
{
    // The size is a wish: libXcursor gives the images of the nominal size nearest to it, with all
    // their frames. A cursor that is not found gives null, so callers assert the result before
    // they read nimage or images.
    return Images(XcursorLibraryLoadImages(name, theme, size));
}

std::vector<XcursorPixel> pixels_of(XcursorImage const* image)
{
    // The width is widened before the multiplication so that the count, and with it the end
    // pointer, is worked out in std::size_t and not in the 32 bits of the image's own fields.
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
    // A file that cannot be read has already failed the expectation above; the empty list only
    // lets the loop end quietly. The expectations here are not ASSERTs because those return
    // without a value and so work only in functions returning void.
    for (auto const& entry : directory.value_or(std::vector<CursorEntry> {})) {
        auto image = decode_cursor_entry(entry);
        EXPECT_TRUE(image) << path;
        std::vector<XcursorPixel> pixels;
        // Four bytes make one pixel, in the order red, green, blue, alpha. The condition looks at
        // the last of the four, so a buffer whose length is no multiple of four would end at the
        // last whole pixel instead of being read past its end.
        for (std::size_t i = 0; i + 3 < image->rgba.size(); i += 4) {
            XcursorPixel a = image->rgba[i + 3];
            // Adding 127 rounds the division to the nearest whole number: a colour of 200 at alpha
            // 128 gives (25600 + 127) / 255 = 100. Alpha 255 gives the colour back unchanged and
            // alpha 0 gives 0. The rounding has to be the product's own, since the results are
            // compared for equality.
            auto scale = [a](XcursorPixel c) { return (c * a + 127) / 255; };
            // Xcursor keeps a pixel as one number with alpha in the top byte, then red, green and
            // blue. The shifts bind tighter than the bars, so each scaled colour lands in its own
            // byte: red 100 at alpha 128 begins the number with 0x8064.
            pixels.push_back(a << 24 | scale(image->rgba[i]) << 16 | scale(image->rgba[i + 1]) << 8 | scale(image->rgba[i + 2]));
        }
        // The width is the key, so a file with two entries of the same width would keep only the
        // later one. The tests ask with at(), which throws for a width the file has not, and
        // GoogleTest reports that as a failure.
        entries[image->width] = std::move(pixels);
    }
    return entries;
}

struct CliRun {
    int exit_code;
    std::string output;
    std::string errors;
};

// The command runs inside the test process, so it sees environment variables set by the test and
// no shell has to quote the arguments. Its standard input is empty, and the first argument is the
// command itself, not a program name.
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
    // The id stands between " as " and the next " (". With " as " at 10 and " (" at 17 the id
    // starts at 14 and is 17 - 10 - 4 = 3 characters long. The first " as " counts, so the words
    // printed before it must not contain another.
    auto start = run.output.find(" as ");
    auto end = run.output.find(" (", start);
    EXPECT_NE(start, std::string::npos) << run.output;
    return run.output.substr(start + 4, end - start - 4);
}

CliRun apply(std::string const& pack_id)
{
    // The id is put into the JSON text as it is, without escaping, so it must hold no quote or
    // backslash. The ids printed by the import and the hand-made "plain" are used this way.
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
    // After each hit the search goes on from the start of the id just taken, so it cannot find the
    // same " as " again. Output that names no import gives an empty list, which lets a caller loop
    // over it without a special case.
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
    // The counts must agree before the loop, which uses one index for both lists. Stopping here
    // also keeps a missing frame from showing up as a long run of differing images.
    ASSERT_EQ(actual->nimage, expected->nimage);
    for (int i = 0; i < expected->nimage; ++i) {
        SCOPED_TRACE(i);
        XcursorImage const& want = *expected->images[i];
        XcursorImage const& got = *actual->images[i];
        EXPECT_EQ(got.size, want.size);
        // Width and height are asserted and not merely expected: the pixel comparison below reads
        // as many pixels from the second image as the first one has, and would run past the end of
        // a smaller one.
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        EXPECT_EQ(got.xhot, want.xhot);
        EXPECT_EQ(got.yhot, want.yhot);
        // Delays are unsigned, so the smaller is taken from the larger to keep the difference from
        // wrapping. One jiffy is 1000 / 60, about 16.7 ms, hence the limit of 17: 33 against 50
        // still passes, 33 against 51 does not.
        EXPECT_LE(got.delay > want.delay ? got.delay - want.delay : want.delay - got.delay, 17u);
        std::size_t count = std::size_t { want.width } * want.height;
        EXPECT_TRUE(std::equal(want.pixels, want.pixels + count, got.pixels)) << "pixels differ";
    }
}

// The theme the user's default theme inherits.
std::string default_theme(testing::DesktopSession const& session)
{
    auto text = testing::read_text_file(session.default_index());
    // The line end in front pins the key to the start of a line, so a key that merely ends in
    // Inherits does not match. It also means that the key cannot be the first line of the file,
    // which is no loss where a group header comes first.
    auto start = text.find("\nInherits=");
    if (start == std::string::npos)
        return {};
    // Ten is the length of the searched text with its leading line end. The value then runs to the
    // next line end, or to the end of the file if there is none. A list such as "Linked, Adwaita"
    // would come back whole, and a carriage return would stay on it.
    start += 10;
    return text.substr(start, text.find('\n', start) - start);
}

}

// Gives each test a desktop session of its own, since GoogleTest builds a new fixture object for
// every test. Tests that go through several cases make further sessions inside the loop while this
// one is still alive; they then read paths and settings from the inner session and import the pack
// into it again.
class CursorTheme : public ::testing::Test {
protected:
    testing::DesktopSession m_session;
};

TEST_F(CursorTheme, AnAppliedPackIsWhatXProgramsGetAndRestoreBringsBackTheDefault)
{
    // The display has to run before XOpenDisplay below, which is called with null and therefore
    // takes the display from the environment.
    m_session.start_display();
    auto pack = import_real_pack("capitaine");
    auto applied = apply(pack);
    ASSERT_EQ(applied.exit_code, 0) << applied.errors;
    EXPECT_EQ(applied.output, "");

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
    // The expected pixels come from the pack's own file through the product's reader, the shown
    // ones through libXcursor from the generated theme. They meet only if the conversion kept
    // every pixel and premultiplied it by the same rounding.
    auto arrow_pixels = premultiplied_entries(folder / "normal-select.cur").at(32);
    EXPECT_EQ(pixels_of(left_ptr->images[0]), arrow_pixels);

    // busy.ani: 23 frames, no rate or sequence chunk, 2 jiffies in its header.
    auto watch = load("watch", nullptr, 32);
    ASSERT_TRUE(watch);
    ASSERT_EQ(watch->nimage, 23);
    for (int i = 0; i < watch->nimage; ++i) {
        // Two jiffies are 2 * 1000 / 60 = 33.3 ms, kept as the whole number 33. With no rate chunk
        // in the file, every frame has the delay from the header.
        EXPECT_EQ(watch->images[i]->delay, 33u) << i;
        EXPECT_EQ(watch->images[i]->xhot, 16u) << i;
        EXPECT_EQ(watch->images[i]->yhot, 15u) << i;
    }
    // Guards against a conversion that repeats one picture 23 times, which the count, delay and
    // hotspot checks above would let through.
    EXPECT_NE(pixels_of(watch->images[0]), pixels_of(watch->images[1]));

    // working-in-background.ani: 22 frames played in 23 steps, the sequence showing frame 16
    // twice; rates of 2 jiffies for the first step and 3 for the rest; the first frame's hotspot
    // is (3, 3), the others' (2, 3).
    auto progress = load("progress", nullptr, 32);
    ASSERT_TRUE(progress);
    ASSERT_EQ(progress->nimage, 23);
    for (int i = 0; i < progress->nimage; ++i) {
        SCOPED_TRACE(i);
        // Rates belong to steps, not to frames: step 0 has 2 jiffies, 33 ms, and the later steps
        // have 3 jiffies, exactly 50 ms. The hotspot follows the frame shown at the step, which is
        // why only step 0 has x = 3.
        EXPECT_EQ(progress->images[i]->delay, i == 0 ? 33u : 50u);
        EXPECT_EQ(progress->images[i]->xhot, i == 0 ? 3u : 2u);
        EXPECT_EQ(progress->images[i]->yhot, 3u);
    }
    // The steps run 0 to 16, then 16 again, then 17 to 21, which makes 23. Steps 16 and 17 must
    // therefore look the same, while the neighbours on both sides must differ; the pair of
    // inequalities pins the repeat to this exact place.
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
    // The X server shows the cursor of the window under the pointer, so a mapped window with the
    // cursor defined on it has to exist before the pointer is moved. The point (100, 100) used
    // below lies well inside its 320 by 240 pixels.
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 240, 0, 0, 0);
    Cursor cursor = XcursorLibraryLoadCursor(display, "left_ptr");
    ASSERT_NE(cursor, 0u);
    XDefineCursor(display, window, cursor);
    XMapRaised(display, window);
    // Requests are buffered on the client's side. This waits until the server has mapped the
    // window, and the second call until it has moved the pointer; without them the image fetched
    // next could be that of another cursor.
    XSync(display, False);
    XWarpPointer(display, 0, window, 0, 0, 0, 0, 100, 100);
    XSync(display, False);
    XFixesCursorImage* shown = XFixesGetCursorImage(display);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->width, 32);
    EXPECT_EQ(shown->xhot, 3);
    EXPECT_EQ(shown->yhot, 3);
    // XFixes gives each pixel in an unsigned long, which is 64 bits wide on common 64-bit systems,
    // so the values are copied one by one into the 32-bit type and not compared as raw memory. The
    // width was only expected, not asserted, to be 32.
    std::vector<XcursorPixel> shown_pixels(shown->pixels, shown->pixels + 32 * 32);
    EXPECT_EQ(shown_pixels, arrow_pixels);
    XFree(shown);
    XCloseDisplay(display);

    auto restored = restore();
    ASSERT_EQ(restored.exit_code, 0) << restored.errors;
    // No default index existed before the apply, so restoring means removing it, not writing an
    // empty one. The same goes for GNOME's key, which reads as the schema's default again.
    EXPECT_FALSE(std::filesystem::exists(m_session.default_index()));
    EXPECT_EQ(m_session.gnome_cursor_theme(), "'Adwaita'");
    EXPECT_TRUE(m_session.names_starting(m_session.themes(), "tamsi-cursors-").empty());
    EXPECT_TRUE(m_session.names_starting(m_session.legacy_themes(), "tamsi-cursors-").empty());
    // The system's default theme (Adwaita) gives the arrow again.
    auto system_arrow = load("left_ptr", nullptr, 32);
    ASSERT_TRUE(system_arrow);
    // Seeing some arrow after the restore would not be enough, because a theme left behind could
    // still supply it. The pixels must differ from the pack's arrow.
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
    // This reads the generated file directly and takes every image in it, unlike load(), which
    // picks one size. The order is checked too: the 32 pixel image comes first and the 48 pixel
    // one second.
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
        // The sizes asked for are 34 and 50. For 34 the distance is 2 to the 32 pixel image and 14
        // to the larger one; for 50 the nearest is 48. Neither request has an exact match.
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
        // The repeated frame is proved from both sides. Step 71 equals step 6 and differs from
        // steps 70 and 72, so neither a sequence chunk that was ignored nor one shifted by a step
        // would pass.
        EXPECT_EQ(pixels_of(watch->images[71]), pixels_of(watch->images[6]));
        EXPECT_NE(pixels_of(watch->images[71]), pixels_of(watch->images[70]));
        EXPECT_NE(pixels_of(watch->images[72]), pixels_of(watch->images[71]));
    }
}

TEST_F(CursorTheme, TheFirstSettingsAreKeptAndOnlyGeneratedThemesGo)
{
    // Everything up to the first import is the user's state: a GNOME theme, a default index, a
    // theme of their own and a folder that has the generated prefix in its name but was not made
    // by this program. The last one shows that a name alone must not get a folder deleted.
    m_session.set_gnome_cursor_theme("Bibata");
    std::string const users_index = "[Icon Theme]\nInherits=Bibata\n";
    testing::write_text_file(m_session.default_index(), users_index);
    testing::write_text_file(m_session.themes() / "MyTheme" / "index.theme", "[Icon Theme]\nName=Mine\n");
    testing::write_text_file(m_session.themes() / "tamsi-cursors-lookalike" / "index.theme", "[Icon Theme]\nName=Not generated\n");
    m_session.add_plasma_tool();

    auto first = import_real_pack("capitaine");
    auto second = import_real_pack("pxga");
    ASSERT_EQ(apply(first).exit_code, 0);
    auto first_theme = default_theme(m_session);
    auto backup = testing::read_text_file(m_session.app_folder() / "cursor-theme-backup.json");
    // The comparison stops before the list of generated themes, because their names differ from
    // run to run. What remains is the record of the user's settings: values found are kept, a
    // setting that was not found is null, and the absent Plasma file has the kind "none".
    EXPECT_EQ(backup.substr(0, backup.find(",\"themes\":")),
        "{\"defaultIndex\":\"[Icon Theme]\\nInherits=Bibata\\n\",\"defaultFolder\":true,\"defaultLink\":null,\"gnome\":\"'Bibata'\",\"xfce\":null,\"kde\":null,"
        "\"kdeFile\":{\"kind\":\"none\",\"lines\":[],\"group\":false,\"lineEnd\":true},\"files\":{},\"schemas\":{},\"iconsFolder\":true");

    auto applied = apply(second);
    ASSERT_EQ(applied.exit_code, 0) << applied.errors;
    auto second_theme = default_theme(m_session);
    // The second theme gets a name of its own, so a setting that changes from one to the other
    // really changes its value. Reusing the name would also leave the two folders impossible to
    // tell apart below.
    EXPECT_NE(second_theme, first_theme);
    auto second_backup = testing::read_text_file(m_session.app_folder() / "cursor-theme-backup.json");
    // The second apply finds the first generated theme in the settings. If it recorded those, a
    // restore would bring back a theme that has been deleted; the recorded part must therefore
    // stay exactly as it was, and only the list of themes moves on.
    EXPECT_EQ(second_backup.substr(0, second_backup.find(",\"themes\":")), backup.substr(0, backup.find(",\"themes\":"))) << "the settings are taken once";
    EXPECT_TRUE(second_backup.ends_with(",\"themes\":[\"" + second_theme + "\"]}\n")) << second_backup;
    EXPECT_EQ(m_session.gnome_cursor_theme(), "'" + second_theme + "'");
    std::vector<std::string> kept { second_theme, "tamsi-cursors-lookalike" };
    // Whether the generated name sorts before or after "lookalike" depends on the pack's id, so
    // the expected names are sorted before they are compared with the listing.
    std::ranges::sort(kept);
    EXPECT_EQ(m_session.names_starting(m_session.themes(), "tamsi-cursors-"), kept);
    EXPECT_FALSE(std::filesystem::exists(m_session.themes() / first_theme));
    // exists() on the path itself follows links and would call a dangling link absent.
    // symlink_status looks at the link, so a link left behind after its target was deleted makes
    // this fail.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(m_session.legacy_themes() / first_theme)));
    EXPECT_TRUE(std::filesystem::is_symlink(m_session.legacy_themes() / second_theme));
    auto index = testing::read_text_file(m_session.themes() / second_theme / "index.theme");
    EXPECT_NE(index.find("\nName=PXGA"), std::string::npos) << index;
    // The user's theme from before the first apply covers the shapes the pack has no cursor for,
    // so that they look as they did.
    EXPECT_NE(index.find("\nInherits=Bibata\n"), std::string::npos) << index;

    // Restore gives back the settings from before the first apply, the user's own index byte for byte.
    ASSERT_EQ(restore().exit_code, 0);
    // No Plasma theme was recorded, as the backup's null shows, so the restore passes
    // breeze_cursors to the tool. The log holds exactly one call for each apply and one for the
    // restore.
    EXPECT_EQ(m_session.tool_log("plasma-apply-cursortheme"), (std::vector<std::string> { first_theme, second_theme, "breeze_cursors" }));
    EXPECT_FALSE(std::filesystem::exists(m_session.plasma_file())) << "the file Plasma's tool made for the theme goes with its line";
    EXPECT_EQ(m_session.gnome_cursor_theme(), "'Bibata'");
    EXPECT_EQ(testing::read_text_file(m_session.default_index()), users_index);
    // The backup's presence is what marks the settings as taken. If it stayed, a later apply would
    // keep these old values and a later restore would undo changes the user has made since.
    EXPECT_FALSE(std::filesystem::exists(m_session.app_folder() / "cursor-theme-backup.json")) << "the next apply takes the settings anew";
    EXPECT_TRUE(std::filesystem::exists(m_session.themes() / "MyTheme" / "index.theme"));
    EXPECT_EQ(m_session.names_starting(m_session.themes(), "tamsi-cursors-"), (std::vector<std::string> { "tamsi-cursors-lookalike" }));
    EXPECT_TRUE(m_session.names_starting(m_session.legacy_themes(), "tamsi-cursors-").empty());
}

TEST_F(CursorTheme, AFailureWhileWritingOrActivatingPutsTheRecordedSettingsBack)
{
    // One way for an apply to break: what to put in its way, the message expected, and the call by
    // which the rollback must try to undo the failed tool's setting. An empty tool means that no
    // tool is involved and the log is not looked at.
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
                // The script refuses every call that sets a value and answers the others with
                // Bibata-xfce. That answer is what the program records as the earlier value, so
                // the rollback must call the tool with it, even though this call is refused as
                // well.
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
        // The id must come out the same in a fresh library. That lets the JSON argument be made
        // from the id of the import outside the loop while the pack itself lies in this session's
        // library.
        ASSERT_EQ(import_real_pack("capitaine"), pack);
        session.set_gnome_cursor_theme("Bibata");
        testing::write_text_file(session.default_index(), users_index);
        // The obstacle goes in after the import and the user's settings, so that the arranging
        // itself is not what fails. The third one is a plain file lying where the themes folder
        // would be made.
        test.inject(session);

        auto applied = apply(pack);
        EXPECT_EQ(applied.exit_code, 1);
        EXPECT_EQ(applied.errors, test.error + "\n");
        EXPECT_EQ(session.gnome_cursor_theme(), "'Bibata'");
        EXPECT_EQ(testing::read_text_file(session.default_index()), users_index);
        EXPECT_TRUE(session.names_starting(session.legacy_themes(), "tamsi-cursors-").empty());
        // In the third case this path is the plain file and cannot be listed. In the others the
        // empty prefix matches every name, so the folder has to be entirely empty, without
        // half-written themes under some other name.
        if (std::filesystem::is_directory(session.themes())) {
            EXPECT_TRUE(session.names_starting(session.themes(), "").empty());
        }
        if (!test.tool.empty()) {
            // The value put back must have been tried exactly once: none would mean the rollback
            // skipped the tool that failed, and more would mean it ran over the same place
            // repeatedly.
            EXPECT_EQ(std::ranges::count(session.tool_log(test.tool), test.rollback_call), 1) << test.rollback_call;
        }
    }
}

TEST_F(CursorTheme, APackThatCannotBeConvertedChangesNothing)
{
    // Applying decodes every file before it touches anything; these files are not cursors.
    testing::TestPlatform platform { m_session.app_folder() };
    // The pack is written straight into the library's folder and then entered in the catalog by
    // hand, without the import command. Its files are no cursors, so the conversion at apply time
    // is the first thing to stumble over them.
    auto pack = testing::write_pack(m_session.app_folder() / "cursor-imports", "plain", "plain", testing::role_keys(false));
    ASSERT_TRUE(save_imported_catalog(platform, LocalCatalog { { pack } }));
    m_session.set_gnome_cursor_theme("Bibata");

    auto applied = apply("plain");
    EXPECT_EQ(applied.exit_code, 1);
    EXPECT_EQ(applied.errors, "Could not convert cursor file arrow.cur: No supported cursor frame found\n");
    EXPECT_EQ(m_session.gnome_cursor_theme(), "'Bibata'");
    EXPECT_FALSE(std::filesystem::exists(m_session.default_index()));
    // The folder must not even have been made, which is stricter than finding it empty. Together
    // with the absent backup it shows that the conversion comes before the settings are recorded
    // and before anything is written.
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
    // The command answers with the catalog after the removal, so the checks below can look for
    // both ids in its output without listing the packs again.
    auto remove = [](std::string const& id) { return cli({ "invoke", "remove_cursor_pack", "{\"packId\":\"" + id + "\"}" }); };

    // Either setting that names the theme makes the pack in use: the default index, or GNOME's alone.
    for (bool default_index_names_it : { true, false }) {
        SCOPED_TRACE(default_index_names_it);
        if (!default_index_names_it)
            testing::write_text_file(m_session.default_index(), "[Icon Theme]\nInherits=Bibata\n");
        auto refused = remove(first);
        EXPECT_EQ(refused.exit_code, 1);
        // Only the two ends of the message are compared. What stands between them identifies the
        // pack and is left open here.
        EXPECT_TRUE(refused.errors.starts_with("Cursor pack ")) << refused.errors;
        EXPECT_TRUE(refused.errors.ends_with(" is in use; apply another pack or revert to the default first\n")) << refused.errors;
        EXPECT_TRUE(std::filesystem::exists(m_session.themes() / theme / "index.theme"));
        EXPECT_NE(cli({ "invoke", "list_cursor_packs" }).output.find("\"id\":\"" + first + "\""), std::string::npos);
    }

    // The user picks a theme of their own in the desktop: the generated theme is no longer in use,
    // and goes with its pack, link and all; the other pack and the user's settings stay.
    m_session.set_gnome_cursor_theme("Bibata");
    // The theme was applied and is recorded in the backup, yet the removal may go on: what counts
    // is whether a setting names it now. The user's own choice in GNOME and in the index must come
    // through untouched.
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
    // The status is taken without following, so a link is reported as a link even when it leads
    // nowhere. The order of the questions matters: exists() on the index path further down follows
    // links, and by then a link has already been answered.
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
    // What the user has at ~/.icons/default before the apply. The second argument is a folder
    // outside the home folder, which the link case points to and which must come through both
    // commands unchanged.
    struct Case {
        char const* name;
        std::function<void(testing::DesktopSession&, std::filesystem::path const& elsewhere)> arrange;
    };
    Case const cases[] = {
        { "the user's own index", [](testing::DesktopSession& session, auto const&) {
             // Carriage returns and a comment would be lost if the index were parsed and written
             // anew, so only a copy of the bytes can pass the comparison after the restore.
             testing::write_text_file(session.default_index(), "[Icon Theme]\r\nInherits=MyOwnTheme\r\n# mine\r\n");
         } },
        { "a link to a folder elsewhere", [](testing::DesktopSession& session, std::filesystem::path const& elsewhere) {
             testing::write_text_file(elsewhere / "index.theme", "[Icon Theme]\nInherits=Elsewhere\n");
             std::filesystem::create_directories(session.legacy_themes());
             // The parent must exist before the link can be made, which is why the folder of
             // legacy themes is created first. From here on, a write to default/index.theme would
             // land in the other folder unless the program moves the link aside.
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
        // In the two cases without a link there is no index.theme in this folder, and the reader
        // gives an empty text for a file that does not exist. The check therefore also shows that
        // apply made nothing there.
        EXPECT_EQ(testing::read_text_file(elsewhere / "index.theme"), before.starts_with("link") ? "[Icon Theme]\nInherits=Elsewhere\n" : "");

        auto restored = restore();
        ASSERT_EQ(restored.exit_code, 0) << restored.errors;
        // For the link this compares the target as written, not what it resolves to. A restore
        // that left a folder with the same content in place of the link would fail here.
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
    // One failure on top of a pack that is already active. The flag chooses the command that is to
    // fail: a restore, or the apply of a second pack.
    struct Case {
        char const* name;
        std::function<void(testing::DesktopSession&)> inject;
        bool restore;
        std::string error;
    };
    Case const cases[] = {
        { "a default folder that refuses the new index",
            [](testing::DesktopSession& session) {
                // A folder occupies the name of the partial file, so writing the new index fails
                // with "Is a directory", while the index already in place stays readable and can
                // be compared.
                std::filesystem::create_directories(session.default_index().parent_path() / "index.theme.tamsi-partial");
            },
            false, "Could not write the default cursor theme: Is a directory (os error 21)" },
        { "a Plasma tool that fails", [](testing::DesktopSession& session) { session.add_tool("plasma-apply-cursortheme", "exit 3"); }, false,
            "plasma-apply-cursortheme failed with exit code 3" },
        { "a settings store that cannot be written", [](testing::DesktopSession& session) { session.make_settings_read_only(); }, false,
            "GSettings could not keep org.gnome.desktop.interface cursor-theme: the key is not writable" },
        { "a settings store that cannot be written during a restore", [](testing::DesktopSession& session) { session.make_settings_read_only(); },
            true, "GSettings could not keep org.gnome.desktop.interface cursor-theme: the key is not writable" },
        // GLib's fallback where no backend loads: it takes every value and keeps none past the run.
        { "a settings store in this program's memory only during a restore", [](testing::DesktopSession&) { ::setenv("GSETTINGS_BACKEND", "memory", 1); },
            true, "GSettings could not keep org.gnome.desktop.interface cursor-theme: no settings store is available, only this program's memory" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        testing::DesktopSession session;
        auto first = import_real_pack("capitaine");
        auto second = import_real_pack("pxga");
        session.set_gnome_cursor_theme("Bibata");
        // The tool has to succeed for the first apply. Where a case breaks the tool, the injection
        // replaces this script afterwards under the same name.
        session.add_tool("plasma-apply-cursortheme", "exit 0");
        ASSERT_EQ(apply(first).exit_code, 0);
        auto theme = default_theme(session);
        auto index = testing::read_text_file(session.default_index());
        auto backup = testing::read_text_file(session.app_folder() / "cursor-theme-backup.json");
        // The index, the backup and the theme's name are taken before this, when the first pack is
        // active. An injection placed any earlier would make the first apply fail and leave
        // nothing to protect.
        test.inject(session);

        auto failed = test.restore ? restore() : apply(second);
        EXPECT_EQ(failed.exit_code, 1);
        EXPECT_EQ(failed.errors, test.error + "\n");
        EXPECT_EQ(testing::read_text_file(session.default_index()), index);
        EXPECT_EQ(session.gnome_cursor_theme(), "'" + theme + "'");
        // Exactly one generated theme may be left: the first pack's, because the settings still
        // name it, and not the second pack's, whether it was written fully or in part.
        EXPECT_EQ(session.names_starting(session.themes(), "tamsi-cursors-"), std::vector<std::string> { theme });
        EXPECT_TRUE(std::filesystem::is_regular_file(session.themes() / theme / "cursors" / "left_ptr"));
        EXPECT_TRUE(std::filesystem::is_symlink(session.legacy_themes() / theme));
        // The backup lists the generated themes besides the settings. Equal bytes show that the
        // failed step neither left its own theme in the list nor took the active one out.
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
        // Either folder of themes may be a link made by the user, here to a folder beside the home
        // folder. Writing through it would put files outside the home folder, so the apply has to
        // refuse before it writes, which the empty target proves.
        std::filesystem::create_directory_symlink(elsewhere, linked);

        auto refused = apply(pack);
        EXPECT_EQ(refused.exit_code, 1);
        EXPECT_EQ(refused.errors, "Could not write the cursor theme: " + linked.string() + " leads outside the home folder\n");
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(m_session.default_index().parent_path())));
        EXPECT_FALSE(std::filesystem::exists(m_session.app_folder() / "cursor-theme-backup.json"));
        // This removes the link and not the folder it leads to. Without it the second pass would
        // still have the first link in place and would be refused for the wrong folder.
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
    // The second apply must still take the place of the user's new index, or the restore below
    // would pass without having restored anything.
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
        // One folder may hold several schemes, and each gets an id of its own. The exit code of
        // the import is not asserted, since a folder that gives no ids is allowed and the loop
        // simply does not run for it.
        for (auto const& id : imported_ids(run.output)) {
            auto applied = apply(id);
            ASSERT_EQ(applied.exit_code, 0) << id << ": " << applied.errors;
            auto theme = default_theme(session);
            auto archive = archives.path() / (id + ".tar.gz");
            // The next apply removes this theme: a copy unpacked from the archive is what the
            // round trip is compared with.
            auto listing = testing::run_shell("tar -C '" + session.themes().string() + "' -czf '" + archive.string() + "' '" + theme + "' && tar -C '"
                + archives.path().string() + "' -xzf '" + archive.string() + "' && echo done");
            // The commands are joined with "&&", so "done" is printed only if packing and
            // unpacking both succeeded. The unpacked copy lies next to the archive under the
            // theme's own name, where the second loop looks for it.
            ASSERT_EQ(listing, "done\n");
            themes.emplace_back(theme, archive);
        }
    }
    // Keeps the loop below from passing because there was nothing to compare, for instance when
    // the folder of real packs is nearly empty.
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
        // A new name shows that the theme was generated afresh from the imported archive. With the
        // same name the comparison could be reading a folder left over from the first round.
        ASSERT_NE(again, theme);
        // Every name, a file or a link, gives the same images; files of one content are kept once,
        // so a name may have become a link to another name's file.
        std::size_t files = 0;
        for (auto const& cursor : std::filesystem::directory_iterator(archives.path() / theme / "cursors")) {
            auto name = cursor.path().filename();
            // The walk goes over the unpacked copy's names and opens each in the new theme.
            // libXcursor follows links, so it makes no difference on which side a name is a link;
            // a name missing from the new theme fails as a null load.
            expect_same_cursor(cursor.path(), session.themes() / again / "cursors" / name);
            files += cursor.is_symlink() ? 0 : 1;
        }
        // Links count as 0 and files as 1, so this pins the number of real cursor files, however
        // many aliases point at them.
        EXPECT_EQ(files, 15u);
    }
}

}

namespace tamsi {

namespace {

// A system folder of icon themes for the session, in place of the machine's /usr/share/icons,
// with gsettings still finding its schemas.
std::filesystem::path use_system_folder(testing::DesktopSession const& session)
{
    // GSettings looks for its schemas under XDG_DATA_DIRS too. Pointing that variable at the
    // session's folder alone would hide GNOME's keys, so the schema folder is named separately.
    // Tests that want a desktop without GNOME remove that second variable again.
    auto system = session.home().parent_path() / "system";
    std::filesystem::create_directories(system / "icons");
    ::setenv("XDG_DATA_DIRS", system.c_str(), 1);
    ::setenv("GSETTINGS_SCHEMA_DIR", "/usr/share/glib-2.0/schemas", 1);
    return system / "icons";
}

// Lays out the least that counts as a cursor theme: a cursors folder with a left_ptr in it.
// Without an index text no index.theme is made. The left_ptr is plain text, so a test that needs
// real images has to write over it, and one test uses it as an arrow that cannot be read.
void make_theme(std::filesystem::path const& folder, std::optional<std::string> const& index)
{
    std::filesystem::create_directories(folder / "cursors");
    testing::write_text_file(folder / "cursors" / "left_ptr", "not read by the listing");
    if (index)
        testing::write_text_file(folder / "index.theme", *index);
}

// An XFCE settings tool that keeps the property in a file, as xfconfd would.
void add_xfconf_keeping_values(testing::DesktopSession& session)
{
    // The script takes its last argument as the value. A call with -s stores it without a line
    // end, one ending in -r deletes it, and any other call prints it or fails as for an unknown
    // property. The property's name is ignored, so this tool can keep only one; a test that sets
    // theme and size needs the version with a file for each.
    auto value = session.home().parent_path() / "xfce-value";
    session.add_tool("xfconf-query",
        "value='" + value.string() + "'\n"
        "for last; do :; done\n"
        "case \"$*\" in\n"
        "  *' -s '*) printf '%s' \"$last\" > \"$value\";;\n"
        "  *' -r') rm -f \"$value\";;\n"
        "  *) if [ -f \"$value\" ]; then cat \"$value\"; echo; else echo 'Property does not exist on channel' >&2; exit 1; fi;;\n"
        "esac");
}

CliRun apply_theme(std::string const& id)
{
    return cli({ "themes", "apply", id });
}

}

TEST_F(CursorTheme, InstalledThemesAreTheFoldersWithCursorsOnceEachButOurOwn)
{
    // The system folder must be arranged first, so that no theme installed on the machine gets
    // into the listing, which is compared as a whole.
    auto system = use_system_folder(m_session);
    auto data_home = m_session.themes();
    auto legacy = m_session.legacy_themes();
    // Found first, in $XDG_DATA_HOME/icons: this one hides the folders of the same name below.
    make_theme(data_home / "Mine", "[Icon Theme]\nName=My Cursors\nInherits=Adwaita\n");
    // Three folders are called Mine. The listing must show only the one in the data folder, with
    // its name and its path; the other two come later in the search order, and listing any of them
    // would give the same id twice.
    make_theme(legacy / "Mine", "[Icon Theme]\nName=Older copy\n");
    make_theme(system / "Mine", std::nullopt);
    // Icons without cursors.
    std::filesystem::create_directories(data_home / "IconsOnly");
    testing::write_text_file(data_home / "IconsOnly" / "index.theme", "[Icon Theme]\nName=Icons only\n");
    // A theme this program made, by its marker, whatever its folder is called.
    make_theme(legacy / "Renamed", "[Icon Theme]\nName=Generated\nX-Tamsi-Cursors-Pack=some-pack\n");
    // Broken index files: bytes that are not text, a Name that is not UTF-8, a folder in its place.
    make_theme(legacy / "Garbage", std::string("\xff\xfe[\0Icon\x01", 9));
    // The byte c3 opens a two-byte sequence and 28 cannot continue it, so the Name is not UTF-8.
    // Copied into the JSON it would make the output invalid; the entry is expected to use the
    // folder's name instead, as for the other broken indexes.
    make_theme(legacy / "BadName", "[Icon Theme]\nName=\xc3\x28\n");
    make_theme(legacy / "FolderIndex", std::nullopt);
    std::filesystem::create_directories(legacy / "FolderIndex" / "index.theme");
    // Links in a loop, a link to nothing, a cursors/ link to itself: passed over.
    std::filesystem::create_directory_symlink(legacy / "LoopB", legacy / "LoopA");
    std::filesystem::create_directory_symlink(legacy / "LoopA", legacy / "LoopB");
    std::filesystem::create_directory_symlink(legacy / "Gone", legacy / "Dangling");
    std::filesystem::create_directories(system / "SelfLoop");
    // The theme folder itself is real, and only its cursors entry leads back to itself. A search
    // that checks the folder alone would wrongly take it for a theme.
    std::filesystem::create_directory_symlink(system / "SelfLoop" / "cursors", system / "SelfLoop" / "cursors");
    // A theme folder that is a link, named from where it leads.
    make_theme(system.parent_path() / "elsewhere" / "Real", "[Icon Theme]\nName=Linked Theme\n");
    std::filesystem::create_directory_symlink(system.parent_path() / "elsewhere" / "Real", system / "Linked");
    // Names a setting cannot carry.
    make_theme(system / "default", "[Icon Theme]\nName=Default\n");
    // A leading dot, the name "default" and a comma each rule a folder out although it holds
    // cursors. The comma would split the name in two wherever a list of themes is written, as in
    // the Inherits line further down.
    make_theme(system / ".hidden", std::nullopt);
    make_theme(system / "a,b", std::nullopt);
    make_theme(system / "Adwaita", "[Icon Theme]\nName=Adwaita\n");

    auto listing = [&] {
        auto run = cli({ "themes" });
        EXPECT_EQ(run.exit_code, 0) << run.errors;
        return run.output;
    };
    auto entry = [](std::string const& id, std::string const& name, std::filesystem::path const& folder, bool active) {
        return "{\"id\":\"" + id + "\",\"name\":\"" + name + "\",\"folder\":\"" + folder.string() + "\",\"active\":" + (active ? "true" : "false") + "}";
    };
    // Builds the whole answer, so an extra theme, a missing one or a different order fails. The
    // entries run by id. Only Adwaita, Linked and Mine can be marked active, because those are the
    // names the settings take in this test.
    auto expected = [&](std::string const& active) {
        return "[" + entry("Adwaita", "Adwaita", system / "Adwaita", active == "Adwaita") + ","
            + entry("BadName", "BadName", legacy / "BadName", false) + ","
            + entry("FolderIndex", "FolderIndex", legacy / "FolderIndex", false) + ","
            + entry("Garbage", "Garbage", legacy / "Garbage", false) + ","
            + entry("Linked", "Linked Theme", system / "Linked", active == "Linked") + ","
            + entry("Mine", "My Cursors", data_home / "Mine", active == "Mine") + "]\n";
    };
    // GNOME's default is Adwaita; then each desktop's own value names the active theme.
    EXPECT_EQ(listing(), expected("Adwaita"));
    m_session.set_gnome_cursor_theme("Mine");
    EXPECT_EQ(listing(), expected("Mine"));
    // Where no desktop names one, the theme the default theme inherits.
    ::unsetenv("GSETTINGS_SCHEMA_DIR");
    // With the schemas out of reach GNOME names nothing, and the default index decides. Its list
    // has two names, and the first one is the active theme.
    testing::write_text_file(m_session.default_index(), "[Icon Theme]\nInherits=Linked, Adwaita\n");
    EXPECT_EQ(listing(), expected("Linked"));
    // Or the folder ~/.icons/default leads to, its link written with a separator at its end.
    std::filesystem::remove_all(m_session.default_index().parent_path());
    // The path ends in a separator, so its last component is empty. Taking the file name of the
    // link's target without trimming would give no theme at all, where Mine is expected.
    std::filesystem::create_directory_symlink((data_home / "Mine").string() + "/", m_session.default_index().parent_path());
    EXPECT_EQ(listing(), expected("Mine"));
}

// Applying an installed theme only points the settings at it, with the backup and restore of a
// pack's apply: restore puts back every earlier value byte for byte, and the theme stays as it was.
TEST_F(CursorTheme, AnInstalledThemeIsAppliedWhereItLiesAndRestoreBringsBackTheSettingsExactly)
{
    // What the user has before an installed theme is applied. The arrangement gets a folder
    // outside the home folder for the link case, and the flag puts a pack's generated theme in
    // place first.
    struct Case {
        char const* name;
        std::function<void(testing::DesktopSession&, std::filesystem::path const& elsewhere)> arrange;
        // A pack applied first, whose generated theme the installed theme replaces.
        bool pack_first;
    };
    Case const cases[] = {
        { "the user's own index, with CR LF line ends", [](testing::DesktopSession& session, auto const&) {
             testing::write_text_file(session.default_index(), "[Icon Theme]\r\nInherits=MyOwnTheme\r\n# mine\r\n");
         }, false },
        { "a default folder that is a link", [](testing::DesktopSession& session, std::filesystem::path const& elsewhere) {
             testing::write_text_file(elsewhere / "index.theme", "[Icon Theme]\nInherits=Elsewhere\n");
             std::filesystem::create_directories(session.legacy_themes());
             std::filesystem::create_directory_symlink(elsewhere, session.default_index().parent_path());
         }, false },
        { "nothing, after a pack was applied", [](testing::DesktopSession&, auto const&) {}, true },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        testing::DesktopSession session;
        auto system = use_system_folder(session);
        make_theme(system / "DMZ-White", "[Icon Theme]\nName=DMZ (White)\n");
        auto theme_before = testing::read_text_file(system / "DMZ-White" / "index.theme");
        auto elsewhere = session.home().parent_path() / "elsewhere";
        std::filesystem::create_directories(elsewhere);
        session.set_gnome_cursor_theme("Bibata");
        add_xfconf_keeping_values(session);
        // The value is stored through the tool itself, in the same form of call that the program's
        // rollback uses. The space in it shows whether the name travels as one argument on its way
        // into the backup and back.
        ASSERT_EQ(testing::run_shell("xfconf-query -c xsettings -p /Gtk/CursorThemeName -n -t string -s 'Bibata xfce'"), "");
        session.add_plasma_tool();
        test.arrange(session, elsewhere);
        auto before = default_entry(session);
        std::string pack_theme;
        // Which pack is in use, and what a revert brings back: the theme the first settings name
        // (GNOME's, which the running desktop follows).
        auto in_use = [] { return cli({ "invoke", "cursors_in_use" }).output; };
        EXPECT_EQ(in_use(), "{\"packId\":null,\"revertTo\":null}\n");
        if (test.pack_first) {
            auto pack = import_real_pack("capitaine");
            ASSERT_EQ(apply(pack).exit_code, 0);
            pack_theme = default_theme(session);
            EXPECT_EQ(in_use(), "{\"packId\":\"" + pack + "\",\"revertTo\":\"Bibata\"}\n");
        }

        auto applied = apply_theme("DMZ-White");
        ASSERT_EQ(applied.exit_code, 0) << applied.errors;
        EXPECT_EQ(applied.output, "Default theme: when applications start again\nGNOME: now\nXFCE: now\nPlasma: now\n") << "the places written, in order";
        EXPECT_EQ(default_theme(session), "DMZ-White");
        EXPECT_EQ(session.gnome_cursor_theme(), "'DMZ-White'");
        EXPECT_EQ(testing::run_shell("xfconf-query -c xsettings -p /Gtk/CursorThemeName"), "DMZ-White\n");
        EXPECT_EQ(session.tool_log("plasma-apply-cursortheme").back(), "DMZ-White");
        EXPECT_FALSE(std::filesystem::is_symlink(session.default_index().parent_path())) << "a link is put aside, never followed";
        // Applying a theme that is already installed leaves the pack's theme without any setting
        // that names it, so it is cleaned up like the theme of a replaced pack. In the cases
        // without a pack there is none to find.
        EXPECT_TRUE(session.names_starting(session.themes(), "tamsi-cursors-").empty()) << "the pack's theme is no longer in use";
        EXPECT_TRUE(session.names_starting(session.legacy_themes(), "DMZ").empty()) << "nothing is copied or linked";
        EXPECT_NE(cli({ "themes" }).output.find("\"id\":\"DMZ-White\",\"name\":\"DMZ (White)\",\"folder\":\"" + (system / "DMZ-White").string() + "\",\"active\":true"),
            std::string::npos);

        EXPECT_EQ(in_use(), "{\"packId\":null,\"revertTo\":\"Bibata\"}\n");

        auto restored = restore();
        ASSERT_EQ(restored.exit_code, 0) << restored.errors;
        EXPECT_EQ(in_use(), "{\"packId\":null,\"revertTo\":null}\n");
        EXPECT_EQ(default_entry(session), before);
        EXPECT_EQ(session.gnome_cursor_theme(), "'Bibata'");
        EXPECT_EQ(testing::run_shell("xfconf-query -c xsettings -p /Gtk/CursorThemeName"), "Bibata xfce\n");
        // The last call in the log is the restore's. No Plasma theme was recorded in this session,
        // hence breeze_cursors and not Bibata, which only GNOME had.
        EXPECT_EQ(session.tool_log("plasma-apply-cursortheme").back(), "breeze_cursors");
        EXPECT_EQ(testing::read_text_file(system / "DMZ-White" / "index.theme"), theme_before);
        EXPECT_TRUE(std::filesystem::exists(system / "DMZ-White" / "cursors" / "left_ptr"));
        EXPECT_FALSE(std::filesystem::exists(session.app_folder() / "cursor-theme-backup.json"));
        if (!pack_theme.empty()) {
            EXPECT_FALSE(std::filesystem::exists(session.themes() / pack_theme));
        }
    }
}

TEST_F(CursorTheme, OnlyAListedThemeIsAppliedAndAFailureLeavesTheActiveOne)
{
    auto system = use_system_folder(m_session);
    make_theme(system / "Adwaita", std::nullopt);
    make_theme(m_session.legacy_themes() / "Renamed", "[Icon Theme]\nX-Tamsi-Cursors-Pack=p\n");
    std::filesystem::create_directories(system / "IconsOnly");
    m_session.set_gnome_cursor_theme("Bibata");
    std::string const users_index = "[Icon Theme]\nInherits=Bibata\n";
    testing::write_text_file(m_session.default_index(), users_index);

    // Each name fails for a reason of its own: a folder without cursors, a theme with this
    // program's marker, a name that no setting can carry, a path and a name that nothing has. The
    // path would reach the installed Adwaita if it were joined to the icons folder, so names have
    // to be matched against the listing.
    for (std::string name : { "IconsOnly", "Renamed", "default", "../icons/Adwaita", "Missing" }) {
        SCOPED_TRACE(name);
        auto refused = apply_theme(name);
        EXPECT_EQ(refused.exit_code, 1);
        EXPECT_EQ(refused.errors, "Cursor theme " + name + " is not installed\n");
        EXPECT_FALSE(std::filesystem::exists(m_session.app_folder() / "cursor-theme-backup.json"));
    }

    // The default index and GNOME's key are checked for their old values after the tool has
    // failed, so whichever of them was written before that point has to be rolled back.
    m_session.add_tool("plasma-apply-cursortheme", "exit 3");
    auto failed = apply_theme("Adwaita");
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.errors, "plasma-apply-cursortheme failed with exit code 3\n");
    EXPECT_EQ(m_session.gnome_cursor_theme(), "'Bibata'");
    EXPECT_EQ(testing::read_text_file(m_session.default_index()), users_index);
    // A command without its argument is a mistake in the call and ends with 2, while a theme that
    // cannot be applied ends with 1.
    EXPECT_EQ(cli({ "themes", "apply" }).exit_code, 2);
}

}

namespace tamsi {

namespace {

// A real cursor file as an Xcursor file at `path`, the form installed themes keep cursors in.
void write_as_xcursor(std::filesystem::path const& source, std::filesystem::path const& path)
{
    // Turns a .cur or .ani file into an Xcursor file through the same reader and writer that the
    // product has. An ASSERT in here leaves only this helper and not the test that called it, so a
    // failed conversion also shows up there as a cursor that was never written.
    auto bytes = testing::read_text_file(source);
    auto animation = read_cursor_animation(std::as_bytes(std::span(bytes)));
    ASSERT_TRUE(animation) << source;
    auto xcursor = encode_xcursor_file(*animation);
    ASSERT_TRUE(xcursor) << source;
    testing::write_text_file(path, *xcursor);
}

// The PNG bytes of a data URL.
std::string png_of(std::string const& data_url)
{
    constexpr std::string_view PREFIX = "data:image/png;base64,";
    EXPECT_TRUE(data_url.starts_with(PREFIX)) << data_url.substr(0, 40);
    // A string_view's substr throws when it starts past the end. The smaller of the two lengths
    // turns a text shorter than the 22 characters of the prefix into an empty one, so the failure
    // is reported by the expectations and not by an exception.
    auto bytes = base64_decode(std::string_view(data_url).substr(std::min(PREFIX.size(), data_url.size())));
    EXPECT_TRUE(bytes);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string {};
}

}

TEST_F(CursorTheme, AnInstalledThemesPreviewsAreDrawnFromItsOwnCursors)
{
    auto system = use_system_folder(m_session);
    auto pack = testing::real_packs_folder() / "capitaine";
    auto cursors = system / "Capitaine" / "cursors";
    make_theme(system / "Capitaine", "[Icon Theme]\nName=Capitaine\n");
    // This writes over the plain text that make_theme put under the same name, so it has to come
    // after it. Likewise the second theme's left_ptr is removed below to leave a theme that has a
    // cursor but no arrow.
    write_as_xcursor(pack / "normal-select.cur", cursors / "left_ptr");
    write_as_xcursor(pack / "busy.ani", cursors / "watch");
    // The link role under one of its other names, as themes often keep it.
    write_as_xcursor(pack / "link-select.cur", cursors / "pointing_hand");
    make_theme(system / "NoArrow", std::nullopt);
    std::filesystem::remove(system / "NoArrow" / "cursors" / "left_ptr");
    write_as_xcursor(pack / "busy.ani", system / "NoArrow" / "cursors" / "watch");

    auto previews = [&](std::string const& id) { return cli({ "invoke", "cursor_theme_previews", "{\"themeId\":\"" + id + "\"}" }); };
    auto run = previews("Capitaine");
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    rapidjson::Document reply;
    reply.Parse(run.output.c_str());
    ASSERT_TRUE(reply.IsObject() && reply.HasMember("roles")) << run.output.substr(0, 200);
    auto const& roles = reply["roles"];
    // The keys must exist: rapidjson's operator[] asserts on a member that is not there instead of
    // giving null. The loop therefore asks HasMember before it uses this.
    auto role = [&](char const* key, char const* field) { return std::string(roles[key][field].GetString()); };

    struct Case {
        char const* key;
        std::filesystem::path file;
        bool animated;
    };
    // The cases tie a role to the very file it must be drawn from. The link role is found under
    // the alias pointing_hand, and the two roles without a file of their own must report left_ptr,
    // which shows the fallback openly in the answer.
    Case const cases[] = {
        { "arrow", cursors / "left_ptr", false },
        { "busy", cursors / "watch", true },
        { "linkSelect", cursors / "pointing_hand", false },
        // Roles the theme has no cursor for show its default cursor.
        { "help", cursors / "left_ptr", false },
        { "textSelect", cursors / "left_ptr", false },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.key);
        ASSERT_TRUE(roles.HasMember(test.key));
        EXPECT_EQ(role(test.key, "file"), test.file.string());
        auto preview = png_of(role(test.key, "preview"));
        auto hover = png_of(role(test.key, "hover"));
        // An animated PNG has the same signature as a still one and differs by its acTL chunk. The
        // preview must not have that chunk, and the hover image must have it exactly where the
        // cursor has several frames.
        EXPECT_TRUE(preview.starts_with("\x89PNG")) << "a still image";
        EXPECT_EQ(preview.find("acTL"), std::string::npos);
        EXPECT_EQ(hover.find("acTL") != std::string::npos, test.animated) << "animated where the cursor is";
    }
    // The theme's cursor, not another's: its arrow is the pack's arrow, decoded the same way.
    auto decoded = cli({ "decode", (pack / "normal-select.cur").string() });
    // The decode command draws the pack's own file, so equal data URLs show that going through an
    // Xcursor file lost nothing visible. The hotspot check beside it covers the x value only.
    EXPECT_NE(decoded.output.find("\"preview\":\"" + role("arrow", "preview") + "\""), std::string::npos);
    EXPECT_NE(decoded.output.find("\"hotspot\":[" + std::to_string(roles["arrow"]["hotspot"][0].GetUint()) + ","), std::string::npos);
    EXPECT_NE(role("busy", "hover"), role("arrow", "hover"));

    // One cursor that cannot be read leaves only its own role without a preview, with why.
    make_theme(system / "OneBroken", "[Icon Theme]\nName=One Broken\n");
    write_as_xcursor(pack / "normal-select.cur", system / "OneBroken" / "cursors" / "left_ptr");
    testing::write_text_file(system / "OneBroken" / "cursors" / "watch", "GIF89a not a cursor");
    auto partial = previews("OneBroken");
    ASSERT_EQ(partial.exit_code, 0) << partial.errors;
    rapidjson::Document partial_reply;
    partial_reply.Parse(partial.output.c_str());
    ASSERT_TRUE(partial_reply.IsObject() && partial_reply.HasMember("unreadable")) << partial.output.substr(0, 200);
    // The broken file costs the busy role alone and the command still succeeds. The arrow is
    // different: it serves the roles without a cursor, so the theme without one is refused as a
    // whole further down.
    EXPECT_TRUE(partial_reply["roles"].HasMember("arrow"));
    EXPECT_TRUE(partial_reply["roles"].HasMember("textSelect")) << "roles that fall back to the arrow";
    EXPECT_FALSE(partial_reply["roles"].HasMember("busy"));
    ASSERT_TRUE(partial_reply["unreadable"].HasMember("busy"));
    EXPECT_EQ(std::string(partial_reply["unreadable"]["busy"].GetString()), "Could not convert " + (system / "OneBroken" / "cursors" / "watch").string() + ": not an Xcursor file");
    // The first answer is parsed again into a document of its own. It shows the other side of the
    // broken theme: the list of unreadable roles is present but empty when every cursor could be
    // read.
    rapidjson::Document whole_reply;
    whole_reply.Parse(run.output.c_str());
    ASSERT_TRUE(whole_reply.IsObject() && whole_reply.HasMember("unreadable") && whole_reply.HasMember("sizes")) << run.output.substr(0, 200);
    EXPECT_TRUE(whole_reply["unreadable"].ObjectEmpty()) << "a whole theme has none";
    // Each role drawn has the sizes its file holds.
    EXPECT_EQ(whole_reply["sizes"].MemberCount(), whole_reply["roles"].MemberCount());

    auto missing = previews("NoArrow");
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.errors, (system / "NoArrow").string() + " is missing arrow\n");
    // The path leads to the folder of an installed theme, but the id is looked up in the listing
    // and is not joined to a folder, so it names nothing.
    auto unknown = previews("../icons/Capitaine");
    EXPECT_EQ(unknown.errors, "Cursor theme ../icons/Capitaine is not installed\n");
}

}

namespace tamsi {

namespace {

// An Xcursor file at these nominal sizes, written with the product's writer: one still frame of
// square images.
void write_sized_cursor(std::filesystem::path const& path, std::vector<std::uint32_t> const& sizes)
{
    // Each size becomes one opaque white square of size * size * 4 bytes with its hotspot in the
    // corner, and a single step shows the single frame. The sizes may be given in any order; a
    // test that passes 48, 24, 32 expects them back ascending from the command.
    CursorAnimation animation;
    animation.frames.emplace_back();
    for (auto size : sizes)
        animation.frames[0].push_back({ size, size, 0, 0, std::vector<std::uint8_t>(std::size_t { size } * size * 4, 0xff) });
    animation.steps.push_back({ 0, 0 });
    auto bytes = encode_xcursor_file(animation);
    ASSERT_TRUE(bytes) << bytes.error();
    testing::write_text_file(path, *bytes);
}

// An XFCE settings tool that keeps each property in a file of its own, as xfconfd would.
void add_xfconf_keeping_properties(testing::DesktopSession& session)
{
    // The loop remembers the argument before the current one, so whatever follows -p becomes the
    // property and the last argument stays in "last" as the value. Slashes turn into underscores
    // for the file name: /Gtk/CursorThemeSize is kept in _Gtk_CursorThemeSize, which is the path
    // that xfce_property builds.
    auto folder = session.home().parent_path() / "xfce";
    std::filesystem::create_directories(folder);
    session.add_tool("xfconf-query",
        "for last; do case \"$previous\" in -p) property=$last;; esac; previous=$last; done\n"
        "value='" + folder.string() + "'/$(echo \"$property\" | tr / _)\n"
        "case \"$*\" in\n"
        "  *' -s '*) printf '%s' \"$last\" > \"$value\";;\n"
        "  *' -r') rm -f \"$value\";;\n"
        "  *) if [ -f \"$value\" ]; then cat \"$value\"; echo; else echo \"Property \\\"$property\\\" does not exist on channel\" >&2; exit 1; fi;;\n"
        "esac");
}

std::filesystem::path xfce_property(testing::DesktopSession const& session, std::string const& name)
{
    return session.home().parent_path() / "xfce" / ("_Gtk_" + name);
}

// xrdb keeping the X server's resources in a file, printed as the real one prints them (a tab after
// the colon); -merge replaces the resources it names, -load all of them.
void add_xrdb_keeping_resources(testing::DesktopSession& session)
{
    // The normal function turns the space after the first colon into one tab. For -merge, every
    // name in the given file is first dropped from the kept resources and the new lines are then
    // added at the end, so other resources survive. The pattern "-query " ends in a space because
    // the second argument is empty, and a call of an unexpected form exits with 2.
    auto resources = session.home().parent_path() / "xrdb-resources";
    session.add_tool("xrdb",
        "resources='" + resources.string() + "'\n"
        "normal() { sed 's/^\\([^:]*\\):[[:space:]]*/\\1:\t/' \"$1\"; }\n"
        "case \"$1 $2\" in\n"
        "  '-query ') cat \"$resources\" 2>/dev/null;;\n"
        "  '-nocpp -merge') normal \"$3\" > \"$resources.new\"; cut -d: -f1 \"$3\" | while read name; do grep -v \"^$name:\" \"$resources\" > \"$resources.tmp\"; mv \"$resources.tmp\" \"$resources\"; done\n"
        "     cat \"$resources.new\" >> \"$resources\"; rm \"$resources.new\";;\n"
        "  '-nocpp -load') normal \"$3\" > \"$resources\";;\n"
        "  *) exit 2;;\n"
        "esac");
}

std::string xrdb_resources(testing::DesktopSession const& session)
{
    return testing::read_text_file(session.home().parent_path() / "xrdb-resources");
}

std::string gnome_cursor_size()
{
    // Asks the installed gsettings by its full path and names the keyfile store, so the answer
    // does not depend on the backend a test has forced on this process or on a scripted tool. It
    // ends in a line break, which the comparisons include.
    return testing::run_shell("GSETTINGS_BACKEND=keyfile /usr/bin/gsettings get org.gnome.desktop.interface cursor-size");
}

CliRun get_size()
{
    return cli({ "invoke", "get_cursor_size" });
}

CliRun set_size(int size)
{
    return cli({ "invoke", "set_cursor_size", "{\"size\":" + std::to_string(size) + "}" });
}

// What a file is, read without following it: "link -> TARGET", its bytes after "file: ", or "nothing".
std::string file_entry(std::filesystem::path const& path)
{
    // Asks about the entry itself before anything that would follow a link, so a restored link can
    // be told from a file with the same bytes. An absent file and an empty one also differ:
    // "nothing" against "file: ".
    auto status = std::filesystem::symlink_status(path);
    if (std::filesystem::is_symlink(status))
        return "link -> " + std::filesystem::read_symlink(path).string();
    if (!std::filesystem::exists(status))
        return "nothing";
    return "file: " + testing::read_text_file(path);
}

// A session whose active theme (GNOME's) has an arrow at 24, 32 and 48 pixels.
void use_sized_theme(testing::DesktopSession& session)
{
    auto system = use_system_folder(session);
    make_theme(system / "Sized", "[Icon Theme]\nName=Sized\n");
    // The real arrow replaces the plain text from make_theme. The sizes go in unsorted, so the
    // ascending list that the tests expect cannot come from the order in which they were given.
    write_sized_cursor(system / "Sized" / "cursors" / "left_ptr", { 48, 24, 32 });
    session.set_gnome_cursor_theme("Sized");
}

}

// Every place that keeps a size gets the new one; restore gives back every earlier value, each
// file byte for byte, and what was not there is not there again.
TEST_F(CursorTheme, ASizeGoesEverywhereAndRestoreBringsBackEveryValueExactly)
{
    // The places that hold a size before the first change. The arrangement also decides whether
    // Plasma and xrdb are there, since the scripted tools are added case by case.
    struct Case {
        char const* name;
        std::function<void(testing::DesktopSession&, std::filesystem::path const& elsewhere)> arrange;
    };
    Case const cases[] = {
        { "every place holding a size of its own",
            [](testing::DesktopSession& session, auto const&) {
                // Every place starts at 20, a size the theme does not have, so the earlier value
                // cannot be mistaken for one the program chose. The file texts mix CR LF, a tab
                // after the colon and a missing final line end, all of which must come back.
                testing::run_shell("GSETTINGS_BACKEND=keyfile /usr/bin/gsettings set org.gnome.desktop.interface cursor-size 20");
                testing::write_text_file(xfce_property(session, "CursorThemeSize"), "20");
                testing::write_text_file(session.home() / ".config" / "kcminputrc", "[General]\r\nfoo=bar\r\n\r\n[Mouse]\r\ncursorTheme=Bibata\r\ncursorSize=20\r\n");
                testing::write_text_file(session.home() / ".Xresources", "! mine\nXft.dpi: 96\nXcursor.size:\t20\n*.foreground: black");
                testing::write_text_file(session.home().parent_path() / "xrdb-resources", "Xft.dpi:\t96\nXcursor.size:\t20\n");
                add_xrdb_keeping_resources(session);
            } },
        { "nothing set, with Plasma installed",
            [](testing::DesktopSession& session, auto const&) {
                // There is no kcminputrc here, only Plasma's tool. The size must still be written
                // for Plasma, which makes the file, and the restore must then remove it again and
                // not leave an empty one.
                session.add_tool("plasma-apply-cursortheme", "exit 0");
                testing::write_text_file(session.home().parent_path() / "xrdb-resources", "Xft.dpi:\t96\n");
                add_xrdb_keeping_resources(session);
            } },
        { "a ~/.Xresources that is a link, and Plasma's file without a size",
            [](testing::DesktopSession& session, std::filesystem::path const& elsewhere) {
                testing::write_text_file(elsewhere / "Xresources", "Xcursor.size: 20\n");
                std::filesystem::create_symlink(elsewhere / "Xresources", session.home() / ".Xresources");
                testing::write_text_file(session.home() / ".config" / "kcminputrc", "[Mouse]\ncursorTheme=Bibata\n");
            } },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        testing::DesktopSession session;
        use_sized_theme(session);
        add_xfconf_keeping_properties(session);
        ::setenv("DISPLAY", ":tamsi-test", 1);
        auto elsewhere = session.home().parent_path() / "elsewhere";
        std::filesystem::create_directories(elsewhere);
        test.arrange(session, elsewhere);
        // All places are recorded after the arrangement and before the command, each in a form
        // that also tells "nothing" from "empty". The same expressions are compared once more
        // after the restore.
        auto const gnome = gnome_cursor_size();
        auto const xfce = file_entry(xfce_property(session, "CursorThemeSize"));
        auto const kde = file_entry(session.home() / ".config" / "kcminputrc");
        auto const xresources = file_entry(session.home() / ".Xresources");
        auto const linked = testing::read_text_file(elsewhere / "Xresources");
        auto const resources = xrdb_resources(session);

        auto set = set_size(32);
        ASSERT_EQ(set.exit_code, 0) << set.errors;
        EXPECT_EQ(set.output, "");
        EXPECT_EQ(get_size().output, "{\"size\":32,\"sizes\":[24,32,48]}\n");
        EXPECT_EQ(gnome_cursor_size(), "32\n");
        EXPECT_EQ(testing::read_text_file(xfce_property(session, "CursorThemeSize")), "32");
        auto kde_now = testing::read_text_file(session.home() / ".config" / "kcminputrc");
        EXPECT_EQ(ini_value(kde_now, "Mouse", "cursorSize"), "32") << kde_now;
        // Only the first case has a plain file here, which is why its whole text can stand in the
        // expectation. The size's line is written with a colon and a space in place of the tab,
        // and the other lines and the missing final line end stay as they were.
        if (xresources.starts_with("file")) {
            EXPECT_EQ(file_entry(session.home() / ".Xresources"), "file: ! mine\nXft.dpi: 96\nXcursor.size: 32\n*.foreground: black");
        } else {
            EXPECT_EQ(file_entry(session.home() / ".Xresources"), xresources) << "a link or nothing stays as it was";
        }
        EXPECT_EQ(testing::read_text_file(elsewhere / "Xresources"), linked) << "never written through the link";
        // The third case has no resources and no xrdb, so there is nothing to find. In the second
        // case the resources held no size at first, and the merge has to add the line next to the
        // one for the dpi.
        if (!resources.empty()) {
            EXPECT_NE(xrdb_resources(session).find("Xcursor.size:\t32\n"), std::string::npos) << xrdb_resources(session);
        }

        auto restored = restore();
        ASSERT_EQ(restored.exit_code, 0) << restored.errors;
        EXPECT_EQ(gnome_cursor_size(), gnome);
        EXPECT_EQ(file_entry(xfce_property(session, "CursorThemeSize")), xfce);
        EXPECT_EQ(file_entry(session.home() / ".config" / "kcminputrc"), kde);
        EXPECT_EQ(file_entry(session.home() / ".Xresources"), xresources);
        EXPECT_EQ(testing::read_text_file(elsewhere / "Xresources"), linked);
        EXPECT_EQ(xrdb_resources(session), resources);
        EXPECT_FALSE(std::filesystem::exists(session.app_folder() / "cursor-size-backup.json")) << "the next change records afresh";
        // The files handed to xrdb must not pile up in the program's folder: no name with this
        // prefix may be left after the restore.
        EXPECT_TRUE(session.names_starting(session.app_folder(), "cursor-size-resources").empty());
        ::unsetenv("DISPLAY");
    }
}

TEST_F(CursorTheme, ASizeNotOfferedOrAFailingToolLeavesThePreviousSize)
{
    struct Case {
        char const* name;
        int size;
        // The tool that fails, its body (after the keeping tool's), and the error.
        std::function<void(testing::DesktopSession&)> break_tool;
        std::string error;
    };
    Case const cases[] = {
        { "a size the theme has not", 40, [](testing::DesktopSession&) {}, "The active cursors have no size 40" },
        { "xrdb that cannot reach the display", 48,
            [](testing::DesktopSession& session) { session.add_tool("xrdb", "case \"$*\" in *-merge*) echo \"xrdb: Can't open display ':tamsi-test'\" >&2; exit 1;; esac"); },
            "xrdb failed: xrdb: Can't open display ':tamsi-test'" },
        { "an XFCE tool killed as it sets the size", 48,
            [](testing::DesktopSession& session) {
                // The working tool is copied aside before a wrapper takes its name. The wrapper
                // kills itself on a call that sets the size and passes every other call on to the
                // copy. A shell reports a death by signal 9 as 128 + 9 = 137, the code in the
                // expected message.
                auto keeping = session.home().parent_path() / "xfconf-keeping";
                std::filesystem::copy_file(session.home().parent_path() / "tools" / "xfconf-query", keeping);
                session.add_tool("xfconf-query", "case \"$*\" in *CursorThemeSize*' -s '*) kill -9 $$;; esac\nexec '" + keeping.string() + "' \"$@\"");
            },
            "xfconf-query failed with exit code 137" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        testing::DesktopSession session;
        use_sized_theme(session);
        add_xfconf_keeping_properties(session);
        session.add_tool("plasma-apply-cursortheme", "exit 0");
        ::setenv("DISPLAY", ":tamsi-test", 1);
        testing::run_shell("GSETTINGS_BACKEND=keyfile /usr/bin/gsettings set org.gnome.desktop.interface cursor-size 20");
        testing::write_text_file(xfce_property(session, "CursorThemeSize"), "20");
        std::string const xresources = "Xcursor.size: 20\n";
        testing::write_text_file(session.home() / ".Xresources", xresources);
        testing::write_text_file(session.home().parent_path() / "xrdb-resources", "Xcursor.size:\t20\n");
        add_xrdb_keeping_resources(session);
        // The breaking comes last, because it replaces tools arranged above and, in the XFCE case,
        // copies the one already there.
        test.break_tool(session);

        auto failed = set_size(test.size);
        EXPECT_EQ(failed.exit_code, 1);
        EXPECT_EQ(failed.errors, test.error + "\n");
        EXPECT_EQ(gnome_cursor_size(), "20\n");
        // In the XFCE case the rollback's own call is killed as well. The file still holds 20
        // because the wrapper dies before the copy that would write it is started.
        EXPECT_EQ(testing::read_text_file(xfce_property(session, "CursorThemeSize")), "20");
        EXPECT_FALSE(std::filesystem::exists(session.home() / ".config" / "kcminputrc")) << "the file made for Plasma is gone again";
        EXPECT_EQ(testing::read_text_file(session.home() / ".Xresources"), xresources);
        EXPECT_EQ(testing::read_text_file(session.home().parent_path() / "xrdb-resources"), "Xcursor.size:\t20\n");
        EXPECT_EQ(get_size().output, "{\"size\":20,\"sizes\":[24,32,48]}\n");
        // Size 40 is not among the theme's 24, 32 and 48 and must be turned down before anything
        // begins: no backup is written and XFCE's tool is called only to read. The other cases get
        // as far as writing and have to undo it.
        if (test.size == 40) {
            EXPECT_FALSE(std::filesystem::exists(session.app_folder() / "cursor-size-backup.json"));
            for (auto const& call : session.tool_log("xfconf-query"))
                EXPECT_EQ(call.find(" -s "), std::string::npos) << call;
        }
        ::unsetenv("DISPLAY");
    }
}

// A restore that fails, in the size's part or in the theme's after it, leaves the size that was
// set, and its backup for the next try.
TEST_F(CursorTheme, ARestoreThatFailsLeavesTheSizeThatWasSet)
{
    // A way for the restore to fail after a size was set, with the error it gives. The theme
    // decides which part fails: with Sized the size's own step hits the obstacle, while a
    // generated theme's name also gives the theme's part something to reset.
    struct Case {
        char const* name;
        std::function<void(testing::DesktopSession&)> inject;
        std::string error;
        // GNOME's theme as the restore finds it.
        std::string theme;
    };
    Case const cases[] = {
        { "a settings store that cannot be written", [](testing::DesktopSession& session) { session.make_settings_read_only(); },
            "GSettings could not keep org.gnome.desktop.interface cursor-size: the key is not writable", "Sized" },
        // Without a theme backup, only a setting that names a generated theme would be reset.
        { "a settings store in this program's memory only", [](testing::DesktopSession&) { ::setenv("GSETTINGS_BACKEND", "memory", 1); },
            "GSettings could not keep org.gnome.desktop.interface cursor-size: no settings store is available, only this program's memory",
            "tamsi-cursors-gone-1" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        testing::DesktopSession session;
        use_sized_theme(session);
        add_xfconf_keeping_properties(session);
        testing::run_shell("GSETTINGS_BACKEND=keyfile /usr/bin/gsettings set org.gnome.desktop.interface cursor-size 20");
        testing::write_text_file(session.home() / ".Xresources", "Xcursor.size: 20\n");
        // The size is set while the store still works, so the backup read next is a good one. Only
        // then do the theme's name and the obstacle change; a store that is already read-only
        // would refuse the line that sets the theme.
        ASSERT_EQ(set_size(48).exit_code, 0);
        auto backup = testing::read_text_file(session.app_folder() / "cursor-size-backup.json");
        session.set_gnome_cursor_theme(test.theme);
        test.inject(session);

        auto failed = restore();
        EXPECT_EQ(failed.exit_code, 1);
        EXPECT_EQ(failed.errors, test.error + "\n");
        // The restore would bring every place back to its earlier value, 20 in two of them.
        // Finding 48 everywhere means that whatever it had put back before the failure was changed
        // forward again, so the places do not end up divided between two sizes.
        EXPECT_EQ(gnome_cursor_size(), "48\n");
        EXPECT_EQ(testing::read_text_file(xfce_property(session, "CursorThemeSize")), "48");
        EXPECT_EQ(testing::read_text_file(session.home() / ".Xresources"), "Xcursor.size: 48\n");
        EXPECT_EQ(testing::read_text_file(session.app_folder() / "cursor-size-backup.json"), backup);
    }
}

// The sizes offered are the nominal sizes of the active theme's arrow where Xcursor finds it;
// without one that can be read, the common sizes.
TEST_F(CursorTheme, TheSizesOfferedAreThoseOfTheActiveArrow)
{
    // These sizes are the answer when no arrow can be read, either because its file is no Xcursor
    // file or because no theme is named. A test that got them by accident would not notice, so the
    // other cases use lists that differ from this one.
    std::string const common = "[24,32,48,64,96]";
    struct Case {
        char const* name;
        std::function<void(testing::DesktopSession&, std::filesystem::path const& system)> arrange;
        std::string sizes;
    };
    Case const cases[] = {
        { "a theme's left_ptr, found before a copy further down the search order",
            [](testing::DesktopSession& session, std::filesystem::path const& system) {
                // Two themes share a name, and the one in the user's folder must win. Its sizes
                // are given as 64, 32 and expected ascending; a search that began in the system
                // folder would answer with 24 alone.
                write_sized_cursor(session.themes() / "Mine" / "cursors" / "left_ptr", { 64, 32 });
                write_sized_cursor(system / "Mine" / "cursors" / "left_ptr", { 24 });
                session.set_gnome_cursor_theme("Mine");
            },
            "[32,64]" },
        { "a theme with only default, as a link",
            [](testing::DesktopSession& session, std::filesystem::path const& system) {
                write_sized_cursor(system / "Mine" / "cursors" / "arrow", { 16, 32 });
                // The link is relative, so it resolves inside the cursors folder. The theme has no
                // left_ptr at all, and its size can only be found by trying "default" as a further
                // name and following it.
                std::filesystem::create_symlink("arrow", system / "Mine" / "cursors" / "default");
                session.set_gnome_cursor_theme("Mine");
            },
            "[16,32]" },
        { "an arrow that is no Xcursor file",
            [](testing::DesktopSession& session, std::filesystem::path const& system) {
                make_theme(system / "Mine", std::nullopt);
                session.set_gnome_cursor_theme("Mine");
            },
            common },
        { "no theme named anywhere",
            [](testing::DesktopSession&, auto const&) { ::unsetenv("GSETTINGS_SCHEMA_DIR"); }, common },
        { "a pack's generated theme",
            [](testing::DesktopSession&, auto const&) { ASSERT_EQ(apply(import_real_pack("telegram")).exit_code, 0); }, "[32,48]" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        testing::DesktopSession session;
        auto system = use_system_folder(session);
        test.arrange(session, system);
        auto run = get_size();
        ASSERT_EQ(run.exit_code, 0) << run.errors;
        // Only the list of sizes is compared, up to the closing brace. The size in use comes
        // before it in the answer and is not what these cases are about.
        EXPECT_NE(run.output.find(",\"sizes\":" + test.sizes + "}"), std::string::npos) << run.output;
    }
}

}

namespace tamsi {

namespace {

// The calls in a tool's log that change a value.
std::vector<std::string> changing_calls(testing::DesktopSession const& session, std::string const& tool)
{
    // A call counts as a change if it is a set or reset of gsettings, or sets with -s or ends in
    // -r as xfconf-query does. Reading calls are left out, because a command that must change
    // nothing is still free to look.
    std::vector<std::string> calls;
    for (auto const& call : session.tool_log(tool)) {
        if (call.starts_with("set ") || call.starts_with("reset ") || call.find(" -s ") != std::string::npos || call.ends_with(" -r"))
            calls.push_back(call);
    }
    return calls;
}

}

// Settings that a desktop cannot give are that desktop's absence: apply, size and restore go on
// with the others.
TEST_F(CursorTheme, ADesktopWhoseSettingsCannotBeUsedIsSkipped)
{
    // A desktop that is present but whose settings cannot be used. The check looks at what must
    // have been left alone there, while the loop itself checks that XFCE, which works in every
    // case, was written and put back.
    struct Case {
        char const* name;
        std::function<void(testing::DesktopSession&)> arrange;
        std::function<void(testing::DesktopSession&)> check;
    };
    Case const cases[] = {
        { "GSettings with no schemas installed",
            [](testing::DesktopSession& session) {
                session.add_plasma_tool();
                auto empty = session.home().parent_path() / "no-schemas";
                std::filesystem::create_directories(empty);
                ::setenv("XDG_DATA_DIRS", empty.c_str(), 1);
            },
            [](testing::DesktopSession& session) { EXPECT_FALSE(std::filesystem::exists(session.settings_keyfile())); } },
        { "a folder where kcminputrc would be",
            [](testing::DesktopSession& session) {
                session.add_tool("plasma-apply-cursortheme", "exit 0");
                // Writing a file below this path turns kcminputrc itself into a folder, which can
                // be neither read nor replaced as a settings file. The size has to go on without
                // Plasma and must leave the folder's one file as its only content.
                testing::write_text_file(session.plasma_file() / "mine", "kept");
            },
            [](testing::DesktopSession& session) {
                EXPECT_EQ(testing::read_text_file(session.plasma_file() / "mine"), "kept");
                EXPECT_EQ(session.names_starting(session.plasma_file(), ""), std::vector<std::string> { "mine" });
            } },
    };
    auto pack = import_real_pack("capitaine");
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        testing::DesktopSession session;
        ASSERT_EQ(import_real_pack("capitaine"), pack);
        add_xfconf_keeping_properties(session);
        test.arrange(session);

        // The elements of a braced list are evaluated from left to right, so apply, size and
        // restore run in this order. All three have finished before the first exit code is
        // checked, and a failure early on does not keep the restore from running.
        for (auto const& run : { apply(pack), set_size(32), restore() })
            EXPECT_EQ(run.exit_code, 0) << run.errors;
        EXPECT_FALSE(std::filesystem::exists(xfce_property(session, "CursorThemeName"))) << "XFCE's setting, never set before, is unset again";
        EXPECT_FALSE(std::filesystem::exists(session.default_index()));
        test.check(session);
    }
}

// Restore writes only what apply and the size changed; kcminputrc comes back byte for byte in
// every shape, its duplicate keys and empty groups included, and a ~/.icons made for the theme goes.
TEST_F(CursorTheme, RestoreChangesOnlyWhatWasChanged)
{
    {
        SCOPED_TRACE("nothing changed by this program");
        // Tools for XFCE and Plasma are installed, so the restore has every opportunity to write
        // defaults. With no backup there is nothing to give back, and the keyfile's bytes and the
        // tools' logs must show that it kept still.
        add_xfconf_keeping_properties(m_session);
        m_session.add_plasma_tool();
        m_session.set_gnome_cursor_theme("Bibata");
        testing::write_text_file(m_session.plasma_file(), "[Mouse]\ncursorTheme=Bibata\n");
        auto settings = m_session.settings_keyfile_bytes();
        auto restored = restore();
        EXPECT_EQ(restored.exit_code, 0) << restored.errors;
        EXPECT_EQ(m_session.settings_keyfile_bytes(), settings);
        EXPECT_TRUE(changing_calls(m_session, "xfconf-query").empty());
        EXPECT_TRUE(m_session.tool_log("plasma-apply-cursortheme").empty());
        EXPECT_EQ(m_session.gnome_cursor_theme(), "'Bibata'");
    }

    struct Case {
        char const* name;
        std::optional<std::string> kcminputrc;
    };
    // The shapes are chosen for what a careless writer would change: a file that must vanish
    // again, an empty one that must not, repeated keys, a group with no keys, a missing final line
    // end, spaces around the sign and keys of the same name in a group that is not Plasma's.
    Case const cases[] = {
        { "no file", std::nullopt },
        { "an empty file", "" },
        { "duplicate keys", "[Mouse]\ncursorSize=40\ncursorTheme=Old\ncursorSize=42\ncursorTheme=Older\n" },
        { "an empty Mouse group", "[General]\nfoo=1\n[Mouse]\n" },
        { "no Mouse group and no final line end", "[General]\nfoo=1" },
        { "two Mouse groups with CR LF", "[Mouse]\r\ncursorSize = 40\r\n\r\n[Keyboard]\r\nx=1\r\n[Mouse]\r\nAcceleration=2\r\n" },
        { "keys in another group only", "[Other]\ncursorSize=40\ncursorTheme=Mine\n" },
    };
    auto pack = import_real_pack("capitaine");
    for (auto const& test : cases) {
        // Theme and size have separate backups but share this file, so whichever runs second
        // records it with the first one's line already in it. Restoring has to give the original
        // bytes whichever order they were written in.
        for (bool size_first : { true, false }) {
            SCOPED_TRACE(std::string(test.name) + (size_first ? ", size first" : ", apply first"));
            testing::DesktopSession session;
            ASSERT_EQ(import_real_pack("capitaine"), pack);
            session.add_tool("plasma-apply-cursortheme", "exit 0");
            if (test.kcminputrc)
                testing::write_text_file(session.plasma_file(), *test.kcminputrc);
            auto const before = file_entry(session.plasma_file());

            auto first = size_first ? set_size(32) : apply(pack);
            auto second = size_first ? apply(pack) : set_size(32);
            ASSERT_EQ(first.exit_code, 0) << first.errors;
            ASSERT_EQ(second.exit_code, 0) << second.errors;
            EXPECT_EQ(ini_value(testing::read_text_file(session.plasma_file()), "Mouse", "cursorSize"), "32");
            auto restored = restore();
            ASSERT_EQ(restored.exit_code, 0) << restored.errors;
            EXPECT_EQ(file_entry(session.plasma_file()), before);
            EXPECT_FALSE(std::filesystem::exists(session.legacy_themes())) << "the ~/.icons made for the theme goes";
        }
    }
    // A key that was never set and a key set to the default read the same through gsettings, and
    // only the keyfile tells them apart. The restore must reset the first and write the second, or
    // a later change of the default would affect the user differently.
    for (bool set_to_default : { false, true }) {
        SCOPED_TRACE(set_to_default ? "GNOME's keys set to their defaults" : "GNOME's keys never set");
        testing::DesktopSession session;
        ASSERT_EQ(import_real_pack("capitaine"), pack);
        auto keyfile = session.home() / ".config" / "glib-2.0" / "settings" / "keyfile";
        if (set_to_default) {
            session.set_gnome_cursor_theme("Adwaita");
            testing::run_shell("GSETTINGS_BACKEND=keyfile /usr/bin/gsettings set org.gnome.desktop.interface cursor-size 24");
        }
        ASSERT_EQ(apply(pack).exit_code, 0);
        ASSERT_EQ(set_size(32).exit_code, 0);
        ASSERT_EQ(restore().exit_code, 0);
        auto text = std::filesystem::exists(keyfile) ? testing::read_text_file(keyfile) : "";
        EXPECT_EQ(ini_value(text, "org/gnome/desktop/interface", "cursor-theme"), set_to_default ? std::optional<std::string>("'Adwaita'") : std::nullopt)
            << text;
        EXPECT_EQ(ini_value(text, "org/gnome/desktop/interface", "cursor-size"), set_to_default ? std::optional<std::string>("24") : std::nullopt) << text;
    }
    {
        SCOPED_TRACE("Plasma's tool writing its theme, with the user's theme and size there before");
        testing::DesktopSession session;
        ASSERT_EQ(import_real_pack("capitaine"), pack);
        session.add_plasma_tool();
        std::string const users = "[General]\nfoo=1\n\n[Mouse]\ncursorTheme=Mine\ncursorSize=40\n";
        testing::write_text_file(session.plasma_file(), users);
        // The folder exists for the user's own theme before the apply, so the program must not
        // treat ~/.icons as one it made. It is the opposite of the cases above, where the folder
        // has to go.
        std::filesystem::create_directories(session.legacy_themes() / "Mine");
        ASSERT_EQ(apply(pack).exit_code, 0);
        ASSERT_EQ(set_size(32).exit_code, 0);
        ASSERT_EQ(restore().exit_code, 0);
        // Here Plasma's file did name a theme, so the tool is called with Mine and not with the
        // fallback. The tool writes the file as well, yet the bytes must match the user's in the
        // end, with the order of the keys and the blank line.
        EXPECT_EQ(session.tool_log("plasma-apply-cursortheme").back(), "Mine");
        EXPECT_EQ(testing::read_text_file(session.plasma_file()), users);
        EXPECT_TRUE(std::filesystem::is_directory(session.legacy_themes() / "Mine")) << "a ~/.icons that was there stays";
    }
}

// A value a tool printed that it could not take back is recorded as the desktop's default, and a
// backup that holds one (written before values were checked) puts back every other value.
TEST_F(CursorTheme, ARecordedValueThatCannotGoBackIsReset)
{
    struct Case {
        char const* name;
        std::function<CliRun(testing::DesktopSession&)> change;
        // The key of GNOME's whose line the keyfile no longer has after the restore.
        std::string reset_key;
    };
    // A line of GNOME's interface group in the keyfile that holds no value of its key's type, which
    // GSettings reads as the default.
    auto keyfile_holding = [](testing::DesktopSession& session, std::string const& line) {
        // The line is added at the end of the keyfile and so falls into the group that stands last
        // there. It works because GNOME's theme was set before, which gave the keyfile that group.
        auto keyfile = session.settings_keyfile_bytes();
        testing::write_text_file(session.settings_keyfile(), keyfile + "\n" + line + "\n");
    };
    Case const cases[] = {
        { "a size the keyfile holds as garbage",
            [&](testing::DesktopSession& session) {
                keyfile_holding(session, "cursor-size=uint32 twenty");
                return set_size(32);
            },
            "cursor-size" },
        { "a size backup written before values were checked",
            [](testing::DesktopSession& session) {
                session.gsettings("set org.gnome.desktop.interface cursor-size 48");
                testing::write_text_file(xfce_property(session, "CursorThemeSize"), "48");
                // The backup is written by hand, together with the state it would belong to,
                // because the program itself no longer records such a value. XFCE's 20 is good and
                // differs from the current 48, so it can be seen whether it went back.
                testing::write_text_file(session.app_folder() / "cursor-size-backup.json",
                    "{\"gnome\":\"garbage\",\"xfce\":\"20\",\"kdeFile\":\"none\",\"kde\":null,\"xresourcesFile\":\"none\",\"xresources\":null,\"xrdb\":null}\n");
                return CliRun { 0, "", "" };
            },
            "reset org.gnome.desktop.interface cursor-size" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        testing::DesktopSession session;
        use_sized_theme(session);
        add_xfconf_keeping_properties(session);
        auto changed = test.change(session);
        ASSERT_EQ(changed.exit_code, 0) << changed.errors;

        auto restored = restore();
        EXPECT_EQ(restored.exit_code, 0) << restored.errors;
        auto keyfile = session.settings_keyfile_bytes();
        // The group is still there because it also holds the theme, which was never changed.
        // Resetting one key must not take the whole group along.
        EXPECT_NE(keyfile.find("[org/gnome/desktop/interface]"), std::string::npos) << keyfile;
        EXPECT_EQ(keyfile.find(test.reset_key + "="), std::string::npos) << keyfile;
        if (std::string(test.name).starts_with("a size backup")) {
            // The garbage in GNOME's member must not stop the restore or make it leave out the
            // places after it.
            EXPECT_EQ(testing::read_text_file(xfce_property(session, "CursorThemeSize")), "20") << "the other values go back";
        }
        EXPECT_FALSE(std::filesystem::exists(session.app_folder() / "cursor-size-backup.json"));
        EXPECT_FALSE(std::filesystem::exists(session.app_folder() / "cursor-theme-backup.json"));
    }
}

}

namespace tamsi {

// The toolkits' and compositors' own files get the theme and the size where they exist, only their
// cursor lines; restore gives each back byte for byte, and a file that was not there is never made.
TEST_F(CursorTheme, TheToolkitAndCompositorFilesThatExistGetTheCursorAndGiveItBack)
{
    // One file that may name the cursor, with its content before the apply and the group and keys
    // to look up afterwards. The group is empty for files that have none, and the quote is empty
    // except where the format writes strings in quotes.
    struct Case {
        char const* name;
        // Under the home folder.
        std::string file;
        std::string content;
        std::string group;
        std::string theme_key;
        std::string size_key;
        // How the theme's name is written.
        std::string quote;
    };
    Case const cases[] = {
        { "GTK 3", ".config/gtk-3.0/settings.ini", "[Settings]\ngtk-theme-name=Adwaita\ngtk-cursor-theme-name=Bibata\n", "Settings", "gtk-cursor-theme-name",
            "gtk-cursor-theme-size", "" },
        { "GTK 4 with CR LF and no cursor lines", ".config/gtk-4.0/settings.ini", "[Settings]\r\ngtk-application-prefer-dark-theme=1\r\n", "Settings",
            "gtk-cursor-theme-name", "gtk-cursor-theme-size", "" },
        { "GTK 2 with spaces around the sign and a style", ".gtkrc-2.0",
            "include \"/home/me/.gtkrc.mine\"\ngtk-cursor-theme-name = \"Bibata\"\nstyle \"x\" {\n  bg[NORMAL] = \"#fff\"\n}\n", "", "gtk-cursor-theme-name",
            "gtk-cursor-theme-size", "\"" },
        { "LXQt", ".config/lxqt/session.conf", "[General]\nwindow_manager=openbox\n\n[Mouse]\ncursor_size=40\n", "Mouse", "cursor_theme", "cursor_size", "" },
        { "Wayfire with a duplicate key and no input group", ".config/wayfire.ini", "[core]\nplugins=cube\ncursor_size=40\ncursor_size=42", "input", "cursor_theme",
            "cursor_size", "" },
        { "labwc with no final line end and no cursor lines", ".config/labwc/environment", "XKB_DEFAULT_LAYOUT=se\n# mine\nMOZ_ENABLE_WAYLAND=1", "", "XCURSOR_THEME",
            "XCURSOR_SIZE", "" },
        { "labwc with the size set twice", ".config/labwc/environment", "XCURSOR_SIZE=40\nXKB_DEFAULT_LAYOUT=se\nXCURSOR_SIZE=48\n", "", "XCURSOR_THEME",
            "XCURSOR_SIZE", "" },
    };
    // Every path the program could write, including the one in environment.d. In each case only
    // the file under test exists, so finding any of the others means that the program made a file
    // the user never had.
    std::vector<std::string> const every_file { ".config/gtk-3.0/settings.ini", ".config/gtk-4.0/settings.ini", ".gtkrc-2.0", ".config/lxqt/session.conf",
        ".config/wayfire.ini", ".config/labwc/environment", ".config/environment.d/60-tamsi-cursors.conf" };
    auto pack = import_real_pack("capitaine");
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        testing::DesktopSession session;
        ASSERT_EQ(import_real_pack("capitaine"), pack);
        auto const path = session.home() / test.file;
        testing::write_text_file(path, test.content);

        auto applied = apply(pack);
        ASSERT_EQ(applied.exit_code, 0) << applied.errors;
        // The value is read by group and key, so a line added to the wrong group is not found.
        // That matters for the Wayfire case, whose size keys stand in another group and whose own
        // group has to be added first.
        EXPECT_EQ(ini_value(testing::read_text_file(path), test.group, test.theme_key), test.quote + default_theme(session) + test.quote);
        auto sized = set_size(32);
        ASSERT_EQ(sized.exit_code, 0) << sized.errors;
        EXPECT_EQ(ini_value(testing::read_text_file(path), test.group, test.size_key), "32");
        for (auto const& other : every_file) {
            if (other != test.file) {
                EXPECT_FALSE(std::filesystem::exists(session.home() / other)) << other << " is never made";
            }
        }
        auto restored = restore();
        ASSERT_EQ(restored.exit_code, 0) << restored.errors;
        // The comparison covers the whole text, after both the theme and the size have been
        // written into it: line ends, comments, duplicate keys and a missing final line end
        // included.
        EXPECT_EQ(testing::read_text_file(path), test.content);
    }

    {
        SCOPED_TRACE("the session's environment: a file of this program's own, where the folder exists");
        testing::DesktopSession session;
        ASSERT_EQ(import_real_pack("capitaine"), pack);
        auto const folder = session.home() / ".config" / "environment.d";
        // The folder alone is the condition here, unlike the cases above, where the file must
        // exist. The user's file beside it is there to show that neither the apply nor the restore
        // touches what else lies in the folder.
        std::filesystem::create_directories(folder);
        testing::write_text_file(folder / "10-mine.conf", "EDITOR=vi\n");
        ASSERT_EQ(apply(pack).exit_code, 0);
        auto const path = folder / "60-tamsi-cursors.conf";
        EXPECT_EQ(testing::read_text_file(path), "XCURSOR_THEME=" + default_theme(session) + "\n");
        ASSERT_EQ(set_size(32).exit_code, 0);
        // The theme's line stays as it was when the size is added, so the two commands share one
        // file. The restore may remove it entirely only after both lines are gone.
        EXPECT_EQ(testing::read_text_file(path), "XCURSOR_THEME=" + default_theme(session) + "\nXCURSOR_SIZE=32\n");
        auto restored = restore();
        ASSERT_EQ(restored.exit_code, 0) << restored.errors;
        EXPECT_EQ(testing::entry_names(folder), std::set<std::string> { "10-mine.conf" });
        EXPECT_EQ(testing::read_text_file(folder / "10-mine.conf"), "EDITOR=vi\n");
    }

    SCOPED_TRACE("a file that cannot be written rolls every place back");
    testing::DesktopSession session;
    ASSERT_EQ(import_real_pack("capitaine"), pack);
    auto const path = session.home() / ".config" / "gtk-3.0" / "settings.ini";
    std::string const users = "[Settings]\ngtk-cursor-theme-name=Bibata\n";
    testing::write_text_file(path, users);
    // A folder in place of the partial file makes the write fail, while settings.ini itself can
    // still be read. It has to be there before the apply, which must then take back GNOME's theme,
    // the default index and the generated theme.
    std::filesystem::create_directories(session.home() / ".config" / "gtk-3.0" / "settings.ini.tamsi-partial");
    session.set_gnome_cursor_theme("Bibata");
    auto failed = apply(pack);
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.errors, "Could not write " + path.string() + ": Is a directory (os error 21)\n");
    EXPECT_EQ(session.gnome_cursor_theme(), "'Bibata'");
    EXPECT_EQ(testing::read_text_file(path), users);
    EXPECT_FALSE(std::filesystem::exists(session.default_index()));
    EXPECT_TRUE(session.names_starting(session.themes(), "tamsi-cursors-").empty());
}

}

namespace tamsi {

namespace {

// The values GSettings holds for `schema`'s `key`, as gsettings prints them.
std::string schema_value(testing::DesktopSession const& session, std::string const& schema, std::string const& key)
{
    return session.gsettings("get " + schema + " " + key);
}

// The keyfile's group of a schema's keys: a desktop whose schema is left alone has none.
std::string schema_group(std::string const& schema)
{
    // The keyfile groups keys by the schema's path, not by its id. For Cinnamon the two agree,
    // with slashes for dots, but MATE's org.mate.peripherals-mouse has a path with "desktop" in
    // it, so it cannot be derived. Every id other than Cinnamon's gives MATE's group.
    return schema == "org.cinnamon.desktop.interface" ? "[org/cinnamon/desktop/interface]" : "[org/mate/desktop/peripherals/mouse]";
}

}

// Cinnamon and MATE keep the cursor in schemas of their own: written while their desktop runs, put
// back by restore; another desktop's schema is left alone.
TEST_F(CursorTheme, CinnamonAndMateGetTheCursorWhileTheyRun)
{
    struct Case {
        char const* desktop;
        std::string schema;
        std::string other_schema;
    };
    Case const cases[] = {
        { "X-Cinnamon", "org.cinnamon.desktop.interface", "org.mate.peripherals-mouse" },
        { "MATE", "org.mate.peripherals-mouse", "org.cinnamon.desktop.interface" },
    };
    auto pack = import_real_pack("capitaine");
    for (auto const& test : cases) {
        SCOPED_TRACE(test.desktop);
        testing::DesktopSession session;
        ASSERT_EQ(import_real_pack("capitaine"), pack);
        session.add_schemas(TAMSI_TEST_SCHEMAS);
        ::setenv("XDG_CURRENT_DESKTOP", test.desktop, 1);
        // The desktop's own values differ from GNOME's, so a restore that wrote GNOME's theme or
        // size into this schema would be noticed.
        session.gsettings("set " + test.schema + " cursor-theme Mint-Y");
        session.gsettings("set " + test.schema + " cursor-size 30");

        auto sized = set_size(32);
        ASSERT_EQ(sized.exit_code, 0) << sized.errors;
        auto applied = apply(pack);
        ASSERT_EQ(applied.exit_code, 0) << applied.errors;
        EXPECT_EQ(schema_value(session, test.schema, "cursor-theme"), "'" + default_theme(session) + "'");
        EXPECT_EQ(schema_value(session, test.schema, "cursor-size"), "32");
        auto restored = restore();
        ASSERT_EQ(restored.exit_code, 0) << restored.errors;
        EXPECT_EQ(schema_value(session, test.schema, "cursor-theme"), "'Mint-Y'");
        EXPECT_EQ(schema_value(session, test.schema, "cursor-size"), "30");
        // The other desktop's schema is installed as well but its desktop is not running. Not even
        // a reset may have been written there, since the group's name would then be in the
        // keyfile.
        EXPECT_EQ(session.settings_keyfile_bytes().find(schema_group(test.other_schema)), std::string::npos) << session.settings_keyfile_bytes();

        // A store that refuses the theme rolls every place back.
        session.set_gnome_cursor_theme("Bibata");
        session.make_settings_read_only();
        // This apply starts from the restored state, so Mint-Y and Bibata are the values to come
        // back to. The error names GNOME's key, while this schema's value is checked too, because
        // both live in the same store.
        auto failed = apply(pack);
        EXPECT_EQ(failed.exit_code, 1);
        EXPECT_EQ(failed.errors, "GSettings could not keep org.gnome.desktop.interface cursor-theme: the key is not writable\n");
        EXPECT_EQ(session.gnome_cursor_theme(), "'Bibata'");
        EXPECT_EQ(schema_value(session, test.schema, "cursor-theme"), "'Mint-Y'");
        EXPECT_TRUE(session.names_starting(session.themes(), "tamsi-cursors-").empty());
        ::unsetenv("XDG_CURRENT_DESKTOP");
    }
}

}

namespace tamsi {

// The report of where the cursor is set reads every place that exists, marks the ones that disagree
// and names the traps, changing nothing; after an apply every place agrees.
TEST_F(CursorTheme, WhereTheCursorIsSetIsReportedAndAgreesAfterAnApply)
{
    auto pack = import_real_pack("capitaine");
    add_xfconf_keeping_properties(m_session);
    m_session.set_gnome_cursor_theme("Bibata");
    testing::write_text_file(xfce_property(m_session, "CursorThemeName"), "Mine");
    auto gtk = m_session.home() / ".config" / "gtk-3.0" / "settings.ini";
    std::string const gtk_text = "[Settings]\ngtk-cursor-theme-name=Mine\ngtk-cursor-theme-size=48\n";
    testing::write_text_file(gtk, gtk_text);
    // The folder is called Mine and its index says My Theme, and its cursors folder holds a
    // Windows file. One theme thus sets two of the traps, and the third comes from Bibata, which
    // GNOME names but no folder holds.
    testing::write_text_file(m_session.legacy_themes() / "Mine" / "index.theme", "[Icon Theme]\nName=My Theme\n");
    testing::write_text_file(m_session.legacy_themes() / "Mine" / "cursors" / "arrow.cur", "windows");

    auto report = cli({ "invoke", "where_cursor_is_set" });
    ASSERT_EQ(report.exit_code, 0) << report.errors;
    rapidjson::Document json;
    json.Parse(report.output.c_str());
    ASSERT_TRUE(json.IsObject()) << report.output;
    EXPECT_STREQ(json["theme"].GetString(), "Bibata");
    std::vector<std::string> places;
    // Each place is folded into one line of place, theme, size, moment of effect and a mark for
    // disagreement, with "-" where the answer holds no text. A whole list can then be compared at
    // once, with its order.
    for (auto const& place : json["places"].GetArray())
        places.push_back(std::string(place["place"].GetString()) + " " + (place["theme"].IsString() ? place["theme"].GetString() : "-") + " "
            + (place["size"].IsString() ? place["size"].GetString() : "-") + " " + place["takesEffect"].GetString()
            + (place["disagrees"].GetBool() ? " disagrees" : ""));
    // GNOME's theme is the measure: XFCE and GTK 3 name Mine and so disagree. XFCE has no size set
    // and shows "-", while GNOME's size was never set either but reads as the schema's 24.
    EXPECT_EQ(places, (std::vector<std::string> { "GNOME Bibata 24 now", "XFCE Mine - now disagrees", "gtk3 Mine 48 nextStart disagrees" }));
    EXPECT_FALSE(json["agree"].GetBool());
    std::vector<std::string> traps;
    for (auto const& trap : json["traps"].GetArray())
        traps.emplace_back(trap.GetString());
    EXPECT_EQ(traps, (std::vector<std::string> { "GNOME names the theme Bibata, which is not installed", "The theme folder Mine calls itself My Theme: settings name the folder",
                         "The theme Mine holds Windows cursor files (.cur, .ani), which Xcursor cannot read" }));
    EXPECT_TRUE(changing_calls(m_session, "xfconf-query").empty()) << "read only";
    EXPECT_EQ(testing::read_text_file(gtk), gtk_text);
    EXPECT_EQ(m_session.gnome_cursor_theme(), "'Bibata'");

    ASSERT_EQ(apply(pack).exit_code, 0);
    ASSERT_EQ(set_size(32).exit_code, 0);
    report = cli({ "invoke", "where_cursor_is_set" });
    json.Parse(report.output.c_str());
    ASSERT_TRUE(json.IsObject()) << report.output;
    EXPECT_TRUE(json["agree"].GetBool()) << report.output;
    // Before the apply there was no default index and so three places; the apply makes the fourth.
    // Counting them keeps "agree" from being true because places were dropped from the report.
    EXPECT_EQ(json["places"].GetArray().Size(), 4u) << "the default theme joins GNOME, XFCE and GTK 3: " << report.output;
}

}

namespace tamsi {

// The compositors that take the cursor by a command while they run are told the theme and size that
// apply, the size and restore leave the settings naming; a compositor that is not running, or whose
// tool is not installed, is left alone, and a tool that fails rolls every place back.
TEST_F(CursorTheme, RunningCompositorsAreToldTheCursorAndARefusalRollsBack)
{
    // How one compositor is recognised, by a variable and its value, and how it is told: the tool
    // to call and the words that come before the theme's name and the size.
    struct Case {
        char const* name;
        char const* variable;
        char const* value;
        std::string tool;
        std::string words;
    };
    Case const cases[] = {
        { "sway", "SWAYSOCK", "/run/user/1000/sway-ipc.sock", "swaymsg", "seat * xcursor_theme" },
        { "river", "XDG_CURRENT_DESKTOP", "river", "riverctl", "xcursor-theme" },
    };
    auto const every_tool = { "swaymsg", "riverctl", "hyprctl" };
    // The variables would otherwise outlive the test, and later tests in this process would seem
    // to run under a compositor. The destructor also runs when an ASSERT leaves the test early,
    // which a call at the end would not.
    struct Unset {
        ~Unset()
        {
            for (auto name : { "SWAYSOCK", "XDG_CURRENT_DESKTOP", "HYPRLAND_INSTANCE_SIGNATURE" })
                ::unsetenv(name);
        }
    } unset_after;
    auto pack = import_real_pack("capitaine");
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        testing::DesktopSession session;
        ASSERT_EQ(import_real_pack("capitaine"), pack);
        // All three tools are installed in each session, so what decides is the variable. A
        // program that went by the installed tools would be caught by the logs of the other two,
        // which must stay empty.
        for (auto tool : every_tool)
            session.add_tool(tool, "exit 0");
        ::setenv(test.variable, test.value, 1);

        auto applied = apply(pack);
        ASSERT_EQ(applied.exit_code, 0) << applied.errors;
        auto theme = default_theme(session);
        EXPECT_EQ(session.tool_log(test.tool), std::vector<std::string> { test.words + " " + theme + " 24" });
        auto sized = set_size(32);
        ASSERT_EQ(sized.exit_code, 0) << sized.errors;
        EXPECT_EQ(session.tool_log(test.tool).back(), test.words + " " + theme + " 32");
        auto restored = restore();
        ASSERT_EQ(restored.exit_code, 0) << restored.errors;
        // GNOME's theme and size were never set: reset, they name the schema's defaults.
        auto gnome_default = session.gnome_cursor_theme();
        ASSERT_GE(gnome_default.size(), 2u);
        // gsettings prints a text in single quotes, so the first and last characters are cut off:
        // 'Adwaita' has 9 characters, and substr(1, 7) gives Adwaita. The assertion above makes
        // sure that there are two characters to cut.
        EXPECT_EQ(session.tool_log(test.tool).back(), test.words + " " + gnome_default.substr(1, gnome_default.size() - 2) + " 24");
        // One call each for apply, size and restore. A restore puts back theme and size, yet the
        // compositor must be told both in a single command.
        EXPECT_EQ(session.tool_log(test.tool).size(), 3u);
        for (auto tool : every_tool) {
            if (tool != test.tool) {
                EXPECT_TRUE(session.tool_log(tool).empty()) << tool << " is not running";
            }
        }

        SCOPED_TRACE("a refusal of the compositor's");
        // The tool refuses only generated themes. The rollback's call with the user's theme
        // therefore succeeds, and it can be checked that the compositor was told that theme last.
        session.add_tool(test.tool, "case \"$*\" in *tamsi-cursors-*) echo 'no such theme' >&2; exit 1;; esac");
        session.set_gnome_cursor_theme("Bibata");
        auto failed = apply(pack);
        EXPECT_EQ(failed.exit_code, 1);
        EXPECT_EQ(failed.errors, "Could not set the cursor of " + std::string(test.name) + ": " + test.tool + " failed: no such theme\n");
        EXPECT_EQ(session.gnome_cursor_theme(), "'Bibata'");
        EXPECT_FALSE(std::filesystem::exists(session.default_index()));
        EXPECT_TRUE(session.names_starting(session.themes(), "tamsi-cursors-").empty());
        EXPECT_EQ(session.tool_log(test.tool).back(), test.words + " Bibata 24") << "told the theme from before";
        ::unsetenv(test.variable);
    }

    SCOPED_TRACE("a compositor whose tool is not installed");
    testing::DesktopSession session;
    // Both variables say that a compositor runs, but this session has no tool for either. That
    // must count as a place that cannot be written and be skipped, not as a failure of the apply.
    ASSERT_EQ(import_real_pack("capitaine"), pack);
    ::setenv("SWAYSOCK", "/run/user/1000/sway-ipc.sock", 1);
    ::setenv("HYPRLAND_INSTANCE_SIGNATURE", "abc_123", 1);
    auto applied = apply(pack);
    EXPECT_EQ(applied.exit_code, 0) << applied.errors;
    // Nothing runs that reads the other format: the theme is written as Xcursor files only.
    EXPECT_FALSE(std::filesystem::exists(session.themes() / default_theme(session) / "manifest.hl"));
    ::unsetenv("SWAYSOCK");
    ::unsetenv("HYPRLAND_INSTANCE_SIGNATURE");
}

}

namespace tamsi {

namespace {

// The images of one Xcursor file by nominal size, each size's in the order of the file.
std::map<std::uint32_t, std::vector<XcursorImage const*>> images_by_size(XcursorImages const& images)
{
    // The map holds pointers into the list it is given, so it must not outlive that list. Its
    // order is by ascending size, and within a size the frames keep the order of the file, which
    // the caller relies on when it walks both formats side by side.
    std::map<std::uint32_t, std::vector<XcursorImage const*>> sizes;
    for (int i = 0; i < images.nimage; ++i)
        sizes[images.images[i]->size].push_back(images.images[i]);
    return sizes;
}

// One image's hotspot on one axis: in the Xcursor file, and as the hyprcursor library works it out.
struct Spot {
    // The side is needed beside the two positions because the stored hotspot is a fraction of it:
    // being one pixel off is a larger step in the fraction at 24 pixels than at 96.
    std::uint32_t side;
    std::uint32_t want;
    std::uint32_t got;
};

// The format keeps one hotspot per shape, a fraction of the side: where one fraction gives every
// image its own hotspot (each image's window of fractions, [want - 1/2, want + 1/2) / side,
// overlapping), each gets it; else, as between frames whose hotspots differ, most of them do and
// none is more than a pixel away.
void expect_hotspots(std::vector<Spot> const& spots, char const* axis)
{
    SCOPED_TRACE(axis);
    double low = 0, high = 1;
    std::size_t exact = 0;
    for (auto spot : spots) {
        // The windows are narrowed down to what all have in common. At side 32 a hotspot of 3
        // allows 2.5/32 to 3.5/32, about 0.078 to 0.109; at side 48 a hotspot of 5 allows 0.094 to
        // 0.115. The overlap is 0.094 to 0.109. A hotspot of 0 gives a negative lower end, which
        // the starting value 0 cuts off.
        low = std::max(low, (spot.want - 0.5) / spot.side);
        high = std::min(high, (spot.want + 0.5) / spot.side);
        exact += spot.got == spot.want;
        EXPECT_LE(spot.got > spot.want ? spot.got - spot.want : spot.want - spot.got, 1u) << "at size " << spot.side;
    }
    // An overlap means that one fraction can satisfy every image, so every image must be exact.
    // Frames of side 32 with hotspots 3 and 2 have windows that only touch at 2.5/32; then low is
    // not below high, and at least half have to be exact.
    if (low < high)
        EXPECT_EQ(exact, spots.size());
    else
        EXPECT_GE(exact * 2, spots.size());
}

// The theme's hyprcursor files hold what its Xcursor files hold, image for image: one shape per
// cursor file, answering to the names linked to it; each nominal size its images in order, square
// at that size, with the Xcursor delays where the size animates; the same pixels (premultiplied as
// Xcursor keeps them, transparent beyond the Xcursor image) and, as the library works it out from
// the shape's fractions, the same hotspots.
void expect_hyprcursor_theme_as_xcursor(std::filesystem::path const& folder)
{
    auto theme = testing::read_hyprcursor_theme(folder);
    ASSERT_EQ(theme.error, "");
    EXPECT_EQ(theme.manifest["name"], folder.filename().string());
    EXPECT_EQ(theme.manifest["cursors_directory"], "hyprcursors");
    // Links are grouped by their target as it is written. The targets are plain names within the
    // same folder, so they can serve directly as the names of the shapes to look up.
    std::map<std::string, std::vector<std::string>> linked;
    std::vector<std::string> files;
    for (auto const& entry : std::filesystem::directory_iterator(folder / "cursors")) {
        auto name = entry.path().filename().string();
        if (entry.is_symlink())
            linked[std::filesystem::read_symlink(entry.path()).string()].push_back(name);
        else
            files.push_back(name);
    }
    // A directory is walked in no particular order, so the names are sorted before the comparison.
    // The shapes are not sorted, which makes their order in the theme part of what is checked.
    std::ranges::sort(files);
    std::vector<std::string> shapes;
    for (auto const& shape : theme.shapes)
        shapes.push_back(shape.name);
    ASSERT_EQ(shapes, files);
    for (auto const& shape : theme.shapes) {
        SCOPED_TRACE(shape.name);
        EXPECT_EQ(shape.resize_algorithm, "none");
        auto overrides = shape.overrides;
        std::ranges::sort(overrides);
        // The subscript makes an empty entry for a cursor without links, so such a shape is
        // compared with an empty list and must not answer to further names.
        std::ranges::sort(linked[shape.name]);
        EXPECT_EQ(overrides, linked[shape.name]);
        Images xcursor(XcursorFilenameLoadAllImages((folder / "cursors" / shape.name).c_str()));
        ASSERT_TRUE(xcursor);
        ASSERT_EQ(shape.images.size(), std::size_t(xcursor->nimage));
        std::vector<Spot> x_spots, y_spots;
        // This counter runs on through all sizes of the shape and is not reset for each one. The
        // shape must therefore list its images by ascending size and, within a size, in the order
        // of the frames. The count asserted just before keeps it within the list.
        std::size_t next = 0;
        for (auto const& [size, images] : images_by_size(*xcursor)) {
            for (XcursorImage const* want : images) {
                auto const& got = shape.images[next++];
                SCOPED_TRACE(got.file);
                ASSERT_EQ(got.size, size);
                // A size with a single image is a still cursor and is expected with the delay 0,
                // whatever the Xcursor file says. Animated sizes keep every frame's own delay.
                EXPECT_EQ(got.delay, images.size() > 1 ? want->delay : 0u);
                x_spots.push_back({ size, want->xhot, testing::hyprcursor_hotspot(shape.hotspot_x, size) });
                y_spots.push_back({ size, want->yhot, testing::hyprcursor_hotspot(shape.hotspot_y, size) });
                auto const& png = shape.pixels.at(got.file);
                ASSERT_EQ(png.width, size);
                ASSERT_EQ(png.height, size);
                // Differences are counted and reported once for each image. An expectation on
                // every pixel would print thousands of lines for one wrong picture.
                std::size_t wrong = 0;
                for (std::uint32_t y = 0; y < size; ++y) {
                    for (std::uint32_t x = 0; x < size; ++x) {
                        auto pixel = testing::pixel_at(png.rgba, size, x, y);
                        XcursorPixel a = pixel.a;
                        auto scale = [a](XcursorPixel c) { return (c * a + 127) / 255; };
                        XcursorPixel premultiplied = a << 24 | scale(pixel.r) << 16 | scale(pixel.g) << 8 | scale(pixel.b);
                        // The hyprcursor image is a full square, while the Xcursor image may be
                        // smaller. With a width of 24 on a side of 32 the columns 24 to 31 are
                        // outside and must be fully transparent; inside, the index uses the
                        // Xcursor image's own width, not the side.
                        bool inside = x < want->width && y < want->height;
                        wrong += inside ? premultiplied != want->pixels[y * want->width + x] : premultiplied != 0;
                    }
                }
                EXPECT_EQ(wrong, 0u) << "pixels differ";
            }
        }
        expect_hotspots(x_spots, "x");
        expect_hotspots(y_spots, "y");
    }
}

// Hyprland's own command, as it answers: "ok", or the refusal on its standard output.
constexpr char const HYPRCTL_OK[] = "echo ok";

// Hyprland's variable goes with the test that set it.
struct HyprlandEnds {
    // Clears the variable when the object goes out of scope, also when an ASSERT ends the test
    // early. Later tests in this process would otherwise seem to run on Hyprland.
    ~HyprlandEnds() { ::unsetenv("HYPRLAND_INSTANCE_SIGNATURE"); }
};

}

// On Hyprland the generated theme is a hyprcursor theme too, from the same frames: still, animated,
// one size and several, sizes whose hotspots do not scale by the same fraction.
TEST_F(CursorTheme, OnHyprlandTheThemeIsAHyprcursorThemeImageForImage)
{
    HyprlandEnds unset_after;
    for (auto folder : { "capitaine", "breeze", "telegram" }) {
        SCOPED_TRACE(folder);
        testing::DesktopSession session;
        session.add_tool("hyprctl", HYPRCTL_OK);
        ::setenv("HYPRLAND_INSTANCE_SIGNATURE", "abc_123", 1);
        auto applied = apply(import_real_pack(folder));
        ASSERT_EQ(applied.exit_code, 0) << applied.errors;
        auto theme = default_theme(session);
        // The call is checked before the files: the theme has to be announced exactly once, with
        // the size from the settings, which is GNOME's default of 24 here as no size was set.
        EXPECT_EQ(session.tool_log("hyprctl"), std::vector<std::string> { "setcursor " + theme + " 24" });
        expect_hyprcursor_theme_as_xcursor(session.themes() / theme);
    }
}

// Hyprland is told the generated theme by apply and the size, and by restore only a theme it can
// take, one with a hyprcursor manifest; removing the generated theme takes its hyprcursor files
// along and nothing else. A refusal, whether hyprctl says it on its output or exits with an error,
// rolls every place back; without hyprctl Hyprland is left alone and no hyprcursor file is written.
TEST_F(CursorTheme, HyprlandIsToldOnlyThemesItTakesAndARefusalRollsBack)
{
    HyprlandEnds unset_after;
    auto pack = import_real_pack("capitaine");
    // A theme of the user's in both formats, and one in Xcursor's only.
    auto user_theme = [](testing::DesktopSession const& session, std::string const& name, bool hyprcursor) {
        // Makes a theme of the user's that can be told from a generated one by its name and its
        // missing marker. The manifest is all that separates the two kinds: with it Hyprland may
        // be told the theme, without it the theme is for Xcursor alone.
        auto folder = session.themes() / name;
        std::filesystem::create_directories(folder / "cursors");
        testing::write_text_file(folder / "cursors" / "left_ptr", "not read");
        testing::write_text_file(folder / "index.theme", "[Icon Theme]\nName=" + name + "\n");
        if (hyprcursor)
            testing::write_text_file(folder / "manifest.hl", "name = " + name + "\ncursors_directory = hyprcursors\n");
    };
    {
        testing::DesktopSession session;
        ASSERT_EQ(import_real_pack("capitaine"), pack);
        session.add_tool("hyprctl", HYPRCTL_OK);
        ::setenv("HYPRLAND_INSTANCE_SIGNATURE", "abc_123", 1);
        user_theme(session, "Both", true);
        user_theme(session, "XOnly", false);
        auto both_before = testing::read_text_file(session.themes() / "Both" / "manifest.hl");

        session.set_gnome_cursor_theme("Both");
        ASSERT_EQ(apply(pack).exit_code, 0);
        auto theme = default_theme(session);
        ASSERT_TRUE(std::filesystem::is_regular_file(session.themes() / theme / "manifest.hl"));
        ASSERT_EQ(set_size(32).exit_code, 0);
        auto restored = restore();
        ASSERT_EQ(restored.exit_code, 0) << restored.errors;
        // The third call is the restore's: Both has a manifest and can be named to Hyprland. It
        // comes with 24 because GNOME's size was reset, not with the 32 that was set in between.
        EXPECT_EQ(session.tool_log("hyprctl"), (std::vector<std::string> { "setcursor " + theme + " 24", "setcursor " + theme + " 32", "setcursor Both 24" }));
        EXPECT_TRUE(session.names_starting(session.themes(), "tamsi-cursors-").empty()) << "its hyprcursor files went with it";
        EXPECT_TRUE(session.names_starting(session.legacy_themes(), "tamsi-cursors-").empty());
        EXPECT_EQ(testing::read_text_file(session.themes() / "Both" / "manifest.hl"), both_before);

        SCOPED_TRACE("a theme of Xcursor's only");
        session.set_gnome_cursor_theme("XOnly");
        ASSERT_EQ(apply(pack).exit_code, 0);
        ASSERT_EQ(restore().exit_code, 0);
        // Three calls came from the first round and the fourth from this apply. The restore adds
        // none, since XOnly has no manifest and Hyprland could not show it.
        EXPECT_EQ(session.tool_log("hyprctl").size(), 4u) << "restore to XOnly says nothing to Hyprland";
        ASSERT_EQ(set_size(48).exit_code, 0);
        EXPECT_EQ(session.tool_log("hyprctl").size(), 4u) << "nor does the size of XOnly";
        EXPECT_EQ(session.gnome_cursor_theme(), "'XOnly'");
    }

    struct Refusal {
        char const* name;
        std::string body;
        std::string error;
    };
    // hyprctl can refuse in three ways, and only one of them has an error exit. The first two end
    // with 0, so a check of the exit code alone would take them for success; only the reply "ok"
    // counts. All three scripts accept other themes, which lets the rollback's call go through.
    Refusal const refusals[] = {
        { "said on its output", "case \"$*\" in *tamsi-cursors-*) echo 'cursor theme not found';; *) echo ok;; esac", "hyprctl failed: cursor theme not found" },
        { "no reply", "case \"$*\" in *tamsi-cursors-*) ;; *) echo ok;; esac", "hyprctl failed: it gave no reply" },
        { "an error exit", "case \"$*\" in *tamsi-cursors-*) echo 'no socket' >&2; exit 3;; *) echo ok;; esac", "hyprctl failed: no socket" },
    };
    for (auto const& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        testing::DesktopSession session;
        ASSERT_EQ(import_real_pack("capitaine"), pack);
        session.add_tool("hyprctl", refusal.body);
        ::setenv("HYPRLAND_INSTANCE_SIGNATURE", "abc_123", 1);
        user_theme(session, "Both", true);
        session.set_gnome_cursor_theme("Both");
        auto failed = apply(pack);
        EXPECT_EQ(failed.exit_code, 1);
        EXPECT_EQ(failed.errors, "Could not set the cursor of Hyprland: " + refusal.error + "\n");
        EXPECT_EQ(session.gnome_cursor_theme(), "'Both'");
        EXPECT_FALSE(std::filesystem::exists(session.default_index()));
        EXPECT_TRUE(session.names_starting(session.themes(), "tamsi-cursors-").empty());
        // The theme from before has a manifest, so it can be named again. With a theme for Xcursor
        // alone there would be no such call to look for.
        EXPECT_EQ(session.tool_log("hyprctl").back(), "setcursor Both 24") << "told the theme from before";
    }

    SCOPED_TRACE("hyprctl not installed");
    testing::DesktopSession session;
    ASSERT_EQ(import_real_pack("capitaine"), pack);
    ::setenv("HYPRLAND_INSTANCE_SIGNATURE", "abc_123", 1);
    auto applied = apply(pack);
    ASSERT_EQ(applied.exit_code, 0) << applied.errors;
    // The variable says that Hyprland runs, yet without its tool the theme could not be announced.
    // The generated theme then holds the Xcursor files only, and the apply still counts as a
    // success.
    EXPECT_FALSE(std::filesystem::exists(session.themes() / default_theme(session) / "manifest.hl"));
}

}
