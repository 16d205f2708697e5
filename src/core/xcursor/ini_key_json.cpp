/*
 * Turns the saved records of settings keys into the plain structs that backups store as JSON, and
 * back. Writing out has no failure path; reading back checks only the kind's name here and copies
 * the other fields as they are. One table of names serves both directions.
 */
#include "ini_key_json.hpp"

#include <fmt/format.h>

#include <array>

namespace tamsi {

namespace {

// The order must match SettingsFileKind, whose value is the index: None is 0 and gives "none",
// Link is 2 and gives "link". A new kind needs its name at the same position.
constexpr std::array<std::string_view, 3> FILE_KIND_NAMES { "none", "file", "link" };

}

std::string_view settings_file_kind_name(SettingsFileKind kind)
{
    return FILE_KIND_NAMES[static_cast<std::size_t>(kind)];
}

Result<SettingsFileKind> settings_file_kind_named(std::string_view name)
{
    for (std::size_t index = 0; index < FILE_KIND_NAMES.size(); ++index) {
        if (name == FILE_KIND_NAMES[index])
            return static_cast<SettingsFileKind>(index);
    }
    return failure(fmt::format("{} is not none, file or link", name));
}

IniKeyJson ini_key_json(IniKeyRecord const& record)
{
    return { std::string(settings_file_kind_name(record.kind)), record.lines, record.group, record.final_line_end };
}

Result<IniKeyRecord> ini_key_from_json(IniKeyJson const& json)
{
    return IniKeyRecord { TAMSI_TRY(settings_file_kind_named(json.kind)), json.lines, json.group, json.line_end };
}

std::map<std::string, IniKeyJson> files_json(SettingsFilesState const& files)
{
    std::map<std::string, IniKeyJson> json;
    for (auto const& [name, record] : files.records)
        json.emplace(name, ini_key_json(record));
    return json;
}

Result<SettingsFilesState> files_from_json(std::map<std::string, IniKeyJson> const& json, std::string_view backup)
{
    SettingsFilesState files;
    for (auto const& [name, record] : json) {
        auto read = ini_key_from_json(record);
        // One bad record fails the whole map, so no caller gets a partly restored state.
        if (!read)
            return failure(fmt::format("the {}'s files: {}", backup, read.error()));
        files.records.emplace(name, std::move(*read));
    }
    return files;
}

}
