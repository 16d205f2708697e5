#include "scheme/cursor_scheme.hpp"
#include "xcursor/cursor_theme.hpp"

namespace tamsi {

// Linux desktops take their cursors from Xcursor themes.
std::unique_ptr<CursorScheme> make_native_cursor_scheme(Platform const& platform)
{
    return std::make_unique<XcursorCursorScheme>(SettingsAccess { platform.files, platform.programs, platform.desktop });
}

}
