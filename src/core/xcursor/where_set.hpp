#pragma once

#include "desktop_settings.hpp"

#include <string>

namespace tamsi {

// Where the cursor is set on this computer, read-only: every place that exists (the default theme,
// each desktop's settings, the toolkits' and compositors' files, the X resources) with the theme and
// size it names and when a change there takes effect, each marked where it disagrees with the
// theme in use, and the usual traps found (a theme named that is not installed, a theme folder that
// calls itself by another name, Windows cursor files in a cursors/ folder, a size the theme in use
// does not have, the system's default theme left as the user's). As the reply's JSON.
Result<std::string> where_cursor_is_set_json(SettingsAccess const& access);

}
