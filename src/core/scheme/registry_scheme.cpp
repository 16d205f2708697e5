#include "registry_scheme.hpp"

#include "apply.hpp"
#include "catalog/catalog.hpp"
#include "catalog/library_change.hpp"
#include "catalog/roles.hpp"
#include "cursor/cursor_sizes.hpp"
#include "exported_scheme.hpp"
#include "scheme_writer.hpp"
#include "text_encoding.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <fmt/format.h>
#include <rapidjson/document.h>
#include <string_view>

namespace tamsi {

namespace {

constexpr char const BACKUP_FILE_NAME[] = "cursor-scheme-backup.reg";
// An export of the cursor key, or the size backup: a few dozen lines.
constexpr std::uint64_t MAX_EXPORTED_SCHEME_BYTES = 1u << 20;
constexpr char const CURSOR_KEY[] = "HKCU\\Control Panel\\Cursors";
constexpr char const CURSOR_PARENT_KEY[] = "HKCU\\Control Panel";
constexpr char const CURSOR_KEY_EXPORTED[] = "HKEY_CURRENT_USER\\Control Panel\\Cursors";
constexpr char const REGISTRY_SCRIPT_HEADER[] = "Windows Registry Editor Version 5.00\r\n\r\n";
// The size Windows draws the cursors at, in pixels, under the cursor key.
constexpr char const BASE_SIZE_VALUE[] = "CursorBaseSize";
// The base size from before the first size change ("cursorBaseSize": its value, or null where there
// was none), which restore puts back.
constexpr char const SIZE_BACKUP_FILE_NAME[] = "cursor-size-backup.json";
constexpr char const BASE_SIZE_KEY[] = "cursorBaseSize";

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

// An export of the user's cursor key, read from a file of its own that goes again once read.
Result<std::string> export_cursor_key(FileSystem const& files, RegistryTool const& registry)
{
    auto app = TAMSI_TRY(create_app_data_folder(files, "Scheme directory is unavailable: ", "Could not create scheme directory: "));
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto export_path = app / fmt::format("cursor-scheme-current-{}.reg", nanoseconds);
    std::string const arguments[] = { "export", CURSOR_KEY, utf8_from_path(export_path), "/y" };
    auto exported = run_registry_tool(registry, arguments);
    auto bytes = exported ? files.read_file(export_path, MAX_EXPORTED_SCHEME_BYTES) : Result<std::string>(std::string());
    (void)files.remove_all(export_path);
    if (!exported)
        return failure(exported.error());
    if (!bytes)
        return failure("Could not read the current cursor scheme: " + bytes.error());
    return bytes;
}

// The script that puts the user's cursor key back exactly as it is now: the key deleted, then
// written with what the export holds, so that values an apply added do not outlive a rollback (a
// merge would keep them naming files in the pack). UTF-16 with its byte order mark, the export's own
// encoding. Where there is no key yet, the script only deletes the one an apply makes.
std::string const& script_header()
{
    static std::string const header = utf16le_with_bom(REGISTRY_SCRIPT_HEADER);
    return header;
}

std::string const& deletion_of_the_key()
{
    static std::string const deletion = utf16le_with_bom(fmt::format("[-{}]\r\n\r\n", CURSOR_KEY_EXPORTED)).substr(2);
    return deletion;
}

// An export of the key as a script that deletes the key first; one that already does is returned
// as it is.
Result<std::string> exact_from_export(std::string const& exported)
{
    if (!exported.starts_with(script_header()))
        return failure("Could not read the current cursor scheme: the export is not a registry script");
    if (exported.compare(script_header().size(), deletion_of_the_key().size(), deletion_of_the_key()) == 0)
        return exported;
    return script_header() + deletion_of_the_key() + exported.substr(script_header().size());
}

// The registry tool's answer to a query of `key`: its exit code, or nothing when it could not run
// to its end.
std::optional<int> query_registry_key(RegistryTool const& registry, char const* key)
{
    std::string const arguments[] = { "query", key };
    auto query = registry.run_registry_tool(arguments, REGISTRY_TOOL_TIME_LIMIT);
    if (!query || query->end != ToolRun::End::Exited)
        return std::nullopt;
    return query->exit_code;
}

// The export of the user's cursor key, or nothing where there is no such key yet (a new profile).
// The export fails for a key that is not there; the queries tell that apart from a tool that cannot
// run or a key it may not read: the key's own query fails while its parent's answers.
Result<std::optional<std::string>> export_cursor_key_if_present(FileSystem const& files, RegistryTool const& registry)
{
    auto exported = export_cursor_key(files, registry);
    if (exported)
        return std::optional<std::string>(std::move(*exported));
    auto key = query_registry_key(registry, CURSOR_KEY);
    if (!key || *key == 0 || query_registry_key(registry, CURSOR_PARENT_KEY) != 0)
        return failure(exported.error());
    return std::optional<std::string>();
}

Result<std::string> exact_backup_script(FileSystem const& files, RegistryTool const& registry)
{
    auto exported = TAMSI_TRY(export_cursor_key_if_present(files, registry));
    if (!exported)
        return script_header() + deletion_of_the_key();
    return exact_from_export(*exported);
}

// The files of the user's cursor scheme by value name, their %NAME% references expanded.
std::vector<ExportedValue> scheme_files(std::string const& exported, Desktop const& desktop)
{
    std::vector<ExportedValue> values;
    for (auto& value : read_exported_string_values(exported, CURSOR_KEY_EXPORTED)) {
        // The default value is the scheme's name, not a file.
        if (!value.name.empty())
            values.push_back({ value.name, expand_environment_references(value.text, [&](std::string const& name) { return desktop.environment_variable(name); }) });
    }
    return values;
}

// The files the user's cursor scheme names; none where there is no cursor key yet.
Result<std::vector<ExportedValue>> current_scheme_files(FileSystem const& files, RegistryTool const& registry, Desktop const& desktop)
{
    auto exported = TAMSI_TRY(export_cursor_key_if_present(files, registry));
    if (!exported)
        return std::vector<ExportedValue> {};
    return scheme_files(*exported, desktop);
}

// The sizes of the scheme's arrow file; the common sizes when there is none or it cannot be read.
std::vector<std::uint32_t> arrow_sizes(FileReader const& files, std::vector<ExportedValue> const& values)
{
    std::vector<std::uint32_t> fallback(FALLBACK_CURSOR_SIZES.begin(), FALLBACK_CURSOR_SIZES.end());
    auto arrow = std::ranges::find_if(values, [](ExportedValue const& value) { return lower_ascii(value.name) == "arrow"; });
    if (arrow == values.end() || arrow->text.empty())
        return fallback;
    auto bytes = files.read_file(path_from_utf8(arrow->text), MAX_CURSOR_FILE_BYTES);
    if (!bytes)
        return fallback;
    auto sizes = cursor_entry_sizes(std::as_bytes(std::span(*bytes)));
    return sizes && !sizes->empty() ? *sizes : fallback;
}

Result<std::optional<std::optional<std::uint32_t>>> load_size_backup(FileReader const& files, std::filesystem::path const& path)
{
    if (!files.file_kind(path, LinkHandling::Follow))
        return std::optional<std::optional<std::uint32_t>> {};
    auto text = files.read_file(path, MAX_EXPORTED_SCHEME_BYTES);
    if (!text)
        return failure("Could not read the cursor size backup: " + text.error());
    rapidjson::Document document;
    document.Parse(text->data(), text->size());
    auto member = document.IsObject() ? document.FindMember(BASE_SIZE_KEY) : rapidjson::Value::ConstMemberIterator {};
    if (document.HasParseError() || !document.IsObject() || member == document.MemberEnd() || !(member->value.IsNull() || member->value.IsUint()))
        return failure(fmt::format("Could not read the cursor size backup {}: it holds no {}", shown_path(path), BASE_SIZE_KEY));
    return std::optional(member->value.IsNull() ? std::optional<std::uint32_t> {} : std::optional(member->value.GetUint()));
}

Result<void> save_size_backup(FileSystem const& files, std::filesystem::path const& path, std::optional<std::uint32_t> base_size)
{
    auto text = fmt::format("{{\"{}\":{}}}\n", BASE_SIZE_KEY, base_size ? std::to_string(*base_size) : "null");
    if (auto saved = files.write_file_durably(path, text); !saved)
        return failure("Could not save the cursor size backup: " + saved.error());
    return {};
}

// Sets the user's base size, or deletes it, with a script of its own.
Result<void> write_base_size(FileSystem const& files, RegistryTool const& registry, std::filesystem::path const& folder, std::optional<std::uint32_t> size)
{
    auto script = build_dword_script(BASE_SIZE_VALUE, size);
    if (!script)
        return failure("Could not write cursor scheme: " + script.error());
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return import_registry_script(files, registry, folder / fmt::format("cursor-scheme-size-{}.reg", nanoseconds), *script);
}

}

namespace {

// Windows keeps the cursors in one place, which the cursor reload makes take effect at once.
void record_registry_change(ChangeReportLog const& changes, CursorChange change)
{
    changes.record(change, { { "Windows", TakesEffect::Now } });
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
        auto script = TAMSI_TRY(exact_backup_script(m_files, m_registry));
        if (auto saved = m_files.write_file_durably(folder / BACKUP_FILE_NAME, script); !saved)
            return failure("Could not save the cursor scheme backup: " + saved.error());
    } else if (auto existing = m_files.read_file(folder / BACKUP_FILE_NAME, MAX_EXPORTED_SCHEME_BYTES)) {
        // A backup taken by an earlier version is the bare export, which only merged; it is made
        // exact once, holding the same scheme.
        if (auto exact = exact_from_export(*existing); exact && *exact != *existing) {
            if (auto saved = m_files.write_file_durably(folder / BACKUP_FILE_NAME, *exact); !saved)
                return failure("Could not save the cursor scheme backup: " + saved.error());
        }
    }

    auto written = write_cursor_scheme(m_files, m_registry, m_desktop, pack.name, values);
    if (!written) {
        // Best effort: the error of the apply is what the user needs to see.
        std::string const arguments[] = { "import", backup };
        (void)run_registry_tool(m_registry, arguments);
        (void)reload_cursors(m_desktop);
        return written;
    }
    record_registry_change(m_changes, CursorChange::Apply);
    return {};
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
    // The base size from before the first size change goes back with the scheme, which reloads
    // the cursors; the backup goes once both are in place. Only then is the library locked, as a
    // size change locks it: without a backup the scheme is written as it always was.
    auto folder = m_files.app_data_folder();
    std::optional<LibraryChange> change;
    std::optional<std::optional<std::uint32_t>> size_backup;
    if (folder && m_files.file_kind(*folder / SIZE_BACKUP_FILE_NAME, LinkHandling::Follow)) {
        change.emplace(TAMSI_TRY(lock_library(m_files)));
        size_backup = TAMSI_TRY(load_size_backup(m_files, *folder / SIZE_BACKUP_FILE_NAME));
    }
    if (size_backup)
        TAMSI_TRY_VOID(write_base_size(m_files, m_registry, *folder, *size_backup));
    TAMSI_TRY_VOID(write_cursor_scheme(m_files, m_registry, m_desktop, "Windows Aero", values));
    if (size_backup)
        (void)m_files.remove_file(*folder / SIZE_BACKUP_FILE_NAME);
    record_registry_change(m_changes, CursorChange::Restore);
    return {};
}

Result<bool> RegistryCursorScheme::in_use(LocalPack const&, std::filesystem::path const& folder) const
{
    auto values = TAMSI_TRY(current_scheme_files(m_files, m_registry, m_desktop));
    return std::ranges::any_of(values, [&](ExportedValue const& value) { return names_file_in(m_files, value.text, folder); });
}

Result<CursorsInUse> RegistryCursorScheme::cursors_in_use(std::span<PlacedPack const> packs) const
{
    auto values = TAMSI_TRY(current_scheme_files(m_files, m_registry, m_desktop));
    CursorsInUse in_use;
    for (PlacedPack const& placed : packs) {
        if (std::ranges::any_of(values, [&](ExportedValue const& value) { return names_file_in(m_files, value.text, placed.folder); })) {
            in_use.pack_id = placed.pack->id;
            break;
        }
    }
    // Restore puts back the exported key, whose scheme has no name to show.
    return in_use;
}

Result<CursorSize> RegistryCursorScheme::cursor_size() const
{
    // A profile without a cursor key has the system's cursors at their base size.
    auto exported = TAMSI_TRY(export_cursor_key_if_present(m_files, m_registry)).value_or(std::string());
    return CursorSize { read_exported_dword_value(exported, CURSOR_KEY_EXPORTED, BASE_SIZE_VALUE), arrow_sizes(m_files, scheme_files(exported, m_desktop)) };
}

Result<void> RegistryCursorScheme::set_cursor_size(std::uint32_t size) const
{
    auto exported = TAMSI_TRY(export_cursor_key_if_present(m_files, m_registry)).value_or(std::string());
    auto offered = arrow_sizes(m_files, scheme_files(exported, m_desktop));
    if (std::ranges::find(offered, size) == offered.end())
        return failure(size_not_offered(size));
    auto before = read_exported_dword_value(exported, CURSOR_KEY_EXPORTED, BASE_SIZE_VALUE);

    auto folder = TAMSI_TRY(create_app_data_folder(m_files, "Backup directory is unavailable: ", "Could not create backup directory: "));
    // The base size from before the first change is saved once and never refreshed, until a
    // restore has put it back.
    auto backup = folder / SIZE_BACKUP_FILE_NAME;
    if (!TAMSI_TRY(load_size_backup(m_files, backup)))
        TAMSI_TRY_VOID(save_size_backup(m_files, backup, before));

    auto written = write_base_size(m_files, m_registry, folder, size);
    if (written)
        written = reload_cursors(m_desktop);
    if (!written) {
        // Best effort: the error of the change is what the user needs to see.
        (void)write_base_size(m_files, m_registry, folder, before);
        (void)reload_cursors(m_desktop);
        return written;
    }
    record_registry_change(m_changes, CursorChange::Size);
    return {};
}

Result<void> RegistryCursorScheme::apply_installed_theme(std::string_view id) const
{
    return failure(theme_not_installed(id));
}

}
