/*
 * Builds a JSON report of the cursor settings in three stages. Each target's reader first turns
 * the settings read at the start into a list of places; the distinct themes they name are then
 * checked on disk, which collects the traps as sentences; last, the places are compared with the
 * active theme and size and written out. Failing to find the folders or read the settings ends the
 * report with an error, while a theme that cannot be examined costs only its own checks.
 */
#include "where_set.hpp"

#include "cursor_targets.hpp"
#include "cursor_theme.hpp"
#include "util/utf8.hpp"

#include <fmt/format.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

namespace tamsi {

namespace {

// What one target reported. An absent theme or size means the place does not name one: it is
// written as null and does not count as a disagreement.
struct Place {
    std::string place;
    std::string source;
    std::optional<std::string> theme;
    std::optional<std::string> size;
    TakesEffect takes_effect;
};

// Whether any folder that Xcursor searches holds a theme folder of that name, cursors or none (a
// cursor theme may inherit an icon theme, which has none).
bool theme_folder_exists(FileReader const& files, DesktopFolders const& folders, std::string const& theme)
{
    // These names would lead out of the search folder or back to it. An empty name is not refused
    // here and would match the search folder itself, so the caller must skip it first.
    if (theme.find('/') != std::string::npos || theme == "." || theme == "..")
        return false;
    return std::ranges::any_of(folders.theme_search_folders(), [&](std::filesystem::path const& folder) {
        return files.file_kind(folder / path_from_utf8(theme), LinkHandling::Follow) == FileKind::Directory;
    });
}

// The first folder of that name with a cursors/ folder, in Xcursor's search order.
std::optional<std::filesystem::path> installed_folder(FileReader const& files, DesktopFolders const& folders, std::string const& theme)
{
    if (theme.empty() || theme.find('/') != std::string::npos || theme == "." || theme == "..")
        return std::nullopt;
    for (auto const& folder : folders.theme_search_folders()) {
        // A theme folder without cursors/ is passed over even when it comes earlier in the search,
        // so the index.theme checked later is that of the folder returned here.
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

    TargetReadings readings { access, folders, settings, sizes };
    for (auto const& target : cursor_targets) {
        if (!target.read)
            continue;
        // A target whose reader gives nothing is left out of the report altogether, rather than
        // listed with nulls.
        if (auto reading = target.read(target, readings))
            places.push_back({ std::string(target.place), std::move(reading->source), std::move(reading->theme), std::move(reading->size), reading->takes_effect });
    }
    auto const& default_theme = settings.default_theme;

    auto active = active_theme(settings);
    auto active_size = named_cursor_size(sizes);
    std::vector<std::string> traps;
    std::vector<std::string> checked;
    for (auto const& place : places) {
        // A theme is checked once however many places name it. When two places name the same
        // missing theme, there is one trap, and it mentions the first of them.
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
        // An index.theme that this program wrote may carry a different display name without being
        // reported.
        if (name && !name->empty() && *name != *place.theme && written_by_this_program(index.bytes) == false)
            traps.push_back(fmt::format("The theme folder {} calls itself {}: settings name the folder", *place.theme, *name));
        // A theme draws the cursors it lacks from the themes it inherits; one that is not there
        // leaves those cursors to Xcursor's own.
        if (auto inherits = index.kind == SettingsFileKind::File ? ini_value(index.bytes, "Icon Theme", "Inherits") : std::nullopt) {
            std::string_view list = *inherits;
            while (!list.empty()) {
                // Both separators are taken, and the last item has none after it. From "a;,b" this
                // yields "a", then an empty item that is skipped below, then "b", after which the
                // list is empty and the loop ends.
                auto separator = list.find_first_of(",;");
                auto inherited = std::string(trim_white_space(list.substr(0, separator)));
                list = separator == std::string_view::npos ? std::string_view {} : list.substr(separator + 1);
                if (!inherited.empty() && !theme_folder_exists(access.files, folders, inherited))
                    traps.push_back(fmt::format("The theme {} inherits {}, which is not installed", *place.theme, inherited));
            }
        }
        if (auto entries = access.files.list_directory(*folder / "cursors")) {
            bool windows_files = std::ranges::any_of(*entries, [](std::filesystem::path const& entry) {
                // Lower-cased first, so that "Arrow.CUR" is recognised too.
                auto extension = lower_ascii(utf8_from_path(entry.extension()));
                return extension == ".cur" || extension == ".ani";
            });
            if (windows_files)
                traps.push_back(fmt::format("The theme {} holds Windows cursor files (.cur, .ani), which Xcursor cannot read", *place.theme));
        }
    }
    // Xcursor draws the nearest size a theme has where it lacks the size asked for.
    if (active && active_size) {
        auto offered = theme_arrow_sizes(access.files, folders, *active);
        // Only an exact match counts: a theme with 24 and 32 is reported when 28 is asked for. If
        // the theme's sizes could not be worked out, nothing is said.
        if (offered && !std::ranges::count(*offered, *active_size))
            traps.push_back(fmt::format("The theme {} has no cursors of {} pixels: Xcursor draws its nearest size instead", *active, *active_size));
    }
    for (auto const& dir : folders.data_dirs) {
        // Reported only while the user has neither a default theme nor an active one. The first
        // data folder with a default index.theme is named and the search stops there.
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
        // With no active theme, a place that names one disagrees. Sizes are compared as text and
        // only when an active size is known: for 24, "24" agrees and "24px" does not.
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
    // Written after the places because the loop above settles it: one disagreeing place makes it
    // false for the whole report.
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
