#pragma once

// The JSON form of an IniKeyRecord, shared by the backups that keep one, declared as a record.

#include "ini_file.hpp"
#include "settings_files_state.hpp"
#include "util/json_record.hpp"
#include "util/result.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <map>
#include <string>
#include <vector>

namespace tamsi {

// {"kind": "file", "lines": ["cursorSize=36"], "group": true, "lineEnd": true}
struct IniKeyJson {
    std::string kind;
    std::vector<std::string> lines;
    bool group { false };
    bool line_end { true };
};

template <>
struct JsonRecord<IniKeyJson> {
    static constexpr std::string_view EXPECTED = "struct IniKeyRecord";
    static constexpr std::tuple FIELDS {
        json_field("kind", &IniKeyJson::kind),
        json_field("lines", &IniKeyJson::lines),
        json_field("group", &IniKeyJson::group),
        json_field("lineEnd", &IniKeyJson::line_end),
    };
};

IniKeyJson ini_key_json(IniKeyRecord const& record);
// The error says what of the record cannot be used.
Result<IniKeyRecord> ini_key_from_json(IniKeyJson const& json);

// The settings files' records by target name, as the backups keep them ("files"), and back; `backup`
// names the backup in the errors.
std::map<std::string, IniKeyJson> files_json(SettingsFilesState const& files);
Result<SettingsFilesState> files_from_json(std::map<std::string, IniKeyJson> const& json, std::string_view backup);

// A backup's record as its file holds it: one line of JSON.
template <DeclaredJsonRecord Record>
std::string backup_text(Record const& record)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    write_json_value(writer, record);
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

// The names of SettingsFileKind in the backups.
std::string_view settings_file_kind_name(SettingsFileKind kind);
Result<SettingsFileKind> settings_file_kind_named(std::string_view name);

}
