#pragma once

#include "util/result.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tamsi {

struct CatalogEntryRole {
    // Addresses of the role's images, relative to the catalog endpoint.
    std::string preview;
    std::string hover;
    std::array<std::uint16_t, 2> hotspot {};

    bool operator==(CatalogEntryRole const&) const = default;
};

// One pack of the online catalog, as the package builder writes it beside the package and the
// command-line install reads it back. Addresses are relative to the catalog endpoint.
struct CatalogEntry {
    std::string id;
    std::string name;
    std::string author;
    std::string author_url;
    std::string family;
    std::string variant;
    std::string fingerprint;
    std::string manifest_hash;
    std::string preview;
    std::string link_preview;
    bool downloadable { false };
    std::string package_url;
    std::string package_sha256;
    std::optional<std::uint64_t> package_bytes;
    std::map<std::string, CatalogEntryRole> roles;

    bool operator==(CatalogEntry const&) const = default;
};

// Reads an entry. Only what an install needs must be present: id, fingerprint, manifestHash and
// packageSha256; unknown keys are skipped, duplicate keys refused.
Result<CatalogEntry> parse_catalog_entry(std::string const& text);

// The entry in the catalog's two-space form.
std::string write_catalog_entry(CatalogEntry const& entry);

}
