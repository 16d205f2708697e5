#include "xcursor/flatpak_override.hpp"

namespace tamsi {

// Flatpak runs on Linux only: there is no override to read here, none can be set, and none was.
Result<std::optional<FlatpakCursorPath>> flatpak_cursor_path(Platform const&)
{
    return std::optional<FlatpakCursorPath> {};
}

Result<void> set_flatpak_cursor_path(Platform const&)
{
    return failure("Flatpak is not installed");
}

Result<void> undo_flatpak_cursor_path(Platform const&)
{
    return {};
}

}
