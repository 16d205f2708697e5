#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tamsi {

// The one wording of what a JSON reader found and what it wanted. Every reader of the product's
// JSON (the typed records over the tape, the streaming command-argument decoder) builds its
// messages from these, so they read alike wherever the input comes from.

// Descriptions of a value that was found, as messages name it.
inline constexpr std::string_view JSON_NULL = "null";
inline constexpr std::string_view JSON_MAP = "map";
inline constexpr std::string_view JSON_SEQUENCE = "sequence";
// boolean `true`
std::string json_boolean(bool value);
// integer `-1`
std::string json_integer(std::int64_t value);
std::string json_integer(std::uint64_t value);
// floating point `1.5`
std::string json_floating_point(double value);
// string "text", cut after its first 64 bytes with "..." after the cut.
std::string json_string(std::string_view text);

// "invalid type: {found}, expected {expected}": a value of the wrong kind.
std::string invalid_json_type(std::string_view found, std::string_view expected);
// "invalid value: {found}, expected {expected}": a value of the right kind out of range.
std::string invalid_json_value(std::string_view found, std::string_view expected);
// "invalid length {count}, expected {expected}": an array of the wrong length.
std::string invalid_json_length(std::size_t count, std::string_view expected);
// "duplicate field `{name}`"
std::string duplicate_json_field(std::string_view name);
// "missing field `{name}`"
std::string missing_json_field(std::string_view name);

}
