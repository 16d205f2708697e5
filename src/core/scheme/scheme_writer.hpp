#pragma once

#include "desktop.hpp"
#include "file_system.hpp"
#include "registry_tool.hpp"
#include "scheme_script.hpp"

#include <chrono>
#include <span>
#include <string>
#include <string_view>

namespace tamsi {

// How long one run of the registry tool may take before it is ended. An import or export of the
// cursor key takes well under a second; a tool that hangs must not hang the program with it.
inline constexpr std::chrono::seconds REGISTRY_TOOL_TIME_LIMIT { 30 };

// Runs the registry tool once with these arguments and waits for it. A non-zero exit fails with
// the tool's trimmed standard error, or "Windows Registry update failed" when it wrote none.
Result<void> run_registry_tool(RegistryTool const& registry, std::span<std::string const> arguments);

Result<void> reload_cursors(Desktop const& desktop);

// The app data folder, created with every missing parent. The errors are `unavailable` followed by
// the path service's text, or `not_created` followed by the system's.
Result<std::filesystem::path> create_app_data_folder(FileSystem const& files, std::string_view unavailable, std::string_view not_created);

// Writes the script "cursor-scheme-{nanoseconds since the epoch}.reg" in the app data folder,
// imports it, deletes it whatever the import gave, then reloads the cursors.
// Writes `script` at `script_path`, imports it with the registry tool and deletes it whatever the
// import gave.
Result<void> import_registry_script(FileSystem const& files, RegistryTool const& registry, std::filesystem::path const& script_path, std::string_view script);

Result<void> write_cursor_scheme(FileSystem const& files, RegistryTool const& registry, Desktop const& desktop, std::string_view scheme_name, std::span<SchemeValue const> values);

}
