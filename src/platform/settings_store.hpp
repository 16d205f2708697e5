#pragma once

#include "util/result.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tamsi {

// The desktop's settings store of typed keys grouped in schemas (GSettings on Linux). Values are
// the store's own text form, as its command-line tool prints and reads them ('Adwaita', 24). A
// schema or key that is not installed is no error: it is not there.
// The largest file of values the store reads (the keyfile backend's), and the longest value text
// it gives: a larger one is an error, never read whole.
inline constexpr std::size_t MAX_SETTINGS_STORE_FILE_BYTES = 1u << 20;
inline constexpr std::size_t MAX_SETTINGS_VALUE_BYTES = 1u << 16;

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // Whether `schema` is installed and has `key`.
    virtual bool has_key(std::string_view schema, std::string_view key) const = 0;

    // The value of `key`, its default where the user never set it; nothing where it is not installed.
    virtual Result<std::optional<std::string>> value(std::string_view schema, std::string_view key) const = 0;

    // Whether the user's store holds a value of its own for `key`; false where it is not installed.
    virtual Result<bool> set_by_user(std::string_view schema, std::string_view key) const = 0;

    // Sets `key` to `value` (read with the key's type), or resets it to its default where `value` is
    // absent, and waits until the store has it. A store that does not keep it (not writable, writes
    // that never reach a file, a store that lives only in this process) is an error. Nothing is done
    // where the key is not installed.
    virtual Result<void> put(std::string_view schema, std::string_view key, std::optional<std::string> const& value) const = 0;
};

}
