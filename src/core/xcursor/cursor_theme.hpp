#pragma once

#include "catalog/catalog.hpp"
#include "xcursor/desktop_settings.hpp"
#include "scheme/cursor_scheme.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tamsi {

// The file in the app data folder that keeps the desktop's cursor settings from before the first
// apply and the names of the themes generated since.
inline constexpr char const CURSOR_SETTINGS_BACKUP[] = "cursor-theme-backup.json";

// Every theme this program generates has a folder name that starts with this.
inline constexpr char const GENERATED_THEME_PREFIX[] = "tamsi-cursors-";

// The nominal sizes of `theme`'s arrow (left_ptr, else default) in the first folder of Xcursor's
// search order that has it, size 0 left out; nothing where the theme has no arrow of its own or it
// cannot be read.
std::optional<std::vector<std::uint32_t>> theme_arrow_sizes(FileReader const& files, DesktopFolders const& folders, std::string const& theme);

// Packs as Xcursor themes, the cursor scheme of Linux desktops.
//
// Apply converts each role's cursor file into an Xcursor theme under $XDG_DATA_HOME/icons (linked
// from ~/.icons), then makes it the default theme (~/.icons/default/index.theme) and the cursor
// theme of every desktop whose tool is installed. The settings from before the first apply are
// kept in the backup file with the names of the themes generated since; only those themes are
// ever removed. A failed apply puts back the settings from just before it and removes only what it
// made, so the theme that was active stays active and whole.
//
// Restore puts back the settings from before the first apply, exactly: ~/.icons/default as it was
// (a folder with its index.theme byte for byte, a link with its target, or nothing) and each
// desktop's value, and the cursor size from before the first size change. A desktop tool that is
// installed but fails is an error, and the settings from before the restore are put back.
//
// Nothing is written or removed through a link, and no folder that would lie outside the home
// folder and $XDG_DATA_HOME is written to.
class XcursorCursorScheme final : public CursorScheme {
public:
    explicit XcursorCursorScheme(SettingsAccess const& access)
        : m_access(access)
    {
    }

    Result<void> apply(LocalPack const& pack, std::span<SchemeValue const, ROLE_COUNT> values) const override;
    // Takes the library's lock itself: an apply running meanwhile would write its theme and
    // settings under this restore.
    Result<void> restore_default() const override;
    // True when a desktop setting names a theme generated from `pack`.
    Result<bool> in_use(LocalPack const& pack, std::filesystem::path const& folder) const override;
    // Removes the themes generated from `pack`, and their links.
    Result<CursorsInUse> cursors_in_use(std::span<PlacedPack const> packs) const override;
    void forget(LocalPack const& pack) const override;
    // The themes with a cursors/ folder in the folders Xcursor searches, but for those generated here.
    Result<std::vector<InstalledTheme>> installed_themes() const override;
    Result<InstalledTheme> installed_theme(std::string_view id) const override;
    // Points the default theme and every desktop at the theme where it lies; nothing is copied.
    Result<void> apply_installed_theme(std::string_view id) const override;
    // The sizes of the active theme's arrow (left_ptr, else default) as Xcursor finds it.
    Result<CursorSize> cursor_size() const override;
    // Writes the size to GNOME, XFCE, Plasma, ~/.Xresources and the X server's resources, after
    // recording what they held before the first size change in the size backup file.
    Result<void> set_cursor_size(std::uint32_t size) const override;
    Result<std::string> where_cursor_is_set() const override;

private:
    SettingsAccess m_access;
};

}
