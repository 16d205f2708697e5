#include "ini_key_json.hpp"

#include <fmt/format.h>

#include <array>

namespace tamsi {

namespace {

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

void write_ini_key_json(rapidjson::Writer<rapidjson::StringBuffer>& writer, IniKeyRecord const& record)
{
    auto kind = settings_file_kind_name(record.kind);
    writer.StartObject();
    writer.Key("kind");
    writer.String(kind.data(), static_cast<rapidjson::SizeType>(kind.size()));
    writer.Key("lines");
    writer.StartArray();
    for (auto const& line : record.lines)
        writer.String(line.data(), static_cast<rapidjson::SizeType>(line.size()));
    writer.EndArray();
    writer.Key("group");
    writer.Bool(record.group);
    writer.Key("lineEnd");
    writer.Bool(record.final_line_end);
    writer.EndObject();
}

Result<IniKeyRecord> read_ini_key_json(rapidjson::Value const& value)
{
    if (!value.IsObject())
        return failure("a file's record is not an object");
    IniKeyRecord record;
    auto kind = value.FindMember("kind");
    auto lines = value.FindMember("lines");
    auto group = value.FindMember("group");
    auto line_end = value.FindMember("lineEnd");
    if (kind == value.MemberEnd() || !kind->value.IsString() || lines == value.MemberEnd() || !lines->value.IsArray() || group == value.MemberEnd()
        || !group->value.IsBool() || line_end == value.MemberEnd() || !line_end->value.IsBool())
        return failure("a file's record lacks its kind, lines, group or line end");
    record.kind = TAMSI_TRY(settings_file_kind_named(std::string_view(kind->value.GetString(), kind->value.GetStringLength())));
    for (auto const& line : lines->value.GetArray()) {
        if (!line.IsString())
            return failure("a file's recorded lines are not text");
        record.lines.emplace_back(line.GetString(), line.GetStringLength());
    }
    record.group = group->value.GetBool();
    record.final_line_end = line_end->value.GetBool();
    return record;
}

void write_ini_key_map_json(rapidjson::Writer<rapidjson::StringBuffer>& writer, std::map<std::string, IniKeyRecord> const& records)
{
    writer.StartObject();
    for (auto const& [name, record] : records) {
        writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
        write_ini_key_json(writer, record);
    }
    writer.EndObject();
}

Result<std::map<std::string, IniKeyRecord>> read_ini_key_map_json(rapidjson::Value const& value)
{
    if (!value.IsObject())
        return failure("the files' records are not an object");
    std::map<std::string, IniKeyRecord> records;
    for (auto const& member : value.GetObject())
        records.emplace(std::string(member.name.GetString(), member.name.GetStringLength()), TAMSI_TRY(read_ini_key_json(member.value)));
    return records;
}

void write_json_string_map(rapidjson::Writer<rapidjson::StringBuffer>& writer, std::map<std::string, std::string> const& values)
{
    writer.StartObject();
    for (auto const& [name, value] : values) {
        writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    }
    writer.EndObject();
}

Result<std::map<std::string, std::string>> read_json_string_map(rapidjson::Value const& value)
{
    if (!value.IsObject())
        return failure("not an object");
    std::map<std::string, std::string> values;
    for (auto const& member : value.GetObject()) {
        if (!member.value.IsString())
            return failure("a value is not text");
        values.emplace(std::string(member.name.GetString(), member.name.GetStringLength()), std::string(member.value.GetString(), member.value.GetStringLength()));
    }
    return values;
}

void write_files_and_schemas_json(rapidjson::Writer<rapidjson::StringBuffer>& writer, SettingsFilesState const& files, std::map<std::string, std::string> const& schemas)
{
    writer.Key("files");
    write_ini_key_map_json(writer, files.records);
    writer.Key("schemas");
    write_json_string_map(writer, schemas);
}

Result<void> read_files_and_schemas_json(rapidjson::Value const& document, std::string_view backup, SettingsFilesState& files, std::map<std::string, std::string>& schemas)
{
    if (auto member = document.FindMember("files"); member != document.MemberEnd()) {
        auto records = read_ini_key_map_json(member->value);
        if (!records)
            return failure(fmt::format("the {}'s files: {}", backup, records.error()));
        files.records = std::move(*records);
    }
    if (auto member = document.FindMember("schemas"); member != document.MemberEnd()) {
        auto values = read_json_string_map(member->value);
        if (!values)
            return failure(fmt::format("the {}'s schemas: {}", backup, values.error()));
        schemas = std::move(*values);
    }
    return {};
}

}
