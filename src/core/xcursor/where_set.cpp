#include "where_set.hpp"

#include "cursor_size_settings.hpp"
#include "settings_files.hpp"
#include "util/utf8.hpp"

#include <fmt/format.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

namespace tamsi {

namespace {

struct Place {
    std::string place;
    std::string source;
    std::optional<std::string> theme;
    std::optional<std::string> size;
    TakesEffect takes_effect;
};

std::optional<std::string> unquoted(std::optional<std::string> const& value)
{
    if (!value || value->size() < 2 || (value->front() != '\'' && value->front() != '"'))
        return value;
    return value->substr(1, value->size() - 2);
}

// The first folder of that name with a cursors/ folder, in Xcursor's search order.
std::optional<std::filesystem::path> installed_folder(FileReader const& files, DesktopFolders const& folders, std::string const& theme)
{
    if (theme.empty() || theme.find('/') != std::string::npos || theme == "." || theme == "..")
        return std::nullopt;
    for (auto const& folder : folders.theme_search_folders()) {
        if (files.file_kind(folder / path_from_utf8(theme) / "cursors", LinkHandling::Follow) == FileKind::Directory)
            return folder / path_from_utf8(theme);
    }
    return std::nullopt;
}

void write_optional(rapidjson::Writer<rapidjson::StringBuffer>& writer, std::optional<std::string> const& value)
{
    if (value)
        writer.String(value->data(), static_cast<rapidjson::SizeType>(value->size()));
    else
        writer.Null();
}

void write_text(rapidjson::Writer<rapidjson::StringBuffer>& writer, std::string_view text)
{
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

}

Result<std::string> where_cursor_is_set_json(SettingsAccess const& access)
{
    auto folders = TAMSI_TRY(desktop_folders(access.desktop));
    auto settings = TAMSI_TRY(read_cursor_settings(access, folders));
    auto sizes = TAMSI_TRY(read_cursor_size_settings(access, folders));
    std::vector<Place> places;

    auto const& default_theme = settings.default_theme;
    if (default_theme.kind != DefaultTheme::Kind::None) {
        CursorSettings only_default;
        only_default.default_theme = default_theme;
        places.push_back({ std::string(DEFAULT_THEME_PLACE.name), utf8_from_path(folders.default_folder()), active_theme(only_default), std::nullopt, DEFAULT_THEME_PLACE.theme });
    }
    if (settings.gnome || sizes.gnome)
        places.push_back({ std::string(GNOME_PLACE.name), "org.gnome.desktop.interface", unquoted(settings.gnome), sizes.gnome, GNOME_PLACE.theme });
    for (auto const& schema : DESKTOP_SCHEMAS) {
        auto theme = settings.schemas.find(std::string(schema.name));
        auto size = sizes.schemas.find(std::string(schema.name));
        if (theme == settings.schemas.end() && size == sizes.schemas.end())
            continue;
        places.push_back({ std::string(schema.place), std::string(schema.schema),
            theme == settings.schemas.end() ? std::nullopt : unquoted(theme->second), size == sizes.schemas.end() ? std::nullopt : std::optional(size->second),
            TakesEffect::Now });
    }
    if (settings.xfce || sizes.xfce)
        places.push_back({ std::string(XFCE_PLACE.name), "xsettings /Gtk/CursorThemeName", settings.xfce, sizes.xfce, XFCE_PLACE.theme });
    if (sizes.kde.kind == SettingsFileKind::File)
        places.push_back({ std::string(PLASMA_PLACE.name), utf8_from_path(folders.config_home / PLASMA_SETTINGS_FILE), settings.kde, sizes.kde.size, PLASMA_PLACE.theme });
    for (auto const& target : settings_file_targets) {
        auto path = settings_file_path(folders, target);
        auto file = read_settings_file(access.files, path);
        if (file.kind != SettingsFileKind::File)
            continue;
        places.push_back({ std::string(target.name), utf8_from_path(path), settings_file_value(target, CursorKey::Theme, file.bytes),
            settings_file_value(target, CursorKey::Size, file.bytes), target.takes_effect });
    }
    if (sizes.xresources.kind == SettingsFileKind::File)
        places.push_back({ std::string(XRESOURCES_PLACE.name), utf8_from_path(folders.home / ".Xresources"), std::nullopt, xcursor_size_resource(sizes.xresources.bytes),
            XRESOURCES_PLACE.size });
    if (sizes.xrdb)
        places.push_back({ std::string(X_SERVER_PLACE.name), "xrdb", std::nullopt, sizes.xrdb, X_SERVER_PLACE.size });

    auto active = active_theme(settings);
    auto active_size = named_cursor_size(sizes);
    std::vector<std::string> traps;
    std::vector<std::string> checked;
    for (auto const& place : places) {
        if (!place.theme || std::ranges::count(checked, *place.theme))
            continue;
        checked.push_back(*place.theme);
        auto folder = installed_folder(access.files, folders, *place.theme);
        if (!folder) {
            traps.push_back(fmt::format("{} names the theme {}, which is not installed", place.place, *place.theme));
            continue;
        }
        auto index = read_settings_file(access.files, *folder / "index.theme");
        auto name = index.kind == SettingsFileKind::File ? ini_value(index.bytes, "Icon Theme", "Name") : std::nullopt;
        if (name && !name->empty() && *name != *place.theme && written_by_this_program(index.bytes) == false)
            traps.push_back(fmt::format("The theme folder {} calls itself {}: settings name the folder", *place.theme, *name));
        if (auto entries = access.files.list_directory(*folder / "cursors")) {
            bool windows_files = std::ranges::any_of(*entries, [](std::filesystem::path const& entry) {
                auto extension = lower_ascii(utf8_from_path(entry.extension()));
                return extension == ".cur" || extension == ".ani";
            });
            if (windows_files)
                traps.push_back(fmt::format("The theme {} holds Windows cursor files (.cur, .ani), which Xcursor cannot read", *place.theme));
        }
    }
    for (auto const& dir : folders.data_dirs) {
        if (read_settings_file(access.files, dir / "icons" / "default" / "index.theme").kind == SettingsFileKind::File
            && default_theme.kind == DefaultTheme::Kind::None && !active) {
            traps.push_back(fmt::format("No theme is set for this user: the system's default in {} is used", utf8_from_path(dir / "icons" / "default")));
            break;
        }
    }

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("theme");
    write_optional(writer, active);
    writer.Key("size");
    if (active_size)
        writer.Uint(*active_size);
    else
        writer.Null();
    writer.Key("places");
    writer.StartArray();
    bool agree = true;
    for (auto const& place : places) {
        bool disagrees = (place.theme && place.theme != active) || (place.size && active_size && place.size != std::to_string(*active_size));
        agree = agree && !disagrees;
        writer.StartObject();
        writer.Key("place");
        write_text(writer, place.place);
        writer.Key("source");
        write_text(writer, place.source);
        writer.Key("theme");
        write_optional(writer, place.theme);
        writer.Key("size");
        write_optional(writer, place.size);
        writer.Key("takesEffect");
        write_text(writer, takes_effect_name(place.takes_effect));
        writer.Key("disagrees");
        writer.Bool(disagrees);
        writer.EndObject();
    }
    writer.EndArray();
    writer.Key("agree");
    writer.Bool(agree);
    writer.Key("traps");
    writer.StartArray();
    for (auto const& trap : traps)
        write_text(writer, trap);
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

}
