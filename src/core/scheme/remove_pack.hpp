#pragma once

#include "catalog/catalog.hpp"
#include "cursor_scheme.hpp"
#include "file_system.hpp"

#include <string_view>

namespace tamsi {

// Drops the installed pack `pack_id` from the library and answers with the library as the listing
// returns it. A pack in use as the current cursors is refused and nothing changes. The record goes
// first, in one catalog save; then the pack's folder, but only a folder that lies strictly inside
// the library root and that no other record uses. A folder that cannot be removed stays behind
// without a record, and the removal still succeeds: nothing lists it, and a later import or install
// of the same pack replaces it.
Result<LocalCatalog> remove_cursor_pack(FileSystem const& files, CursorScheme const& scheme, std::string_view pack_id);

// Which installed pack the desktop's cursors come from, and what a revert brings back.
Result<CursorsInUse> cursors_in_use(FileSystem const& files, CursorScheme const& scheme);

}
