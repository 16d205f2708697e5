#pragma once

#include "desktop_settings.hpp"
#include "ini_file.hpp"
#include "settings_files_state.hpp"

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tamsi {

// The folder a settings file lies under.
enum class SettingsFolder { Config, Home };

// A file of the user's in which a desktop or its toolkit keeps a cursor theme and size among other
// settings, as `key=value` lines, in INI groups or in none. It is written only where it exists (this
// program never makes one), and only its cursor lines: every other byte is kept.
struct SettingsFileTarget {
    std::string_view name;
    SettingsFolder folder;
    std::string_view relative_path;
    // Empty for the lines before any group, which is the whole of a file that has none.
    std::string_view group;
    std::string_view theme_key;
    std::string_view size_key;
    // Whether the theme's name is written in double quotes, as a string of GTK 2's resource files.
    bool quoted_theme;
    TakesEffect takes_effect;
    // A file of this program's own, made where its folder exists and removed by restore when it
    // was not there before.
    bool own_file { false };
    LineSyntax syntax { LineSyntax::Ini };
    // The program that reads the file while it runs and is told to read it again once it has
    // changed (sent SIGHUP); none for a file read only when its reader starts or that its reader watches.
    std::string_view reload {};
};

inline constexpr std::array<SettingsFileTarget, 9> settings_file_targets { {
    // GTK applications where no settings daemon or portal answers.
    { "gtk3", SettingsFolder::Config, "gtk-3.0/settings.ini", "Settings", "gtk-cursor-theme-name", "gtk-cursor-theme-size", false, TakesEffect::NextStart },
    { "gtk4", SettingsFolder::Config, "gtk-4.0/settings.ini", "Settings", "gtk-cursor-theme-name", "gtk-cursor-theme-size", false, TakesEffect::NextStart },
    { "gtk2", SettingsFolder::Home, ".gtkrc-2.0", "", "gtk-cursor-theme-name", "gtk-cursor-theme-size", true, TakesEffect::NextStart },
    { "lxqt", SettingsFolder::Config, "lxqt/session.conf", "Mouse", "cursor_theme", "cursor_size", false, TakesEffect::NextStart },
    { "wayfire", SettingsFolder::Config, "wayfire.ini", "input", "cursor_theme", "cursor_size", false, TakesEffect::NextStart },
    // The environment labwc starts with, and hands to the programs it starts.
    { "labwc", SettingsFolder::Config, "labwc/environment", "", "XCURSOR_THEME", "XCURSOR_SIZE", false, TakesEffect::NextStart },
    // The systemd user session's environment, which everything started from it gets.
    { "environment.d", SettingsFolder::Config, "environment.d/60-tamsi-cursors.conf", "", "XCURSOR_THEME", "XCURSOR_SIZE", false, TakesEffect::NextLogin, true },
    // The XSETTINGS daemon of many window managers' sessions, which reads its file again on SIGHUP.
    { "xsettingsd", SettingsFolder::Config, "xsettingsd/xsettingsd.conf", "", "Gtk/CursorThemeName", "Gtk/CursorThemeSize", true, TakesEffect::Now, false,
        LineSyntax::Spaced, "xsettingsd" },
    // niri watches its configuration and applies a change at once.
    { "niri", SettingsFolder::Config, "niri/config.kdl", "cursor", "xcursor-theme", "xcursor-size", true, TakesEffect::Now, false, LineSyntax::Kdl },
} };

// The value the file names for `key`, without the quotes it is written in.
std::optional<std::string> settings_file_value(SettingsFileTarget const& target, CursorKey key, std::string_view bytes);

std::filesystem::path settings_file_path(DesktopFolders const& folders, SettingsFileTarget const& target);

// The records of the files that exist and can be used.
SettingsFilesState read_settings_files(FileReader const& files, DesktopFolders const& folders, CursorKey key);

// Puts the file's part of `state` in place: the value where the file exists, or the recorded file's
// lines back as they were. Nothing is written through a link or into a file that is not there.
// A file whose reader runs is then told to read it again; a reader that cannot be told is a failure.
Result<void> write_settings_file(SettingsAccess const& access, DesktopFolders const& folders, SettingsFileTarget const& target, CursorKey key,
    SettingsFilesState const& state, WrittenPlaces* written = nullptr);

// The records of `later` for the files `first` has none of: a file that appeared since the first
// change is recorded when it is first changed.
void add_new_records(SettingsFilesState& first, SettingsFilesState const& later);

}
