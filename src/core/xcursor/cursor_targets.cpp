/*
 * Turns settings that were read beforehand into the rows of the where report. Each reader is
 * reached through the `read` pointer of a row in cursor_targets and gets that row together with
 * the shared TargetReadings, so the theme and size settings must be read before it is called. It
 * answers nothing when its place is absent, and otherwise a source, the values found and when a
 * change takes effect. Only the settings-file reader opens a file itself; the others pick from the
 * readings.
 */
#include "cursor_targets.hpp"

#include "util/utf8.hpp"

namespace tamsi {

// The reports tell places apart by their names: each is named once.
static_assert([] {
    // Runs at compile time and compares each pair once. A repeated name would also hide the later
    // row from cursor_target, which returns the first match.
    for (std::size_t i = 0; i < cursor_targets.size(); ++i) {
        for (std::size_t j = i + 1; j < cursor_targets.size(); ++j) {
            if (cursor_targets[i].place == cursor_targets[j].place)
                return false;
        }
    }
    return true;
}());

namespace {

// A GSettings value as gsettings prints it, without the quotes of a string.
std::optional<std::string> unquoted(std::optional<std::string> const& value)
{
    // 'Adwaita' with its quotes is 9 characters, so substr(1, 7) gives Adwaita. An absent value,
    // or one that starts with no quote, is returned unchanged.
    if (!value || value->size() < 2 || (value->front() != '\'' && value->front() != '"'))
        return value;
    return value->substr(1, value->size() - 2);
}

std::optional<std::string> found(std::map<std::string, std::string> const& values, std::string_view name)
{
    auto value = values.find(std::string(name));
    if (value == values.end())
        return std::nullopt;
    return value->second;
}

}

std::optional<PlaceReading> read_default_theme_place(CursorTarget const& target, TargetReadings const& readings)
{
    auto const& default_theme = readings.themes.default_theme;
    if (default_theme.kind == DefaultTheme::Kind::None)
        return std::nullopt;
    // active_theme weighs a whole CursorSettings; with only the default theme filled in, no
    // desktop's own setting can answer for this place.
    CursorSettings only_default;
    only_default.default_theme = default_theme;
    return PlaceReading { utf8_from_path(readings.folders.default_folder()), active_theme(only_default), std::nullopt, target.theme };
}

std::optional<PlaceReading> read_gnome_place(CursorTarget const& target, TargetReadings const& readings)
{
    // One value is enough for a row; the other then stays absent in it.
    if (!readings.themes.gnome && !readings.sizes.gnome)
        return std::nullopt;
    return PlaceReading { "org.gnome.desktop.interface", unquoted(readings.themes.gnome), readings.sizes.gnome, target.theme };
}

std::optional<PlaceReading> read_schema_place(CursorTarget const& target, TargetReadings const& readings)
{
    // Needs a row made by schema_target, since `schema` is null in the others.
    auto theme = found(readings.themes.schemas, target.schema->name);
    auto size = found(readings.sizes.schemas, target.schema->name);
    if (!theme && !size)
        return std::nullopt;
    return PlaceReading { std::string(target.schema->schema), unquoted(theme), size, target.theme };
}

std::optional<PlaceReading> read_xfce_place(CursorTarget const& target, TargetReadings const& readings)
{
    if (!readings.themes.xfce && !readings.sizes.xfce)
        return std::nullopt;
    return PlaceReading { "xsettings /Gtk/CursorThemeName", readings.themes.xfce, readings.sizes.xfce, target.theme };
}

std::optional<PlaceReading> read_plasma_place(CursorTarget const& target, TargetReadings const& readings)
{
    // The file's kind decides, not its values: a kcminputrc that names neither theme nor size
    // still gets a row.
    if (readings.sizes.kde.kind != SettingsFileKind::File)
        return std::nullopt;
    return PlaceReading { utf8_from_path(readings.folders.config_home / PLASMA_SETTINGS_FILE), readings.themes.kde, readings.sizes.kde.size, target.theme };
}

std::optional<PlaceReading> read_settings_file_place(CursorTarget const& target, TargetReadings const& readings)
{
    auto path = settings_file_path(readings.folders, *target.file);
    // Read once, so that theme and size come from the same bytes.
    auto file = read_settings_file(readings.access.files, path);
    if (file.kind != SettingsFileKind::File)
        return std::nullopt;
    return PlaceReading { utf8_from_path(path), settings_file_value(*target.file, CursorKey::Theme, file.bytes),
        settings_file_value(*target.file, CursorKey::Size, file.bytes), target.theme };
}

std::optional<PlaceReading> read_xresources_place(CursorTarget const& target, TargetReadings const& readings)
{
    if (readings.sizes.xresources.kind != SettingsFileKind::File)
        return std::nullopt;
    // No theme is kept here, so the row's size timing is the one reported.
    return PlaceReading { utf8_from_path(readings.folders.home / ".Xresources"), std::nullopt, xcursor_size_resource(readings.sizes.xresources.bytes), target.size };
}

std::optional<PlaceReading> read_x_server_place(CursorTarget const& target, TargetReadings const& readings)
{
    if (!readings.sizes.xrdb)
        return std::nullopt;
    return PlaceReading { "xrdb", std::nullopt, readings.sizes.xrdb, target.size };
}

}
