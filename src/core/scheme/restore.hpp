#pragma once

#include "cursor_scheme.hpp"

namespace tamsi {

// Returns the user's cursors to the desktop's default: the Windows Aero scheme, or on Linux the
// desktop's settings as they were before this program first changed them.
Result<void> restore_windows_default_cursors(CursorScheme const& scheme);

}
