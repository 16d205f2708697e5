#pragma once

#include "catalog/catalog.hpp"
#include "manifest.hpp"
#include "file_system.hpp"
#include "zip_archive.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace tamsi {

inline constexpr std::size_t MAX_PACKAGE_BYTES = 8388608;
inline constexpr std::size_t MAX_PACKAGE_ENTRIES = 18;
inline constexpr std::size_t MAX_MANIFEST_BYTES = 65536;
inline constexpr std::size_t MAX_ROLE_FILE_BYTES = MAX_CURSOR_FILE_BYTES;

// The six arguments of an install, as the catalog claims them.
struct InstallRequest {
    std::string pack_id;
    std::span<unsigned char const> package_bytes;
    std::uint64_t expected_bytes { 0 };
    std::string package_sha256;
    std::string manifest_hash;
    std::string fingerprint;
};

struct VerifiedPackage {
    // Reads from the request's bytes, which must outlive it.
    ZipArchive archive;
    RemoteManifest manifest;
};

// Every test a package must pass before anything is written, in order; the first failure is the
// result. Touches no file.
Result<VerifiedPackage> verify_cursor_package(InstallRequest const& request);

// The role content test: the bytes of one role's file, bounded and checked against its digest.
Result<std::vector<unsigned char>> read_role_file(ZipArchive const& archive, std::string const& role, RemoteManifestRole const& entry);

// SHA-256 (lower-case hex) over each role key, a zero byte, the file's bytes and a zero byte, in
// the order of the keys' bytes. Fails with "Could not read {path}: {error}".
Result<std::string> pack_fingerprint(FileReader const& reader, std::map<std::string, std::filesystem::path> const& files);

// A stored entry name as a relative path: "/" and "\" separate, drive and root prefixes and "."
// are dropped, ".." goes up. Nothing when the name holds a NUL or climbs above the root.
std::optional<std::string> walk_entry_name(std::string_view stored_name);

}
