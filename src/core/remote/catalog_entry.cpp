/*
 * Converts catalog entries between their JSON text and CatalogEntry. Two field tables tie each
 * JSON key to a member, and both directions go through them: parse_catalog_entry reads by the
 * table and write_catalog_entry writes by it. A member that is missing from its table is therefore
 * neither read nor written.
 */
#include "catalog_entry.hpp"

#include "util/json_record.hpp"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

namespace tamsi {

template <>
struct JsonRecord<CatalogEntryRole> {
    static constexpr std::string_view EXPECTED = "struct CatalogEntryRole";
    // None of the three is optional: an entry may leave out "roles" altogether, but a role that is
    // listed must be complete.
    static constexpr std::tuple FIELDS {
        json_field("preview", &CatalogEntryRole::preview),
        json_field("hover", &CatalogEntryRole::hover),
        json_field("hotspot", &CatalogEntryRole::hotspot),
    };
};

// The order of the table is the order of the written members.
template <>
struct JsonRecord<CatalogEntry> {
    static constexpr std::string_view EXPECTED = "struct CatalogEntry";
    // The keys are the stored spelling, such as "packageSha256" for package_sha256. Renaming a
    // member is harmless, while renaming a key changes the format of entries already written.
    static constexpr std::tuple FIELDS {
        json_field("id", &CatalogEntry::id),
        json_field("name", &CatalogEntry::name, Presence::Optional),
        json_field("author", &CatalogEntry::author, Presence::Optional),
        json_field("authorUrl", &CatalogEntry::author_url, Presence::Optional),
        json_field("family", &CatalogEntry::family, Presence::Optional),
        json_field("variant", &CatalogEntry::variant, Presence::Optional),
        json_field("fingerprint", &CatalogEntry::fingerprint),
        json_field("manifestHash", &CatalogEntry::manifest_hash),
        json_field("preview", &CatalogEntry::preview, Presence::Optional),
        json_field("linkPreview", &CatalogEntry::link_preview, Presence::Optional),
        json_field("downloadable", &CatalogEntry::downloadable, Presence::Optional),
        json_field("packageUrl", &CatalogEntry::package_url, Presence::Optional),
        json_field("packageSha256", &CatalogEntry::package_sha256),
        json_field("packageBytes", &CatalogEntry::package_bytes, Presence::Optional),
        json_field("roles", &CatalogEntry::roles, Presence::Optional),
    };
};

Result<CatalogEntry> parse_catalog_entry(std::string const& text)
{
    return parse_json_record<CatalogEntry>(text);
}

std::string write_catalog_entry(CatalogEntry const& entry)
{
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 2);
    write_json_value(writer, entry);
    // The text belongs to the buffer, so it is copied out before the buffer goes.
    return std::string(buffer.GetString(), buffer.GetSize());
}

}
