/*
 * Gives builds without Xcursor themes the same functions to link against, none of which looks at
 * its arguments. The two that list folders succeed with nothing in them, while converting a theme
 * or reading its roles fails with a message.
 */
#include "theme_import.hpp"

namespace tamsi {

// Xcursor themes are the Linux desktops' cursors; other builds import Install.inf schemes only.
Result<std::vector<std::filesystem::path>> find_cursor_themes(FileReader const&, std::filesystem::path const&)
{
    // An empty success, not a failure: a caller sees a folder that holds no themes.
    return std::vector<std::filesystem::path> {};
}

std::vector<std::filesystem::path> cursor_theme_search_folders(Desktop const&)
{
    return {};
}

Result<InfScheme> convert_cursor_theme(FileSystem const&, std::filesystem::path const&, std::filesystem::path const&, std::vector<std::filesystem::path> const&,
    std::filesystem::path const&)
{
    return failure("cursor themes cannot be imported on this system");
}

Result<std::vector<ThemeRoleSource>> theme_role_sources(FileReader const&, std::filesystem::path const&, std::filesystem::path const&,
    std::vector<std::filesystem::path> const&)
{
    return failure("cursor themes cannot be read on this system");
}

Result<ThemeRolePreviews> theme_role_previews(FileReader const&, std::filesystem::path const&, std::filesystem::path const&,
    std::vector<std::filesystem::path> const&)
{
    return failure("cursor themes cannot be read on this system");
}

}
