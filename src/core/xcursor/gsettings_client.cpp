#include "gsettings_client.hpp"

#include "ini_file.hpp"
#include "util/utf8.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace tamsi {

namespace {

// Where each schema this program writes keeps its keys in the store.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> SCHEMA_PATHS { {
    { GNOME_INTERFACE_SCHEMA, "org/gnome/desktop/interface" },
    { "org.cinnamon.desktop.interface", "org/cinnamon/desktop/interface" },
    { "org.mate.peripherals-mouse", "org/mate/desktop/peripherals/mouse" },
} };

std::optional<std::string_view> schema_path(std::string_view schema)
{
    for (auto const& [name, path] : SCHEMA_PATHS) {
        if (name == schema)
            return path;
    }
    return std::nullopt;
}

}

Result<std::optional<std::string>> gsettings_get(SettingsAccess const& access, std::string_view schema, std::string_view key)
{
    auto gsettings = find_program(access.desktop, access.files, GSETTINGS);
    if (!gsettings)
        return std::optional<std::string> {};
    auto run = run_desktop_program(access, *gsettings, { "get", std::string(schema), std::string(key) });
    if (gnome_schema_absent(run))
        return std::optional<std::string> {};
    return std::optional(std::string(trim_white_space(TAMSI_TRY(tool_output(GSETTINGS, std::move(run))))));
}

Result<bool> gsettings_has_schema(SettingsAccess const& access, std::string_view schema, std::string_view key)
{
    auto gsettings = find_program(access.desktop, access.files, GSETTINGS);
    if (!gsettings)
        return false;
    auto run = run_desktop_program(access, *gsettings, { "writable", std::string(schema), std::string(key) });
    if (gnome_schema_absent(run))
        return false;
    TAMSI_TRY(tool_output(GSETTINGS, std::move(run)));
    return true;
}

Result<void> gsettings_put(SettingsAccess const& access, std::string_view schema, std::string_view key, std::optional<std::string> const& value)
{
    auto gsettings = find_program(access.desktop, access.files, GSETTINGS);
    if (!gsettings)
        return {};
    std::vector<std::string> arguments { value ? "set" : "reset", std::string(schema), std::string(key) };
    if (value)
        arguments.push_back(*value);
    auto run = run_desktop_program(access, *gsettings, arguments);
    if (gnome_schema_absent(run))
        return {};
    TAMSI_TRY(tool_output(GSETTINGS, std::move(run)));
    return {};
}

bool gsettings_key_unset(SettingsAccess const& access, DesktopFolders const& folders, std::string_view schema, std::string_view key)
{
    auto path = schema_path(schema);
    if (!path)
        return false;
    if (access.desktop.environment_variable("GSETTINGS_BACKEND") == "keyfile") {
        auto keyfile = read_settings_file(access.files, folders.config_home / "glib-2.0" / "settings" / "keyfile");
        return keyfile.kind == SettingsFileKind::None || (keyfile.kind == SettingsFileKind::File && !ini_value(keyfile.bytes, *path, key));
    }
    auto dconf = find_program(access.desktop, access.files, "dconf");
    if (!dconf)
        return false;
    auto value = run_desktop_tool(access, *dconf, { "read", fmt::format("/{}/{}", *path, key) });
    return value && trim_white_space(*value).empty();
}

}
