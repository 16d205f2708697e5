/*
 * Recognises a pack link in the process's arguments by testing length, prefix and characters
 * directly on the text, without copying or decoding it.
 */
#include "apply_link.hpp"

#include <algorithm>

namespace tamsi {

bool is_apply_link(std::string_view argument)
{
    constexpr std::size_t MIN_LENGTH = APPLY_LINK_PREFIX.size() + 1;
    constexpr std::size_t MAX_LENGTH = APPLY_LINK_PREFIX.size() + 128;
    // The length test keeps id from being empty, so id.front() below is valid. The prefix has 21
    // characters, so arguments of 22 to 149 pass.
    if (argument.size() < MIN_LENGTH || argument.size() > MAX_LENGTH || !argument.starts_with(APPLY_LINK_PREFIX))
        return false;
    auto lower_or_digit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    std::string_view id = argument.substr(APPLY_LINK_PREFIX.size());
    return lower_or_digit(id.front())
        && std::all_of(id.begin() + 1, id.end(), [&](char c) { return lower_or_digit(c) || c == '-'; });
}

bool started_with_apply_link(std::span<std::string const> arguments)
{
    return arguments.size() > 1
        && std::any_of(arguments.begin() + 1, arguments.end(), [](std::string const& argument) { return is_apply_link(argument); });
}

}
