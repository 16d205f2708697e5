#pragma once

#include "util/result.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tamsi {

struct RemoteManifestRole {
    std::string file;
    std::string sha256;

    bool operator==(RemoteManifestRole const&) const = default;
};

// The content of a package's "manifest.json".
struct RemoteManifest {
    std::uint8_t schema { 0 };
    std::string id;
    std::string name;
    std::string author;
    std::string author_url;
    std::optional<std::string> license;
    std::string fingerprint;
    std::string manifest_hash;
    std::string version;
    std::map<std::string, RemoteManifestRole> roles;

    bool operator==(RemoteManifest const&) const = default;
};

// Unknown keys are skipped, duplicate keys refused; a role key given twice keeps its last value.
Result<RemoteManifest> parse_remote_manifest(std::string const& text);

// The manifest as "manifest.json" holds it.
std::string write_remote_manifest(RemoteManifest const& manifest);

// The value that `manifestHash` and `version` carry: the SHA-256 (lower-case hex) of the compact
// JSON text of the manifest without those two members, its members in the order schema, id, name,
// author, authorUrl, license, fingerprint, roles, the roles sorted by key, each role as
// {"file", "sha256"}, and license written as null when absent.
std::string manifest_hash(RemoteManifest const& manifest);

}
