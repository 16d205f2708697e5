#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace tamsi {

// The two facts that guard the library: where a file may lie, and what may name a pack.

// True when `inner` is `outer` or lies below it. Both are compared as written (no link is
// resolved; pass canonical paths where links matter), after "." and ".." are taken out and a
// trailing separator is dropped, component by component, so "/root/packs2" does not lie under
// "/root/packs" and "/root/packs/../other" does not either. On Windows, where the file systems
// ignore case, ASCII letters compare without case. An empty `outer` holds nothing.
bool path_lies_under(std::filesystem::path const& inner, std::filesystem::path const& outer);

// The form of every pack id: 1 to 128 characters of a-z, 0-9 and "-", the first not "-". Lower
// case only, so that no two ids name one library folder on a system whose folders ignore case.
// Packages, apply links and the front end (ui/src/catalog/packId.ts) all hold ids to it.
inline constexpr std::size_t PACK_ID_MAX_LENGTH = 128;
bool is_pack_id(std::string_view id);

}
