#pragma once

// The JSON form of an IniKeyRecord, shared by the backups that keep one.

#include "ini_file.hpp"
#include "settings_files_state.hpp"
#include "util/result.hpp"

#include <rapidjson/document.h>
#include <map>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace tamsi {

void write_ini_key_json(rapidjson::Writer<rapidjson::StringBuffer>& writer, IniKeyRecord const& record);
Result<IniKeyRecord> read_ini_key_json(rapidjson::Value const& value);
// Records by name, as one object.
void write_ini_key_map_json(rapidjson::Writer<rapidjson::StringBuffer>& writer, std::map<std::string, IniKeyRecord> const& records);
Result<std::map<std::string, IniKeyRecord>> read_ini_key_map_json(rapidjson::Value const& value);

// Texts by name, as one object.
void write_json_string_map(rapidjson::Writer<rapidjson::StringBuffer>& writer, std::map<std::string, std::string> const& values);
Result<std::map<std::string, std::string>> read_json_string_map(rapidjson::Value const& value);

// The members both backups keep: the settings files' records ("files") and Cinnamon's and MATE's
// values ("schemas"). `backup` names the backup in the errors.
void write_files_and_schemas_json(rapidjson::Writer<rapidjson::StringBuffer>& writer, SettingsFilesState const& files, std::map<std::string, std::string> const& schemas);
Result<void> read_files_and_schemas_json(rapidjson::Value const& document, std::string_view backup, SettingsFilesState& files, std::map<std::string, std::string>& schemas);

// The names of SettingsFileKind in the backups.
std::string_view settings_file_kind_name(SettingsFileKind kind);
Result<SettingsFileKind> settings_file_kind_named(std::string_view name);

}
