#pragma once

#include "catalog/catalog.hpp"
#include "catalog/library_change.hpp"
#include "inf_scheme.hpp"

namespace tamsi {

// Imports one scheme into the library as part of `change`: copies its files into a pack folder of
// its own and makes their previews. Does not touch the catalog.
Result<LocalPack> import_inf_scheme(FileSystem const& files, LibraryChange& change, std::filesystem::path const& inf_path, std::filesystem::path const& root);

struct FolderImport {
    // The catalog as the listing reads it after the import.
    LocalCatalog catalog;
    // The packs this import added or replaced, in the order of their .inf paths.
    std::vector<LocalPack> imported;
};

// Imports every scheme below a folder and saves the catalog once. Fails only when no scheme could
// be imported, with the first error in sorted path order.
Result<FolderImport> import_cursor_folder(FileSystem const& files, std::string const& path);

}
