#pragma once

#include "desktop_settings.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tamsi {

// GSettings, the settings store of GNOME and the desktops of its family, as this program reads and
// writes it. Values are GVariant text, the form gsettings prints and reads ('Adwaita', 24); the
// backups keep them so.

inline constexpr char const GNOME_INTERFACE_SCHEMA[] = "org.gnome.desktop.interface";

// The value of `key`; nothing where GSettings or the schema is not installed. A store that is
// installed but fails is an error, never taken for an absent one.
Result<std::optional<std::string>> gsettings_get(SettingsAccess const& access, std::string_view schema, std::string_view key);

// Whether the schema is installed, so that its keys are this desktop's to write: asks whether `key`
// can be written. False where GSettings is not installed.
Result<bool> gsettings_has_schema(SettingsAccess const& access, std::string_view schema, std::string_view key);

// Sets `key` to `value`, or resets it to the schema's default where `value` is absent. Nothing is
// done where GSettings or the schema is not installed.
Result<void> gsettings_put(SettingsAccess const& access, std::string_view schema, std::string_view key, std::optional<std::string> const& value);

// Whether the store says that `key` was never set, as far as it can tell: the keyfile backend
// ($GSETTINGS_BACKEND "keyfile") has no line for it, or `dconf read` prints nothing. False where it
// cannot tell (or does not know the schema's path), so that the value is kept.
bool gsettings_key_unset(SettingsAccess const& access, DesktopFolders const& folders, std::string_view schema, std::string_view key);

}
