/*
 * Drives run_cli inside the test process, with string streams for its input, output and errors,
 * and checks the text it prints and the status it returns. The fixture's data home holds what the
 * commands read and write, so runs within one test see what earlier runs left on disk. Tests that
 * need a pack write the library first, through the same write_local_catalog code that turns a
 * catalog into text.
 */
#include "catalog/catalog.hpp"
#include "cli.hpp"
#include "app_data_home.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace tamsi {

// GoogleTest builds a new fixture for each test, so the home and the streams are shared by the
// runs of one test but not between tests. The streams are members so that a test can read them
// after run has returned.
class Cli : public ::testing::Test {
protected:
    void SetUp() override { TAMSI_REQUIRE_APP_DATA_HOME(m_home); }

    // Both output streams are emptied first, or the text of an earlier run would stay in front of
    // the new one and break the whole-text comparisons. The input is for a command that takes its
    // arguments from standard input.
    int run(std::vector<std::string> const& arguments, std::string const& input = {})
    {
        std::istringstream in(input);
        m_out.str({});
        m_err.str({});
        return run_cli(arguments, in, m_out, m_err);
    }

    // A library holding the one pack "neon", its one file in its folder.
    void write_neon_library()
    {
        auto app = m_home.app_folder();
        testing::write_text_file(app / "cursor-imports" / "neon" / "arrow.cur", "cursor");
        LocalPack pack;
        pack.id = "neon";
        pack.name = "Neon";
        // The folder is relative to cursor-imports and the role's file is relative to that folder.
        // Together they must lead to the cursor-imports/neon/arrow.cur written above.
        pack.folder = "neon";
        pack.roles["arrow"].file = "arrow.cur";
        testing::write_text_file(app / "user-cursors.json", write_local_catalog(LocalCatalog { { pack } }, JsonStyle::Pretty));
    }

    testing::AppDataHome m_home;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_F(Cli, InvokeListOnAFreshFolder)
{
    EXPECT_EQ(run({ "invoke", "list_cursor_packs" }), 0);
    EXPECT_EQ(m_out.str(), "{\"packs\":[]}\n");
    // Reading must leave the disk alone: the app folder is not made just to find that it holds no
    // catalog.
    EXPECT_FALSE(std::filesystem::exists(m_home.app_folder()));
    // The "-" takes the JSON arguments from standard input, here an empty object, and the answer
    // must be the same as with no arguments at all.
    EXPECT_EQ(run({ "invoke", "list_cursor_packs", "-" }, "{}"), 0);
    EXPECT_EQ(m_out.str(), "{\"packs\":[]}\n");
}

TEST_F(Cli, ReadsTheCatalogUnderXdgDataHome)
{
    // Valid JSON of the wrong shape. Its error shows that the tool read this very file; had it
    // looked elsewhere, it would have answered the empty list of a fresh folder.
    testing::write_text_file(m_home.app_folder() / "user-cursors.json", "[]");
    EXPECT_EQ(run({ "invoke", "list_cursor_packs" }), 1);
    EXPECT_EQ(m_err.str(), "Invalid imported cursor catalog: invalid type: sequence, expected struct LocalCatalog at line 1 column 1\n");
    EXPECT_EQ(m_out.str(), "");
}

// Every subcommand's command line: what it prints, where, and its exit status (0 success, 1 the
// work failed, 2 the command line was wrong). The library holds the one pack "neon" until the
// case that removes it.
TEST_F(Cli, CommandLines)
{
    auto app = m_home.app_folder();
    write_neon_library();
    struct Case {
        std::vector<std::string> arguments;
        int status;
        // The whole standard output, or (starting with "...") a part of it.
        std::string output;
        // The whole standard error, so an empty text means that the run must print nothing there.
        std::string errors;
    };
    // Ends each message about a wrong command line, status 2. Work that failed, status 1, is
    // reported without it.
    std::string const usage = "\nTry 'tamsi-cursors-cli --help'.\n";
    // The rows run in order on one library: the list row expects neon and must stay ahead of the
    // row that removes it. The rows for apply, size, revert and themes all end in help or a
    // refusal, so none of them goes on to change the cursors.
    std::vector<Case> const cases {
        { {}, 2, "", "tamsi-cursors-cli: missing subcommand" + usage },
        { { "frobnicate" }, 2, "", "tamsi-cursors-cli: unknown subcommand 'frobnicate'" + usage },
        { { "--help" }, 0, "...\n  remove ID            Remove the pack ID", "" },
        { { "invoke", "--help" }, 0, "Usage: tamsi-cursors-cli invoke NAME [ARGS]   Run one command by name.", "" },
        { { "decode", "--help" }, 0, "Usage: tamsi-cursors-cli decode FILE... [--out DIR]\n", "" },
        { { "apply", "-h" }, 0, "Usage: tamsi-cursors-cli apply ID             Make the pack ID the desktop's cursors. Prints each place", "" },
        { { "pack", "build", "--help" }, 0, "Usage: tamsi-cursors-cli pack build SOURCE", "" },
        { { "invoke" }, 2, "", "tamsi-cursors-cli: invoke takes a command name and an optional JSON text of arguments" + usage },
        { { "invoke", "list_cursor_packs", "{}", "more" }, 2, "", "tamsi-cursors-cli: invoke takes a command name and an optional JSON text of arguments" + usage },
        { { "invoke", "nope" }, 1, "", "Command nope not found\n" },
        { { "invoke", "apply_cursor_pack", R"({"packId": 1})" }, 1, "",
            "invalid args `packId` for command `apply_cursor_pack`: invalid type: integer `1`, expected a string\n" },
        { { "invoke", "install_remote_cursor_pack", R"({"packageBytes": [256]})" }, 1, "",
            "invalid args `packageBytes` for command `install_remote_cursor_pack`: invalid value: integer `256`, expected u8\n" },
        { { "invoke", "install_remote_cursor_pack", R"({"packageBytes": "AAAA"})" }, 1, "",
            "invalid args `packageBytes` for command `install_remote_cursor_pack`: invalid type: string \"AAAA\", expected a sequence\n" },
        { { "invoke", "apply_cursor_pack", R"({"packId": "nope"})" }, 1, "", "Cursor pack is not in the local catalog\n" },
        { { "list" }, 0, "neon\tNeon\t1 role\n", "" },
        { { "list", "extra" }, 2, "", "tamsi-cursors-cli: list takes no arguments" + usage },
        { { "apply" }, 2, "", "tamsi-cursors-cli: apply takes one pack id" + usage },
        { { "apply", "nope" }, 1, "", "apply nope: Cursor pack is not in the local catalog\n" },
        { { "remove", "a", "b" }, 2, "", "tamsi-cursors-cli: remove takes one pack id" + usage },
        { { "remove", "nope" }, 1, "", "remove nope: Cursor pack nope is not installed\n" },
        { { "remove", "neon" }, 0, "", "" },
        { { "revert", "now" }, 2, "", "tamsi-cursors-cli: revert takes no arguments" + usage },
        { { "size", "big" }, 2, "", "tamsi-cursors-cli: size takes nothing or one size in pixels" + usage },
        { { "size", "0" }, 2, "", "tamsi-cursors-cli: size takes nothing or one size in pixels" + usage },
        { { "size", "32px" }, 2, "", "tamsi-cursors-cli: size takes nothing or one size in pixels" + usage },
        { { "size", "32", "48" }, 2, "", "tamsi-cursors-cli: size takes nothing or one size in pixels" + usage },
        { { "where", "--yaml" }, 2, "", "tamsi-cursors-cli: where [--json]" + usage },
        { { "commands", "x" }, 2, "", "tamsi-cursors-cli: commands takes no arguments" + usage },
        { { "themes", "apply" }, 2, "", "tamsi-cursors-cli: themes [apply NAME]" + usage },
        { { "import" }, 2, "", "tamsi-cursors-cli: import FOLDER|ARCHIVE [--json]" + usage },
    };
    for (auto const& test : cases) {
        std::string line;
        for (auto const& argument : test.arguments)
            line += argument + " ";
        EXPECT_EQ(run(test.arguments), test.status) << line << m_err.str();
        // The three dots are cut off by substr(3) and the rest may stand anywhere in the output.
        // The row for the general help begins with a newline after the dots, so its text must
        // match from the start of a line.
        if (test.output.starts_with("...")) {
            EXPECT_NE(m_out.str().find(test.output.substr(3)), std::string::npos) << line << m_out.str();
        } else if (test.output.starts_with("Usage: ")) {
            // Help for one subcommand need only begin with the row's text, so a row can quote the
            // first words and leave out the rest.
            EXPECT_TRUE(m_out.str().starts_with(test.output)) << line << m_out.str();
        } else {
            EXPECT_EQ(m_out.str(), test.output) << line;
        }
        // Compared in full for each row, so a successful run that also prints a warning fails
        // here.
        EXPECT_EQ(m_err.str(), test.errors) << line;
    }
    // The row removing neon must have taken the pack's files as well as its catalog entry.
    EXPECT_FALSE(std::filesystem::exists(app / "cursor-imports" / "neon"));
}

TEST_F(Cli, InvokeRemoveDropsThePackAndItsFolder)
{
    auto app = m_home.app_folder();
    write_neon_library();

    EXPECT_EQ(run({ "invoke", "remove_cursor_pack", R"({"packId":"neon"})" }), 0) << m_err.str();
    EXPECT_EQ(m_out.str(), "{\"packs\":[]}\n");
    EXPECT_FALSE(std::filesystem::exists(app / "cursor-imports" / "neon"));
    // Only the pack's own folder goes. The parent that holds the packs' folders stays.
    EXPECT_TRUE(std::filesystem::exists(app / "cursor-imports"));

    // The second call reads the catalog that the first one saved, without neon in it, so repeating
    // a removal is an error and not a quiet success.
    EXPECT_EQ(run({ "invoke", "remove_cursor_pack", R"({"packId":"neon"})" }), 1);
    EXPECT_EQ(m_err.str(), "Cursor pack neon is not installed\n");
}

}
