#pragma once

#include "catalog_entry.hpp"
#include "package_builder.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace tamsi {

// Where a pack stands in the catalog's families; the family is the pack's name when not given.
struct CatalogPlacement {
    std::string family;
    std::string variant;
};

// Builds the package of `source` and writes what a catalog serves for it into `out`: the package
// "{id}.zip", each role's preview and hover images "{id}/{role}.png" and "{id}/{role}-hover.png",
// and the catalog entry "{id}.json", which is also returned. Errors name the file that failed.
Result<CatalogEntry> publish_cursor_package(FileSystem const& files, PackageSource const& source, CatalogPlacement const& placement,
    std::filesystem::path const& out);

// Writes the PNG inside a "data:image/png;base64," URL, so the file holds exactly the bytes the
// catalog would.
Result<void> write_data_url_png(FileSystem const& files, std::filesystem::path const& path, std::string_view url);

}
