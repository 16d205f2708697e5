#pragma once

#include "desktop_settings.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tamsi {

// A compositor that takes its cursor theme and size by a command while it runs, and hands them to
// XWayland. Nothing of it is read back: what it is told is always the theme and size the user's
// settings name after the change.
struct CompositorCommand {
    std::string_view name;
    std::string_view tool;
    // How it is known to run: a variable it sets for its session, or its name in XDG_CURRENT_DESKTOP.
    std::string_view variable;
    std::string_view desktop;
    // The words before the theme and the size.
    std::array<std::string_view, 3> words;
    std::size_t word_count;
};

// Hyprland's `hyprctl setcursor` is left out: it takes only themes of its own format, which are
// not written yet, and would refuse every apply.
inline constexpr std::array<CompositorCommand, 2> compositor_commands { {
    { "sway", "swaymsg", "SWAYSOCK", "", { "seat", "*", "xcursor_theme" }, 3 },
    { "river", "riverctl", "", "river", { "xcursor-theme" }, 1 },
} };

// The size a compositor is told where no setting names one: Xcursor's own default.
inline constexpr std::uint32_t DEFAULT_CURSOR_SIZE = 24;

// Whether any compositor of the table runs with its tool installed.
bool compositor_to_tell(SettingsAccess const& access);

// Tells every running compositor whose tool is installed the theme and the size. A tool that fails
// is a failure; with WriteMode::Strict the first one ends it.
Result<void> tell_compositors(SettingsAccess const& access, std::string const& theme, std::uint32_t size, WriteMode mode);

}
