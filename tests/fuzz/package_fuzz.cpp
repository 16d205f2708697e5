// A downloaded cursor package. The install's arguments are taken from the input itself (its size,
// its digest, and the id, manifest hash and fingerprint its own manifest claims), so that a package
// gets past the request and catalog checks to the archive walk, then on to what the install does
// before writing: each role file read against its digest and decoded.
#include "cursor/cursor.hpp"
#include "remote/manifest.hpp"
#include "remote/package.hpp"
#include "remote/zip_archive.hpp"
#include "util/digest.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace {

// What the package's own manifest says, when it has one that parses.
void take_claims(tamsi::InstallRequest& request)
{
    auto archive = tamsi::ZipArchive::open(request.package_bytes);
    if (!archive)
        return;
    auto index = archive->find_exact("manifest.json");
    if (!index)
        return;
    auto bytes = archive->read(*index, tamsi::MAX_MANIFEST_BYTES);
    if (!bytes)
        return;
    auto manifest = tamsi::parse_remote_manifest(std::string(bytes->begin(), bytes->end()));
    if (!manifest)
        return;
    request.pack_id = manifest->id;
    request.manifest_hash = manifest->manifest_hash;
    request.fingerprint = manifest->fingerprint;
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    tamsi::InstallRequest request;
    request.package_bytes = std::span<unsigned char const>(data, size);
    request.expected_bytes = size;
    request.package_sha256 = tamsi::hex_digest(tamsi::sha256(request.package_bytes));
    request.pack_id = "fuzz";
    request.manifest_hash = std::string(64, '0');
    request.fingerprint = std::string(64, '0');
    take_claims(request);

    auto package = tamsi::verify_cursor_package(request);
    if (!package)
        return 0;
    for (auto const& [role, entry] : package->manifest.roles) {
        auto bytes = tamsi::read_role_file(package->archive, role, entry);
        if (!bytes)
            return 0;
        std::span<std::byte const> cursor(reinterpret_cast<std::byte const*>(bytes->data()), bytes->size());
        (void)tamsi::decode_cursor_bytes(cursor, entry.file);
    }
    return 0;
}
