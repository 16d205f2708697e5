#pragma once

#include "catalog/catalog.hpp"
#include "catalog/library.hpp"
#include "cursor_scheme.hpp"
#include "file_system.hpp"
#include "scheme_script.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tamsi {

// The scheme values of `pack`, one a role, in role-table order, after testing that its folder lies
// in the library root, that every role file lies in that folder and is a .cur or .ani file, and
// that every required role is there. Nothing is changed; the first failing test ends it.
Result<std::array<SchemeValue, ROLE_COUNT>> pack_scheme_values(FileReader const& files, LocalPack const& pack);

// Makes the installed pack `pack_id` the current user's cursors through `scheme`, under the
// library's lock, once its files pass the tests of pack_scheme_values.
Result<void> apply_cursor_pack(FileSystem const& files, CursorScheme const& scheme, std::string_view pack_id);

// The sizes each role's cursor file of the installed pack `pack_id` holds (cursor_entry_sizes), by
// role key: what the desktop picks from when it draws the role at a cursor size. A role whose file
// an apply would refuse, or whose directory cannot be read, is left out. Nothing is changed.
Result<std::map<std::string, std::vector<std::uint32_t>>> pack_role_sizes(FileSystem const& files, std::string_view pack_id);

// Makes the installed cursor theme `theme_id` (one of scheme.installed_themes()) the current
// user's cursors through `scheme`, under the library's lock.
Result<void> apply_cursor_theme(FileSystem const& files, CursorScheme const& scheme, std::string_view theme_id);

// Makes `size` (one of scheme.cursor_size().sizes) the current user's cursor size through
// `scheme`, under the library's lock.
Result<void> set_cursor_size(FileSystem const& files, CursorScheme const& scheme, std::int32_t size);

}
