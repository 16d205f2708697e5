#pragma once

#include "catalog.hpp"
#include "util/json_record.hpp"

namespace tamsi {

// The records of the catalog file; the order of each table is the order of the written members.
// The full reader and writer (catalog.cpp) and the listing's fast path (catalog_reply.cpp) all
// walk these tables.
template <>
struct JsonRecord<LocalRole> {
    static constexpr std::string_view EXPECTED = "struct LocalRole";
    static constexpr std::tuple FIELDS {
        json_field("file", &LocalRole::file),
        json_field("preview", &LocalRole::preview),
        json_field("hover", &LocalRole::hover),
        json_field("hotspot", &LocalRole::hotspot),
    };
};

template <>
struct JsonRecord<LocalPack> {
    static constexpr std::string_view EXPECTED = "struct LocalPack";
    static constexpr std::tuple FIELDS {
        json_field("id", &LocalPack::id),
        json_field("name", &LocalPack::name),
        json_field("folder", &LocalPack::folder),
        json_field("author", &LocalPack::author),
        json_field("authorUrl", &LocalPack::author_url),
        json_field("license", &LocalPack::license, Presence::Optional),
        json_field("fingerprint", &LocalPack::fingerprint, Presence::Optional),
        json_field("preview", &LocalPack::preview),
        json_field("roles", &LocalPack::roles),
        json_field("user", &LocalPack::user, Presence::Optional),
    };
};

}
