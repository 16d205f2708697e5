#pragma once

#include "catalog/library.hpp"
#include "util/result.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamsi {

// A pack imported from an Xcursor theme keeps the theme's own cursor files, so that applying it on
// Linux gives the desktop back exactly what the theme showed: each file once in the pack folder's
// KEPT_THEME_FOLDER, and the names file KEPT_THEME_NAMES beside it saying which Xcursor names lead
// to which.

// The names file is never larger than this (a theme has a few hundred names).
inline constexpr std::size_t MAX_KEPT_NAMES_BYTES = 1u << 20;

// One Xcursor name of a kept theme and the kept file it leads to.
struct KeptCursorName {
    std::string name;
    std::string file;

    bool operator==(KeptCursorName const&) const = default;
};

// Whether `name` can be a cursor's name in a theme's cursors folder and in the kept folder: 1 to
// 255 printable ASCII characters, no "/", "\\" or space, not starting with ".".
bool is_kept_cursor_name(std::string_view name);

// The names file's text: one line a name, the name and the file separated by a tab.
std::string write_kept_cursor_names(std::vector<KeptCursorName> const& names);

// Reads the names file; a name or file that is_kept_cursor_name refuses, a name given twice or a
// malformed line is an error.
Result<std::vector<KeptCursorName>> read_kept_cursor_names(std::string_view text);

}
