/*
 * Carries a cursor scheme into the Windows registry and makes the desktop show it. Writing a
 * scheme runs in a fixed order: create the app data folder, build the script, write it to disk,
 * import it with the registry tool, reload the cursors. The first of these steps to fail ends the
 * run with its error.
 */
#include "scheme_writer.hpp"

#include "text_encoding.hpp"

#include <fmt/format.h>

namespace tamsi {

Result<void> run_registry_tool(RegistryTool const& registry, std::span<std::string const> arguments)
{
    auto run = registry.run_registry_tool(arguments, REGISTRY_TOOL_TIME_LIMIT);
    if (!run)
        return failure("Could not start Windows Registry tool: " + run.error());
    // Tested before the exit code, so a run ended at the limit is reported as such whatever its
    // exit code holds.
    if (run->end == ToolRun::End::TimedOut)
        return failure(fmt::format("Windows Registry tool did not finish within {} seconds", REGISTRY_TOOL_TIME_LIMIT.count()));
    if (run->exit_code == 0)
        return {};
    auto text = utf8_lossy(run->standard_error);
    auto trimmed = trim_white_space(text);
    if (trimmed.empty())
        return failure("Windows Registry update failed");
    return failure(std::string(trimmed));
}

Result<void> reload_cursors(Desktop const& desktop)
{
    if (auto reloaded = desktop.reload_cursors(); !reloaded)
        return failure("Windows could not reload cursors: " + reloaded.error());
    return {};
}

Result<std::filesystem::path> create_app_data_folder(FileSystem const& files, std::string_view unavailable, std::string_view not_created)
{
    // Both prefixes are joined to the error with no separator, so callers supply their own colon
    // and space.
    auto folder = files.app_data_folder();
    if (!folder)
        return failure(fmt::format("{}{}", unavailable, folder.error()));
    if (auto created = files.create_directories(*folder); !created)
        return failure(fmt::format("{}{}", not_created, created.error()));
    return *folder;
}

Result<void> write_cursor_scheme(FileSystem const& files, RegistryTool const& registry, Desktop const& desktop, std::string_view scheme_name, std::span<SchemeValue const> values)
{
    auto folder = TAMSI_TRY(create_app_data_folder(files, "Scheme directory is unavailable: ", "Could not create scheme directory: "));

    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0)
        return failure("the system clock is set before 1970-01-01");
    // The time in the name keeps scripts from successive runs apart.
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    auto script_path = folder / fmt::format("cursor-scheme-{}.reg", nanoseconds);

    auto script = build_scheme_script(scheme_name, values);
    if (!script)
        return failure("Could not write cursor scheme: " + script.error());
    TAMSI_TRY_VOID(import_registry_script(files, registry, script_path, *script));
    // Reached only after a successful import. When the reload fails, the new values are already in
    // the registry, so undoing them is the caller's task.
    return reload_cursors(desktop);
}

Result<void> import_registry_script(FileSystem const& files, RegistryTool const& registry, std::filesystem::path const& script_path, std::string_view script)
{
    // The tool is a separate process that reads the script from disk, so the file must be complete
    // before the import starts.
    if (auto written = files.write_file_durably(script_path, script); !written)
        return failure("Could not write cursor scheme: " + written.error());
    std::string const arguments[] = { "import", utf8_from_path(script_path) };
    auto imported = run_registry_tool(registry, arguments);
    // The script is only a carrier for the import; it goes whatever the import gave.
    (void)files.remove_file(script_path);
    return imported;
}

}
