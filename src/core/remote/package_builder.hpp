#pragma once

#include "package.hpp"

namespace tamsi {

struct ZipEntryToWrite {
    std::string name;
    std::vector<unsigned char> bytes;
};

// How a ZIP archive's entries are written: Deflate-compressed, or stored as they are (for entries
// already compressed, such as PNG images, which Deflate would only spend time on).
enum class ZipMethod { Deflate, Store };

// A ZIP archive in memory with the entries in order, each written with `method`.
Result<std::vector<unsigned char>> write_zip_archive(std::span<ZipEntryToWrite const> entries, ZipMethod method = ZipMethod::Deflate);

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
