/*
 * Reads and writes a package's manifest and computes the hash that identifies it. One field table
 * serves all three functions, so the member order in "manifest.json" and in the hashed text is the
 * same. parse_remote_manifest only turns text into a RemoteManifest; comparing its values with the
 * catalog's is left to the caller.
 */
#include "manifest.hpp"

#include "util/digest.hpp"
#include "util/json_record.hpp"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>


namespace tamsi {

template <>
struct JsonRecord<RemoteManifestRole> {
    static constexpr std::string_view EXPECTED = "struct RemoteManifestRole";
    static constexpr std::tuple FIELDS {
        json_field("file", &RemoteManifestRole::file),
        json_field("sha256", &RemoteManifestRole::sha256),
    };
};

// The order of the table is the order of the written members, which the manifest hash depends on.
template <>
struct JsonRecord<RemoteManifest> {
    static constexpr std::string_view EXPECTED = "struct RemoteManifest";
    static constexpr std::tuple FIELDS {
        json_field("schema", &RemoteManifest::schema),
        json_field("id", &RemoteManifest::id),
        json_field("name", &RemoteManifest::name),
        json_field("author", &RemoteManifest::author),
        json_field("authorUrl", &RemoteManifest::author_url),
        json_field("license", &RemoteManifest::license, Presence::Optional),
        json_field("fingerprint", &RemoteManifest::fingerprint),
        json_field("manifestHash", &RemoteManifest::manifest_hash),
        json_field("version", &RemoteManifest::version),
        json_field("roles", &RemoteManifest::roles),
    };
};

namespace {

// The members that carry the hash are left out of the text it is computed over.
constexpr std::string_view HASH_MEMBERS[] = { "manifestHash", "version" };

}

Result<RemoteManifest> parse_remote_manifest(std::string const& text)
{
    return parse_json_record<RemoteManifest>(text);
}

std::string write_remote_manifest(RemoteManifest const& manifest)
{
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 2);
    write_json_value(writer, manifest);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Serializes the manifest as it stands, so the fingerprint and the roles must be filled in first.
// The result can then be stored in manifest_hash and version without changing a later computation,
// because HASH_MEMBERS keeps both out of the text.
std::string manifest_hash(RemoteManifest const& manifest)
{
    rapidjson::StringBuffer buffer;
    // The compact writer matters: the indentation of write_remote_manifest would give another
    // digest for the same manifest.
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    write_json_value(writer, manifest, HASH_MEMBERS);
    auto const* bytes = reinterpret_cast<unsigned char const*>(buffer.GetString());
    return hex_digest(sha256(std::span<unsigned char const>(bytes, buffer.GetSize())));
}

}
