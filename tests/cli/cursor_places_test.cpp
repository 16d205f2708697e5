// The command-line tool's reports of where the cursor is set and where a change reached, each run
// as its own process in a private desktop session.

#include "cursor_report.hpp"
#include "desktop_session.hpp"
#include "xcursor/flatpak_override.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace tamsi {

namespace {

// What one finished process left behind, with its two output streams kept apart so that a test can
// check where a text was printed.
struct Run {
    int status;
    std::string output;
    std::string errors;
};

// tamsi-cursors-cli started with `arguments` (each quoted for the shell) in the session's environment.
Run cli(testing::DesktopSession const& session, std::vector<std::string> const& arguments)
{
    // The adjacent literals join TAMSI_CLI, itself a string literal, with its quotes at compile
    // time. Arguments are put between single quotes unescaped, so they must not hold a single
    // quote.
    std::string line = "'" TAMSI_CLI "'";
    for (auto const& argument : arguments)
        line += " '" + argument + "'";
    // The result of run_shell serves as the standard output, so the errors and the exit status
    // travel through files. These lie beside the home and not in it, and each call writes them
    // anew.
    auto errors = session.home().parent_path() / "cli-errors";
    auto status = session.home().parent_path() / "cli-status";
    // The echo has to come straight after the tool, as a command between them would replace the
    // status in $?. The file then holds text such as "1" and a newline, where std::stoi stops.
    auto output = testing::run_shell(line + " 2>'" + errors.string() + "'; echo $? >'" + status.string() + "'");
    return { std::stoi(testing::read_text_file(status)), output, testing::read_text_file(errors) };
}

// A home whose places disagree: GNOME names a theme that is not installed, GTK 3 an installed one
// that calls itself by another name at another size.
void set_disagreeing_places(testing::DesktopSession const& session)
{
    session.set_gnome_cursor_theme("Bibata");
    testing::write_text_file(session.home() / ".config" / "gtk-3.0" / "settings.ini", "[Settings]\ngtk-cursor-theme-name=Mine\ngtk-cursor-theme-size=48\n");
    // The folder is called Mine but its index.theme says My Theme. That mismatch is what the
    // report's second trap line is about.
    testing::write_text_file(session.legacy_themes() / "Mine" / "index.theme", "[Icon Theme]\nName=My Theme\n");
    testing::write_text_file(session.legacy_themes() / "Mine" / "cursors" / "left_ptr", "xcursor");
}

}

// Each test has a session of its own. Between two runs of the tool only the session's files and
// settings carry over, as no process outlives its run.
class CursorPlaces : public ::testing::Test {
protected:
    testing::DesktopSession m_session;
};

TEST_F(CursorPlaces, WhereTellsEachPlaceWhatItNamesAndWhichDisagree)
{
    set_disagreeing_places(m_session);
    auto gtk = (m_session.home() / ".config" / "gtk-3.0" / "settings.ini").string();
    // Expected in each case, whatever flatpak does. GNOME's theme and size are the ones in use, so
    // gtk3, with Mine at 48 against Bibata at 24, is the place marked as disagreeing. The size 24
    // is reported although the test sets none for GNOME.
    std::string const places = "In use: Bibata, size 24\n"
                               "GNOME: Bibata, size 24, takes effect now (org.gnome.desktop.interface)\n"
                               "gtk3: Mine, size 48, takes effect when applications start again ("
        + gtk + ") - disagrees\n"
                "These places disagree.\n"
                "Trap: GNOME names the theme Bibata, which is not installed\n"
                "Trap: The theme folder Mine calls itself My Theme: settings name the folder\n";
    std::string const path = FLATPAK_CURSOR_PATH;
    struct Case {
        char const* name;
        // The stand-in flatpak's body, or none for no flatpak.
        std::optional<std::string> flatpak;
        // Follows the places on standard output. It is empty when there is no flatpak and when
        // flatpak fails.
        std::string flatpak_line;
        int status;
        std::string errors;
    };
    // The order matters: add_tool puts flatpak into the session and nothing takes it out again, so
    // the case without it has to come first. The later cases give the same tool a new body.
    std::vector<Case> const cases {
        { "no flatpak", std::nullopt, "", 0, "" },
        { "flatpak without the override", "exit 0", "Flatpak applications: XCURSOR_PATH is not set to " + path + "\n", 0, "" },
        { "flatpak with the override", "printf '[Environment]\\nXCURSOR_PATH=%s\\n' '" + path + "'",
            "Flatpak applications: XCURSOR_PATH is " + path + "\n", 0, "" },
        { "flatpak failing", "echo 'error: broken' >&2; exit 1", "", 1,
            "Flatpak applications: Could not read the Flatpak overrides: flatpak failed: error: broken\n" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.flatpak)
            m_session.add_tool("flatpak", *test.flatpak);
        auto where = cli(m_session, { "where" });
        // A failing flatpak costs only its own line. The places are still printed in full, while
        // the reason goes to standard error and the status becomes 1.
        EXPECT_EQ(where.output, places + test.flatpak_line);
        EXPECT_EQ(where.errors, test.errors);
        EXPECT_EQ(where.status, test.status);
    }

    // --json is the command's own reply, and only reads.
    auto json = cli(m_session, { "where", "--json" });
    auto invoked = cli(m_session, { "invoke", "where_cursor_is_set" });
    // The failing flatpak of the last case is still in the session, so status 0 also shows that
    // the JSON form does not fail with it.
    EXPECT_EQ(json.status, 0) << json.errors;
    EXPECT_TRUE(json.output.starts_with(R"({"theme":"Bibata","size":24,"places":[)")) << json.output;
    EXPECT_EQ(json.output, invoked.output);
    // The setting is compared with its single quotes, the way GVariant text writes a string.
    EXPECT_EQ(m_session.gnome_cursor_theme(), "'Bibata'");
}

// Each change prints the places it reached, in the order it wrote them, read in its own run; a
// change that fails prints none.
TEST_F(CursorPlaces, ChangesPrintThePlacesTheyReached)
{
    set_disagreeing_places(m_session);
    auto imported = cli(m_session, { "import", (testing::real_packs_folder() / "capitaine").string() });
    ASSERT_EQ(imported.status, 0) << imported.errors;
    // The pack's id stands between " as " and " (" in what import prints. The + 4 steps over the
    // four characters of " as ", and the second search begins at the id, so a " (" earlier in the
    // line cannot cut it short. In "as neon (" the start is at the n and the length is 4.
    auto start = imported.output.find(" as ") + 4;
    auto pack = imported.output.substr(start, imported.output.find(" (", start) - start);
    // Applying a pack and applying a theme reach the same three places in the same order. A size
    // change leaves the default theme out, and a revert writes it last.
    std::string const applied = "Default theme: when applications start again\nGNOME: now\ngtk3: when applications start again\n";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string output;
    };
    // The rows build on one another in one session. A failing row straight after a successful one
    // shows that the places of the earlier run are not printed again.
    std::vector<Case> const cases {
        { { "apply", pack }, 0, applied },
        { { "apply", "nope" }, 1, "" },
        { { "size", "32" }, 0, "GNOME: now\ngtk3: when applications start again\n" },
        { { "size", "7" }, 1, "" },
        { { "themes", "apply", "Mine" }, 0, applied },
        { { "revert" }, 0, "GNOME: now\ngtk3: when applications start again\nDefault theme: when applications start again\n" },
    };
    for (auto const& test : cases) {
        std::string line;
        for (auto const& argument : test.arguments)
            line += argument + " ";
        auto run = cli(m_session, test.arguments);
        EXPECT_EQ(run.status, test.status) << line << run.errors;
        EXPECT_EQ(run.output, test.output) << line;
        // Standard error must be empty exactly when the status is 0: no warnings on success, and
        // some reason with each failure.
        EXPECT_EQ(run.errors.empty(), test.status == 0) << line << run.errors;
    }
    // The revert goes back to the setting from before the first change, not by one step, since
    // both the pack and the theme Mine were applied in between.
    EXPECT_EQ(m_session.gnome_cursor_theme(), "'Bibata'") << "revert put GNOME's theme back";
}

// The report's replies as lines: each place's name and when the change takes effect there.
TEST(ChangeReportLines, EachPlaceOnItsOwnLine)
{
    struct Case {
        char const* json;
        std::string lines;
        std::string error;
    };
    // A null reply or an empty list of places gives no lines and is no error, but an object
    // without "places" is one. A takesEffect word with no phrase of its own, such as "later", is
    // printed as it stands.
    std::vector<Case> const cases {
        { "null", "", "" },
        { R"({"change":"apply","places":[]})", "", "" },
        { R"({"change":"size","places":[{"place":"GNOME","takesEffect":"now"},{"place":"environment.d","takesEffect":"nextLogin"},)"
          R"({"place":"gtk4","takesEffect":"nextStart"},{"place":"niri","takesEffect":"later"}]})",
            "GNOME: now\nenvironment.d: at the next login\ngtk4: when applications start again\nniri: later\n", "" },
        { R"({"change":"apply"})", "", "cursor_change_report answered no places" },
        { R"([1])", "", "cursor_change_report answered what is not a JSON object" },
        { R"({"places":)", "", "cursor_change_report answered what is not a JSON object" },
    };
    for (auto const& test : cases) {
        auto lines = change_report_lines(test.json);
        // A failure counts as empty lines here, and a success as an empty error in the next check.
        // The two together tell an empty success from a failure.
        EXPECT_EQ(lines.value_or(""), test.lines) << test.json;
        EXPECT_EQ(lines ? "" : lines.error(), test.error) << test.json;
    }
}

}
