#pragma once

#include "package.hpp"

namespace tamsi {

struct ZipEntryToWrite {
    std::string name;
    std::vector<unsigned char> bytes;
};

// A ZIP archive in memory with the entries in order, each Deflate-compressed.
Result<std::vector<unsigned char>> write_zip_archive(std::span<ZipEntryToWrite const> entries);

// What a catalog author gives for one pack.
struct PackageSource {
    std::string id;
    std::string name;
    std::string author;
    std::string author_url;
    std::optional<std::string> license;
    // Role key → cursor file (".cur" or ".ani", any letter case).
    std::map<std::string, std::filesystem::path> role_files;
};

struct BuiltPackage {
    std::vector<unsigned char> bytes;
    RemoteManifest manifest;
    std::string package_sha256;
};

// The role files of a folder that names them by role key: "arrow.cur", "busy.ani", ... (the
// extension in any letter case). Every required role must have one.
Result<std::map<std::string, std::filesystem::path>> find_role_files(FileReader const& reader, std::filesystem::path const& folder);

// Builds a package that installs: "manifest.json" with the manifest hash, fingerprint and role
// digests, and one "roles/{key}.{cur|ani}" entry per role.
Result<BuiltPackage> build_cursor_package(FileReader const& files, PackageSource const& source);

}
