/*
 * Runs the restore of the Windows default cursors against a scripted platform and compares the
 * script, the tool calls and the error texts it yields. The fixture builds a Windows folder with
 * the Aero files inside a temporary folder and points WINDIR at it; the restore reads that
 * variable, checks the files, writes a script, imports it and reloads. The platform logs imports
 * and reloads as events, so an empty log shows that a failure came before any change. Tests break
 * one step at a time and look at how far the log got.
 */
#include "scheme/restore.hpp"
#include "scheme/registry_scheme.hpp"
#include "scheme/scheme_script.hpp"
#include "scripted_platform.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tamsi {

namespace {

// Fifteen files for seventeen registry values: Crosshair and IBeam have no file and are written as
// empty text. The restore refuses to run if one of these is missing, so the fixture creates them
// all.
constexpr std::string_view AERO_FILES[] = { "aero_arrow.cur", "aero_helpsel.cur", "aero_working.ani", "aero_busy.ani", "aero_pen.cur",
    "aero_unavail.cur", "aero_ns.cur", "aero_ew.cur", "aero_nwse.cur", "aero_nesw.cur", "aero_move.cur", "aero_up.cur", "aero_link.cur",
    "aero_person.cur", "aero_pin.cur" };

}

class RestoreAero : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_platform.environment["WINDIR"] = utf8_from_path(m_windows);
        for (auto file : AERO_FILES)
            testing::write_text_file(m_windows / "Cursors" / file, "cursor");
    }

    // The path as plain UTF-8, not escaped; a caller that compares it with script text has to pass
    // it through escape_scheme_text first.
    std::string cursor(std::string_view file) const { return utf8_from_path(m_windows / "Cursors" / file); }

    // Members are initialised in the order they are declared, and the paths and the platform below
    // are built from this folder, so it has to stay first.
    testing::TempFolder m_folder;
    std::filesystem::path m_app = m_folder.path() / "app";
    // A Windows folder whose name needs escaping and encoding in the script.
#ifdef _WIN32
    std::filesystem::path m_windows = m_folder.path() / path_from_utf8("Win d\xC3\xB6ws");
#else
    // Quotes and a backslash are legal in file names here but not on Windows, so only this branch
    // can put them into a real folder name.
    std::filesystem::path m_windows = m_folder.path() / path_from_utf8("Win \"d\xC3\xB6ws\" \\");
#endif
    testing::ScriptedPlatform m_platform { m_app };
};

TEST_F(RestoreAero, WritesTheAeroTableWithoutABackup)
{
    // One object plays all three platform roles, so its event log shows the order of steps across
    // them.
    auto restored = restore_windows_default_cursors(RegistryCursorScheme { m_platform, m_platform, m_platform });
    ASSERT_TRUE(restored) << restored.error();
    ASSERT_EQ(m_platform.tool_calls().size(), 1u);
    auto const& call = m_platform.tool_calls()[0];
    // Exactly two events: an export for a backup would show up as a third, before the import.
    EXPECT_EQ(m_platform.events(), (std::vector<std::string> { "tool import " + call.arguments[1], "reload" }));

    std::string expected = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Control Panel\\Cursors]\r\n@=\"Windows Aero\"\r\n";
    struct Row {
        char const* value_name;
        char const* file;
    };
    Row const rows[] = { { "Arrow", "aero_arrow.cur" }, { "Help", "aero_helpsel.cur" }, { "AppStarting", "aero_working.ani" },
        { "Wait", "aero_busy.ani" }, { "Crosshair", nullptr }, { "IBeam", nullptr }, { "NWPen", "aero_pen.cur" }, { "No", "aero_unavail.cur" },
        { "SizeNS", "aero_ns.cur" }, { "SizeWE", "aero_ew.cur" }, { "SizeNWSE", "aero_nwse.cur" }, { "SizeNESW", "aero_nesw.cur" },
        { "SizeAll", "aero_move.cur" }, { "UpArrow", "aero_up.cur" }, { "Hand", "aero_link.cur" }, { "Person", "aero_person.cur" },
        { "Pin", "aero_pin.cur" } };
    // The rows follow the order of the script's lines. A null file gives an empty value, as in
    // "IBeam"="", so that a cursor set earlier is cleared and not left standing.
    for (auto const& row : rows)
        expected += fmt::format("\"{}\"=\"{}\"\r\n", row.value_name, row.file ? escape_scheme_text(cursor(row.file)) : "");
    // FF FE is the byte order mark of little-endian UTF-16. The bytes were captured during the
    // import, because the script file is gone by now.
    EXPECT_EQ(call.imported_bytes, "\xFF\xFE" + testing::utf16le_from_utf8(expected));
    EXPECT_FALSE(std::filesystem::exists(path_from_utf8(call.arguments[1])));
    EXPECT_FALSE(std::filesystem::exists(m_app / "cursor-scheme-backup.reg"));
}

TEST_F(RestoreAero, TheWindowsFolderIsUsedAsWritten)
{
    // Not canonicalised: a "." step stays in the written path.
    m_platform.environment["WINDIR"] = utf8_from_path(m_windows / ".");
    ASSERT_TRUE(restore_windows_default_cursors(RegistryCursorScheme { m_platform, m_platform, m_platform }));
    auto script = testing::utf16le_from_utf8(escape_scheme_text(utf8_from_path(m_windows / "." / "Cursors" / "aero_arrow.cur")));
    EXPECT_NE(m_platform.tool_calls()[0].imported_bytes.find(script), std::string::npos);
}

TEST_F(RestoreAero, MissingFilesStopItBeforeAnythingChanges)
{
    // With make_folder set, a folder takes the file's place, which must count as invalid although
    // the path exists.
    struct Case {
        char const* file;
        bool make_folder;
    };
    // The table's first missing file is named, however many are missing.
    for (auto test : { Case { "aero_pin.cur", false }, Case { "aero_busy.ani", true }, Case { "aero_arrow.cur", false } }) {
        // Removed files stay away in later rounds. Round two therefore lacks both aero_pin.cur and
        // aero_busy.ani and names the latter, which stands earlier in the table; round three names
        // aero_arrow.cur, the first entry.
        std::filesystem::remove(m_windows / "Cursors" / test.file);
        if (test.make_folder)
            std::filesystem::create_directory(m_windows / "Cursors" / test.file);
        auto restored = restore_windows_default_cursors(RegistryCursorScheme { m_platform, m_platform, m_platform });
        ASSERT_FALSE(restored);
        EXPECT_EQ(restored.error(), fmt::format("Missing or invalid cursor file: {}", test.file));
    }
    // The files are still missing here, so this error also shows that the variable is looked at
    // before the files.
    m_platform.environment.erase("WINDIR");
    EXPECT_EQ(restore_windows_default_cursors(RegistryCursorScheme { m_platform, m_platform, m_platform }).error(), "Windows directory is unavailable");
    EXPECT_TRUE(m_platform.events().empty());
}

TEST_F(RestoreAero, FailuresAreReturnedWithoutRollback)
{
    // The import succeeds and only the reload fails; a rollback would add a third event after it.
    m_platform.on_reload = [] { return Result<void>(failure("Invalid SPI parameter. (os error 1439)")); };
    EXPECT_EQ(restore_windows_default_cursors(RegistryCursorScheme { m_platform, m_platform, m_platform }).error(), "Windows could not reload cursors: Invalid SPI parameter. (os error 1439)");
    ASSERT_EQ(m_platform.events().size(), 2u);
    EXPECT_EQ(m_platform.events()[1], "reload");

    testing::ScriptedPlatform failing { m_app };
    failing.environment = m_platform.environment;
    // The tool's error text comes back without its trailing newline.
    failing.on_registry_tool = [](auto const&) { return ToolRun { ToolRun::End::Exited, 1, "ERROR: Unable to import.\n" }; };
    EXPECT_EQ(restore_windows_default_cursors(RegistryCursorScheme { failing, failing, failing }).error(), "ERROR: Unable to import.");
    // The import alone: after a failed import no reload is tried.
    EXPECT_EQ(failing.events().size(), 1u);
}

TEST_F(RestoreAero, SchemeFolderProblems)
{
    m_platform.set_app_data_error("no known folder");
    EXPECT_EQ(restore_windows_default_cursors(RegistryCursorScheme { m_platform, m_platform, m_platform }).error(), "Scheme directory is unavailable: no known folder");

    // A file stands where the app data folder's parent should be.
    testing::write_text_file(m_folder.path() / "file", "");
    // No folder can be created beneath a regular file, so making the scheme folder fails for real.
    // The system's wording differs between platforms, hence only the start and the "(os error"
    // part are compared.
    testing::ScriptedPlatform blocked { m_folder.path() / "file" / "app" };
    blocked.environment = m_platform.environment;
    auto restored = restore_windows_default_cursors(RegistryCursorScheme { blocked, blocked, blocked });
    ASSERT_FALSE(restored);
    EXPECT_TRUE(restored.error().starts_with("Could not create scheme directory: ")) << restored.error();
    EXPECT_NE(restored.error().find(" (os error "), std::string::npos) << restored.error();
    EXPECT_TRUE(m_platform.events().empty());
    EXPECT_TRUE(blocked.events().empty());
}

}
