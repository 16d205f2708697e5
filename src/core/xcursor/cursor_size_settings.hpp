#pragma once

#include "desktop_settings.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamsi {

// The file in the app data folder that keeps the cursor-size settings from before the first size
// change, beside the cursor-theme backup.
inline constexpr char const CURSOR_SIZE_BACKUP[] = "cursor-size-backup.json";
// How the X resources handed to xrdb for one run are named there, before the time that follows.
inline constexpr char const CURSOR_SIZE_RESOURCES[] = "cursor-size-resources-";

// ~/.Xresources, which X sessions merge into the X server's resources when they start.
struct XresourcesFile {
    SettingsFileKind kind { SettingsFileKind::None };
    // For a file: its bytes.
    std::string bytes;

    bool operator==(XresourcesFile const&) const = default;
};

// Plasma's kcminputrc and its [Mouse] cursorSize.
struct PlasmaSizeFile {
    SettingsFileKind kind { SettingsFileKind::None };
    // For a file: the value, when it holds one.
    std::optional<std::string> size;
    // The file's cursorSize lines as they were read, put back as they were; nothing in the settings
    // this program asks for.
    std::optional<IniKeyRecord> record;

    bool operator==(PlasmaSizeFile const&) const = default;
};

// The cursor-size settings of the desktops this program sets. A value that is absent is the
// desktop's default (never set), or its tool is not installed.
struct CursorSizeSettings {
    // GNOME and its family (org.gnome.desktop.interface cursor-size), as gsettings prints it.
    std::optional<std::string> gnome;
    // XFCE (xsettings /Gtk/CursorThemeSize).
    std::optional<std::string> xfce;
    // KDE Plasma ([Mouse] cursorSize in kcminputrc).
    PlasmaSizeFile kde;
    // The Xcursor.size line of ~/.Xresources.
    XresourcesFile xresources;
    // Xcursor.size among the running X server's resources, where xrdb is installed and DISPLAY is set.
    std::optional<std::string> xrdb;
    // The cursor size lines of the toolkits' and compositors' files (settings_files.hpp).
    SettingsFilesState files;
    // Cinnamon's and MATE's cursor-size, by DESKTOP_SCHEMAS' names.
    std::map<std::string, std::string> schemas;

    bool operator==(CursorSizeSettings const&) const = default;
};

// The current settings, read with each desktop's tool where it is installed. A tool that is
// installed but fails, is killed or runs too long is an error, never taken for an absent desktop.
Result<CursorSizeSettings> read_cursor_size_settings(SettingsAccess const& access, DesktopFolders const& folders);

// `settings` with every value that is no size dropped, so that it is reset rather than written back.
CursorSizeSettings checked_cursor_size_settings(CursorSizeSettings settings);
// `settings` with GNOME's value dropped where it was never set (gsettings_key_unset).
CursorSizeSettings without_unset_values(SettingsAccess const& access, CursorSizeSettings settings);

// The size the settings name: the first of GNOME's, XFCE's, Plasma's and Xcursor.size (the X
// server's, else ~/.Xresources') that holds a size.
std::optional<std::uint32_t> named_cursor_size(CursorSizeSettings const& settings);

// `current` with `size` in every place: each tool's value, Plasma's file (made where Plasma is
// installed and has none), the Xcursor.size line of an existing ~/.Xresources (edited or added,
// every other byte kept) and the X server's resource. Links stay links.
CursorSizeSettings settings_for_size(CursorSizeSettings current, std::uint32_t size, bool plasma_installed);

// Puts `settings` in place: each installed tool's value (set, or reset where absent), Plasma's
// value (its line set or removed, and a file this program made removed once it holds nothing
// else), ~/.Xresources' bytes where the settings hold a file (a file that was not there is never
// made or removed), and the X server's Xcursor.size (merged, or taken out). Nothing is written
// through a link. The programs and files are reached through the seams only; xrdb reads its input
// from a file in the app data folder, which goes again.
// The places written are added to `written`.
Result<void> write_cursor_size_settings(SettingsAccess const& access, DesktopFolders const& folders, CursorSizeSettings const& settings, WriteMode mode,
    WrittenPlaces* written = nullptr);

// The backup file's JSON, and back.
std::string write_cursor_size_backup_json(CursorSizeSettings const& settings);
Result<CursorSizeSettings> read_cursor_size_backup_json(std::string_view json);

// `text` (an X resource file) with every Xcursor.size line set to `value`, or one added at the end.
std::string with_xcursor_size(std::string_view text, std::string_view value);

// The value of the last Xcursor.size line of an X resource file or of xrdb -query's output.
std::optional<std::string> xcursor_size_resource(std::string_view text);

}
