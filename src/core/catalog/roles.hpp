#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace tamsi {

// Every fact of one cursor role. The front end's role list (ui/src/catalog/roles.ts) and the demo
// catalog's (tools/demo-catalog/build.mjs) restate the keys, labels and required flags; a test
// compares them with this table.
struct CursorRole {
    std::string_view key;
    // The value name under HKCU\Control Panel\Cursors.
    std::string_view registry_value;
    std::string_view label;
    // A pack can be applied or installed only when it has every required role.
    bool required;
    // The Install.inf [Strings] keys that may name the role's file, in order of preference.
    std::span<std::string_view const> inf_keys;
    // The Xcursor file name of the role's shape, empty where Xcursor has no such shape: a theme then
    // falls back to the one it inherits from.
    std::string_view xcursor_name;
    // The other names programs ask for the same shape by, which a theme holds as links to it.
    std::span<std::string_view const> xcursor_aliases;
    // Further names, from the Xcursor font's names, the CSS cursor keywords and the desktops'
    // drag-and-drop cursors, for which programs show this role's shape when a theme has nothing
    // closer. A generated theme links them to the role's file like the aliases; an imported theme's
    // file of one of these names fills the role only where it has none of the name and aliases.
    std::span<std::string_view const> xcursor_common_names;
    // The Windows Aero scheme's file in the Windows folder's "Cursors" folder, empty where Aero
    // leaves the value empty and Windows draws its built-in cursor.
    std::string_view windows_default_file;
};

namespace role_facts {
inline constexpr std::string_view ARROW_INF[] = { "pointer", "arrow" };
inline constexpr std::string_view HELP_INF[] = { "help" };
inline constexpr std::string_view WORKING_INF[] = { "working", "work" };
inline constexpr std::string_view BUSY_INF[] = { "busy" };
inline constexpr std::string_view PRECISION_INF[] = { "precision", "cross" };
inline constexpr std::string_view TEXT_INF[] = { "text" };
inline constexpr std::string_view HANDWRITING_INF[] = { "handwrt", "hand" };
// "unavailiable" is a misspelling that real packs carry.
inline constexpr std::string_view UNAVAILABLE_INF[] = { "unavailable", "unavailiable" };
inline constexpr std::string_view VERTICAL_INF[] = { "vert" };
inline constexpr std::string_view HORIZONTAL_INF[] = { "horz" };
inline constexpr std::string_view DIAGONAL_1_INF[] = { "dgn1" };
inline constexpr std::string_view DIAGONAL_2_INF[] = { "dgn2" };
inline constexpr std::string_view MOVE_INF[] = { "move" };
inline constexpr std::string_view ALTERNATE_INF[] = { "alternate" };
inline constexpr std::string_view LINK_INF[] = { "link" };
inline constexpr std::string_view PERSON_INF[] = { "person" };
inline constexpr std::string_view LOCATION_INF[] = { "pin" };

inline constexpr std::string_view ARROW_XCURSOR[] = { "default", "arrow", "top_left_arrow" };
inline constexpr std::string_view HELP_XCURSOR[] = { "question_arrow", "left_ptr_help", "whats_this" };
inline constexpr std::string_view WORKING_XCURSOR[] = { "left_ptr_watch", "half-busy" };
inline constexpr std::string_view BUSY_XCURSOR[] = { "wait" };
inline constexpr std::string_view PRECISION_XCURSOR[] = { "cross", "tcross" };
inline constexpr std::string_view TEXT_XCURSOR[] = { "text", "ibeam" };
inline constexpr std::string_view UNAVAILABLE_XCURSOR[] = { "crossed_circle", "forbidden", "no-drop" };
inline constexpr std::string_view VERTICAL_XCURSOR[] = { "ns-resize", "size_ver", "v_double_arrow", "n-resize", "s-resize", "row-resize" };
inline constexpr std::string_view HORIZONTAL_XCURSOR[] = { "ew-resize", "size_hor", "h_double_arrow", "e-resize", "w-resize", "col-resize" };
inline constexpr std::string_view DIAGONAL_1_XCURSOR[] = { "nwse-resize", "bd_double_arrow", "nw-resize", "se-resize" };
inline constexpr std::string_view DIAGONAL_2_XCURSOR[] = { "nesw-resize", "fd_double_arrow", "ne-resize", "sw-resize" };
inline constexpr std::string_view MOVE_XCURSOR[] = { "move", "all-scroll", "size_all" };
inline constexpr std::string_view ALTERNATE_XCURSOR[] = { "center_ptr", "sb_up_arrow" };
inline constexpr std::string_view LINK_XCURSOR[] = { "pointer", "hand1", "pointing_hand" };

inline constexpr std::string_view ARROW_COMMON[] = { "context-menu", "copy", "dnd-copy", "alias", "dnd-link", "link", "dnd-ask" };
inline constexpr std::string_view PRECISION_COMMON[] = { "cell", "plus", "cross_reverse", "diamond_cross" };
inline constexpr std::string_view UNAVAILABLE_COMMON[] = { "dnd-none", "circle" };
inline constexpr std::string_view VERTICAL_COMMON[] = { "top_side", "bottom_side", "double_arrow" };
inline constexpr std::string_view HORIZONTAL_COMMON[] = { "left_side", "right_side" };
inline constexpr std::string_view DIAGONAL_1_COMMON[] = { "top_left_corner", "bottom_right_corner" };
inline constexpr std::string_view DIAGONAL_2_COMMON[] = { "top_right_corner", "bottom_left_corner" };
inline constexpr std::string_view MOVE_COMMON[] = { "grab", "grabbing", "openhand", "closedhand", "dnd-move" };
inline constexpr std::string_view LINK_COMMON[] = { "hand" };
}

// The cursor roles in their fixed order; every user of the table walks it in this order.
inline constexpr auto role_table = std::to_array<CursorRole>({
    { "arrow", "Arrow", "Normal Select", true, role_facts::ARROW_INF, "left_ptr", role_facts::ARROW_XCURSOR, role_facts::ARROW_COMMON, "aero_arrow.cur" },
    { "help", "Help", "Help Select", true, role_facts::HELP_INF, "help", role_facts::HELP_XCURSOR, {}, "aero_helpsel.cur" },
    { "workingInBackground", "AppStarting", "Working", true, role_facts::WORKING_INF, "progress", role_facts::WORKING_XCURSOR, {}, "aero_working.ani" },
    { "busy", "Wait", "Busy", true, role_facts::BUSY_INF, "watch", role_facts::BUSY_XCURSOR, {}, "aero_busy.ani" },
    { "precisionSelect", "Crosshair", "Precision Select", true, role_facts::PRECISION_INF, "crosshair", role_facts::PRECISION_XCURSOR, role_facts::PRECISION_COMMON, "" },
    { "textSelect", "IBeam", "Text Select", true, role_facts::TEXT_INF, "xterm", role_facts::TEXT_XCURSOR, {}, "" },
    { "handwriting", "NWPen", "Handwriting", true, role_facts::HANDWRITING_INF, "pencil", {}, {}, "aero_pen.cur" },
    { "unavailable", "No", "Unavailable", true, role_facts::UNAVAILABLE_INF, "not-allowed", role_facts::UNAVAILABLE_XCURSOR, role_facts::UNAVAILABLE_COMMON, "aero_unavail.cur" },
    { "verticalResize", "SizeNS", "Vertical Resize", true, role_facts::VERTICAL_INF, "sb_v_double_arrow", role_facts::VERTICAL_XCURSOR, role_facts::VERTICAL_COMMON, "aero_ns.cur" },
    { "horizontalResize", "SizeWE", "Horizontal Resize", true, role_facts::HORIZONTAL_INF, "sb_h_double_arrow", role_facts::HORIZONTAL_XCURSOR, role_facts::HORIZONTAL_COMMON, "aero_ew.cur" },
    { "diagonalResize1", "SizeNWSE", "Diagonal Resize 1", true, role_facts::DIAGONAL_1_INF, "size_fdiag", role_facts::DIAGONAL_1_XCURSOR, role_facts::DIAGONAL_1_COMMON, "aero_nwse.cur" },
    { "diagonalResize2", "SizeNESW", "Diagonal Resize 2", true, role_facts::DIAGONAL_2_INF, "size_bdiag", role_facts::DIAGONAL_2_XCURSOR, role_facts::DIAGONAL_2_COMMON, "aero_nesw.cur" },
    { "move", "SizeAll", "Move", true, role_facts::MOVE_INF, "fleur", role_facts::MOVE_XCURSOR, role_facts::MOVE_COMMON, "aero_move.cur" },
    { "alternateSelect", "UpArrow", "Alternate Select", true, role_facts::ALTERNATE_INF, "up-arrow", role_facts::ALTERNATE_XCURSOR, {}, "aero_up.cur" },
    { "linkSelect", "Hand", "Link Select", true, role_facts::LINK_INF, "hand2", role_facts::LINK_XCURSOR, role_facts::LINK_COMMON, "aero_link.cur" },
    { "personSelect", "Person", "Person Select", false, role_facts::PERSON_INF, "", {}, {}, "aero_person.cur" },
    { "locationSelect", "Pin", "Location Select", false, role_facts::LOCATION_INF, "", {}, {}, "aero_pin.cur" },
});

// How many roles there are; a pack's scheme values come in an array of this size, in table order.
inline constexpr std::size_t ROLE_COUNT = role_table.size();

// The row whose key equals `key` byte for byte, or nullptr.
constexpr CursorRole const* find_role(std::string_view key)
{
    for (auto const& role : role_table) {
        if (role.key == key)
            return &role;
    }
    return nullptr;
}

// Every Xcursor name of the role's shape in order of preference: its file's name, the aliases,
// then the common names. Empty for a role without an Xcursor shape.
inline std::vector<std::string_view> role_xcursor_names(CursorRole const& role)
{
    std::vector<std::string_view> names;
    if (role.xcursor_name.empty())
        return names;
    names.push_back(role.xcursor_name);
    names.insert(names.end(), role.xcursor_aliases.begin(), role.xcursor_aliases.end());
    names.insert(names.end(), role.xcursor_common_names.begin(), role.xcursor_common_names.end());
    return names;
}

}
