#pragma once

#include "settings_store.hpp"
#include "util/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tamsi {

// The user's desktop session: its environment, its opener for folders and links, its cursors, its
// link schemes and its settings store.
class Desktop {
public:
    virtual ~Desktop() = default;

    // The value of an environment variable as UTF-8, or nothing when it is not set.
    virtual std::optional<std::string> environment_variable(std::string const& name) const = 0;

    // The program that opens a folder or a link the way the desktop does.
    virtual std::filesystem::path shell_opener() const = 0;

    // Asks the system to load the current user's cursor scheme again. The error is the system's text.
    virtual Result<void> reload_cursors() const = 0;

    // Registers `scheme` for the current user so that the system starts the running executable
    // with a link of that scheme as its only argument. The error says which step failed.
    virtual Result<void> register_url_scheme(std::string_view scheme) const = 0;

    // The session's settings store, or none where the system keeps no such store.
    virtual SettingsStore const* settings_store() const = 0;
};

}
