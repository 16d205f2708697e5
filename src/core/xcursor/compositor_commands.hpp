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
    // What the tool prints when the compositor took the cursor, where its exit status says nothing
    // (hyprctl exits with 0 and prints the compositor's refusal); empty where the status tells.
    std::string_view accepted_reply;
    // Takes only hyprcursor themes: told nothing where the theme has no hyprcursor manifest, and
    // apply writes the generated theme in that format too while it runs.
    bool hyprcursor_themes_only;
};

// Hyprland is told last: nothing that comes after it can fail and leave it told a theme the roll
// back removes.
inline constexpr std::array<CompositorCommand, 3> compositor_commands { {
    { "sway", "swaymsg", "SWAYSOCK", "", { "seat", "*", "xcursor_theme" }, 3, "", false },
    { "river", "riverctl", "", "river", { "xcursor-theme" }, 1, "", false },
    { "Hyprland", "hyprctl", "HYPRLAND_INSTANCE_SIGNATURE", "", { "setcursor" }, 1, "ok", true },
} };

// The size a compositor is told where no setting names one: Xcursor's own default.
inline constexpr std::uint32_t DEFAULT_CURSOR_SIZE = 24;

// Whether any compositor of the table runs with its tool installed.
bool compositor_to_tell(SettingsAccess const& access);

// Whether a compositor that takes only hyprcursor themes runs with its tool installed.
bool hyprcursor_theme_wanted(SettingsAccess const& access);

// Tells every running compositor whose tool is installed the theme and the size; one that takes only
// hyprcursor themes only where the theme has a hyprcursor manifest in `folders`' search folders. A
// tool that fails is a failure; with WriteMode::Strict the first one ends it. Each compositor that
// took the cursor is added to `written`, and no other.
Result<void> tell_compositors(SettingsAccess const& access, DesktopFolders const& folders, std::string const& theme, std::uint32_t size, WriteMode mode,
    WrittenPlaces* written = nullptr);

}
