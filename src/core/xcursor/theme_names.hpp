#pragma once

#include "catalog/roles.hpp"

#include <array>
#include <span>
#include <string_view>

namespace tamsi {

// The Xcursor file name of one role and the other names programs ask for the same shape by,
// which the theme holds as symbolic links to it.
struct XcursorRoleNames {
    std::string_view registry_value;
    std::string_view name;
    std::span<std::string_view const> aliases;
};

namespace theme_aliases {
inline constexpr std::string_view ARROW[] = { "default", "arrow", "top_left_arrow" };
inline constexpr std::string_view HELP[] = { "question_arrow", "left_ptr_help", "whats_this" };
inline constexpr std::string_view WORKING[] = { "left_ptr_watch", "half-busy" };
inline constexpr std::string_view BUSY[] = { "wait" };
inline constexpr std::string_view CROSSHAIR[] = { "cross", "tcross" };
inline constexpr std::string_view TEXT[] = { "text", "ibeam" };
inline constexpr std::string_view UNAVAILABLE[] = { "crossed_circle", "forbidden", "no-drop" };
inline constexpr std::string_view VERTICAL[] = { "ns-resize", "size_ver", "v_double_arrow", "n-resize", "s-resize", "row-resize" };
inline constexpr std::string_view HORIZONTAL[] = { "ew-resize", "size_hor", "h_double_arrow", "e-resize", "w-resize", "col-resize" };
inline constexpr std::string_view DIAGONAL_1[] = { "nwse-resize", "bd_double_arrow", "nw-resize", "se-resize" };
inline constexpr std::string_view DIAGONAL_2[] = { "nesw-resize", "fd_double_arrow", "ne-resize", "sw-resize" };
inline constexpr std::string_view MOVE[] = { "move", "all-scroll", "size_all" };
inline constexpr std::string_view ALTERNATE[] = { "center_ptr", "sb_up_arrow" };
inline constexpr std::string_view LINK[] = { "pointer", "hand1", "pointing_hand" };
}

// In role-table order. Person and Pin have no Xcursor shape and are left out; a theme falls back
// to the one it inherits from for them and for every shape no role covers.
inline constexpr std::array<XcursorRoleNames, 15> XCURSOR_ROLE_NAMES { {
    { "Arrow", "left_ptr", theme_aliases::ARROW },
    { "Help", "help", theme_aliases::HELP },
    { "AppStarting", "progress", theme_aliases::WORKING },
    { "Wait", "watch", theme_aliases::BUSY },
    { "Crosshair", "crosshair", theme_aliases::CROSSHAIR },
    { "IBeam", "xterm", theme_aliases::TEXT },
    { "NWPen", "pencil", {} },
    { "No", "not-allowed", theme_aliases::UNAVAILABLE },
    { "SizeNS", "sb_v_double_arrow", theme_aliases::VERTICAL },
    { "SizeWE", "sb_h_double_arrow", theme_aliases::HORIZONTAL },
    { "SizeNWSE", "size_fdiag", theme_aliases::DIAGONAL_1 },
    { "SizeNESW", "size_bdiag", theme_aliases::DIAGONAL_2 },
    { "SizeAll", "fleur", theme_aliases::MOVE },
    { "UpArrow", "up-arrow", theme_aliases::ALTERNATE },
    { "Hand", "hand2", theme_aliases::LINK },
} };

// The names of the role whose registry value name is `registry_value`, or nullptr.
constexpr XcursorRoleNames const* find_xcursor_names(std::string_view registry_value)
{
    for (auto const& names : XCURSOR_ROLE_NAMES) {
        if (names.registry_value == registry_value)
            return &names;
    }
    return nullptr;
}

}
