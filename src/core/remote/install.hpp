#pragma once

#include "package.hpp"

namespace tamsi {

// Verifies a package, stages its cursor files with their previews, checks the fingerprint, puts
// the pack folder in place and records the pack in the catalog.
Result<void> install_remote_cursor_pack(FileSystem const& files, InstallRequest const& request);

}
