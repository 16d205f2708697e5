#pragma once

#include "catalog.hpp"

namespace tamsi {

// The folder under the app data folder that holds one folder per pack.
Result<std::filesystem::path> library_root(Platform const& platform);

// The catalog as stored, in catalog order. First deletes the legacy "bundled-cursors" folder.
Result<LocalCatalog> list_packs(Platform const& platform);

}
