/*
 * Runs apply_cursor_pack against a scripted platform that records each registry tool call and
 * cursor reload, so nothing here touches a real registry. The path under test is: find the pack in
 * the saved catalog, resolve its files, make sure a backup exists, import a script and reload the
 * cursors. Each test saves a catalog first, scripts the tool's answers where the defaults won't
 * do, then checks the returned error, the exact order of events and the files left in the app
 * folder. The backup file carries state from one apply to the next, which is why some tests apply
 * twice.
 */
#include "catalog/library.hpp"
#include "scheme/registry_scheme.hpp"
#include "pack_fixture.hpp"
#include "scheme/apply.hpp"
#include "scheme/scheme_writer.hpp"
#include "scripted_platform.hpp"

#include <gtest/gtest.h>

namespace tamsi {

class ApplyPack : public ::testing::Test {
protected:
    // The assertion returns only from this helper. A failed save is reported, but the calling test
    // carries on.
    void save(std::vector<LocalPack> packs) { ASSERT_TRUE(save_imported_catalog(m_platform, LocalCatalog { std::move(packs) })); }

    std::string canonical(std::filesystem::path const& path) const
    {
        // The function returns a value, so ASSERT cannot be used. An unresolved path is recorded
        // as a failure and yields "", which lets the caller's comparison go on.
        auto canonical = m_platform.canonical_path(path);
        EXPECT_TRUE(canonical) << path;
        return canonical ? utf8_from_path(canonical->path) : "";
    }

    // The name shares the "cursor-scheme-" prefix with the scripts, so scripts() has to leave this
    // one file out by its full path.
    std::string backup() const { return utf8_from_path(m_app / "cursor-scheme-backup.reg"); }

    // The scheme scripts left in the app data folder.
    std::vector<std::filesystem::path> scripts() const
    {
        std::vector<std::filesystem::path> found;
        for (auto const& entry : std::filesystem::directory_iterator(m_app)) {
            // The prefix also matches the "cursor-scheme-current-" file that the export writes, so
            // an empty result shows that both the export and the script were cleaned up.
            if (entry.path().filename().string().starts_with("cursor-scheme-") && entry.path() != path_from_utf8(backup()))
                found.push_back(entry.path());
        }
        return found;
    }

    // Members are initialised in declaration order and each of these is built from one above it:
    // the folder gives m_app, which gives m_root and the platform. Reordering them would read a
    // path before it is constructed.
    testing::TempFolder m_folder;
    std::filesystem::path m_app = m_folder.path() / "app";
    std::filesystem::path m_root = m_app / "cursor-imports";
    testing::ScriptedPlatform m_platform { m_app };
};

TEST_F(ApplyPack, FirstApplyExportsTheBackupThenImportsTheScheme)
{
    // No person or location role: their values are written empty.
    auto pack = testing::write_pack(m_root, "neon", "neon", testing::role_keys(false));
    // Quotes and a backslash need escaping in the script, and the Ü shows that the text is
    // converted to UTF-16 and not copied byte by byte.
    pack.name = "Neon \"Blue\" \\ Ü";
    save({ pack });

    auto applied = apply_cursor_pack(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform }, "neon");
    ASSERT_TRUE(applied) << applied.error();

    auto const& calls = m_platform.tool_calls();
    // An ASSERT, because the lines below index both calls.
    ASSERT_EQ(calls.size(), 2u);
    // The key is exported to a file of its own, from which the backup is written.
    ASSERT_EQ(calls[0].arguments.size(), 4u);
    EXPECT_EQ(calls[0].arguments[0], "export");
    EXPECT_EQ(calls[0].arguments[1], "HKCU\\Control Panel\\Cursors");
    // Only the prefix is fixed. The full name is taken from the call itself when the events are
    // compared below.
    EXPECT_TRUE(calls[0].arguments[2].starts_with(utf8_from_path(m_app / "cursor-scheme-current-"))) << calls[0].arguments[2];
    EXPECT_EQ(testing::read_text_file(backup()), testing::exact_backup_of_exported_scheme());
    ASSERT_EQ(calls[1].arguments.size(), 2u);
    EXPECT_EQ(calls[1].arguments[0], "import");
    auto script = path_from_utf8(calls[1].arguments[1]);
    EXPECT_EQ(script.parent_path(), m_app);
    auto name = script.filename().string();
    EXPECT_TRUE(name.starts_with("cursor-scheme-") && name.ends_with(".reg")) << name;
    // "cursor-scheme-" is 14 characters and ".reg" is 4, so 18 are not digits. With
    // "cursor-scheme-1700000000000000000.reg", 37 characters long, substr(14, 19) leaves the 19
    // digits.
    auto digits = name.substr(14, name.size() - 18);
    // Nanoseconds since 1970 passed 10^18, the first number of 19 digits, in 2001. A count in
    // microseconds or milliseconds would be shorter and fail here.
    EXPECT_GE(digits.size(), 19u) << "nanoseconds since the epoch: " << name;
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
    // The whole list is compared, so an extra call fails too: an export that succeeds is followed
    // by no query, and the reload comes once, after the import.
    EXPECT_EQ(m_platform.events(), (std::vector<std::string> { "tool export HKCU\\Control Panel\\Cursors " + calls[0].arguments[2] + " /y", "tool import " + calls[1].arguments[1], "reload" }));
    EXPECT_EQ(m_platform.last_time_limit(), std::chrono::milliseconds(REGISTRY_TOOL_TIME_LIMIT));
    EXPECT_TRUE(scripts().empty()) << "the script outlived the apply";

    // "@" is the key's default value and holds the pack's name, with each quote and backslash
    // escaped by a backslash.
    std::string expected = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Control Panel\\Cursors]\r\n@=\"Neon \\\"Blue\\\" \\\\ Ü\"\r\n";
    for (auto const& role : role_table) {
        // The lines follow role_table's order. A required role gets the canonical path of its
        // file, named after the role's key; the others get "", so the script still sets every
        // value and none is left over from the previous scheme.
        std::string path = role.required ? escape_scheme_text(canonical(m_root / "neon" / (std::string(role.key) + ".cur"))) : "";
        expected += "\"" + std::string(role.registry_value) + "\"=\"" + path + "\"\r\n";
    }
    // The script is already deleted at this point, so the comparison uses the bytes kept with the
    // call. FF FE is the byte order mark of UTF-16 little endian.
    EXPECT_EQ(calls[1].imported_bytes, "\xFF\xFE" + testing::utf16le_from_utf8(expected));
}

// Restoring must lead back to the scheme from before the first apply. A backup refreshed by the
// second apply would hold the first pack instead.
TEST_F(ApplyPack, TheBackupIsExportedOnceAndNeverRefreshed)
{
    save({ testing::write_pack(m_root, "neon", "neon", testing::role_keys(true)) });
    ASSERT_TRUE(apply_cursor_pack(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform }, "neon"));
    ASSERT_EQ(testing::read_text_file(backup()), testing::exact_backup_of_exported_scheme());
    // The marker makes a rewrite visible. Had the file kept its real content, a second export with
    // the same result would go unnoticed.
    testing::write_text_file(backup(), "the first scheme");

    ASSERT_TRUE(apply_cursor_pack(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform }, "neon"));
    int exports = 0;
    for (auto const& call : m_platform.tool_calls())
        exports += call.arguments[0] == "export";
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(testing::read_text_file(backup()), "the first scheme");
}

// A backup that an earlier version took is the bare export: it becomes one that deletes the key
// first, holding the same scheme, and stays so.
TEST_F(ApplyPack, AnEarlierBareBackupIsMadeExact)
{
    save({ testing::write_pack(m_root, "neon", "neon", testing::role_keys(true)) });
    testing::write_text_file(backup(), testing::exported_scheme());
    // The first round converts the file; the second shows that a converted backup is recognised
    // and not wrapped again.
    for (int apply = 0; apply < 2; ++apply) {
        ASSERT_TRUE(apply_cursor_pack(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform }, "neon"));
        EXPECT_EQ(testing::read_text_file(backup()), testing::exact_backup_of_exported_scheme()) << "apply " << apply;
    }
    // The exact form has to come from the file's own content. A new export would record whichever
    // scheme is active now.
    for (auto const& call : m_platform.tool_calls())
        EXPECT_NE(call.arguments[0], "export");
}

TEST_F(ApplyPack, FailuresAfterTheBackupRollBack)
{
    // Both the script and the rollback are imported with the same command, so the path tells them
    // apart. Only the script's import is made to fail, and arguments[1] is read only once the
    // command is known to be an import.
    auto import_of_script = [](std::vector<std::string> const& arguments) {
        return arguments[0] == "import" && arguments[1].find("cursor-scheme-backup") == std::string::npos;
    };
    struct Case {
        char const* name;
        // Left empty, this makes the tool succeed on each call.
        std::function<Result<ToolRun>(std::vector<std::string> const&)> tool;
        // Left empty, this keeps the platform's default reload.
        std::function<Result<void>()> reload;
        std::string error;
        // Whether the script's import ran and succeeded, so a reload followed it.
        bool reloaded_after_import;
    };
    // The error is the tool's output with surrounding blanks trimmed: "  ERROR: ...\r\n\r\n" loses
    // both ends, while " \r\n" trims to nothing and gives the general message. An invalid byte
    // such as FF becomes EF BF BD, the UTF-8 form of U+FFFD.
    std::vector<Case> cases {
        { "import fails with a message",
            [&](auto const& arguments) { return import_of_script(arguments) ? ToolRun { ToolRun::End::Exited, 1, "  ERROR: Error accessing the registry.\r\n\r\n" } : ToolRun {}; },
            {}, "ERROR: Error accessing the registry.", false },
        { "import fails silently",
            [&](auto const& arguments) { return import_of_script(arguments) ? ToolRun { ToolRun::End::Exited, 5, " \r\n" } : ToolRun {}; }, {},
            "Windows Registry update failed", false },
        { "import writes invalid UTF-8",
            [&](auto const& arguments) { return import_of_script(arguments) ? ToolRun { ToolRun::End::Exited, 1, "bad \xFF byte" } : ToolRun {}; }, {},
            "bad \xEF\xBF\xBD byte", false },
        { "import hangs",
            [&](auto const& arguments) { return import_of_script(arguments) ? ToolRun { ToolRun::End::TimedOut, 1, "" } : ToolRun {}; }, {},
            "Windows Registry tool did not finish within 30 seconds", false },
        { "tool cannot start",
            [&](auto const& arguments) -> Result<ToolRun> {
                // A failure in place of a ToolRun means the tool never ran, unlike a run that
                // ended with a bad exit code, and the message gets its own prefix.
                if (import_of_script(arguments))
                    return failure("Access is denied. (os error 5)");
                return ToolRun {};
            },
            {}, "Could not start Windows Registry tool: Access is denied. (os error 5)", false },
        { "reload refused", {}, [] { return Result<void>(failure("Invalid SPI parameter. (os error 1439)")); },
            "Windows could not reload cursors: Invalid SPI parameter. (os error 1439)", true },
    };
    for (auto const& test : cases) {
        // A new folder and platform for each case means there is no backup yet, so call 0 is the
        // export and call 1 the script's import, as the lookups below expect.
        testing::TempFolder folder;
        testing::ScriptedPlatform platform { folder.path() / "app" };
        // This hook answers for the tool entirely, so it must write the exported file itself; the
        // backup is made from that file.
        platform.on_registry_tool = [&](auto const& arguments) {
            if (arguments[0] == "export")
                testing::write_text_file(path_from_utf8(arguments[2]), testing::exported_scheme());
            return test.tool ? test.tool(arguments) : ToolRun {};
        };
        // In the refused case the rollback's reload is refused as well. The error expected is
        // still that of the first failure.
        platform.on_reload = test.reload;
        auto pack = testing::write_pack(folder.path() / "app" / "cursor-imports", "neon", "neon", testing::role_keys(true));
        ASSERT_TRUE(save_imported_catalog(platform, LocalCatalog { { pack } }));

        auto applied = apply_cursor_pack(platform, RegistryCursorScheme { platform, platform, platform }, "neon");
        ASSERT_FALSE(applied) << test.name;
        EXPECT_EQ(applied.error(), test.error) << test.name;
        auto backup_path = utf8_from_path(folder.path() / "app" / "cursor-scheme-backup.reg");
        auto exported = platform.tool_calls().at(0).arguments.at(2);
        auto script = platform.tool_calls().at(1).arguments.at(1);
        // An import that fails gives four events: export, script, backup, reload. A refused reload
        // gives five, with a reload on both sides of the backup's import.
        std::vector<std::string> expected { "tool export HKCU\\Control Panel\\Cursors " + exported + " /y", "tool import " + script };
        if (test.reloaded_after_import)
            expected.push_back("reload");
        // The rollback: the backup goes back in and the cursors are reloaded, whatever they answer.
        expected.push_back("tool import " + backup_path);
        expected.push_back("reload");
        EXPECT_EQ(platform.events(), expected) << test.name;
        EXPECT_FALSE(std::filesystem::exists(path_from_utf8(script))) << test.name << ": the script is left behind";
    }
}

// When the export fails, a query decides whether the key is merely absent. None of these answers
// shows that it is, so the apply must stop: going on would change a scheme that nothing could
// bring back.
TEST_F(ApplyPack, AFailedBackupChangesNothing)
{
    save({ testing::write_pack(m_root, "neon", "neon", testing::role_keys(true)) });
    struct Case {
        char const* name;
        // The query's answer, after the export failed.
        std::function<Result<ToolRun>()> query;
    };
    std::vector<Case> cases {
        { "the key is there", [] { return ToolRun {}; } },
        { "the tool cannot start", []() -> Result<ToolRun> { return failure("Access is denied. (os error 5)"); } },
        { "the tool hangs", [] { return ToolRun { ToolRun::End::TimedOut, 1, "" }; } },
    };
    for (auto const& test : cases) {
        // The platform is shared by the cases, so the events of the one before must go for the
        // count below to hold.
        m_platform.clear_events();
        m_platform.on_registry_tool = [&](auto const& arguments) -> Result<ToolRun> {
            if (arguments[0] == "query")
                return test.query();
            return ToolRun { ToolRun::End::Exited, 1, "ERROR: Access is denied.\r\n" };
        };
        auto applied = apply_cursor_pack(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform }, "neon");
        ASSERT_FALSE(applied) << test.name;
        // The export's error is reported even where the query failed with one of its own.
        EXPECT_EQ(applied.error(), "ERROR: Access is denied.") << test.name;
        // The export and the query, with no import or reload after them.
        EXPECT_EQ(m_platform.events().size(), 2u) << test.name;
        EXPECT_FALSE(std::filesystem::exists(backup())) << test.name;
        EXPECT_TRUE(scripts().empty()) << test.name;
    }
}

// Before the first change there may be no cursor key at all: the backup then holds none, and
// putting it back removes the key that the apply made.
TEST_F(ApplyPack, AnAbsentKeyIsAnEmptyBackup)
{
    save({ testing::write_pack(m_root, "neon", "neon", testing::role_keys(true)) });
    // Only the cursor key looks absent. A query for another key succeeds, as do the imports, so
    // the failure cannot be taken for a registry that does not answer.
    m_platform.on_registry_tool = [](auto const& arguments) {
        if (arguments[0] == "export" || (arguments[0] == "query" && arguments[1].ends_with("\\Cursors")))
            return ToolRun { ToolRun::End::Exited, 1, "ERROR: The system was unable to find the specified registry key or value.\r\n" };
        return ToolRun {};
    };
    auto applied = apply_cursor_pack(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform }, "neon");
    ASSERT_TRUE(applied) << applied.error();
    // The minus sign after the bracket deletes the whole key on import, and no section follows to
    // create it again.
    EXPECT_EQ(testing::read_text_file(backup()),
        "\xFF\xFE" + testing::utf16le_from_utf8("Windows Registry Editor Version 5.00\r\n\r\n[-HKEY_CURRENT_USER\\Control Panel\\Cursors]\r\n\r\n"));
    EXPECT_TRUE(scripts().empty());
}

TEST_F(ApplyPack, BadPacksAreRefusedBeforeAnythingChanges)
{
    std::filesystem::create_directories(m_root);
    auto const required = testing::role_keys(false);
    // Lies beside the app folder, so that "../../../outside/arrow.cur" climbs out of neon,
    // cursor-imports and app and reaches a file that exists. The refusal is then due to the place
    // and not to a missing file.
    auto const outside = m_folder.path() / "outside";
    testing::write_text_file(outside / "arrow.cur", "cursor");
    // "cursor-imports2" begins with the root's own name, so a check that compares paths as plain
    // text prefixes would let it through.
    testing::write_text_file(m_app / "cursor-imports2" / "neon" / "arrow.cur", "cursor");

    struct Case {
        char const* name;
        std::function<LocalPack()> make;
        std::string error;
    };
    // Returns a function and not a pack, because the loop empties the root before each case: files
    // written while the table is built would be gone. The captures are copies, since the returned
    // function outlives this call.
    auto pack_with = [&](std::string folder, auto change) {
        return [=, this] {
            auto pack = testing::write_pack(m_root, "neon", folder, required);
            change(pack);
            return pack;
        };
    };
    auto unchanged = [](LocalPack&) { };
    std::vector<Case> cases {
        { "folder climbs out with ..", pack_with("../cursor-imports2/neon", unchanged), "Cursor pack path escaped the local cursor root" },
        { "folder is absolute", pack_with("neon", [&](LocalPack& pack) { pack.folder = utf8_from_path(outside); }), "Cursor pack path escaped the local cursor root" },
        { "folder is a link out",
            [&] {
                // "linked" looks like a plain subfolder of the root. Only resolving the link shows
                // that it leads outside.
                testing::make_symlink(outside, m_root / "linked");
                auto pack = testing::write_pack(m_root, "neon", "neon", required);
                pack.folder = "linked";
                return pack;
            },
            "Cursor pack path escaped the local cursor root" },
        { "folder does not exist", pack_with("neon", [](LocalPack& pack) { pack.folder = "gone"; }), "Cursor pack folder is unavailable: " + m_platform.canonical_path(m_root / "gone").error() },
        { "file climbs out with ..", pack_with("neon", [](LocalPack& pack) { pack.roles["arrow"].file = "../../../outside/arrow.cur"; }), "Invalid cursor file: ../../../outside/arrow.cur" },
        { "file is absolute", pack_with("neon", [&](LocalPack& pack) { pack.roles["arrow"].file = utf8_from_path(outside / "arrow.cur"); }),
            "Invalid cursor file: " + utf8_from_path(outside / "arrow.cur") },
        { "file is a link out",
            pack_with("neon",
                [&](LocalPack& pack) {
                    testing::make_symlink(outside / "arrow.cur", m_root / "neon" / "linked.cur");
                    pack.roles["help"].file = "linked.cur";
                }),
            "Invalid cursor file: linked.cur" },
        { "file of another type",
            pack_with("neon",
                [&](LocalPack& pack) {
                    // The file exists inside the pack, which leaves its extension as the reason to
                    // refuse it.
                    testing::write_text_file(m_root / "neon" / "arrow.png", "png");
                    pack.roles["arrow"].file = "arrow.png";
                }),
            "Invalid cursor file: arrow.png" },
        { "file is a folder",
            pack_with("neon",
                [&](LocalPack& pack) {
                    // The name has an accepted extension, so this case depends on checking that
                    // the path is a file.
                    std::filesystem::create_directories(m_root / "neon" / "folder.cur");
                    pack.roles["busy"].file = "folder.cur";
                }),
            "Invalid cursor file: folder.cur" },
        { "file does not exist", pack_with("neon", [](LocalPack& pack) { pack.roles["move"].file = "move.ani"; }), "Missing cursor file: move.ani" },
        { "required role missing", pack_with("neon", [](LocalPack& pack) { pack.roles.erase("help"); }), "Cursor pack is missing required role: help" },
        // Roles are tested in table order and the first failure ends it: textSelect comes before move.
        { "first failing role wins",
            pack_with("neon",
                [](LocalPack& pack) {
                    pack.roles["move"].file = "none.cur";
                    pack.roles.erase("textSelect");
                }),
            "Cursor pack is missing required role: textSelect" },
    };
    for (auto const& test : cases) {
        // exists() follows a link, and it finds these because their targets in the outside folder
        // stay in place throughout.
        for (auto const& link : { m_root / "linked", m_root / "neon" / "linked.cur" }) {
            if (std::filesystem::exists(link))
                testing::remove_symlink(link);
        }
        // Each case starts from an empty root, so a file left by an earlier one cannot make a bad
        // pack pass.
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
        save({ test.make() });
        auto applied = apply_cursor_pack(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform }, "neon");
        ASSERT_FALSE(applied) << test.name;
        EXPECT_EQ(applied.error(), test.error) << test.name;
        // Not even the export may have run. The streamed message is evaluated only when the check
        // fails, and then there is a first event to read.
        EXPECT_TRUE(m_platform.events().empty()) << test.name << ": " << m_platform.events().front();
        EXPECT_FALSE(std::filesystem::exists(backup())) << test.name;
    }
    testing::remove_symlink(m_root / "neon" / "linked.cur");
}

// Calls pack_scheme_values directly, as only the resolved paths matter here and no tool needs to
// run.
TEST_F(ApplyPack, AcceptedFileForms)
{
    // Upper-case extensions, .ani files and files in subfolders all pass; the path written is the
    // file's canonical one, reached through any "." or ".." that stays inside the pack.
    auto pack = testing::write_pack(m_root, "neon", "neon", testing::role_keys(false));
    // Where file names ignore case this is the same file as the pack's arrow.cur. The expected
    // path therefore comes from canonical() and not from the spelling used here.
    testing::write_text_file(m_root / "neon" / "ARROW.CUR", "cursor");
    testing::write_text_file(m_root / "neon" / "sub" / "busy.ani", "cursor");
    pack.roles["arrow"].file = "ARROW.CUR";
    pack.roles["busy"].file = "./sub/../sub/busy.ani";
    pack.folder = "./neon/../neon";
    save({ pack });
    auto values = pack_scheme_values(m_platform, pack);
    ASSERT_TRUE(values) << values.error();
    // The values come in role_table's order, whatever the order in the pack: Arrow is at 0, Wait
    // at 3 and Pin at 16.
    EXPECT_EQ((*values)[0].value_name, "Arrow");
    EXPECT_EQ((*values)[0].path, canonical(m_root / "neon" / "ARROW.CUR"));
    EXPECT_EQ((*values)[3].value_name, "Wait");
    EXPECT_EQ((*values)[3].path, canonical(m_root / "neon" / "sub" / "busy.ani"));
    EXPECT_EQ((*values)[16].value_name, "Pin");
    // A role the pack lacks stays in the list without a path; the script writes it as an empty
    // string.
    EXPECT_EQ((*values)[16].path, std::nullopt);
}

TEST_F(ApplyPack, CatalogProblemsComeFirst)
{
    // Nothing has been saved yet. A catalog file that does not exist counts as an empty catalog
    // and not as a broken one.
    auto missing = apply_cursor_pack(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform }, "neon");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Cursor pack is not in the local catalog");

    // Ids are compared byte for byte.
    save({ testing::write_pack(m_root, "neon", "neon", testing::role_keys(true)) });
    EXPECT_EQ(apply_cursor_pack(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform }, "Neon").error(), "Cursor pack is not in the local catalog");

    testing::write_text_file(m_app / "user-cursors.json", "{");
    auto broken = apply_cursor_pack(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform }, "neon");
    ASSERT_FALSE(broken);
    // rfind from position 0 matches only at the start. The rest of the message describes the parse
    // error, so it is left open.
    EXPECT_EQ(broken.error().rfind("Invalid imported cursor catalog: ", 0), 0u) << broken.error();

    std::filesystem::remove(m_app / "user-cursors.json");
    save({ testing::write_pack(m_root, "neon", "neon", testing::role_keys(true)) });
    // The catalog lies in the app folder, outside the root, so the pack is still found and the
    // missing root is what stops the apply.
    std::filesystem::remove_all(m_root);
    // The wording depends on the system, so the expected text is taken from the same platform
    // call.
    auto no_root = m_platform.canonical_path(m_root);
    ASSERT_FALSE(no_root);
    EXPECT_EQ(apply_cursor_pack(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform }, "neon").error(), "Cursor root is unavailable: " + no_root.error());
    // Covers all four attempts above: none of them reached the registry tool or a reload.
    EXPECT_TRUE(m_platform.events().empty());
}

}
