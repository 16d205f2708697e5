#pragma once

#include "util/utf8.hpp"

#include <string>
#include <string_view>

namespace tamsi {

// The UTF-16 little-endian form of UTF-8 `text`, behind the byte order mark FF FE.
std::string utf16le_with_bom(std::string_view text);

}
