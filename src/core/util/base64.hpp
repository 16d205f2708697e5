#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamsi {

// Padded standard Base64 without line breaks.
std::string base64_encode(std::span<unsigned char const> bytes);
// The bytes of padded standard Base64 without line breaks or spaces; nothing for any other text.
std::optional<std::vector<unsigned char>> base64_decode(std::string_view text);

}
