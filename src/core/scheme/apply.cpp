#include "apply.hpp"

#include "catalog/library.hpp"
#include "catalog/library_change.hpp"
#include "catalog/roles.hpp"
#include "scheme_writer.hpp"
#include "util/utf8.hpp"
#ifdef TAMSI_XCURSOR_THEMES
#include "xcursor/cursor_theme.hpp"
#endif

#include <algorithm>
#include <fmt/format.h>

namespace tamsi {

namespace {

constexpr char const BACKUP_FILE_NAME[] = "cursor-scheme-backup.reg";
constexpr char const CURSOR_KEY[] = "HKCU\\Control Panel\\Cursors";

bool has_cursor_extension(std::filesystem::path const& path)
{
    auto extension = lower_ascii(utf8_from_path(path.extension()));
    return extension == ".cur" || extension == ".ani";
}

// The canonical file of one role, which must be a .cur or .ani file inside the pack folder.
Result<std::string> role_file_path(Platform const& platform, std::filesystem::path const& pack_folder, std::string const& file)
{
    auto canonical = platform.canonical_path(pack_folder / path_from_utf8(file));
    // The system's reason is left out: the stored name says which file is meant.
    if (!canonical)
        return failure(fmt::format("Missing cursor file: {}", file));
    if (!path_lies_under(canonical->path, pack_folder) || !has_cursor_extension(canonical->path) || canonical->kind != FileKind::RegularFile)
        return failure(fmt::format("Invalid cursor file: {}", file));
    return utf8_from_path(canonical->path);
}

}

bool path_lies_under(std::filesystem::path const& inner, std::filesystem::path const& outer)
{
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

Result<std::array<SchemeValue, 17>> pack_scheme_values(Platform const& platform, LocalPack const& pack)
{
    auto root = TAMSI_TRY(library_root(platform));
    auto canonical_root = platform.canonical_path(root);
    if (!canonical_root)
        return failure("Cursor root is unavailable: " + canonical_root.error());
    auto folder = platform.canonical_path(canonical_root->path / path_from_utf8(pack.folder));
    if (!folder)
        return failure("Cursor pack folder is unavailable: " + folder.error());
    if (!path_lies_under(folder->path, canonical_root->path))
        return failure("Cursor pack path escaped the local cursor root");

    std::array<SchemeValue, 17> values;
    for (std::size_t index = 0; index < role_table.size(); ++index) {
        auto const& role = role_table[index];
        values[index].value_name = role.registry_value;
        auto found = pack.roles.find(std::string(role.key));
        if (found != pack.roles.end())
            values[index].path = TAMSI_TRY(role_file_path(platform, folder->path, found->second.file));
        else if (role.required)
            return failure(fmt::format("Cursor pack is missing required role: {}", role.key));
    }
    return values;
}

Result<void> apply_cursor_pack(Platform const& platform, std::string_view pack_id)
{
    // Two applies at once would both find no backup, and the second would save the first's scheme
    // (or, with cursor themes, both write the one theme folder); and a pack removed between the
    // listing below and the scheme's write would leave a scheme naming files that are gone.
    LibraryChange change = TAMSI_TRY(lock_library(platform));
    auto catalog = TAMSI_TRY(list_packs(platform));
    auto pack = std::ranges::find(catalog.packs, pack_id, &LocalPack::id);
    if (pack == catalog.packs.end())
        return failure("Cursor pack is not in the local catalog");
    auto values = TAMSI_TRY(pack_scheme_values(platform, *pack));

    auto folder = TAMSI_TRY(create_app_data_folder(platform, "Backup directory is unavailable: ", "Could not create backup directory: "));
#ifdef TAMSI_XCURSOR_THEMES
    if (platform.cursor_scheme_system() == CursorSchemeSystem::XcursorTheme) {
        std::array<std::optional<std::string>, 17> paths;
        std::ranges::transform(values, paths.begin(), &SchemeValue::path);
        return apply_cursor_theme(platform, folder, *pack, paths);
    }
#endif

    // The scheme from before the first apply is saved once and never refreshed, so a failed apply
    // always returns the user to it.
    auto backup = utf8_from_path(folder / BACKUP_FILE_NAME);
    // A backup the system cannot report on is made again.
    if (!platform.file_kind(folder / BACKUP_FILE_NAME, LinkHandling::Follow)) {
        std::string const arguments[] = { "export", CURSOR_KEY, backup, "/y" };
        TAMSI_TRY_VOID(run_registry_tool(platform, arguments));
    }

    auto written = write_cursor_scheme(platform, pack->name, values);
    if (!written) {
        // Best effort: the error of the apply is what the user needs to see.
        std::string const arguments[] = { "import", backup };
        (void)run_registry_tool(platform, arguments);
        (void)reload_cursors(platform);
    }
    return written;
}

}
