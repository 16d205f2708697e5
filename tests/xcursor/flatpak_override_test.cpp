#include "cli.hpp"
#include "desktop_session.hpp"
#include "xcursor/flatpak_override.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace tamsi {

namespace {

struct CliRun {
    int exit_code;
    std::string output;
    std::string errors;
};

CliRun invoke(std::string const& command)
{
    std::istringstream in;
    std::ostringstream out, err;
    int code = run_cli({ "invoke", command }, in, out, err);
    return { code, out.str(), err.str() };
}

// flatpak as the real one keeps the user's global overrides: `override --user --show` prints the
// keyfile, `override --user --env=NAME=VALUE` sets the key in its [Environment] group (the line
// edited, else added to the group, else the group added at the end). `fails_on` names the action
// that exits 1 with an error instead.
std::string flatpak_tool(std::string const& fails_on)
{
    return "file=\"$XDG_DATA_HOME/flatpak/overrides/global\"\n"
           "case \"$*\" in\n"
           "  *'" + fails_on + "'*) echo 'error: Flatpak refused' >&2; exit 1 ;;\n"
           "  'override --user --show') [ ! -f \"$file\" ] || cat \"$file\"; exit 0 ;;\n"
           "  'override --user --env='*) ;;\n"
           "  *) echo \"unexpected: $*\" >&2; exit 2 ;;\n"
           "esac\n"
           "pair=\"${3#--env=}\"; key=\"${pair%%=*}\"\n"
           "mkdir -p \"$(dirname \"$file\")\"; [ -f \"$file\" ] || : > \"$file\"\n"
           "awk -v key=\"$key\" -v pair=\"$pair\" '\n"
           "  /^\\[/ { if (env && !done) { print pair; done = 1 } env = $0 == \"[Environment]\"; print; next }\n"
           "  env && index($0, key \"=\") == 1 { if (!done) print pair; done = 1; next }\n"
           "  { print }\n"
           "  END { if (env && !done) { print pair; done = 1 } if (!done) { print \"[Environment]\"; print pair } }\n"
           "' \"$file\" > \"$file.new\" && mv \"$file.new\" \"$file\"\n";
}

std::string const SET_LINE = std::string("XCURSOR_PATH=") + FLATPAK_CURSOR_PATH;
std::string const SET_REPLY = std::string(R"({"set":true,"path":")") + FLATPAK_CURSOR_PATH + "\"}\n";
std::string const UNSET_REPLY = std::string(R"({"set":false,"path":")") + FLATPAK_CURSOR_PATH + "\"}\n";

}

class FlatpakOverride : public ::testing::Test {
protected:
    std::filesystem::path overrides() const { return m_session.home() / ".local" / "share" / "flatpak" / "overrides" / "global"; }
    std::filesystem::path backup() const { return m_session.app_folder() / "flatpak-cursor-path-backup.json"; }
    std::optional<std::string> overrides_text() const
    {
        if (!std::filesystem::exists(overrides()))
            return std::nullopt;
        return testing::read_text_file(overrides());
    }

    testing::DesktopSession m_session;
};

// Set and undo against the user's own overrides: the override reaches the file through flatpak, and
// undo gives the file back byte for byte, whatever it held; a flatpak that fails is a failure that
// leaves the file and no record.
TEST_F(FlatpakOverride, SetAndUndoGiveTheUsersOverridesBackExactly)
{
    struct Case {
        char const* name;
        // The overrides file before, or none.
        std::optional<std::string> before;
        // The flatpak action that fails, or none.
        char const* fails_on;
        // The path's reply before the set, the set's error ("" for success), and the file after it.
        std::string reply_before;
        std::string set_error;
        std::optional<std::string> after_set;
    };
    std::string const context = "[Context]\r\nfilesystems=~/Music;\r\n";
    std::vector<Case> const cases {
        { "never set, no file", std::nullopt, "no such action", UNSET_REPLY, "", "[Environment]\n" + SET_LINE + "\n" },
        { "never set, other overrides without a final line end", "[Context]\nsockets=x11", "no such action", UNSET_REPLY, "",
            "[Context]\nsockets=x11\n[Environment]\n" + SET_LINE + "\n" },
        { "a path of the user's among other variables", context + "[Environment]\nGTK_THEME=Adwaita\nXCURSOR_PATH=/home/me/.icons\n", "no such action", UNSET_REPLY, "",
            context + "[Environment]\nGTK_THEME=Adwaita\n" + SET_LINE + "\n" },
        { "the user's path is already this one", "[Environment]\n" + SET_LINE + "\n", "no such action", SET_REPLY, "", "[Environment]\n" + SET_LINE + "\n" },
        { "flatpak refuses the override", "[Environment]\nGTK_THEME=Adwaita\n", "--env=", UNSET_REPLY,
            "Could not set the cursor path of Flatpak applications: flatpak failed: error: Flatpak refused\n", "[Environment]\nGTK_THEME=Adwaita\n" },
        { "flatpak cannot show the overrides", "[Environment]\nGTK_THEME=Adwaita\n", "--show", "",
            "Could not read the Flatpak overrides: flatpak failed: error: Flatpak refused\n", "[Environment]\nGTK_THEME=Adwaita\n" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        std::filesystem::remove_all(overrides().parent_path());
        std::filesystem::remove(backup());
        if (test.before)
            testing::write_text_file(overrides(), *test.before);
        m_session.add_tool("flatpak", flatpak_tool(test.fails_on));

        auto shown = invoke("flatpak_cursor_path");
        EXPECT_EQ(shown.output, test.reply_before);
        EXPECT_EQ(shown.exit_code, test.reply_before.empty() ? 1 : 0) << shown.errors;
        auto set = invoke("set_flatpak_cursor_path");
        EXPECT_EQ(set.errors, test.set_error);
        EXPECT_EQ(set.exit_code, test.set_error.empty() ? 0 : 1);
        EXPECT_EQ(overrides_text(), test.after_set);
        if (!test.set_error.empty()) {
            EXPECT_FALSE(std::filesystem::exists(backup())) << "a failed set leaves no record";
            continue;
        }
        EXPECT_EQ(invoke("flatpak_cursor_path").output, SET_REPLY);
        // A second set changes nothing and keeps the first record.
        ASSERT_EQ(invoke("set_flatpak_cursor_path").exit_code, 0);
        EXPECT_EQ(overrides_text(), test.after_set);

        auto undone = invoke("undo_flatpak_cursor_path");
        EXPECT_EQ(undone.exit_code, 0) << undone.errors;
        EXPECT_EQ(undone.output, "");
        EXPECT_EQ(overrides_text(), test.before);
        EXPECT_FALSE(std::filesystem::exists(backup()));
        EXPECT_EQ(invoke("flatpak_cursor_path").output, test.reply_before);
    }
}

// What undo does when there is nothing of its own to put back: no record, flatpak gone, the user's
// own change since the set, an overrides file that is a link.
TEST_F(FlatpakOverride, UndoTouchesOnlyWhatTheSetWrote)
{
    // Without flatpak there is no override to show or set.
    auto shown = invoke("flatpak_cursor_path");
    EXPECT_EQ(shown.exit_code, 0) << shown.errors;
    EXPECT_EQ(shown.output, "") << "null";
    auto set = invoke("set_flatpak_cursor_path");
    EXPECT_EQ(set.exit_code, 1);
    EXPECT_EQ(set.errors, "Flatpak is not installed\n");
    EXPECT_FALSE(std::filesystem::exists(overrides()));

    m_session.add_tool("flatpak", flatpak_tool("no such action"));
    std::string const mine = "[Environment]\nXCURSOR_PATH=/home/me/.icons\n";
    testing::write_text_file(overrides(), mine);

    // Undo without a set: nothing run, nothing changed.
    auto undone = invoke("undo_flatpak_cursor_path");
    EXPECT_EQ(undone.exit_code, 0) << undone.errors;
    EXPECT_EQ(overrides_text(), mine);
    EXPECT_TRUE(m_session.tool_log("flatpak").empty());

    // The user changes the path again after the set: undo keeps their value and forgets the record.
    ASSERT_EQ(invoke("set_flatpak_cursor_path").exit_code, 0);
    std::string const changed = "[Environment]\nXCURSOR_PATH=/elsewhere\n";
    testing::write_text_file(overrides(), changed);
    EXPECT_EQ(invoke("undo_flatpak_cursor_path").exit_code, 0);
    EXPECT_EQ(overrides_text(), changed);
    EXPECT_FALSE(std::filesystem::exists(backup()));

    // A flatpak that keeps its overrides in another file: undo cannot put them back and says so.
    ASSERT_EQ(invoke("set_flatpak_cursor_path").exit_code, 0);
    std::filesystem::remove(overrides());
    m_session.add_tool("flatpak", std::string("printf '[Environment]\\nXCURSOR_PATH=%s\\n' '") + FLATPAK_CURSOR_PATH + "'");
    undone = invoke("undo_flatpak_cursor_path");
    EXPECT_EQ(undone.exit_code, 1);
    EXPECT_EQ(undone.errors, "Flatpak does not keep its overrides in " + overrides().string() + ": the cursor path it shows is left as it is\n");
    EXPECT_TRUE(std::filesystem::exists(backup()));
    std::filesystem::remove(backup());
    m_session.add_tool("flatpak", flatpak_tool("no such action"));
    testing::write_text_file(overrides(), changed);

    // An overrides file that is a link is neither set nor put back through.
    ASSERT_EQ(invoke("set_flatpak_cursor_path").exit_code, 0);
    auto real = m_session.home() / "dotfiles" / "flatpak-overrides";
    std::filesystem::create_directories(real.parent_path());
    std::filesystem::rename(overrides(), real);
    std::filesystem::create_symlink(real, overrides());
    auto const linked = testing::read_text_file(real);
    for (char const* command : { "undo_flatpak_cursor_path", "set_flatpak_cursor_path" }) {
        auto run = invoke(command);
        EXPECT_EQ(run.exit_code, 1) << command;
        EXPECT_EQ(run.errors, "The Flatpak overrides file " + overrides().string() + " is a link or cannot be read: it is left as it is\n") << command;
        EXPECT_EQ(testing::read_text_file(real), linked) << command;
        EXPECT_TRUE(std::filesystem::is_symlink(overrides())) << command;
    }
    EXPECT_TRUE(std::filesystem::exists(backup())) << "kept for an undo once the file is the user's again";
}

// Flatpak applications see the user's themes only under $XDG_DATA_HOME/icons (their
// /run/host/user-share/icons), never under ~/.icons: the themes this program generates must lie there.
TEST_F(FlatpakOverride, GeneratedThemesLieWhereFlatpakApplicationsSeeThem)
{
    std::istringstream in;
    std::ostringstream out, err;
    ASSERT_EQ(run_cli({ "import", (testing::real_packs_folder() / "capitaine").string() }, in, out, err), 0) << err.str();
    auto start = out.str().find(" as ") + 4;
    auto pack = out.str().substr(start, out.str().find(" (", start) - start);
    std::ostringstream applied, applied_errors;
    ASSERT_EQ(run_cli({ "apply", pack }, in, applied, applied_errors), 0) << applied_errors.str();

    auto themes = m_session.names_starting(m_session.home() / ".local" / "share" / "icons", "tamsi-cursors-");
    ASSERT_EQ(themes.size(), 1u);
    auto theme = m_session.home() / ".local" / "share" / "icons" / themes[0];
    EXPECT_TRUE(std::filesystem::is_regular_file(theme / "index.theme"));
    EXPECT_TRUE(std::filesystem::is_regular_file(theme / "cursors" / "left_ptr"));
    // ~/.icons, which older Xcursor versions search, holds only a link to it.
    auto legacy = m_session.legacy_themes() / themes[0];
    EXPECT_TRUE(std::filesystem::is_symlink(legacy));
    EXPECT_EQ(std::filesystem::read_symlink(legacy), theme);
}

}
