#include "scripted_platform.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tamsi::testing {

namespace {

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
    if (call.arguments.size() == 2 && call.arguments[0] == "import")
        call.imported_bytes = read_text_file(path_from_utf8(call.arguments[1]));
    m_events.push_back(joined("tool", call.arguments));
    m_tool_calls.push_back(call);
    if (on_registry_tool)
        return on_registry_tool(call.arguments);
    if (call.arguments.size() >= 3 && call.arguments[0] == "export")
        write_text_file(path_from_utf8(call.arguments[2]), "exported scheme");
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

std::optional<std::string> ScriptedPlatform::environment_variable(std::string const& name) const
{
    auto found = environment.find(name);
    if (found == environment.end())
        return std::nullopt;
    return found->second;
}

void make_symlink(std::filesystem::path const& target, std::filesystem::path const& link)
{
#ifdef _WIN32
    using UnixName = char*(__cdecl*)(wchar_t const*);
    auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    ASSERT_NE(unix_name, nullptr) << "links are made through Wine's host; this needs Wine";
    auto host_path = [&](std::filesystem::path const& path) {
        char* name = unix_name(std::filesystem::absolute(path).c_str());
        std::string text = name ? name : "";
        HeapFree(GetProcessHeap(), 0, name);
        return text;
    };
    std::wstring line = L"ln -s \"" + path_from_utf8(host_path(target)).wstring() + L"\" \"" + path_from_utf8(host_path(link.parent_path())).wstring()
        + L"/" + link.filename().wstring() + L"\"";
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    ASSERT_TRUE(CreateProcessW(L"Z:\\bin\\ln", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) << GetLastError();
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Wine does not pass a host program's exit code on faithfully: look at the result instead.
    ASSERT_TRUE(std::filesystem::exists(link)) << "ln made no link at " << link;
#else
    std::filesystem::create_symlink(target, link);
#endif
}

std::string utf16le_from_utf8(std::string_view text)
{
    // The standard library's own conversion, so the test does not lean on the code under test.
    std::u16string units = path_from_utf8(text).u16string();
    std::string bytes;
    for (char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

}
