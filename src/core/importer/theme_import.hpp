#pragma once

#include "catalog/catalog.hpp"
#include "desktop.hpp"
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

// The folders an inherited theme is looked for in, in Xcursor's order (the user's and the
// system's, as the installed themes are listed from them); none where the desktop names no home
// or the build has no Xcursor themes.
std::vector<std::filesystem::path> cursor_theme_search_folders(Desktop const& desktop);

// Converts the theme in the folder `theme` into Windows cursor files written into `output`, an
// existing empty folder, and names them as a scheme: each role takes the first of its Xcursor
// names that the theme (or a theme it inherits) holds, roles without one take the theme's default
// cursor, and a theme without a default cursor is refused as a scheme without `arrow` is. The
// name is index.theme's Name, else the folder's name. Every cursor file of the theme and the
// themes it inherits, by every name it has there, is kept too (the scheme's kept_files), so that
// an apply on Linux writes the theme back as it was. An inherited theme is looked for beside the
// theme that names it, then in `search_folders` in their order (where Xcursor searches:
// DesktopFolders::theme_search_folders()).
Result<InfScheme> convert_cursor_theme(FileSystem const& files, std::filesystem::path const& theme, std::filesystem::path const& root,
    std::vector<std::filesystem::path> const& search_folders, std::filesystem::path const& output);

// Where one role of a theme comes from.
struct ThemeRoleSource {
    std::string_view key;
    // The canonical path of the Xcursor file.
    std::filesystem::path file;
    // The folder of the theme that holds it: the theme itself or one it inherits.
    std::filesystem::path theme;
    // True for a role that no theme of the chain has, which takes the default cursor.
    bool defaulted { false };
};

// The file each role of the theme in `theme` takes, in role-table order, as convert_cursor_theme
// picks them: the first of the role's Xcursor names that the theme or, failing it, a theme it
// inherits (Inherits in index.theme, followed as libXcursor follows it) holds, else the theme's
// default cursor; a theme without a default cursor is refused. Inherited themes are found as
// convert_cursor_theme finds them. The theme's own files must lie inside `root`, an inherited
// theme's inside its own folder.
Result<std::vector<ThemeRoleSource>> theme_role_sources(FileReader const& files, std::filesystem::path const& theme, std::filesystem::path const& root,
    std::vector<std::filesystem::path> const& search_folders);

// A theme's previews, role by role: a cursor that cannot be read leaves only its own role without.
struct ThemeRolePreviews {
    // Each role's preview, hover image (animated for an animated cursor) and hotspot, by role key,
    // as the pack convert_cursor_theme makes would show them; `file` is the theme's own file the
    // role takes.
    std::map<std::string, LocalRole> roles;
    // The roles whose cursor could not be read, each with why.
    std::map<std::string, std::string> unreadable;
    // The nominal sizes each role of `roles` has in its Xcursor file, ascending: what libXcursor
    // picks from at a cursor size.
    std::map<std::string, std::vector<std::uint32_t>> sizes;
};

// The previews of every role of the theme. Nothing is written. Fails only when the theme's roles
// cannot be found, or when no role's cursor can be read (with the first role's reason).
Result<ThemeRolePreviews> theme_role_previews(FileReader const& files, std::filesystem::path const& theme, std::filesystem::path const& root,
    std::vector<std::filesystem::path> const& search_folders);

}
