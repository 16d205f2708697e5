#pragma once

#include "desktop_settings.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tamsi {

// GSettings, the settings store of GNOME and the desktops of its family, as this program reads and
// writes it: through the desktop's settings store (GIO, in this process). Values are GVariant
// text, the form gsettings prints and reads ('Adwaita', 24); the backups keep them so.

inline constexpr char const GNOME_INTERFACE_SCHEMA[] = "org.gnome.desktop.interface";

// The value of `key`; nothing where the system has no such store or the schema is not installed.
Result<std::optional<std::string>> gsettings_get(SettingsAccess const& access, std::string_view schema, std::string_view key);

// Whether the schema is installed with `key`, so that its keys are this desktop's to write. False
// where the system has no such store.
Result<bool> gsettings_has_schema(SettingsAccess const& access, std::string_view schema, std::string_view key);

// Sets `key` to `value`, or resets it to the schema's default where `value` is absent. Nothing is
// done where the schema is not installed; a store that does not keep the value is an error.
Result<void> gsettings_put(SettingsAccess const& access, std::string_view schema, std::string_view key, std::optional<std::string> const& value);

// Whether the store says that `key` was never set: it holds no value of the user's for it (the
// keyfile backend has no line, dconf prints nothing). False where the schema is not installed, so
// that the value is kept.
bool gsettings_key_unset(SettingsAccess const& access, std::string_view schema, std::string_view key);

}
