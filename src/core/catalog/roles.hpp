#pragma once

#include <array>
#include <string_view>

namespace tamsi {

struct CursorRole {
    std::string_view key;
    // The value name under HKCU\Control Panel\Cursors.
    std::string_view registry_value;
    std::string_view label;
    // A pack can be applied or installed only when it has every required role.
    bool required;
};

// The seventeen cursor roles in their fixed order; every user of the table walks it in this order.
inline constexpr std::array<CursorRole, 17> role_table { {
    { "arrow", "Arrow", "Normal Select", true },
    { "help", "Help", "Help Select", true },
    { "workingInBackground", "AppStarting", "Working", true },
    { "busy", "Wait", "Busy", true },
    { "precisionSelect", "Crosshair", "Precision Select", true },
    { "textSelect", "IBeam", "Text Select", true },
    { "handwriting", "NWPen", "Handwriting", true },
    { "unavailable", "No", "Unavailable", true },
    { "verticalResize", "SizeNS", "Vertical Resize", true },
    { "horizontalResize", "SizeWE", "Horizontal Resize", true },
    { "diagonalResize1", "SizeNWSE", "Diagonal Resize 1", true },
    { "diagonalResize2", "SizeNESW", "Diagonal Resize 2", true },
    { "move", "SizeAll", "Move", true },
    { "alternateSelect", "UpArrow", "Alternate Select", true },
    { "linkSelect", "Hand", "Link Select", true },
    { "personSelect", "Person", "Person Select", false },
    { "locationSelect", "Pin", "Location Select", false },
} };

// The row whose key equals `key` byte for byte, or nullptr.
constexpr CursorRole const* find_role(std::string_view key)
{
    for (auto const& role : role_table) {
        if (role.key == key)
            return &role;
    }
    return nullptr;
}

}
