#pragma once

#include "commands.hpp"

namespace tamsi {

// The user-level Flatpak override that points Flatpak applications' XCURSOR_PATH at the cursor
// themes they can see, and its undo (xcursor/flatpak_override.hpp).
// {"set": bool, "path": "…"}, or null where Flatpak is not installed.
Reply flatpak_cursor_path_command(Context const& context);
Reply set_flatpak_cursor_path_command(Context const& context);
Reply undo_flatpak_cursor_path_command(Context const& context);

}
