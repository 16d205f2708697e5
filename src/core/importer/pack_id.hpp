#pragma once

#include <string>
#include <string_view>

namespace tamsi {

// The id of an imported pack: a slug of the key "{root}:{name}" (at most 56 characters of a-z,
// 0-9 and "-"), a hyphen, and the low 32 bits of its SipHash-1-3 as 8 hex digits. `root` is the
// picked folder's canonical path as the system displays it.
std::string imported_pack_id(std::string_view root, std::string_view name);

}
