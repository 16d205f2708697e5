#pragma once

#include "catalog/catalog.hpp"
#include "inf_scheme.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamsi {

// The Xcursor themes below `root` (a canonical folder), root included: folders that hold a
// "cursors" folder, found at most a few levels down and never through a link leading out of root.
// In the order of a sorted walk. Builds without Xcursor support find none.
Result<std::vector<std::filesystem::path>> find_cursor_themes(FileReader const& files, std::filesystem::path const& root);

// Converts the theme in the folder `theme` into Windows cursor files written into `output`, an
// existing empty folder, and names them as a scheme: each role takes the first of its Xcursor
// names that the theme's cursors folder holds (as a file inside `root`), roles without one take the
// theme's default cursor, and a theme without a default cursor is refused as a scheme without
// `arrow` is. The name is index.theme's Name, else the folder's name.
Result<InfScheme> convert_cursor_theme(FileSystem const& files, std::filesystem::path const& theme, std::filesystem::path const& root,
    std::filesystem::path const& output);

// The file each role of the theme in `theme` takes, in role-table order, as convert_cursor_theme
// picks them: the first of the role's Xcursor names that the cursors folder holds (as a file inside
// `root`), else the theme's default cursor; a theme without a default cursor is refused.
Result<std::vector<std::pair<std::string_view, std::filesystem::path>>> theme_role_sources(FileReader const& files, std::filesystem::path const& theme,
    std::filesystem::path const& root);

// A theme's previews, role by role: a cursor that cannot be read leaves only its own role without.
struct ThemeRolePreviews {
    // Each role's preview, hover image (animated for an animated cursor) and hotspot, by role key,
    // as the pack convert_cursor_theme makes would show them; `file` is the theme's own file.
    std::map<std::string, LocalRole> roles;
    // The roles whose cursor could not be read, each with why.
    std::map<std::string, std::string> unreadable;
};

// The previews of every role of the theme. Nothing is written. Fails only when the theme's roles
// cannot be found, or when no role's cursor can be read (with the first role's reason).
Result<ThemeRolePreviews> theme_role_previews(FileReader const& files, std::filesystem::path const& theme, std::filesystem::path const& root);

}
