/*
 * Calls commands by name through dispatch_command, on a test platform rooted in a temporary
 * folder, and follows a call from the lookup of its name through the check of its arguments to the
 * body's reply or error. Two tests go through the whole command table, so a command added there
 * must be entered here with its arguments, and also in the list of reading commands if it runs on
 * the worker. The last test covers the JSON form of the change report.
 */
#include "commands/commands.hpp"
#include "scheme/registry_scheme.hpp"
#include "temp_folder.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace tamsi {

namespace {

// Makes a file read end in an exception where the interface provides for an error in the Result,
// to test what becomes of an exception thrown in a command's body.
class ThrowingPlatform : public testing::TestPlatform {
public:
    using TestPlatform::TestPlatform;
    Result<std::string> read_file(std::filesystem::path const&, std::uint64_t) const override { throw std::runtime_error("disk vanished"); }
};

}

// Members are built in the order they are declared, and each is made from those above it: the
// platform from the folder's path, the scheme from the platform, the context from both. Changing
// the order would hand a constructor something not yet built.
class Dispatch : public ::testing::Test {
protected:
    testing::TempFolder m_folder;
    testing::TestPlatform m_platform { m_folder.path() / "app" };
    // The one platform object fills all three of the scheme's parameters.
    RegistryCursorScheme m_scheme { m_platform, m_platform, m_platform };
    Context m_context { m_platform, m_scheme };
};

TEST_F(Dispatch, EveryCommandIsFoundByItsNameAndChecksItsArguments)
{
    ASSERT_FALSE(command_table().empty());
    for (auto const& command : command_table()) {
        // Compares addresses, not names. If two commands shared a name, the lookup would give the
        // wrong entry for one of them and fail here.
        EXPECT_EQ(find_command(command.name), &command) << command.name;
        // A call reaches the command it names: the argument check answers in that command's name.
        EXPECT_EQ(dispatch_command(m_context, command.name, "[]").error(),
            fmt::format("invalid args for command `{}`: invalid type: sequence, expected a map", command.name));
        // Only the commands that only read (the listings, a theme's previews, a pack's cursor sizes, the cursor size,
        // the cursors in use, where the cursor is set, the report of the last change and the Flatpak override) leave the UI
        // thread.
        bool reads_only = command.name == "list_cursor_packs" || command.name == "list_cursor_themes" || command.name == "cursor_theme_previews"
            || command.name == "cursor_pack_sizes" || command.name == "get_cursor_size" || command.name == "cursors_in_use" || command.name == "where_cursor_is_set"
            || command.name == "cursor_change_report" || command.name == "flatpak_cursor_path";
        // The check works both ways: a reading command left on the UI thread fails just as a
        // changing one moved to the worker does.
        EXPECT_EQ(command.thread == CommandThread::Worker, reads_only) << command.name;
    }
}

// The names and argument keys the page and the command-line tool call, each with its type.
TEST_F(Dispatch, EveryCommandTakesTheArgumentsThePageSends)
{
    auto type_name = [](ArgType type) {
        switch (type) {
        case ArgType::String: return "string";
        case ArgType::Int32: return "i32";
        case ArgType::Uint64: return "u64";
        case ArgType::Bytes: return "bytes";
        }
        // Reached only by a value that is none of the enumerators above. It would show up as "?"
        // in the comparison of the tables.
        return "?";
    };
    // Each text lists key:type pairs in the order of the command's specs, so swapping two
    // arguments fails as well. An empty text stands for a command without arguments.
    std::map<std::string, std::string> const expected {
        { "list_cursor_packs", "" },
        { "apply_cursor_pack", "packId:string" },
        { "restore_windows_default_cursors", "" },
        { "import_cursor_folder", "path:string" },
        { "install_remote_cursor_pack", "packId:string packageBytes:bytes expectedBytes:u64 packageSha256:string manifestHash:string fingerprint:string" },
        { "open_cursor_library", "" },
        { "open_creator_profile", "packId:string" },
        { "set_smooth_window_position", "x:i32 y:i32" },
        { "remove_cursor_pack", "packId:string" },
        { "list_cursor_themes", "" },
        { "apply_cursor_theme", "themeId:string" },
        { "cursor_theme_previews", "themeId:string" },
        { "cursor_pack_sizes", "packId:string" },
        { "get_cursor_size", "" },
        { "cursors_in_use", "" },
        { "set_cursor_size", "size:i32" },
        { "where_cursor_is_set", "" },
        { "cursor_change_report", "" },
        { "flatpak_cursor_path", "" },
        { "set_flatpak_cursor_path", "" },
        { "undo_flatpak_cursor_path", "" },
    };
    std::map<std::string, std::string> table;
    for (auto const& command : command_table()) {
        std::string args;
        // A space goes before each pair but the first, so the specs x and y give "x:i32 y:i32".
        for (auto const& spec : command.args)
            args += (args.empty() ? "" : " ") + std::string(spec.key) + ":" + type_name(spec.type);
        table.emplace(command.name, args);
    }
    // Comparing whole maps finds a command missing on either side, while the order of the command
    // table does not matter.
    EXPECT_EQ(table, expected);
}

TEST_F(Dispatch, UnknownNamesAreRefused)
{
    // The name differs from a real command only in its first letter, so the lookup must respect
    // case.
    EXPECT_EQ(dispatch_command(m_context, "List_cursor_packs", "{}").error(), "Command List_cursor_packs not found");
    EXPECT_EQ(dispatch_command(m_context, "delete_everything", "{}").error(), "Command delete_everything not found");
}

TEST_F(Dispatch, ListAnswersTheCatalog)
{
    EXPECT_EQ(*dispatch_command(m_context, "list_cursor_packs", "{}"), R"({"packs":[]})");
    EXPECT_FALSE(std::filesystem::exists(m_folder.path() / "app"));

    // The text breaks off after its eleventh character, the opening bracket, which is the column
    // the error names.
    testing::write_text_file(m_folder.path() / "app" / "user-cursors.json", "{\"packs\": [");
    auto reply = dispatch_command(m_context, "list_cursor_packs", "{}");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "Invalid imported cursor catalog: EOF while parsing a value at line 1 column 11");
}

TEST_F(Dispatch, ArgumentsAreCheckedBeforeTheBody)
{
    EXPECT_EQ(dispatch_command(m_context, "set_smooth_window_position", R"({"x": 10.5, "y": 0})").error(),
        "invalid args `x` for command `set_smooth_window_position`: invalid type: floating point `10.5`, expected i32");
    EXPECT_EQ(dispatch_command(m_context, "apply_cursor_pack", "{}").error(),
        "invalid args `packId` for command `apply_cursor_pack`: command apply_cursor_pack missing required key packId");
    EXPECT_EQ(dispatch_command(m_context, "set_cursor_size", R"({"size": "32"})").error(),
        "invalid args `size` for command `set_cursor_size`: invalid type: string \"32\", expected i32");
    // A size no cursor can have is refused before anything is read or locked.
    EXPECT_EQ(dispatch_command(m_context, "set_cursor_size", R"({"size": -24})").error(), "The active cursors have no size -24");
    // Has to stand before the next call, whose arguments are accepted and whose body does run.
    EXPECT_FALSE(std::filesystem::exists(m_folder.path() / "app"));
    // Accepted arguments reach the body.
    auto moved = dispatch_command(m_context, "set_smooth_window_position", R"({"x": -20, "y": 5})");
    // The move is expected to fail here, for a reason the test leaves open. All that counts is
    // that the message is not one of the argument check, which also shows that a negative x is
    // accepted.
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().find("invalid args"), std::string::npos) << moved.error();
}

TEST_F(Dispatch, FailedWorkerTaskIsReported)
{
    // The fixture's scheme and context are tied to a platform that does not throw, so this test
    // builds its own set over the same folder.
    ThrowingPlatform platform { m_folder.path() / "app" };
    // The catalog is present and well formed, so its content gives no cause for an error and the
    // failure can be put down to the read.
    testing::write_text_file(m_folder.path() / "app" / "user-cursors.json", "{\"packs\": []}");
    RegistryCursorScheme scheme { platform, platform, platform };
    Context context { platform, scheme };
    // The exception must not leave dispatch_command. Its text comes back as an ordinary error,
    // behind words that name the task.
    EXPECT_EQ(dispatch_command(context, "list_cursor_packs", "{}").error(), "Cursor catalog task failed: disk vanished");
}

}

namespace tamsi {

// The report of the last change is null in a run that has changed nothing, and names each place
// written with when it takes effect, in the order written.
TEST_F(Dispatch, TheChangeReportNamesThePlacesOfTheLastChange)
{
    // Only the null reply is asked for through the command. The other forms go to
    // change_report_json directly, which takes a ready-made report and needs no change of the
    // cursors.
    EXPECT_EQ(*dispatch_command(m_context, "cursor_change_report", "{}"), "null");
    struct Case {
        std::optional<ChangeReport> report;
        std::string json;
    };
    // No report and a report without places are different: the first is null, while the second
    // still names its change beside an empty list.
    Case const cases[] = {
        { std::nullopt, "null" },
        { ChangeReport { CursorChange::Apply, { { "GNOME", TakesEffect::Now }, { "gtk3", TakesEffect::NextStart }, { "environment.d", TakesEffect::NextLogin } } },
            R"({"change":"apply","places":[{"place":"GNOME","takesEffect":"now"},{"place":"gtk3","takesEffect":"nextStart"},)"
            R"({"place":"environment.d","takesEffect":"nextLogin"}]})" },
        { ChangeReport { CursorChange::Size, { { "Windows", TakesEffect::Now } } }, R"({"change":"size","places":[{"place":"Windows","takesEffect":"now"}]})" },
        { ChangeReport { CursorChange::Restore, {} }, R"({"change":"restore","places":[]})" },
    };
    for (auto const& test : cases)
        EXPECT_EQ(change_report_json(test.report), test.json);
}

}
