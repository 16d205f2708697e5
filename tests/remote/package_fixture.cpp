/*
 * Builds cursor packages in memory for the install tests, both valid ones and ones damaged on
 * purpose. TestPackage holds the role bytes and their manifest; seal() derives the digests from
 * the bytes, entries() lays both out as archive entries, and write_test_zip turns these into zip
 * bytes. The patch functions then alter the finished archive, so they must run before request_for,
 * which takes the size and digest of the bytes it is given.
 */
#include "package_fixture.hpp"

#include "util/digest.hpp"

#include <zip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace tamsi::testing {

namespace {

// Zip headers store numbers with the low byte first: 0x12345678 is written as 78 56 34 12.
void patch32(std::vector<unsigned char>& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint16_t read16(std::vector<unsigned char> const& bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// Calls `patch(header offset, is_central)` for the local and central headers of the named entry.
template <class Patch>
void for_each_header(std::vector<unsigned char>& archive, std::string const& name, Patch patch)
{
    int found = 0;
    // The limit of 46 is the fixed size of a central header. It also suits the shorter local
    // headers, since the central directory always follows them.
    for (std::size_t i = 0; i + 46 <= archive.size(); ++i) {
        bool local = archive[i] == 'P' && archive[i + 1] == 'K' && archive[i + 2] == 3 && archive[i + 3] == 4;
        bool central = archive[i] == 'P' && archive[i + 1] == 'K' && archive[i + 2] == 1 && archive[i + 3] == 2;
        if (!local && !central)
            continue;
        // The name follows the fixed part of the header, 30 bytes in a local one and 46 in a
        // central one; its length is stored at offset 26 or 28.
        std::size_t name_offset = i + (local ? 30 : 46);
        std::size_t name_length = read16(archive, i + (local ? 26 : 28));
        if (name_offset + name_length <= archive.size() && name_length == name.size()
            && std::memcmp(archive.data() + name_offset, name.data(), name_length) == 0) {
            patch(i, central);
            ++found;
        }
    }
    // One local and one central header are expected, so a name used by two entries fails here too.
    ASSERT_EQ(found, 2) << name;
}

}

std::vector<unsigned char> write_test_zip(std::vector<TestZipEntry> const& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    // zip_close releases the archive's hold on the source. This extra reference keeps the buffer
    // alive so the result can be read afterwards, and the zip_source_free at the end gives it up.
    zip_source_keep(memory);
    zip_t* archive = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    for (auto const& entry : entries) {
        zip_int64_t index;
        if (entry.directory) {
            // The raw flag stores the name's bytes as they are, which lets a test use names such
            // as "roles\\linkSelect.cur".
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // With 0 as the last argument libzip does not own the bytes. It reads them in
            // zip_close, so `entries` has to live until then.
            zip_source_t* data = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
            index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_RAW);
            EXPECT_EQ(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), entry.method, 0), 0) << entry.name;
        }
        EXPECT_GE(index, 0) << entry.name << ": " << zip_strerror(archive);
        auto at = static_cast<zip_uint64_t>(index);
        if (entry.encrypted) {
            EXPECT_EQ(zip_file_set_encryption(archive, at, ZIP_EM_AES_256, "secret"), 0);
        }
        // The Unix mode sits in the upper 16 bits of the attributes: a symbolic link's 0120777
        // becomes 0xA1FF0000.
        if (entry.unix_mode)
            zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, entry.unix_mode << 16);
    }
    // Compression and writing happen here; until this call the buffer holds no archive.
    EXPECT_EQ(zip_close(archive), 0);
    zip_source_open(memory);
    zip_source_seek(memory, 0, SEEK_END);
    auto size = zip_source_tell(memory);
    zip_source_seek(memory, 0, SEEK_SET);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    zip_source_read(memory, bytes.data(), bytes.size());
    zip_source_close(memory);
    zip_source_free(memory);
    return bytes;
}

void patch_bytes(std::vector<unsigned char>& bytes, std::string const& from, std::string const& to)
{
    // Equal lengths keep every offset and size stored in the archive correct.
    ASSERT_EQ(from.size(), to.size());
    int count = 0;
    // The search goes on behind the replaced bytes, so it ends even when `to` contains `from`.
    for (auto it = bytes.begin(); (it = std::search(it, bytes.end(), from.begin(), from.end())) != bytes.end(); ++count)
        it = std::copy(to.begin(), to.end(), it);
    ASSERT_GT(count, 0) << from;
}

void set_declared_size(std::vector<unsigned char>& archive, std::string const& name, std::uint32_t size)
{
    // Only the declared size changes; the compressed data still unpacks to its full length.
    for_each_header(archive, name, [&](std::size_t header, bool central) { patch32(archive, header + (central ? 24 : 22), size); });
}

void set_crc(std::vector<unsigned char>& archive, std::string const& name, std::uint32_t crc)
{
    for_each_header(archive, name, [&](std::size_t header, bool central) { patch32(archive, header + (central ? 16 : 14), crc); });
}

TestPackage TestPackage::valid()
{
    TestPackage package;
    package.manifest.schema = 1;
    package.manifest.id = "ocean-blue";
    package.manifest.name = "Ocean Blue";
    package.manifest.author = "Mara";
    package.manifest.author_url = "https://example.org/mara";
    package.manifest.license = "CC BY 4.0";
    // The first required role gets shade 20 and the fifteenth 160, so no two files are alike and
    // the value does not overflow.
    unsigned char shade = 10;
    for (auto const& role : role_table) {
        if (role.required)
            package.roles[std::string(role.key)] = tiny_cursor(shade += 10);
    }
    package.seal();
    return package;
}

void TestPackage::seal()
{
    // Starting from nothing drops roles that were removed from `roles`, and resets any file name
    // set by hand to .cur.
    manifest.roles.clear();
    Sha256Hasher fingerprint;
    unsigned char const zero[1] = { 0 };
    // The map runs through its keys in byte order, the order in which the fingerprint takes them.
    for (auto const& [key, bytes] : roles) {
        manifest.roles[key] = RemoteManifestRole { "roles/" + key + ".cur", hex_digest(sha256(bytes)) };
        fingerprint.update(key);
        fingerprint.update(zero);
        fingerprint.update(bytes);
        fingerprint.update(zero);
    }
    manifest.fingerprint = hex_digest(fingerprint.finish());
    // Comes last because it covers the role digests and the fingerprint. The old hash and version
    // do no harm, as they are not part of the hashed text.
    manifest.manifest_hash = manifest_hash(manifest);
    manifest.version = manifest.manifest_hash;
}

std::vector<TestZipEntry> TestPackage::entries() const
{
    std::string text = write_remote_manifest(manifest);
    std::vector<TestZipEntry> result { { "manifest.json", std::vector<unsigned char>(text.begin(), text.end()) } };
    // The manifest decides which entries exist: a role it lists without bytes becomes an empty
    // file, and one added to `roles` without seal() is left out.
    for (auto const& [key, role] : manifest.roles) {
        auto found = roles.find(key);
        result.push_back({ role.file, found == roles.end() ? std::vector<unsigned char> {} : found->second });
    }
    return result;
}

TestRequest request_for(std::vector<unsigned char> bytes, RemoteManifest const& manifest)
{
    // From here on only test.bytes may be used, since `bytes` has been moved from.
    TestRequest test { std::move(bytes), {} };
    test.request.pack_id = manifest.id;
    test.request.package_bytes = test.bytes;
    test.request.expected_bytes = test.bytes.size();
    test.request.package_sha256 = hex_digest(sha256(test.bytes));
    // Copied as they stand, not recomputed, so a wrong value in the manifest reaches the request
    // as well.
    test.request.manifest_hash = manifest.manifest_hash;
    test.request.fingerprint = manifest.fingerprint;
    return test;
}

}
