/*
 * Builds the wording of JSON decoding errors in two layers. One set of functions describes a found
 * value by its kind and content, and the other sets such a description beside what was expected;
 * the field messages need only a name.
 */
#include "json_messages.hpp"

#include <fmt/format.h>

namespace tamsi {

namespace {

// A long string is shown by its beginning only: messages stay readable when a whole data URL or
// a package's text arrives where something short was expected.
constexpr std::size_t SHOWN_STRING_BYTES = 64;

}

std::string json_boolean(bool value)
{
    return fmt::format("boolean `{}`", value);
}

std::string json_integer(std::int64_t value)
{
    return fmt::format("integer `{}`", value);
}

// Separate from the signed overload so that values above the signed 64-bit maximum print
// unchanged.
std::string json_integer(std::uint64_t value)
{
    return fmt::format("integer `{}`", value);
}

std::string json_floating_point(double value)
{
    return fmt::format("floating point `{}`", value);
}

std::string json_string(std::string_view text)
{
    // A string of exactly 64 bytes is shown whole; one of 65 becomes its first 64 and "...".
    bool cut = text.size() > SHOWN_STRING_BYTES;
    return fmt::format("string \"{}{}\"", text.substr(0, SHOWN_STRING_BYTES), cut ? "..." : "");
}

// `found` arrives already worded: json_boolean(true) leads to "invalid type: boolean `true`,
// expected ...".
std::string invalid_json_type(std::string_view found, std::string_view expected)
{
    return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_json_value(std::string_view found, std::string_view expected)
{
    return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string invalid_json_length(std::size_t count, std::string_view expected)
{
    return fmt::format("invalid length {}, expected {}", count, expected);
}

std::string duplicate_json_field(std::string_view name)
{
    return fmt::format("duplicate field `{}`", name);
}

std::string missing_json_field(std::string_view name)
{
    return fmt::format("missing field `{}`", name);
}

}
