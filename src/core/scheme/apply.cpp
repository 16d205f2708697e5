#include "apply.hpp"

#include "catalog/library.hpp"
#include "catalog/library_change.hpp"
#include "catalog/roles.hpp"
#include "cursor/cursor_sizes.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace tamsi {

namespace {

bool has_cursor_extension(std::filesystem::path const& path)
{
    auto extension = lower_ascii(utf8_from_path(path.extension()));
    return extension == ".cur" || extension == ".ani";
}

// The canonical file of one role, which must be a .cur or .ani file inside the pack folder.
Result<std::string> role_file_path(FileReader const& files, std::filesystem::path const& pack_folder, std::string const& file)
{
    auto canonical = files.canonical_path(pack_folder / path_from_utf8(file));
    // The system's reason is left out: the stored name says which file is meant.
    if (!canonical)
        return failure(fmt::format("Missing cursor file: {}", file));
    if (!path_lies_under(canonical->path, pack_folder) || !has_cursor_extension(canonical->path) || canonical->kind != FileKind::RegularFile)
        return failure(fmt::format("Invalid cursor file: {}", file));
    return utf8_from_path(canonical->path);
}

// The canonical folder of `pack`, which must lie in the library root.
Result<std::filesystem::path> pack_folder(FileReader const& files, LocalPack const& pack)
{
    auto root = TAMSI_TRY(library_root(files));
    auto canonical_root = files.canonical_path(root);
    if (!canonical_root)
        return failure("Cursor root is unavailable: " + canonical_root.error());
    auto folder = files.canonical_path(canonical_root->path / path_from_utf8(pack.folder));
    if (!folder)
        return failure("Cursor pack folder is unavailable: " + folder.error());
    if (!path_lies_under(folder->path, canonical_root->path))
        return failure("Cursor pack path escaped the local cursor root");
    return folder->path;
}

Result<LocalPack> find_installed_pack(FileSystem const& files, std::string_view pack_id)
{
    auto catalog = TAMSI_TRY(list_packs(files));
    auto pack = std::ranges::find(catalog.packs, pack_id, &LocalPack::id);
    if (pack == catalog.packs.end())
        return failure("Cursor pack is not in the local catalog");
    return std::move(*pack);
}

}

Result<std::array<SchemeValue, ROLE_COUNT>> pack_scheme_values(FileReader const& files, LocalPack const& pack)
{
    auto folder = TAMSI_TRY(pack_folder(files, pack));
    std::array<SchemeValue, ROLE_COUNT> values;
    for (std::size_t index = 0; index < role_table.size(); ++index) {
        auto const& role = role_table[index];
        values[index].value_name = role.registry_value;
        auto found = pack.roles.find(std::string(role.key));
        if (found != pack.roles.end())
            values[index].path = TAMSI_TRY(role_file_path(files, folder, found->second.file));
        else if (role.required)
            return failure(fmt::format("Cursor pack is missing required role: {}", role.key));
    }
    return values;
}

Result<void> apply_cursor_pack(FileSystem const& files, CursorScheme const& scheme, std::string_view pack_id)
{
    // Two applies at once would both find no backup, and the second would save the first's scheme
    // (or, with cursor themes, both write the one theme folder); and a pack removed between the
    // listing below and the scheme's write would leave a scheme naming files that are gone.
    LibraryChange change = TAMSI_TRY(lock_library(files));
    auto pack = TAMSI_TRY(find_installed_pack(files, pack_id));
    auto values = TAMSI_TRY(pack_scheme_values(files, pack));
    return scheme.apply(pack, values);
}

Result<std::map<std::string, std::vector<std::uint32_t>>> pack_role_sizes(FileSystem const& files, std::string_view pack_id)
{
    auto pack = TAMSI_TRY(find_installed_pack(files, pack_id));
    auto folder = TAMSI_TRY(pack_folder(files, pack));
    std::map<std::string, std::vector<std::uint32_t>> sizes;
    for (auto const& [key, role] : pack.roles) {
        // Only a file that an apply would take is read, and only its directory.
        auto path = role_file_path(files, folder, role.file);
        if (!path)
            continue;
        auto bytes = files.read_file(path_from_utf8(*path), MAX_CURSOR_FILE_BYTES);
        if (!bytes)
            continue;
        auto held = cursor_entry_sizes(std::as_bytes(std::span(*bytes)));
        if (held && !held->empty())
            sizes.emplace(key, std::move(*held));
    }
    return sizes;
}

Result<void> apply_cursor_theme(FileSystem const& files, CursorScheme const& scheme, std::string_view theme_id)
{
    // The same backup as a pack's apply: two at once would both find none.
    LibraryChange change = TAMSI_TRY(lock_library(files));
    return scheme.apply_installed_theme(theme_id);
}

Result<void> set_cursor_size(FileSystem const& files, CursorScheme const& scheme, std::int32_t size)
{
    if (size <= 0)
        return failure(size_not_offered(size));
    // The same backup as an apply's: two changes at once would both find none.
    LibraryChange change = TAMSI_TRY(lock_library(files));
    return scheme.set_cursor_size(static_cast<std::uint32_t>(size));
}

}
