#include "registry_scheme.hpp"

#include "apply.hpp"
#include "catalog/roles.hpp"
#include "exported_scheme.hpp"
#include "scheme_writer.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <fmt/format.h>
#include <string_view>

namespace tamsi {

namespace {

constexpr char const BACKUP_FILE_NAME[] = "cursor-scheme-backup.reg";
constexpr char const CURSOR_KEY[] = "HKCU\\Control Panel\\Cursors";
constexpr char const CURSOR_KEY_EXPORTED[] = "HKEY_CURRENT_USER\\Control Panel\\Cursors";

// A path as text for comparing paths that cannot be canonicalised: without the "\\?\" prefix and in
// lower case, as Windows compares the paths the registry names.
std::filesystem::path comparable_path(std::string text)
{
    if (text.starts_with("\\\\?\\"))
        text.erase(0, 4);
    return path_from_utf8(lower_ascii(text)).lexically_normal();
}

bool names_file_in(FileReader const& files, std::string const& value, std::filesystem::path const& folder)
{
    if (value.empty())
        return false;
    if (auto canonical = files.canonical_path(path_from_utf8(value)))
        return path_lies_under(canonical->path, folder);
    return path_lies_under(comparable_path(value), comparable_path(utf8_from_path(folder)));
}

// The values of the user's cursor scheme, read from an export of the key into a file of its own
// that goes again once read.
Result<std::vector<std::string>> current_scheme_values(FileSystem const& files, RegistryTool const& registry, Desktop const& desktop)
{
    auto app = TAMSI_TRY(create_app_data_folder(files, "Scheme directory is unavailable: ", "Could not create scheme directory: "));
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto export_path = app / fmt::format("cursor-scheme-current-{}.reg", nanoseconds);
    std::string const arguments[] = { "export", CURSOR_KEY, utf8_from_path(export_path), "/y" };
    auto exported = run_registry_tool(registry, arguments);
    auto bytes = exported ? files.read_file(export_path) : Result<std::string>(std::string());
    (void)files.remove_all(export_path);
    if (!exported)
        return failure(exported.error());
    if (!bytes)
        return failure("Could not read the current cursor scheme: " + bytes.error());
    std::vector<std::string> values;
    for (auto& value : read_exported_string_values(*bytes, CURSOR_KEY_EXPORTED)) {
        // The default value is the scheme's name, not a file.
        if (!value.name.empty())
            values.push_back(expand_environment_references(value.text, [&](std::string const& name) { return desktop.environment_variable(name); }));
    }
    return values;
}

}

Result<void> RegistryCursorScheme::apply(LocalPack const& pack, std::span<SchemeValue const, ROLE_COUNT> values) const
{
    auto folder = TAMSI_TRY(create_app_data_folder(m_files, "Backup directory is unavailable: ", "Could not create backup directory: "));
    // The scheme from before the first apply is saved once and never refreshed, so a failed apply
    // always returns the user to it.
    auto backup = utf8_from_path(folder / BACKUP_FILE_NAME);
    // A backup the system cannot report on is made again.
    if (!m_files.file_kind(folder / BACKUP_FILE_NAME, LinkHandling::Follow)) {
        std::string const arguments[] = { "export", CURSOR_KEY, backup, "/y" };
        TAMSI_TRY_VOID(run_registry_tool(m_registry, arguments));
    }

    auto written = write_cursor_scheme(m_files, m_registry, m_desktop, pack.name, values);
    if (!written) {
        // Best effort: the error of the apply is what the user needs to see.
        std::string const arguments[] = { "import", backup };
        (void)run_registry_tool(m_registry, arguments);
        (void)reload_cursors(m_desktop);
    }
    return written;
}

Result<void> RegistryCursorScheme::restore_default() const
{
    auto windows_folder = m_desktop.environment_variable("WINDIR");
    if (!windows_folder)
        return failure("Windows directory is unavailable");
    auto cursor_folder = path_from_utf8(*windows_folder) / "Cursors";

    std::array<SchemeValue, ROLE_COUNT> values;
    for (std::size_t index = 0; index < ROLE_COUNT; ++index) {
        auto const& role = role_table[index];
        values[index].value_name = role.registry_value;
        if (role.windows_default_file.empty())
            continue;
        auto path = cursor_folder / role.windows_default_file;
        if (m_files.file_kind(path, LinkHandling::Follow) != FileKind::RegularFile)
            return failure(fmt::format("Missing or invalid cursor file: {}", role.windows_default_file));
        // The path as joined, not canonicalised: the registry names the files the way Windows does.
        values[index].path = utf8_from_path(path);
    }
    return write_cursor_scheme(m_files, m_registry, m_desktop, "Windows Aero", values);
}

Result<bool> RegistryCursorScheme::in_use(LocalPack const&, std::filesystem::path const& folder) const
{
    auto values = TAMSI_TRY(current_scheme_values(m_files, m_registry, m_desktop));
    return std::ranges::any_of(values, [&](std::string const& value) { return names_file_in(m_files, value, folder); });
}

Result<void> RegistryCursorScheme::apply_installed_theme(std::string_view id) const
{
    return failure(theme_not_installed(id));
}

}
