#pragma once

#include "catalog.hpp"
#include "library_rules.hpp"
#include "util/reply_text.hpp"

namespace tamsi {

// A pack imported from an Xcursor theme keeps the theme's own cursor files in this folder of its
// pack folder, and which of the theme's names lead to which file in the names file beside it.
inline constexpr char const KEPT_THEME_FOLDER[] = "xcursor";
inline constexpr char const KEPT_THEME_NAMES[] = "xcursor-names.txt";

// The folder under the app data folder that holds one folder per pack.
Result<std::filesystem::path> library_root(FileReader const& files);

// The catalog as stored, in catalog order. First deletes the legacy "bundled-cursors" folder.
Result<LocalCatalog> list_packs(FileSystem const& files);
// list_packs as the compact JSON text of the catalog, the reply of `list_cursor_packs`. The
// catalog file is checked where it lies, without building its records, and the reply is made of
// its pieces.
Result<ReplyText> list_packs_json(FileSystem const& files);

}
