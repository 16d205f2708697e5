#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tamsi {

inline constexpr std::string_view APPLY_LINK_PREFIX = "tamsicursors://apply/";

// "tamsicursors://apply/" followed by a pack id of 1 to 128 characters from a-z, 0-9 and "-",
// not starting with "-", and nothing else.
bool is_apply_link(std::string_view argument);

// True when any argument after the program path (the first one) is an apply link.
bool started_with_apply_link(std::span<std::string const> arguments);

}
