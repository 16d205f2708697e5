#pragma once

#include "catalog/roles.hpp"
#include "remote/package.hpp"
#include "tiny_cursor.hpp"

#include <map>
#include <string>
#include <vector>

namespace tamsi::testing {

struct TestZipEntry {
    std::string name;
    std::vector<unsigned char> bytes;
    int method { 8 }; // Deflate
    bool encrypted { false };
    bool directory { false };
    // A Unix file mode (such as a symbolic link's) for the entry's external attributes.
    std::uint32_t unix_mode { 0 };
};

// Writes the entries as given, with libzip; the test's own writer, for packages no author makes.
std::vector<unsigned char> write_test_zip(std::vector<TestZipEntry> const& entries);

// Replaces every occurrence of `from` by `to` (same length), in names and headers alike.
void patch_bytes(std::vector<unsigned char>& bytes, std::string const& from, std::string const& to);

// Sets the declared uncompressed size (or CRC) of the named entry in its local and central headers.
void set_declared_size(std::vector<unsigned char>& archive, std::string const& name, std::uint32_t size);
void set_crc(std::vector<unsigned char>& archive, std::string const& name, std::uint32_t crc);

// A package that verifies: the manifest and one role file per role, in memory.
struct TestPackage {
    RemoteManifest manifest;
    std::map<std::string, std::vector<unsigned char>> roles;

    // The fifteen required roles, each a distinct tiny cursor; id "ocean-blue".
    static TestPackage valid();

    // manifest.json followed by every role's entry, as a builder would write them.
    std::vector<TestZipEntry> entries() const;
    // Recomputes the role digests, the fingerprint and the manifest hash after a change.
    void seal();
};

struct TestRequest {
    std::vector<unsigned char> bytes;
    InstallRequest request;
};

// The request a catalog would make for these bytes and this manifest.
TestRequest request_for(std::vector<unsigned char> bytes, RemoteManifest const& manifest);

}
