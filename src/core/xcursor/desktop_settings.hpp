#pragma once

#include "platform.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tamsi {

// How long one desktop tool may take before it is ended.
inline constexpr std::chrono::seconds DESKTOP_TOOL_TIME_LIMIT { 30 };

// The key that marks an index.theme as written by this program: every theme it generates and
// the user's default-theme index while it points at one.
inline constexpr char const GENERATED_THEME_KEY[] = "X-Tamsi-Cursors-Pack";

// The user's folders, by the XDG base directory rules.
struct DesktopFolders {
    std::filesystem::path home;
    // $XDG_DATA_HOME, else ~/.local/share.
    std::filesystem::path data_home;
    // $XDG_CONFIG_HOME, else ~/.config.
    std::filesystem::path config_home;

    // Where generated themes live.
    std::filesystem::path themes() const { return data_home / "icons"; }
    // The folder that every Xcursor version searches; newer ones search themes() too.
    std::filesystem::path legacy_themes() const { return home / ".icons"; }
    // The theme Xcursor uses when nothing else names one.
    std::filesystem::path default_index() const { return legacy_themes() / "default" / "index.theme"; }
};

// The error is a short reason.
Result<DesktopFolders> desktop_folders(Platform const& platform);

// The cursor-theme settings of the desktops this program sets. An absent value is the desktop's
// default (no file, or the setting never set).
struct CursorSettings {
    // The content of ~/.icons/default/index.theme.
    std::optional<std::string> default_index;
    // GNOME and its family (org.gnome.desktop.interface cursor-theme), as gsettings prints it.
    std::optional<std::string> gnome;
    // XFCE (xsettings /Gtk/CursorThemeName).
    std::optional<std::string> xfce;
    // KDE Plasma ([Mouse] cursorTheme in kcminputrc).
    std::optional<std::string> kde;

    bool operator==(CursorSettings const&) const = default;
};

// The current settings, read with each desktop's tool where it is present.
Result<CursorSettings> read_cursor_settings(Platform const& platform, DesktopFolders const& folders);

// The JSON form kept in the backup file, and back.
std::string write_cursor_settings_json(CursorSettings const& settings);
Result<CursorSettings> read_cursor_settings_json(std::string_view json);

// Makes `theme` the cursor theme of the default-theme index and of every desktop whose tool is
// present. The first failure ends it.
Result<void> activate_cursor_theme(Platform const& platform, DesktopFolders const& folders, std::string const& theme, std::string const& pack_id);

// Puts `settings` back in place; best effort, every step is tried.
void write_back_cursor_settings(Platform const& platform, DesktopFolders const& folders, CursorSettings const& settings);

// Returns every setting this program changes to the desktop's default: the default-theme index
// goes if this program wrote it, and each present tool resets its setting. The first failure ends it.
Result<void> reset_cursor_settings(Platform const& platform, DesktopFolders const& folders);

// The theme names that `settings` refer to.
std::vector<std::string> named_themes(CursorSettings const& settings);

// `text` with every control character made a space, so that as an index.theme value it cannot
// start lines of its own.
std::string single_line(std::string_view text);

}
