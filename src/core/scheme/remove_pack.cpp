#include "remove_pack.hpp"

#include "apply.hpp"
#include "catalog/library.hpp"
#include "exported_scheme.hpp"
#include "scheme_writer.hpp"
#include "util/utf8.hpp"
#ifdef TAMSI_XCURSOR_THEMES
#include "xcursor/cursor_theme.hpp"
#endif

#include <algorithm>
#include <fmt/format.h>
#include <iostream>

namespace tamsi {

namespace {

constexpr char const CURSOR_KEY[] = "HKCU\\Control Panel\\Cursors";
constexpr char const CURSOR_KEY_EXPORTED[] = "HKEY_CURRENT_USER\\Control Panel\\Cursors";

// Where a record's folder is, and whether removing it can touch nothing but that pack.
struct PackPlace {
    // Canonical when the folder exists, else the record's folder joined to the library root.
    std::filesystem::path folder;
    // The folder exists and lies strictly inside the canonical library root.
    bool inside_root { false };
};

Result<PackPlace> pack_place(Platform const& platform, LocalPack const& pack)
{
    auto root = TAMSI_TRY(library_root(platform));
    auto canonical_root = platform.canonical_path(root);
    // Joined to the root as configured, not to its canonical form: on Windows that is an
    // extended-length path, which takes ".." literally and which lexical normalising mangles.
    auto joined = (root / path_from_utf8(pack.folder)).lexically_normal();
    auto folder = platform.canonical_path(joined);
    if (!canonical_root || !folder)
        return PackPlace { joined, false };
    // The root itself (a folder of "" or ".") is never one pack's folder.
    bool inside = folder->kind == FileKind::Directory && folder->path != canonical_root->path && path_lies_under(folder->path, canonical_root->path);
    return PackPlace { folder->path, inside };
}

// A path as text for comparing paths that cannot be canonicalised: without the "\\?\" prefix and,
// where the registry names files (Windows, whose paths ignore letter case), in lower case.
std::filesystem::path comparable_path(std::string text, CursorSchemeSystem system)
{
    if (text.starts_with("\\\\?\\"))
        text.erase(0, 4);
    if (system == CursorSchemeSystem::WindowsRegistry)
        text = lower_ascii(text);
    return path_from_utf8(text).lexically_normal();
}

bool names_file_in(Platform const& platform, std::string const& value, std::filesystem::path const& folder)
{
    if (value.empty())
        return false;
    if (auto canonical = platform.canonical_path(path_from_utf8(value)))
        return path_lies_under(canonical->path, folder);
    auto system = platform.cursor_scheme_system();
    return path_lies_under(comparable_path(value, system), comparable_path(utf8_from_path(folder), system));
}

// The values of the user's cursor scheme, read from an export of the key into a file of its own
// that goes again once read.
Result<std::vector<std::string>> current_scheme_values(Platform const& platform)
{
    auto app = TAMSI_TRY(create_app_data_folder(platform, "Scheme directory is unavailable: ", "Could not create scheme directory: "));
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto export_path = app / fmt::format("cursor-scheme-current-{}.reg", nanoseconds);
    std::string const arguments[] = { "export", CURSOR_KEY, utf8_from_path(export_path), "/y" };
    auto exported = run_registry_tool(platform, arguments);
    auto bytes = exported ? platform.read_file(export_path) : Result<std::string>(std::string());
    (void)platform.remove_all(export_path);
    if (!exported)
        return failure(exported.error());
    if (!bytes)
        return failure("Could not read the current cursor scheme: " + bytes.error());
    std::vector<std::string> values;
    for (auto& value : read_exported_string_values(*bytes, CURSOR_KEY_EXPORTED)) {
        // The default value is the scheme's name, not a file.
        if (!value.name.empty())
            values.push_back(expand_environment_references(value.text, [&](std::string const& name) { return platform.environment_variable(name); }));
    }
    return values;
}

Result<bool> pack_in_use(Platform const& platform, [[maybe_unused]] LocalPack const& pack, PackPlace const& place)
{
    switch (platform.cursor_scheme_system()) {
    case CursorSchemeSystem::WindowsRegistry: {
        auto values = TAMSI_TRY(current_scheme_values(platform));
        return std::ranges::any_of(values, [&](std::string const& value) { return names_file_in(platform, value, place.folder); });
    }
    case CursorSchemeSystem::XcursorTheme:
#ifdef TAMSI_XCURSOR_THEMES
        return cursor_theme_in_use(platform, pack.id);
#else
        // A build without cursor themes never made one from a pack.
        return false;
#endif
    }
    return false;
}

// True when another record's folder is this folder or lies inside it: removing it would take that
// pack's files too.
bool folder_shared(Platform const& platform, std::vector<LocalPack> const& others, std::filesystem::path const& folder)
{
    return std::ranges::any_of(others, [&](LocalPack const& other) {
        auto place = pack_place(platform, other);
        return place && path_lies_under(place->folder, folder);
    });
}

}

Result<LocalCatalog> remove_cursor_pack(Platform const& platform, std::string_view pack_id)
{
    auto catalog = TAMSI_TRY(list_packs(platform));
    auto pack = std::ranges::find(catalog.packs, pack_id, &LocalPack::id);
    if (pack == catalog.packs.end())
        return failure(fmt::format("Cursor pack {} is not installed", pack_id));
    auto place = TAMSI_TRY(pack_place(platform, *pack));
    if (TAMSI_TRY(pack_in_use(platform, *pack, place)))
        return failure(fmt::format("Cursor pack {} is in use; apply another pack or revert to the default first", pack->name));

    // The record goes before the folder: a crash in between leaves a folder that no record names,
    // which nothing lists, never a record whose files are gone.
    std::erase_if(catalog.packs, [&](LocalPack const& record) { return record.id == pack_id; });
    TAMSI_TRY_VOID(save_imported_catalog(platform, catalog));

    if (place.inside_root && !folder_shared(platform, catalog.packs, place.folder)) {
        if (auto removed = platform.remove_all(place.folder); !removed)
            std::clog << "Cursor library: the folder " << utf8_from_path(place.folder) << " of the removed pack " << pack_id
                      << " stays behind: " << removed.error() << "\n";
    }
#ifdef TAMSI_XCURSOR_THEMES
    // The cursor theme made from the pack goes with it; it is not in use, or the pack would be.
    if (platform.cursor_scheme_system() == CursorSchemeSystem::XcursorTheme)
        remove_pack_cursor_themes(platform, pack_id);
#endif
    return list_packs(platform);
}

}
