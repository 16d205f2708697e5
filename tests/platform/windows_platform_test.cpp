/*
 * Checks the platform layer against the real system, mostly through the Platform that
 * native_platform returns and otherwise through the windows:: helpers. Process tests start
 * tool_double as a child and judge it by the file it writes, or by its exit code and standard
 * error. Path and file tests work in a temporary folder. The registry test writes real keys and
 * deletes them around its checks. Expected failures are compared with windows::error_text of the
 * system code, so no message wording is fixed here.
 */
#include "platform.hpp"
#include "scripted_platform.hpp"
#include "temp_folder.hpp"
#include "windows_registry.hpp"
#include "windows_support.hpp"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <chrono>
#include <thread>

namespace tamsi {

namespace {

std::filesystem::path this_executable()
{
    // 32768 characters hold the longest path Windows can return. The call gives the length without
    // the terminating zero, so the resize cuts the buffer to exactly the path; a failed call gives
    // 0 and thus an empty path.
    std::wstring name(32768, L'\0');
    name.resize(GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size())));
    return name;
}

// The helper program must lie in the same folder as the test executable; the current directory
// plays no part.
std::filesystem::path tool_double()
{
    return this_executable().parent_path() / L"tool_double.exe";
}

// Polls until the path exists. That is enough to read the file at once, because tool_double writes
// to a ".partial" name and renames it when the content is complete. After 20 seconds it returns
// false, so a child that never wrote fails the test instead of hanging it.
bool wait_for_file(std::filesystem::path const& path)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Sleep(10);
    }
    return true;
}

// Arguments that a careless command line would split, merge or unescape.
std::vector<std::string> const AWKWARD_ARGUMENTS {
    "plain",
    "two words",
    "",
    "quote\"inside",
    "\"quoted\"",
    "trailing backslash\\",
    "C:\\Program Files\\",
    "back\\\\\"slashes before a quote",
    "\\\\server\\share\\\\",
    "tab\there",
    "https://www.deviantart.com/k\xC3\xBCnstler?a=1&b=%22",
    "^&|<>%PATH%",
    "\xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC",
};

}

// Each test gets a fresh folder, but m_platform acts on the real machine: registry keys and
// environment variables outlive a test unless the test removes them itself.
class WindowsPlatform : public ::testing::Test {
protected:
    testing::TempFolder m_folder;
    Platform m_platform = native_platform();
};

TEST_F(WindowsPlatform, CommandLinesSplitBackIntoTheSameArguments)
{
    // The program path contains a space, so it has to be quoted to remain one argument.
    // Backslashes matter only before a quote: in "C:\Program Files\" the last one must be doubled,
    // or it would escape the closing quote and swallow the next argument.
    std::wstring line = windows::command_line(L"C:\\Program Files\\Tool\\tool.exe", AWKWARD_ARGUMENTS);
    int count = 0;
    wchar_t** split = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(split, nullptr);
    // One more than the arguments, since the program itself comes first; that is also why the loop
    // compares split[index + 1] with argument index.
    ASSERT_EQ(static_cast<std::size_t>(count), AWKWARD_ARGUMENTS.size() + 1) << windows::utf8_from_wide(line);
    EXPECT_EQ(std::wstring(split[0]), L"C:\\Program Files\\Tool\\tool.exe");
    for (std::size_t index = 0; index < AWKWARD_ARGUMENTS.size(); ++index)
        EXPECT_EQ(windows::utf8_from_wide(split[index + 1]), AWKWARD_ARGUMENTS[index]) << windows::utf8_from_wide(line);
    // CommandLineToArgvW returns the pointers and their strings as one block, so a single
    // LocalFree releases all of it.
    LocalFree(split);
}

// Tests the same arguments through a real process start, where the child's own runtime does the
// splitting. tool_double writes one line per argument, so the empty argument must show up as an
// empty line; a dropped or split one would shift all that follow.
TEST_F(WindowsPlatform, StartedProgramsGetEachArgumentWhole)
{
    auto out = m_folder.path() / L"arguments.txt";
    std::vector<std::string> arguments { "echo", utf8_from_path(out) };
    arguments.insert(arguments.end(), AWKWARD_ARGUMENTS.begin(), AWKWARD_ARGUMENTS.end());
    ASSERT_TRUE(m_platform.programs.start_program(tool_double(), arguments));
    ASSERT_TRUE(wait_for_file(out));
    std::string expected;
    for (auto const& argument : AWKWARD_ARGUMENTS)
        expected += argument + "\n";
    EXPECT_EQ(testing::read_text_file(out), expected);

    auto missing = m_platform.programs.start_program(m_folder.path() / L"missing.exe", {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), windows::error_text(ERROR_FILE_NOT_FOUND));
}

TEST_F(WindowsPlatform, RunsAToolAndKeepsOnlyItsStandardError)
{
    // The leading spaces, the CRLF and the two-byte é must come back unchanged: the captured text
    // is neither trimmed nor converted. tool_double also writes a line to standard output, which
    // must not appear in it.
    std::vector<std::string> arguments { "fail", "7", "  ERROR: caf\xC3\xA9\r\n" };
    auto run = windows::run_and_capture(tool_double(), arguments, std::chrono::seconds(20));
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->end, ToolRun::End::Exited);
    EXPECT_EQ(run->exit_code, 7u);
    EXPECT_EQ(run->standard_error, "  ERROR: caf\xC3\xA9\r\n");

    // Far more than a pipe holds: the output is read while the tool runs, or it would never end.
    arguments = { "flood", "1048576" };
    run = windows::run_and_capture(tool_double(), arguments, std::chrono::seconds(20));
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->end, ToolRun::End::Exited);
    EXPECT_EQ(run->exit_code, 3u);
    EXPECT_EQ(run->standard_error, std::string(1048576, 'x'));

    // A program that cannot be started is an error, whereas one that ran and exited with 7 or 3 is
    // a result with that exit code.
    auto missing = windows::run_and_capture(m_folder.path() / L"missing.exe", {}, std::chrono::seconds(1));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), windows::error_text(ERROR_FILE_NOT_FOUND));
}

TEST_F(WindowsPlatform, AToolPastItsTimeIsEnded)
{
    std::vector<std::string> arguments { "hang" };
    auto started = std::chrono::steady_clock::now();
    // The child sleeps forever, so this call can return only if the time limit works. Running out
    // of time is still a result, marked TimedOut, not an error. The bound of 10 seconds leaves a
    // slow machine ample room beyond the 500 ms.
    auto run = windows::run_and_capture(tool_double(), arguments, std::chrono::milliseconds(500));
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->end, ToolRun::End::TimedOut);
    EXPECT_LT(took, std::chrono::seconds(10));
}

TEST_F(WindowsPlatform, ErrorTexts)
{
    auto text = windows::error_text(ERROR_ACCESS_DENIED);
    ASSERT_TRUE(text.ends_with(" (os error 5)")) << text;
    // The suffix " (os error 5)" is 13 characters long, so this leaves only the system's
    // description, which must have lost the line break that Windows puts at the end of its
    // messages.
    auto description = text.substr(0, text.size() - 13);
    EXPECT_FALSE(description.empty());
    EXPECT_EQ(description.find_first_of("\r\n"), std::string::npos) << text;
    // 0x2000FFFF has bit 29 set, which Windows reserves for applications, so the system has no
    // text for it and the fallback is used. The number is printed in decimal: 536936447.
    EXPECT_EQ(windows::error_text(0x2000FFFFu), "unknown error (os error 536936447)");
}

// For a network path the prefix "\\?\UNC\" has to become "\\", not vanish, or "server\share" would
// be left as a relative path. Paths without a prefix pass through unchanged.
TEST_F(WindowsPlatform, VerbatimPrefixes)
{
    struct Case {
        std::wstring_view path;
        std::wstring_view plain;
    };
    Case const cases[] = {
        { L"\\\\?\\C:\\Program Files\\Tamsi\\tamsi.exe", L"C:\\Program Files\\Tamsi\\tamsi.exe" },
        { L"\\\\?\\UNC\\server\\share\\tamsi.exe", L"\\\\server\\share\\tamsi.exe" },
        { L"C:\\Tamsi\\tamsi.exe", L"C:\\Tamsi\\tamsi.exe" },
        { L"\\\\server\\share\\tamsi.exe", L"\\\\server\\share\\tamsi.exe" },
    };
    for (auto const& test : cases)
        EXPECT_EQ(windows::without_verbatim_prefix(test.path), test.plain);
}

TEST_F(WindowsPlatform, CanonicalPathsAreFinalPathsInTheVerbatimForm)
{
    testing::write_text_file(m_folder.path() / "pack" / "sub" / "arrow.cur", "cursor");
    auto folder = m_platform.files.canonical_path(m_folder.path() / "pack");
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_TRUE(folder->path.native().starts_with(L"\\\\?\\")) << folder->path;
    EXPECT_EQ(folder->kind, FileKind::Directory);

    // "/" and ".." resolve as in any Windows path, also behind a verbatim prefix.
    auto expected = folder->path / L"sub" / L"arrow.cur";
    // Windows does not resolve "/" or ".." itself behind "\\?\", so canonical_path has to. The
    // folder "other" is never created: "other\.." must cancel out without being looked up on disk.
    for (auto const& form : { m_folder.path() / "pack" / "sub" / ".." / "sub" / "arrow.cur", folder->path / "sub/./arrow.cur",
             folder->path / "other" / ".." / "sub" / "arrow.cur" }) {
        auto file = m_platform.files.canonical_path(form);
        ASSERT_TRUE(file) << form << ": " << file.error();
        EXPECT_EQ(file->path, expected) << form;
        EXPECT_EQ(file->kind, FileKind::RegularFile);
    }

    testing::write_text_file(m_folder.path() / "outside" / "arrow.cur", "cursor");
    testing::make_symlink(m_folder.path() / "outside" / "arrow.cur", m_folder.path() / "pack" / "link.cur");
    // A link resolves to its target, here outside "pack". A caller can therefore tell from the
    // canonical path that a file leaves its folder.
    auto linked = m_platform.files.canonical_path(m_folder.path() / "pack" / "link.cur");
    ASSERT_TRUE(linked) << linked.error();
    EXPECT_EQ(linked->path, m_platform.files.canonical_path(m_folder.path() / "outside" / "arrow.cur")->path);
    testing::remove_symlink(m_folder.path() / "pack" / "link.cur");

    auto missing = m_platform.files.canonical_path(m_folder.path() / "pack" / "missing.cur");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), windows::error_text(ERROR_FILE_NOT_FOUND));
}

TEST_F(WindowsPlatform, RegistersTheLinkScheme)
{
    std::wstring const base = L"Software\\Classes\\tamsicursors";
    // Keys left by an interrupted run would let the checks pass without anything being registered.
    testing::delete_registry_tree(base);
    auto registered = m_platform.desktop.register_url_scheme("tamsicursors");
    ASSERT_TRUE(registered) << registered.error();

    auto executable = windows::without_verbatim_prefix(this_executable().native());
    EXPECT_FALSE(executable.starts_with(L"\\\\?\\"));
    EXPECT_EQ(testing::read_registry_text(base, L""), L"URL:tamsicursors protocol");
    // Windows knows a link scheme by the presence of this value; its text stays empty.
    EXPECT_EQ(testing::read_registry_text(base, L"URL Protocol"), L"");
    EXPECT_EQ(testing::read_registry_text(base + L"\\DefaultIcon", L""), executable + L",0");
    // Both parts are quoted, so an executable path with spaces stays whole and the link that
    // replaces %1 arrives as one argument.
    EXPECT_EQ(testing::read_registry_text(base + L"\\shell\\open\\command", L""), L"\"" + executable + L"\" \"%1\"");

    // Registering again, as every start does, writes the same keys.
    testing::write_registry_text(base + L"\\shell\\open\\command", L"", L"\"C:\\old\\tamsi.exe\" \"%1\"");
    // The command planted above names another executable; registering must overwrite it, not keep
    // what it finds.
    ASSERT_TRUE(m_platform.desktop.register_url_scheme("tamsicursors"));
    EXPECT_EQ(testing::read_registry_text(base + L"\\shell\\open\\command", L""), L"\"" + executable + L"\" \"%1\"");
    testing::delete_registry_tree(base);
}

TEST_F(WindowsPlatform, SystemFoldersAndSettings)
{
    auto app_data = m_platform.files.app_data_folder();
    ASSERT_TRUE(app_data) << app_data.error();
    EXPECT_EQ(app_data->filename(), L"com.qorv.tamsi-cursors");
    auto roaming = m_platform.desktop.environment_variable("APPDATA");
    ASSERT_TRUE(roaming);
    EXPECT_EQ(app_data->parent_path(), path_from_utf8(*roaming));

    EXPECT_EQ(m_platform.desktop.environment_variable("TAMSI_NOT_SET"), std::nullopt);
    // ö is one UTF-16 unit here and the bytes C3 B6 in the expected UTF-8. Setting nullptr
    // afterwards removes the variable from the process.
    SetEnvironmentVariableW(L"TAMSI_TEST_VARIABLE", L"C:\\Win d\u00f6ws");
    EXPECT_EQ(m_platform.desktop.environment_variable("TAMSI_TEST_VARIABLE"), "C:\\Win d\xC3\xB6ws");
    SetEnvironmentVariableW(L"TAMSI_TEST_VARIABLE", nullptr);

    auto opener = m_platform.desktop.shell_opener();
    EXPECT_EQ(opener.filename(), L"explorer.exe");
    EXPECT_TRUE(std::filesystem::is_regular_file(opener)) << opener;

    // Files with names outside ASCII read back as written.
    auto file = m_folder.path() / path_from_utf8("d\xC3\xB6ws \xF0\x9F\x98\x80.json");
    std::string const content = "{\"packs\": []}";
    ASSERT_TRUE(m_platform.files.write_file_durably(file, content));
    // The limit is inclusive: the content has 13 bytes, so a limit of 13 reads it and 12 refuses
    // it with an error, not a shortened text.
    EXPECT_EQ(m_platform.files.read_file(file, content.size()), content);
    EXPECT_EQ(m_platform.files.read_file(file, content.size() - 1).error(), windows::error_text(ERROR_FILE_TOO_LARGE)) << "a file past its limit is refused";
    EXPECT_EQ(m_platform.files.read_file(m_folder.path() / "missing.json", 1 << 20).error(), windows::error_text(ERROR_FILE_NOT_FOUND));
}

TEST_F(WindowsPlatform, WineRefusesToReloadCursors)
{
    if (!testing::running_under_wine())
        GTEST_SKIP() << "Windows reloads the cursors; only Wine refuses";
    // The refusal must reach the caller as an error, not pass for a successful reload.
    EXPECT_EQ(m_platform.desktop.reload_cursors().error(), windows::error_text(ERROR_INVALID_SPI_VALUE));
}

}
