#pragma once

#include "platform.hpp"

namespace tamsi {

// Puts the Windows Aero cursors from the Windows folder's "Cursors" folder back in place through
// write_cursor_scheme, under the scheme name "Windows Aero"; where cursors are Xcursor themes,
// returns the desktop to its default theme instead, under the library's lock that apply holds.
// No backup, no rollback.
Result<void> restore_windows_default_cursors(Platform const& platform);

}
