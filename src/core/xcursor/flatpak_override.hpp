#pragma once

#include "platform.hpp"

#include <optional>
#include <string>

namespace tamsi {

// Flatpak applications see the host's cursor themes only in two folders of their sandbox: the
// user's $XDG_DATA_HOME/icons, where this program writes its themes, as /run/host/user-share/icons,
// and the system's /usr/share/icons as /run/host/share/icons. Programs that look for cursors only
// where XCURSOR_PATH says (Chromium and Electron among them) find them once it names both.
inline constexpr char const FLATPAK_CURSOR_PATH[] = "/run/host/user-share/icons:/run/host/share/icons";

// The user-level Flatpak override of XCURSOR_PATH: whether it holds FLATPAK_CURSOR_PATH now, and
// the path it would set or has set.
struct FlatpakCursorPath {
    bool set { false };
    std::string path;
};

// What `flatpak override --user --show` says of XCURSOR_PATH; nothing where flatpak is not
// installed (or cannot be, on a system without Flatpak). A flatpak that fails is a failure.
Result<std::optional<FlatpakCursorPath>> flatpak_cursor_path(Platform const& platform);

// Sets the override with `flatpak override --user --env=XCURSOR_PATH=…`, after recording in the app
// data folder what the user's own overrides file held for it (once, before the first set). An
// overrides file that is a link is refused, and a failed set leaves no record.
Result<void> set_flatpak_cursor_path(Platform const& platform);

// Puts the XCURSOR_PATH lines of the user's overrides file back as recorded, byte for byte, and
// forgets the record; a value the user has changed since the set is theirs and stays. Nothing to do
// without a record.
Result<void> undo_flatpak_cursor_path(Platform const& platform);

}
