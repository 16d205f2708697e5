#pragma once

#include "desktop_settings.hpp"
#include "scheme/cursor_scheme.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tamsi {

// The Xcursor themes in the folders Xcursor searches (folders.theme_search_folders()) that have a
// cursors/ folder, each name once, as the first folder of the search order holds it: named by
// their index.theme's Name where it has a readable one, else by their folder's name. Themes this
// program generated are left out, and so are names a desktop setting cannot carry ("default",
// hidden folders, names with control characters, list separators or bytes that are not UTF-8).
// A folder that cannot be read, a link that leads nowhere or in a loop, and a broken index.theme
// leave out that entry or that name, never the listing. Sorted by name.
std::vector<InstalledTheme> find_installed_themes(FileReader const& files, DesktopFolders const& folders, std::optional<std::string> const& active);

}
