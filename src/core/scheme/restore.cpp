#include "restore.hpp"

#include "catalog/library_change.hpp"
#include "catalog/roles.hpp"
#include "scheme_writer.hpp"
#ifdef TAMSI_XCURSOR_THEMES
#include "xcursor/cursor_theme.hpp"
#endif

#include <array>
#include <fmt/format.h>
#include <string_view>

namespace tamsi {

namespace {

struct AeroCursor {
    std::string_view value_name;
    // Empty where Aero leaves the value empty and Windows draws its built-in cursor.
    std::string_view file;
};

// In role-table order.
constexpr std::array<AeroCursor, 17> AERO_CURSORS { {
    { "Arrow", "aero_arrow.cur" },
    { "Help", "aero_helpsel.cur" },
    { "AppStarting", "aero_working.ani" },
    { "Wait", "aero_busy.ani" },
    { "Crosshair", "" },
    { "IBeam", "" },
    { "NWPen", "aero_pen.cur" },
    { "No", "aero_unavail.cur" },
    { "SizeNS", "aero_ns.cur" },
    { "SizeWE", "aero_ew.cur" },
    { "SizeNWSE", "aero_nwse.cur" },
    { "SizeNESW", "aero_nesw.cur" },
    { "SizeAll", "aero_move.cur" },
    { "UpArrow", "aero_up.cur" },
    { "Hand", "aero_link.cur" },
    { "Person", "aero_person.cur" },
    { "Pin", "aero_pin.cur" },
} };

constexpr bool follows_role_table()
{
    for (std::size_t index = 0; index < AERO_CURSORS.size(); ++index) {
        if (AERO_CURSORS[index].value_name != role_table[index].registry_value)
            return false;
    }
    return true;
}
static_assert(follows_role_table());

}

Result<void> restore_windows_default_cursors(Platform const& platform)
{
#ifdef TAMSI_XCURSOR_THEMES
    // Where cursors are Xcursor themes, the default is the desktop's own theme. An apply running
    // meanwhile would write its theme and settings under this restore, which would remove a
    // theme that apply is still writing or has just made active: the two never run at once.
    if (platform.cursor_scheme_system() == CursorSchemeSystem::XcursorTheme) {
        LibraryChange change = TAMSI_TRY(lock_library(platform));
        return restore_default_cursor_theme(platform);
    }
#endif
    auto windows_folder = platform.environment_variable("WINDIR");
    if (!windows_folder)
        return failure("Windows directory is unavailable");
    auto cursor_folder = path_from_utf8(*windows_folder) / "Cursors";

    std::array<SchemeValue, 17> values;
    for (std::size_t index = 0; index < AERO_CURSORS.size(); ++index) {
        auto const& cursor = AERO_CURSORS[index];
        values[index].value_name = cursor.value_name;
        if (cursor.file.empty())
            continue;
        auto path = cursor_folder / cursor.file;
        if (platform.file_kind(path, LinkHandling::Follow) != FileKind::RegularFile)
            return failure(fmt::format("Missing or invalid cursor file: {}", cursor.file));
        // The path as joined, not canonicalised: the registry names the files the way Windows does.
        values[index].path = utf8_from_path(path);
    }
    return write_cursor_scheme(platform, "Windows Aero", values);
}

}
