#include "cli.hpp"
#include "commands/commands.hpp"
#include "desktop_session.hpp"
#include "pack_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace tamsi {

namespace {

// One run of the program: its platform and cursor scheme, which keep the report of its last change.
class OneRun {
public:
    Result<std::string> invoke(std::string const& name, std::string const& args = "{}") const
    {
        auto reply = dispatch_command(m_context, name, args);
        if (!reply)
            return failure(reply.error());
        return reply->str();
    }

private:
    Platform m_platform = native_platform();
    std::unique_ptr<CursorScheme> m_scheme = make_native_cursor_scheme(m_platform);
    Context m_context { m_platform, *m_scheme };
};

std::string import_pack(std::string const& folder)
{
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(run_cli({ "import", (testing::real_packs_folder() / folder).string() }, in, out, err), 0) << err.str();
    auto text = out.str();
    auto start = text.find(" as ") + 4;
    return text.substr(start, text.find(" (", start) - start);
}

}

// A run reports nothing until it changes the cursors; then each change names the places it wrote,
// in order, with when each takes effect, and a change that fails leaves the report of the last one.
TEST(ChangeReport, EachChangeNamesThePlacesItWrote)
{
    testing::DesktopSession session;
    auto pack = import_pack("capitaine");
    session.add_tool("xfconf-query", "case \"$*\" in *' -s '*|*' -r') exit 0;; esac\necho 'Property does not exist on channel' >&2; exit 1");
    session.add_tool("swaymsg", "exit 0");
    testing::write_text_file(session.home() / ".config" / "gtk-3.0" / "settings.ini", "[Settings]\n");
    ::setenv("SWAYSOCK", "/run/user/1000/sway-ipc.sock", 1);
    struct Unset {
        ~Unset() { ::unsetenv("SWAYSOCK"); }
    } unset_after;

    OneRun run;
    EXPECT_EQ(run.invoke("cursor_change_report"), "null");
    ASSERT_EQ(run.invoke("apply_cursor_pack", "{\"packId\":\"" + pack + "\"}"), "null");
    EXPECT_EQ(run.invoke("cursor_change_report"),
        R"({"change":"apply","places":[{"place":"Default theme","takesEffect":"nextStart"},{"place":"GNOME","takesEffect":"now"},)"
        R"({"place":"XFCE","takesEffect":"now"},{"place":"gtk3","takesEffect":"nextStart"},{"place":"sway","takesEffect":"now"}]})");
    ASSERT_EQ(run.invoke("set_cursor_size", R"({"size":32})"), "null");
    auto sized = R"({"change":"size","places":[{"place":"GNOME","takesEffect":"now"},{"place":"XFCE","takesEffect":"now"},)"
                 R"({"place":"gtk3","takesEffect":"nextStart"},{"place":"sway","takesEffect":"now"}]})";
    EXPECT_EQ(run.invoke("cursor_change_report"), sized);

    // sway refuses: the apply is rolled back and the report stays the size's.
    session.add_tool("swaymsg", "case \"$*\" in *tamsi-cursors-*) exit 1;; esac");
    EXPECT_FALSE(run.invoke("apply_cursor_pack", "{\"packId\":\"" + pack + "\"}"));
    EXPECT_EQ(run.invoke("cursor_change_report"), sized);

    // Restore puts the size back first, then the theme; each place is named once.
    ASSERT_EQ(run.invoke("restore_windows_default_cursors"), "null");
    EXPECT_EQ(run.invoke("cursor_change_report"),
        R"({"change":"restore","places":[{"place":"GNOME","takesEffect":"now"},{"place":"XFCE","takesEffect":"now"},)"
        R"({"place":"gtk3","takesEffect":"nextStart"},{"place":"Default theme","takesEffect":"nextStart"},{"place":"sway","takesEffect":"now"}]})");
    // Another run of the program has changed nothing yet.
    EXPECT_EQ(OneRun().invoke("cursor_change_report"), "null");
}

}
