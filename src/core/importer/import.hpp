#pragma once

#include "catalog/catalog.hpp"
#include "catalog/library_change.hpp"
#include "inf_scheme.hpp"

#include <optional>

namespace tamsi {

// Imports one scheme into the library as part of `change`: copies its files into a pack folder of
// its own and makes their previews. Its id comes from `id_root` and its name. Does not touch the catalog.
Result<LocalPack> import_scheme(FileSystem const& files, LibraryChange& change, InfScheme const& scheme, std::filesystem::path const& id_root);

// Reads the scheme of one .inf file below `root` and imports it; the id comes from `id_root` when
// given (the archive a folder was unpacked from), else from root.
Result<LocalPack> import_inf_scheme(FileSystem const& files, LibraryChange& change, std::filesystem::path const& inf_path, std::filesystem::path const& root,
    std::optional<std::filesystem::path> const& id_root = std::nullopt);

struct FolderImport {
    // The catalog as the listing reads it after the import.
    LocalCatalog catalog;
    // The packs this import added or replaced, in the order of their .inf paths.
    std::vector<LocalPack> imported;
    // Why each scheme or theme that could not be imported was skipped, in the same order: the
    // error names its Install.inf or theme folder.
    std::vector<std::string> skipped;
};

// Imports every scheme below a folder and saves the catalog once. Fails only when no scheme could
// be imported, with the first error in sorted path order. A folder without an .inf scheme imports
// the Xcursor themes in it instead (where the build converts them). `path` may also name a .zip or
// tar archive, which is unpacked into a working folder under the library's lock, within the
// archive limits, and imported from there; the working folder goes afterwards. A theme's
// inherited themes that do not lie beside it are looked for in `theme_search`, in its order
// (cursor_theme_search_folders()).
Result<FolderImport> import_cursor_folder(FileSystem const& files, std::string const& path, std::vector<std::filesystem::path> const& theme_search = {});

}
