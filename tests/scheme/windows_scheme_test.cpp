// Applying and restoring against Wine's real registry, reg.exe and SystemParametersInfoW. Wine
// refuses SPI_SETCURSORS (error 1439), which makes every apply take its rollback path for real.
#include "pack_fixture.hpp"
#include "scheme/registry_scheme.hpp"
#include "scheme/apply.hpp"
#include "scheme/restore.hpp"
#include "scheme/scheme_writer.hpp"
#include "scripted_platform.hpp"
#include "tiny_cursor.hpp"
#include "windows_registry.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tamsi {

namespace {

// The path is relative to HKEY_CURRENT_USER, the root under which value_names opens it.
std::wstring const CURSORS_KEY = L"Control Panel\\Cursors";

// Going through a path decodes the UTF-8, and the text need not be a real path: a Windows path
// keeps its wide string as given, so a pack name with quotes comes out whole.
std::wstring wide(std::string_view text)
{
    return path_from_utf8(text).wstring();
}

// The real platform, keeping a copy of every scheme script it imports and able to spoil one
// first, so that the real tool refuses it.
class RecordingPlatform : public testing::TestPlatform {
public:
    using TestPlatform::TestPlatform;

    // Records and, if asked, spoils before it hands the call to the real tool, so the recorded
    // state is what the tool is about to see or replace. The method is const, hence the mutable
    // members below.
    Result<ToolRun> run_registry_tool(std::span<std::string const> arguments, std::chrono::milliseconds time_limit) const override
    {
        // Reads two arguments unchecked, so a call must have at least that many. Later ones are
        // dropped: an export is logged without the file it writes to.
        m_calls.push_back(arguments[0] + " " + arguments[1]);
        // What the key held when the backup went back in.
        if (arguments.size() == 2 && arguments[0] == "import" && arguments[1].find("cursor-scheme-backup") != std::string::npos)
            m_help_before_rollback = testing::read_registry_text(L"Control Panel\\Cursors", L"Help");
        // The backup is told from other scripts by its file name alone. It is neither recorded nor
        // spoiled, so a rollback still works while spoil_scripts is set.
        if (arguments.size() == 2 && arguments[0] == "import" && arguments[1].find("cursor-scheme-backup") == std::string::npos) {
            auto script = path_from_utf8(arguments[1]);
            // Copied before the spoiling and before the tool runs: the copy holds the bytes as
            // they were written, and the script file itself is expected to be gone after the
            // command.
            m_scripts.push_back(testing::read_text_file(script));
            if (spoil_scripts)
                testing::write_text_file(script, "this is no registry script");
        }
        return TestPlatform::run_registry_tool(arguments, time_limit);
    }

    // While set, each imported script other than the backup is overwritten with text that is not a
    // registry script.
    bool spoil_scripts { false };
    std::vector<std::string> const& scripts() const { return m_scripts; }
    std::vector<std::string> const& calls() const { return m_calls; }
    std::optional<std::wstring> const& help_before_rollback() const { return m_help_before_rollback; }

private:
    // Stays empty until a backup import runs; a later rollback overwrites it.
    mutable std::optional<std::wstring> m_help_before_rollback;
    mutable std::vector<std::string> m_scripts;
    mutable std::vector<std::string> m_calls;
};

}

// Runs against the real cursor key of the Wine user, while the library, backup and scripts live in
// a temporary folder per test. Nothing resets the key after a test; the next SetUp wipes it and
// writes four known values.
class WineScheme : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp before the key is deleted, so on real Windows the user's own
        // cursor scheme is not touched.
        if (!testing::running_under_wine())
            GTEST_SKIP() << "these tests lean on Wine refusing to reload cursors";
        // The scheme in place before any apply.
        testing::delete_registry_tree(CURSORS_KEY);
        // The value with the empty name is the key's default value, which holds the scheme's name.
        ASSERT_TRUE(testing::write_registry_text(CURSORS_KEY, L"", L"Before"));
        ASSERT_TRUE(testing::write_registry_text(CURSORS_KEY, L"Arrow", L"C:\\before\\arrow.cur"));
        ASSERT_TRUE(testing::write_registry_text(CURSORS_KEY, L"Hand", L"C:\\before\\hand.cur"));
        // The apply script does not write this value, so it shows whether values outside the roles
        // survive an import and its rollback.
        ASSERT_TRUE(testing::write_registry_text(CURSORS_KEY, L"Scheme Source", L"2"));
    }

    // An absent value gives nullopt and a value that is present but empty gives "". The tests rely
    // on the difference.
    std::optional<std::wstring> value(std::wstring const& name) const { return testing::read_registry_text(CURSORS_KEY, name); }

    // The names of every value the cursor key holds ("" for its default value); none without a key.
    std::set<std::wstring> value_names() const
    {
        std::set<std::wstring> names;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, CURSORS_KEY.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
            return names;
        for (DWORD index = 0;; ++index) {
            wchar_t name[256];
            // The call takes the buffer's capacity in this variable and returns the name's length
            // in it, without the terminator, so it must be set again on each turn.
            DWORD length = 256;
            if (RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            names.insert(std::wstring(name, length));
        }
        RegCloseKey(key);
        return names;
    }

    // The result is dereferenced unchecked, so the path has to be one that resolves, such as a
    // file the test has already written.
    std::wstring canonical(std::filesystem::path const& path) const { return m_platform.canonical_path(path)->path.wstring(); }

    std::filesystem::path backup() const { return m_app / "cursor-scheme-backup.reg"; }

    // The backup shares the "cursor-scheme-" prefix with the temporary scripts and may stay, so it
    // is left out by comparing the whole path.
    bool scripts_left() const
    {
        for (auto const& entry : std::filesystem::directory_iterator(m_app)) {
            if (entry.path().filename().wstring().starts_with(L"cursor-scheme-") && entry.path() != backup())
                return true;
        }
        return false;
    }

    // Asks the real system to reload once more and takes its message, so the expected text is not
    // tied to one wording. It needs that reload to fail, which Wine ensures.
    std::string reload_error() const { return "Windows could not reload cursors: " + native_platform().desktop.reload_cursors().error(); }

    // Members are initialized in this order, and each path builds on the one before it; the
    // platform needs m_app, so it comes last.
    testing::TempFolder m_folder;
    std::filesystem::path m_app = m_folder.path() / "app";
    std::filesystem::path m_root = m_app / "cursor-imports";
    RecordingPlatform m_platform { m_app };
};

// Follows one apply through its steps: export of the old key, import of the script, failed reload,
// import of the backup.
TEST_F(WineScheme, ImportedThenRolledBackWhenTheReloadFails)
{
    // Only the required roles get files, so the optional ones must appear in the script with empty
    // values.
    auto pack = testing::write_pack(m_root, "neon", "neon", testing::role_keys(false));
    pack.name = "Neon \"Blue\" \\ \xC3\x9C \xF0\x9F\x98\x80";
    ASSERT_TRUE(save_imported_catalog(m_platform, LocalCatalog { { pack } }));

    EXPECT_EQ(apply_cursor_pack(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform }, "neon").error(), reload_error());

    // The script as written: its bytes, with every path in the "\\?\" form.
    ASSERT_EQ(m_platform.scripts().size(), 1u);
    auto const& script = m_platform.scripts()[0];
    EXPECT_TRUE(script.starts_with(std::string_view("\xFF\xFE\x57\x00\x69\x00", 6)));
    std::string expected = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Control Panel\\Cursors]\r\n@=\"Neon \\\"Blue\\\" \\\\ \xC3\x9C \xF0\x9F\x98\x80\"\r\n";
    // The script must list the roles in table order. An optional role keeps the empty path and
    // gives a line such as "Person"="", which clears what an earlier scheme set there.
    for (auto const& role : role_table) {
        std::string path;
        if (role.required)
            path = utf8_from_path(canonical(m_root / "neon" / (std::string(role.key) + ".cur")));
        EXPECT_TRUE(!role.required || path.starts_with("\\\\?\\")) << path;
        expected += "\"" + std::string(role.registry_value) + "\"=\"" + escape_scheme_text(path) + "\"\r\n";
    }
    EXPECT_EQ(script, "\xFF\xFE" + testing::utf16le_from_utf8(expected));
    EXPECT_FALSE(scripts_left());

    // The import itself went through: before the rollback, reg.exe had read the escaped path back
    // to the file's own path.
    EXPECT_EQ(m_platform.help_before_rollback(), canonical(m_root / "neon" / "help.cur"));
    // The backup put the key back exactly: the values it held, and none of those the apply added.
    EXPECT_EQ(value(L""), L"Before");
    EXPECT_EQ(value(L"Arrow"), L"C:\\before\\arrow.cur");
    EXPECT_EQ(value(L"Hand"), L"C:\\before\\hand.cur");
    EXPECT_EQ(value(L"Scheme Source"), L"2");
    EXPECT_EQ(value_names(), (std::set<std::wstring> { L"", L"Arrow", L"Hand", L"Scheme Source" }));
    auto const& calls = m_platform.calls();
    // One export for the backup, one import of the script and one import of the backup; any
    // further call to the tool would fail here.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "export HKCU\\Control Panel\\Cursors");
    // An import only adds or overwrites values. The backup therefore opens with a section that
    // deletes the key, without which Help and the other values added by the apply would survive
    // the rollback.
    EXPECT_TRUE(testing::read_text_file(backup()).starts_with("\xFF\xFE" + testing::utf16le_from_utf8("Windows Registry Editor Version 5.00\r\n\r\n[-HKEY_CURRENT_USER")));
    EXPECT_TRUE(calls[1].starts_with("import " + utf8_from_path(m_app / "cursor-scheme-"))) << calls[1];
    EXPECT_EQ(calls[2], "import " + utf8_from_path(backup()));
}

TEST_F(WineScheme, WithoutACursorKeyTheRollbackLeavesNone)
{
    // Drops the key that SetUp made, as in a profile where no scheme was ever set.
    testing::delete_registry_tree(CURSORS_KEY);
    auto pack = testing::write_pack(m_root, "neon", "neon", testing::role_keys(true));
    ASSERT_TRUE(save_imported_catalog(m_platform, LocalCatalog { { pack } }));

    EXPECT_EQ(apply_cursor_pack(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform }, "neon").error(), reload_error());
    // Shows that the import did create the key and fill it, so the empty set below is the work of
    // the rollback and not of an import that never happened.
    EXPECT_EQ(m_platform.help_before_rollback(), canonical(m_root / "neon" / "help.cur"));
    EXPECT_EQ(value_names(), std::set<std::wstring> {});
    EXPECT_FALSE(scripts_left());
}

TEST_F(WineScheme, TheNameReachesTheRegistryExactly)
{
    // The scheme writer alone takes no backup and rolls nothing back, so the key keeps what
    // reg.exe made of the escaped, encoded texts.
    auto name = "Neon \"Blue\" \\ \xC3\x9C \xF0\x9F\x98\x80 \\\\\"";
    std::vector<SchemeValue> values { { "Arrow", "C:\\Program Files\\Cursors \"x\"\\arrow.cur" } };
    EXPECT_EQ(write_cursor_scheme(m_platform, m_platform, m_platform, name, values).error(), reload_error());
    // The name ends in two backslashes and a quote. The script holds these as four backslashes and
    // an escaped quote, and reg.exe must turn them back into the three characters.
    EXPECT_EQ(value(L""), wide(name));
    EXPECT_EQ(value(L"Arrow"), L"C:\\Program Files\\Cursors \"x\"\\arrow.cur");
    EXPECT_FALSE(scripts_left());
}

TEST_F(WineScheme, TheBackupIsTakenOnceAndNeverRefreshed)
{
    ASSERT_TRUE(save_imported_catalog(m_platform, LocalCatalog { { testing::write_pack(m_root, "neon", "neon", testing::role_keys(true)) } }));
    EXPECT_EQ(apply_cursor_pack(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform }, "neon").error(), reload_error());
    auto first_backup = testing::read_text_file(backup());
    // The backup file is UTF-16, so the text to look for is encoded the same way first.
    EXPECT_NE(first_backup.find(testing::utf16le_from_utf8("@=\"Before\"")), std::string::npos);

    // The user changes the scheme; the next failed apply still returns to the first backup.
    ASSERT_TRUE(testing::write_registry_text(CURSORS_KEY, L"", L"Changed"));
    EXPECT_EQ(apply_cursor_pack(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform }, "neon").error(), reload_error());
    EXPECT_EQ(testing::read_text_file(backup()), first_backup);
    // "Before" and not "Changed": the rollback imports the first backup, whatever the key held
    // just before this apply.
    EXPECT_EQ(value(L""), L"Before");
    int exports = 0;
    for (auto const& call : m_platform.calls())
        exports += call.starts_with("export");
    EXPECT_EQ(exports, 1);
}

TEST_F(WineScheme, AFailingImportReportsTheToolsText)
{
    ASSERT_TRUE(save_imported_catalog(m_platform, LocalCatalog { { testing::write_pack(m_root, "neon", "neon", testing::role_keys(true)) } }));
    // Only the apply's own script is spoiled; the backup import that follows succeeds and puts the
    // old values back.
    m_platform.spoil_scripts = true;
    // Wine's reg.exe writes its messages to standard output, so its standard error is empty.
    EXPECT_EQ(apply_cursor_pack(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform }, "neon").error(), "Windows Registry update failed");
    EXPECT_FALSE(scripts_left());
    EXPECT_EQ(value(L""), L"Before");
    // SetUp writes no Help value, so finding none means that nothing of the pack stayed in the
    // key.
    EXPECT_EQ(value(L"Help"), std::nullopt);
    EXPECT_EQ(m_platform.calls().back(), "import " + utf8_from_path(backup()));

    // The same message comes from a direct call with a file that does not exist, with no apply or
    // rollback around it.
    std::string const missing[] = { "import", utf8_from_path(m_folder.path() / "missing.reg") };
    EXPECT_EQ(run_registry_tool(m_platform, missing).error(), "Windows Registry update failed");
}

TEST_F(WineScheme, RestoreLeavesTheAeroSchemeInTheKey)
{
    auto windows_folder = m_platform.environment_variable("WINDIR");
    ASSERT_TRUE(windows_folder);
    auto cursors = path_from_utf8(*windows_folder) / "Cursors";
    std::vector<std::string> const files { "aero_arrow.cur", "aero_helpsel.cur", "aero_working.ani", "aero_busy.ani", "aero_pen.cur",
        "aero_unavail.cur", "aero_ns.cur", "aero_ew.cur", "aero_nwse.cur", "aero_nesw.cur", "aero_move.cur", "aero_up.cur", "aero_link.cur",
        "aero_person.cur", "aero_pin.cur" };
    // These go into the Windows folder of the Wine prefix, not the temporary folder, so the test
    // has to remove them itself at its end.
    for (auto const& file : files)
        testing::write_text_file(cursors / file, "cursor");

    EXPECT_EQ(restore_windows_default_cursors(RegistryCursorScheme { m_platform, m_platform, m_platform }).error(), reload_error());
    // No rollback: the Aero values stay although the reload failed.
    EXPECT_EQ(value(L""), L"Windows Aero");
    // The paths are built from WINDIR as the variable spells it, without the "\\?\" form that an
    // applied pack's paths have.
    EXPECT_EQ(value(L"Arrow"), wide(*windows_folder) + L"\\Cursors\\aero_arrow.cur");
    EXPECT_EQ(value(L"Wait"), wide(*windows_folder) + L"\\Cursors\\aero_busy.ani");
    EXPECT_EQ(value(L"Pin"), wide(*windows_folder) + L"\\Cursors\\aero_pin.cur");
    // Empty rather than absent: SetUp writes neither this value nor IBeam, so the restore script
    // itself must have set them to "".
    EXPECT_EQ(value(L"Crosshair"), L"");
    EXPECT_EQ(value(L"IBeam"), L"");
    EXPECT_EQ(value(L"Scheme Source"), L"2");
    EXPECT_FALSE(std::filesystem::exists(backup()));
    EXPECT_FALSE(scripts_left());

    // With one file gone the restore must refuse before it writes anything. The name is set back
    // to "Before" first, so that a partial write would show.
    std::filesystem::remove(cursors / "aero_pin.cur");
    ASSERT_TRUE(testing::write_registry_text(CURSORS_KEY, L"", L"Before"));
    EXPECT_EQ(restore_windows_default_cursors(RegistryCursorScheme { m_platform, m_platform, m_platform }).error(), "Missing or invalid cursor file: aero_pin.cur");
    EXPECT_EQ(value(L""), L"Before");
    for (auto const& file : files)
        std::filesystem::remove(cursors / file);
}

TEST_F(WineScheme, EscapesThroughDotsAndLinksAreRefused)
{
    auto outside = m_folder.path() / "outside";
    testing::write_text_file(outside / "arrow.cur", "cursor");
    auto pack = testing::write_pack(m_root, "neon", "neon", testing::role_keys(true));
    testing::make_symlink(outside, m_root / "linked");
    testing::make_symlink(outside / "arrow.cur", m_root / "neon" / "linked.cur");

    struct Case {
        std::string folder;
        std::string arrow;
        std::string error;
    };
    // The dotted paths lead to a file that exists, so they are refused for where they lead. From
    // cursor-imports, two steps up reach the temporary folder that holds "outside"; from the
    // pack's folder inside it, it takes three.
    Case const cases[] = {
        { "..\\..\\outside", "arrow.cur", "Cursor pack path escaped the local cursor root" },
        { "linked", "arrow.cur", "Cursor pack path escaped the local cursor root" },
        { "neon", "..\\..\\..\\outside\\arrow.cur", "Invalid cursor file: ..\\..\\..\\outside\\arrow.cur" },
        { "neon", "../../../outside/arrow.cur", "Invalid cursor file: ../../../outside/arrow.cur" },
        { "neon", "linked.cur", "Invalid cursor file: linked.cur" },
    };
    for (auto const& test : cases) {
        // Both the folder and the arrow file are set in each round, so nothing carries over from
        // the case before.
        pack.folder = test.folder;
        pack.roles["arrow"].file = test.arrow;
        ASSERT_TRUE(save_imported_catalog(m_platform, LocalCatalog { { pack } }));
        EXPECT_EQ(apply_cursor_pack(m_platform, RegistryCursorScheme { m_platform, m_platform, m_platform }, "neon").error(), test.error) << test.folder << " " << test.arrow;
    }
    // The refusal comes before the registry tool is run at all, so not even the backup export has
    // happened.
    EXPECT_TRUE(m_platform.calls().empty());
    EXPECT_EQ(value(L""), L"Before");
    testing::remove_symlink(m_root / "linked");
    testing::remove_symlink(m_root / "neon" / "linked.cur");
}

// A size change is written with reg.exe like the scheme; Wine refuses the reload, so the value from
// before goes back, by a script of its own: the value itself, or its deletion where there was none.
// Restore then puts back the value from before the first change.
TEST_F(WineScheme, TheBaseSizeGoesBackWhenTheReloadFailsAndOnRestore)
{
    auto windows_folder = m_platform.environment_variable("WINDIR");
    ASSERT_TRUE(windows_folder);
    auto cursors = path_from_utf8(*windows_folder) / "Cursors";
    std::vector<std::string> const files { "aero_arrow.cur", "aero_helpsel.cur", "aero_working.ani", "aero_busy.ani", "aero_pen.cur",
        "aero_unavail.cur", "aero_ns.cur", "aero_ew.cur", "aero_nwse.cur", "aero_nesw.cur", "aero_move.cur", "aero_up.cur", "aero_link.cur",
        "aero_person.cur", "aero_pin.cur" };
    // The restore at the end of each round refuses to run if one of these is missing.
    for (auto const& file : files)
        testing::write_text_file(cursors / file, "cursor");
    // A 2×2 arrow: the only size offered.
    auto arrow = m_folder.path() / "arrow.cur";
    auto tiny = testing::tiny_cursor(0x80);
    // A real cursor and not the usual placeholder, because the sizes offered are read from the
    // active cursor files.
    testing::write_text_file(arrow, std::string(tiny.begin(), tiny.end()));
    RegistryCursorScheme scheme { m_platform, m_platform, m_platform };

    // The first round starts with a stored size of 32, the second with no size value, where going
    // back means deleting what the change wrote.
    for (std::optional<DWORD> before : { std::optional<DWORD> { 32 }, std::optional<DWORD> {} }) {
        SCOPED_TRACE(before ? std::to_string(*before) : "none");
        // Each restore leaves the Aero arrow in the key.
        ASSERT_TRUE(testing::write_registry_text(CURSORS_KEY, L"Arrow", arrow.wstring()));
        // The size backup keeps the value from before the first change. One left over from the
        // round with 32 would make the next restore write 32 where there was no value. Removing a
        // file that does not exist is no error.
        std::filesystem::remove(m_app / "cursor-size-backup.json");
        ASSERT_TRUE(testing::write_registry_dword(CURSORS_KEY, L"CursorBaseSize", before));
        auto size = scheme.cursor_size();
        ASSERT_TRUE(size) << size.error();
        EXPECT_EQ(*size, (CursorSize { before, { 2 } }));
        // The arrow offers only size 2, so 32 is refused even in the round where the key already
        // holds 32.
        EXPECT_EQ(set_cursor_size(m_platform, scheme, 32).error(), "The active cursors have no size 32");

        // Scripts pile up over both rounds, so the new ones are found by counting from here: the
        // change is at this index and the script that undoes it comes next.
        auto scripts = m_platform.scripts().size();
        EXPECT_EQ(set_cursor_size(m_platform, scheme, 2).error(), reload_error());
        ASSERT_EQ(m_platform.scripts().size(), scripts + 2);
        // The number in a dword line is eight hexadecimal digits, so size 2 is written as
        // 00000002.
        EXPECT_NE(m_platform.scripts()[scripts].find(testing::utf16le_from_utf8("\"CursorBaseSize\"=dword:00000002\r\n")), std::string::npos);
        EXPECT_EQ(testing::read_registry_dword(CURSORS_KEY, L"CursorBaseSize"), before);

        // Whatever the user sets meanwhile, restore gives back the value from before the first change.
        ASSERT_TRUE(testing::write_registry_dword(CURSORS_KEY, L"CursorBaseSize", 64));
        // The restore reports the failed reload but does not roll back, so both the old size and
        // the Aero scheme are in the key afterwards.
        EXPECT_EQ(restore_windows_default_cursors(scheme).error(), reload_error());
        EXPECT_EQ(testing::read_registry_dword(CURSORS_KEY, L"CursorBaseSize"), before);
        EXPECT_EQ(value(L""), L"Windows Aero");
        EXPECT_FALSE(scripts_left());
    }
    for (auto const& file : files)
        std::filesystem::remove(cursors / file);
}

}
