#pragma once

#include "util/result.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamsi {

// One value line of a scheme script: a value name under HKCU\Control Panel\Cursors and the cursor
// file's path, written as an empty string when absent.
struct SchemeValue {
    std::string value_name;
    std::optional<std::string> path;
};

// Backslashes doubled first, then every double quote preceded by a backslash; nothing else.
std::string escape_scheme_text(std::string_view text);

// The bytes of the registry script that sets the key's default value to `scheme_name` and the
// values in the order given: UTF-16 little-endian behind a byte order mark, every line ending in
// CR LF. A text holding a line break cannot be written: a script line cannot carry one, and it
// would let the text start lines of its own.
Result<std::string> build_scheme_script(std::string_view scheme_name, std::span<SchemeValue const> values);

// The bytes of a registry script, encoded as build_scheme_script's, that sets the REG_DWORD
// `value_name` of the same key to `value`, or deletes it where `value` is absent.
Result<std::string> build_dword_script(std::string_view value_name, std::optional<std::uint32_t> value);

}
