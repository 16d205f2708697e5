#pragma once

#include "catalog/catalog.hpp"
#include "platform.hpp"

#include <array>
#include <filesystem>
#include <optional>
#include <string>

namespace tamsi {

// The file in the app data folder that keeps the desktop's cursor settings from before the first apply.
inline constexpr char const CURSOR_SETTINGS_BACKUP[] = "cursor-theme-backup.json";

// Every theme this program generates has a folder name that starts with this.
inline constexpr char const GENERATED_THEME_PREFIX[] = "tamsi-cursors-";

// Makes `pack` the desktop's cursor theme: converts each role's cursor file (`paths`, canonical,
// in role-table order, absent for missing roles) into an Xcursor theme under $XDG_DATA_HOME/icons,
// records the desktop's cursor settings once in the backup file in `app_folder`, then makes the
// theme the default theme and the cursor theme of every desktop whose tool is present. A failure
// while writing or activating puts the recorded settings back. Generated themes that are no
// longer in use are removed.
Result<void> apply_cursor_theme(Platform const& platform, std::filesystem::path const& app_folder, LocalPack const& pack,
    std::span<std::optional<std::string> const, 17> paths);

// Whether the desktop's cursor settings name a theme generated from the pack `pack_id`. The error
// says why the settings could not be read.
Result<bool> cursor_theme_in_use(Platform const& platform, std::string_view pack_id);

// Removes every theme generated from the pack `pack_id`, and its link; best effort.
void remove_pack_cursor_themes(Platform const& platform, std::string_view pack_id);

// Returns the desktop to its default cursor theme, resetting what apply_cursor_theme set, and
// removes every generated theme. The backup plays no part.
Result<void> restore_default_cursor_theme(Platform const& platform);

}
