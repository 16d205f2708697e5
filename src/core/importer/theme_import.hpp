#pragma once

#include "inf_scheme.hpp"

#include <filesystem>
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

}
