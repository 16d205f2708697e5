#pragma once

#include <span>
#include <string>

namespace tamsi::testing {

// The JSON array of integers, one per byte, in which commands take bytes: "[80,75,5,6]".
inline std::string json_byte_array(std::span<unsigned char const> bytes)
{
    std::string out;
    out.reserve(bytes.size() * 4 + 2);
    out += '[';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            out += ',';
        out += std::to_string(bytes[i]);
    }
    out += ']';
    return out;
}

}
