#pragma once

#include "temp_folder.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tamsi::testing {

// The test platform with every step that would change the system scripted: the registry tool,
// the cursor reload, starting programs and the environment. Files and canonical paths stay real.
// Every scripted call is logged in order, so tests see what ran and what did not.
class ScriptedPlatform : public TestPlatform {
public:
    struct ToolCall {
        std::vector<std::string> arguments;
        // For "import": the bytes of the file to import as they were when the tool ran.
        std::string imported_bytes;
    };

    using TestPlatform::TestPlatform;

    Result<ToolRun> run_registry_tool(std::span<std::string const> arguments, std::chrono::milliseconds time_limit) const override;
    Result<void> reload_cursors() const override;
    std::filesystem::path shell_opener() const override { return "desktop-opener"; }
    Result<void> start_program(std::filesystem::path const& program, std::span<std::string const> arguments) const override;
    // A start as above, then `exit_status` as what the watch saw.
    Result<std::optional<std::uint32_t>> start_program_watched(std::filesystem::path const& program, std::span<std::string const> arguments,
        std::chrono::milliseconds watch) const override;
    std::optional<std::string> environment_variable(std::string const& name) const override;

    // Answers to the next calls; by default the tool exits with 0 (an "export" writing
    // exported_scheme() at the path it names, as the real tool does), reloads and starts succeed.
    std::function<Result<ToolRun>(std::vector<std::string> const& arguments)> on_registry_tool;
    std::function<Result<void>()> on_reload;
    std::function<Result<void>()> on_start;
    // The exit status of a watched start's program: none (still running) by default.
    std::optional<std::uint32_t> exit_status;
    std::map<std::string, std::string> environment;

    // "tool export ...", "tool import ...", "reload", "start PROGRAM ARG...", each argument after
    // one space.
    std::vector<std::string> const& events() const { return m_events; }
    std::vector<ToolCall> const& tool_calls() const { return m_tool_calls; }
    std::vector<std::vector<std::string>> const& started() const { return m_started; }
    std::chrono::milliseconds last_time_limit() const { return m_last_time_limit; }
    void clear_events()
    {
        m_events.clear();
        m_tool_calls.clear();
    }

private:
    mutable std::vector<std::string> m_events;
    mutable std::vector<ToolCall> m_tool_calls;
    mutable std::vector<std::vector<std::string>> m_started;
    mutable std::chrono::milliseconds m_last_time_limit { 0 };
};

// A symbolic link at `link` to `target`. Wine's CreateSymbolicLinkW reports success and makes
// nothing, so under Wine the host's ln makes it; Wine follows host links like any other path.
void make_symlink(std::filesystem::path const& target, std::filesystem::path const& link);
// Removes a link made by make_symlink, never what it points to.
void remove_symlink(std::filesystem::path const& link);
// Whether the tests run under Wine (whose ntdll exports its version), which shows a host link to a
// folder as a plain folder.
bool running_under_wine();
// The system's own error text for a file that does not exist, as the platform reports it.
std::string file_not_found_text();
// The system's own error text for a file past the size its reader allows.
std::string file_too_large_text();

// UTF-8 `text` as UTF-16 little-endian bytes, without a byte order mark.
std::string utf16le_from_utf8(std::string_view text);

// A small export of the cursor key, as the registry tool writes one: UTF-16 with its mark.
std::string exported_scheme();
// The backup made of that export: the key deleted first, then written with what it held.
std::string exact_backup_of_exported_scheme();

}
