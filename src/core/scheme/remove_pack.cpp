#include "remove_pack.hpp"

#include "apply.hpp"
#include "catalog/library.hpp"
#include "catalog/library_change.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <iostream>

namespace tamsi {

namespace {

// Where a record's folder is, and whether removing it can touch nothing but that pack.
struct PackPlace {
    // Canonical when the folder exists, else the record's folder joined to the library root.
    std::filesystem::path folder;
    // The folder exists and lies strictly inside the canonical library root.
    bool inside_root { false };
};

Result<PackPlace> pack_place(FileReader const& files, LocalPack const& pack)
{
    auto root = TAMSI_TRY(library_root(files));
    auto canonical_root = files.canonical_path(root);
    // Joined to the root as configured, not to its canonical form: on Windows that is an
    // extended-length path, which takes ".." literally and which lexical normalising mangles.
    auto joined = (root / path_from_utf8(pack.folder)).lexically_normal();
    auto folder = files.canonical_path(joined);
    if (!canonical_root || !folder)
        return PackPlace { joined, false };
    // The root itself (a folder of "" or ".") is never one pack's folder.
    bool inside = folder->kind == FileKind::Directory && folder->path != canonical_root->path && path_lies_under(folder->path, canonical_root->path);
    return PackPlace { folder->path, inside };
}

// True when another record's folder is this folder or lies inside it: removing it would take that
// pack's files too.
bool folder_shared(FileReader const& files, std::vector<LocalPack> const& others, std::filesystem::path const& folder)
{
    return std::ranges::any_of(others, [&](LocalPack const& other) {
        auto place = pack_place(files, other);
        return place && path_lies_under(place->folder, folder);
    });
}

}

Result<LocalCatalog> remove_cursor_pack(FileSystem const& files, CursorScheme const& scheme, std::string_view pack_id)
{
    // From the read to the saved catalog no other process changes the library: a pack installed
    // again meanwhile keeps its folder, and no apply makes it the scheme before the check below.
    // Removing touches nothing of the library but this pack's record and folder, so the clearing of
    // interrupted changes' leftovers is left to the next import or install.
    LibraryChange change = TAMSI_TRY(lock_library(files));
    auto catalog = TAMSI_TRY(list_packs(files));
    auto pack = std::ranges::find(catalog.packs, pack_id, &LocalPack::id);
    if (pack == catalog.packs.end())
        return failure(fmt::format("Cursor pack {} is not installed", pack_id));
    auto place = TAMSI_TRY(pack_place(files, *pack));
    if (TAMSI_TRY(scheme.in_use(*pack, place.folder)))
        return failure(fmt::format("Cursor pack {} is in use; apply another pack or revert to the default first", pack->name));

    // The record goes before the folder: a crash in between leaves a folder that no record names,
    // which nothing lists, never a record whose files are gone.
    LocalPack removed_pack = std::move(*pack);
    catalog.packs.erase(pack);
    TAMSI_TRY_VOID(save_imported_catalog(files, catalog));

    if (place.inside_root && !folder_shared(files, catalog.packs, place.folder)) {
        if (auto removed = files.remove_all(place.folder); !removed)
            std::clog << "Cursor library: the folder " << shown_path(place.folder) << " of the removed pack " << pack_id
                      << " stays behind: " << removed.error() << "\n";
    }
    // What was made from the pack outside the library goes with it; it is not in use, or the pack would be.
    scheme.forget(removed_pack);
    return list_packs(files);
}

Result<CursorsInUse> cursors_in_use(FileSystem const& files, CursorScheme const& scheme)
{
    auto catalog = TAMSI_TRY(list_packs(files));
    std::vector<PlacedPack> placed;
    for (LocalPack const& pack : catalog.packs) {
        // A pack whose folder cannot be placed has no files the cursors could come from.
        if (auto place = pack_place(files, pack))
            placed.push_back({ &pack, place->folder });
    }
    return scheme.cursors_in_use(placed);
}

}
