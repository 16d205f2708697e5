/*
 * Plays the platform for tests: each tool run, cursor reload and program start is written to one
 * event log, in call order, and then answered by a hook if the test set one, or by a plain
 * success. Tool calls and started commands are also kept with their separate arguments. The free
 * functions below supply what tests compare with or need on disk: system error texts, symbolic
 * links, which on Windows are made by host programs through Wine, and registry files in UTF-16.
 */
#include "scripted_platform.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#ifdef _WIN32
#include <windows.h>

#include "windows_support.hpp"
#endif

namespace tamsi::testing {

namespace {

// "tool" with import and a.reg becomes "tool import a.reg". Nothing is quoted, so an argument with
// a space looks like two; m_tool_calls and m_started keep them apart.
std::string joined(std::string_view head, std::vector<std::string> const& parts)
{
    std::string text(head);
    for (auto const& part : parts)
        text += " " + part;
    return text;
}

}

Result<ToolRun> ScriptedPlatform::run_registry_tool(std::span<std::string const> arguments, std::chrono::milliseconds time_limit) const
{
    ToolCall call { { arguments.begin(), arguments.end() }, {} };
    m_last_time_limit = time_limit;
    // Read during the call, so a test can still check the bytes if the file is changed or deleted
    // afterwards.
    if (call.arguments.size() == 2 && call.arguments[0] == "import")
        call.imported_bytes = read_text_file(path_from_utf8(call.arguments[1]));
    m_events.push_back(joined("tool", call.arguments));
    m_tool_calls.push_back(call);
    // The call is already recorded here, so it shows even if the hook fails. A hook replaces the
    // default answer entirely, and an export then writes no file unless the hook does.
    if (on_registry_tool)
        return on_registry_tool(call.arguments);
    // The third argument of an export names the file to write, and the caller finds the sample
    // scheme there.
    if (call.arguments.size() >= 3 && call.arguments[0] == "export")
        write_text_file(path_from_utf8(call.arguments[2]), exported_scheme());
    return ToolRun {};
}

Result<void> ScriptedPlatform::reload_cursors() const
{
    m_events.push_back("reload");
    return on_reload ? on_reload() : Result<void> {};
}

Result<void> ScriptedPlatform::start_program(std::filesystem::path const& program, std::span<std::string const> arguments) const
{
    std::vector<std::string> command { utf8_from_path(program) };
    command.insert(command.end(), arguments.begin(), arguments.end());
    m_events.push_back(joined("start", command));
    m_started.push_back(command);
    return on_start ? on_start() : Result<void> {};
}

Result<std::optional<std::uint32_t>> ScriptedPlatform::start_program_watched(std::filesystem::path const& program, std::span<std::string const> arguments,
    std::chrono::milliseconds) const
{
    // Goes through start_program, so a watched start is logged and can fail like a plain one. The
    // time limit is ignored: exit_status is returned at once.
    if (auto started = start_program(program, arguments); !started)
        return failure(std::move(started.error()));
    return exit_status;
}

std::optional<std::string> ScriptedPlatform::environment_variable(std::string const& name) const
{
    auto found = environment.find(name);
    if (found == environment.end())
        return std::nullopt;
    return found->second;
}

#ifdef _WIN32
namespace {

// The host's name of a path that Wine maps.
std::wstring host_path(std::filesystem::path const& path)
{
    using UnixName = char*(__cdecl*)(wchar_t const*);
    // Wine's kernel32 exports this function and that of Windows does not, so outside Wine the
    // result is empty.
    auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unix_name)
        return {};
    // The last component need not exist yet.
    char* folder = unix_name(std::filesystem::absolute(path).parent_path().c_str());
    std::string text = folder ? folder : "";
    // Wine allocates the name on the process heap and leaves it to the caller to free.
    HeapFree(GetProcessHeap(), 0, folder);
    return path_from_utf8(text).wstring() + L"/" + path.filename().wstring();
}

// Starts a host program through Wine, which starts host programs like its own, then waits until
// `done` holds. Wine signals the end of a host program before it has run, and does not pass its
// exit code on, so only the result shows when it is over.
template <class Done>
void run_on_host(wchar_t const* program, std::wstring line, Done done)
{
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    // CreateProcessW may write to the command line, which is why `line` is a copy of its own. A
    // failed assertion returns from this function only, not from its caller.
    ASSERT_TRUE(CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) << GetLastError();
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Waits 10 seconds at most and then returns without a failure, so callers check the result
    // themselves.
    for (int wait = 0; wait < 1000 && !done(); ++wait)
        Sleep(10);
}

}
#endif

bool running_under_wine()
{
#ifdef _WIN32
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

// Asked of the system instead of spelled out, since the wording depends on the platform and its
// language.
std::string file_not_found_text()
{
#ifdef _WIN32
    return windows::error_text(ERROR_FILE_NOT_FOUND);
#else
    return os_error_text(ENOENT);
#endif
}

std::string file_too_large_text()
{
#ifdef _WIN32
    return windows::error_text(ERROR_FILE_TOO_LARGE);
#else
    return os_error_text(EFBIG);
#endif
}

void make_symlink(std::filesystem::path const& target, std::filesystem::path const& link)
{
#ifdef _WIN32
    ASSERT_TRUE(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) << "links are made through Wine's host";
    // exists follows the link, so the target has to be there already: a dangling link would use up
    // the whole wait and fail.
    run_on_host(L"Z:\\bin\\ln", L"ln -s \"" + host_path(target) + L"\" \"" + host_path(link) + L"\"", [&] { return std::filesystem::exists(link); });
    ASSERT_TRUE(std::filesystem::exists(link)) << "ln made no link at " << link;
#else
    std::filesystem::create_symlink(target, link);
#endif
}

void remove_symlink(std::filesystem::path const& link)
{
#ifdef _WIN32
    // Wine shows a host link to a folder as a folder that it cannot remove.
    run_on_host(L"Z:\\bin\\rm", L"rm -f \"" + host_path(link) + L"\"", [&] { return !std::filesystem::exists(link); });
    ASSERT_FALSE(std::filesystem::exists(link)) << "rm left " << link;
#else
    // Removes the link itself and leaves its target alone.
    std::filesystem::remove(link);
#endif
}

std::string utf16le_from_utf8(std::string_view text)
{
    // The standard library's own conversion, so the test does not lean on the code under test.
    std::u16string units = path_from_utf8(text).u16string();
    std::string bytes;
    for (char16_t unit : units) {
        // Low byte first: U+00E9 becomes E9 00. A character beyond U+FFFF is two units and so
        // takes four bytes. No byte order mark is added here; the callers put FF FE in front.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::string exported_scheme()
{
    return "\xFF\xFE" + utf16le_from_utf8("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Control Panel\\Cursors]\r\n@=\"Exported\"\r\n\r\n");
}

std::string exact_backup_of_exported_scheme()
{
    // The line with the minus deletes the whole key before the next section writes it again, so an
    // import also removes values that the export did not have.
    return "\xFF\xFE"
        + utf16le_from_utf8("Windows Registry Editor Version 5.00\r\n\r\n[-HKEY_CURRENT_USER\\Control Panel\\Cursors]\r\n\r\n"
                            "[HKEY_CURRENT_USER\\Control Panel\\Cursors]\r\n@=\"Exported\"\r\n\r\n");
}

}
