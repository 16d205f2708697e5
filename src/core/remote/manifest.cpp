#include "manifest.hpp"

#include "util/digest.hpp"
#include "util/json_tape.hpp"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace tamsi {

namespace {

Result<RemoteManifestRole> read_role(JsonReader& reader)
{
    static constexpr std::array<std::string_view, 2> FIELDS { "file", "sha256" };
    RemoteManifestRole role;
    TAMSI_TRY_VOID(read_json_record(reader, "struct RemoteManifestRole", FIELDS, 0, [&](unsigned field) -> Result<void> {
        (field == 0 ? role.file : role.sha256) = TAMSI_TRY(reader.read_string());
        return {};
    }));
    return role;
}

Result<RemoteManifest> read_manifest(JsonReader& reader)
{
    static constexpr std::array<std::string_view, 10> FIELDS {
        "schema", "id", "name", "author", "authorUrl", "license", "fingerprint", "manifestHash", "version", "roles"
    };
    constexpr std::uint64_t OPTIONAL_LICENSE = 1u << 5;
    RemoteManifest manifest;
    TAMSI_TRY_VOID(read_json_record(reader, "struct RemoteManifest", FIELDS, OPTIONAL_LICENSE, [&](unsigned field) -> Result<void> {
        switch (field) {
        case 0:
            manifest.schema = static_cast<std::uint8_t>(TAMSI_TRY(reader.read_unsigned(255, "u8")));
            break;
        case 1:
            manifest.id = TAMSI_TRY(reader.read_string());
            break;
        case 2:
            manifest.name = TAMSI_TRY(reader.read_string());
            break;
        case 3:
            manifest.author = TAMSI_TRY(reader.read_string());
            break;
        case 4:
            manifest.author_url = TAMSI_TRY(reader.read_string());
            break;
        case 5:
            manifest.license = TAMSI_TRY(reader.read_optional_string());
            break;
        case 6:
            manifest.fingerprint = TAMSI_TRY(reader.read_string());
            break;
        case 7:
            manifest.manifest_hash = TAMSI_TRY(reader.read_string());
            break;
        case 8:
            manifest.version = TAMSI_TRY(reader.read_string());
            break;
        case 9:
            // A role key given twice keeps its last value.
            TAMSI_TRY_VOID(read_json_map(reader, [&](std::string key) -> Result<void> {
                manifest.roles.insert_or_assign(std::move(key), TAMSI_TRY(read_role(reader)));
                return {};
            }));
            break;
        }
        return {};
    }));
    return manifest;
}

template <class Writer>
void write_text(Writer& writer, std::string const& text)
{
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

enum class HashMembers {
    Include,
    Leave,
};

template <class Writer>
void write_manifest(Writer& writer, RemoteManifest const& manifest, HashMembers hash_members)
{
    writer.StartObject();
    writer.Key("schema");
    writer.Uint(manifest.schema);
    writer.Key("id");
    write_text(writer, manifest.id);
    writer.Key("name");
    write_text(writer, manifest.name);
    writer.Key("author");
    write_text(writer, manifest.author);
    writer.Key("authorUrl");
    write_text(writer, manifest.author_url);
    writer.Key("license");
    if (manifest.license)
        write_text(writer, *manifest.license);
    else
        writer.Null();
    writer.Key("fingerprint");
    write_text(writer, manifest.fingerprint);
    if (hash_members == HashMembers::Include) {
        writer.Key("manifestHash");
        write_text(writer, manifest.manifest_hash);
        writer.Key("version");
        write_text(writer, manifest.version);
    }
    writer.Key("roles");
    writer.StartObject();
    for (auto const& [key, role] : manifest.roles) {
        write_text(writer, key);
        writer.StartObject();
        writer.Key("file");
        write_text(writer, role.file);
        writer.Key("sha256");
        write_text(writer, role.sha256);
        writer.EndObject();
    }
    writer.EndObject();
    writer.EndObject();
}

}

Result<RemoteManifest> parse_remote_manifest(std::string const& text)
{
    JsonTape tape = TAMSI_TRY(tokenize_json(text));
    JsonReader reader(tape);
    return read_manifest(reader);
}

std::string write_remote_manifest(RemoteManifest const& manifest)
{
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 2);
    write_manifest(writer, manifest, HashMembers::Include);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string manifest_hash(RemoteManifest const& manifest)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    write_manifest(writer, manifest, HashMembers::Leave);
    auto const* bytes = reinterpret_cast<unsigned char const*>(buffer.GetString());
    return hex_digest(sha256(std::span<unsigned char const>(bytes, buffer.GetSize())));
}

}
