/*
 * Accepts an argument only when a valid pack id is all that follows APPLY_LINK_PREFIX.
 */
#include "apply_link.hpp"

#include "catalog/catalog.hpp"

#include <algorithm>

namespace tamsi {

bool is_apply_link(std::string_view argument)
{
    return argument.starts_with(APPLY_LINK_PREFIX) && is_pack_id(argument.substr(APPLY_LINK_PREFIX.size()));
}

bool started_with_apply_link(std::span<std::string const> arguments)
{
    // The size check also keeps begin() + 1 valid when the span is empty.
    return arguments.size() > 1
        && std::any_of(arguments.begin() + 1, arguments.end(), [](std::string const& argument) { return is_apply_link(argument); });
}

}
