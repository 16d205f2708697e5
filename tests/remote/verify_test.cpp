/*
 * Checks which packages verify_cursor_package accepts and the error text it gives for the others.
 * Tests start from a valid package and usually spoil one thing in the request, the archive bytes,
 * the entries or the manifest. Whatever else depends on the change is made to agree again where
 * needed, so that the intended check refuses it and not an earlier one. The helpers reduce a
 * result to "ok" or its error text, which lets accepted and refused packages share one table.
 */
#include "package_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tamsi {

using testing::TestPackage;
using testing::TestZipEntry;

namespace {

// The request is made from the bytes as passed, so its size and checksum fit them even after a
// test has patched or padded the archive. Tests of those two fields build the request themselves.
std::string verify(std::vector<unsigned char> bytes, RemoteManifest const& manifest)
{
    auto test = testing::request_for(std::move(bytes), manifest);
    auto verified = verify_cursor_package(test.request);
    return verified ? "ok" : verified.error();
}

std::string verify_entries(std::vector<TestZipEntry> const& entries, RemoteManifest const& manifest)
{
    return verify(testing::write_test_zip(entries), manifest);
}

}

TEST(VerifyPackage, RequestForm)
{
    TestPackage package = TestPackage::valid();
    auto bytes = testing::write_test_zip(package.entries());
    std::string const invalid = "Remote cursor package metadata is invalid";
    struct Case {
        std::string name;
        std::function<void(InstallRequest&)> change;
    };
    std::vector<Case> cases {
        { "id with a hyphen first", [](InstallRequest& r) { r.pack_id = "-ocean"; } },
        { "id with an underscore", [](InstallRequest& r) { r.pack_id = "ocean_blue"; } },
        // Folders that ignore case would give "Ocean" and "ocean" one folder under two records.
        { "upper-case id", [](InstallRequest& r) { r.pack_id = "Ocean-blue"; } },
        { "empty id", [](InstallRequest& r) { r.pack_id = ""; } },
        { "129-character id", [](InstallRequest& r) { r.pack_id = std::string(129, 'a'); } },
        { "upper-case digest", [](InstallRequest& r) { for (char& c : r.package_sha256) c = static_cast<char>(std::toupper(c)); } },
        { "size one too large", [](InstallRequest& r) { r.expected_bytes += 1; } },
        { "size one too small", [](InstallRequest& r) { r.expected_bytes -= 1; } },
        { "short manifest hash", [](InstallRequest& r) { r.manifest_hash.pop_back(); } },
        { "fingerprint with a g", [](InstallRequest& r) { r.fingerprint[0] = 'g'; } },
    };
    for (auto const& test : cases) {
        // A new request for each case, so that one case's change does not carry over into the
        // next.
        auto request = testing::request_for(bytes, package.manifest);
        test.change(request.request);
        auto verified = verify_cursor_package(request.request);
        ASSERT_FALSE(verified) << test.name;
        EXPECT_EQ(verified.error(), invalid) << test.name;
    }

    // The id rule admits a single letter and 128 characters (the manifest must agree with either).
    for (std::string id : { std::string("a"), std::string(64, '7') + std::string(63, 'x') + "-" }) {
        package.manifest.id = id;
        package.seal();
        // The longer id is 64 sevens, 63 x's and a hyphen, 128 characters in all. It also shows
        // that a digit may come first and a hyphen last, while a leading hyphen is refused above.
        EXPECT_EQ(verify_entries(package.entries(), package.manifest), "ok") << id;
    }

    // The expected size and the checksum agree with zero bytes here, so the refusal is for the
    // emptiness itself.
    std::vector<unsigned char> empty;
    auto request = testing::request_for(empty, package.manifest);
    EXPECT_EQ(verify_cursor_package(request.request).error(), invalid);
}

TEST(VerifyPackage, SizeLimitIsExactlyEightMebibytes)
{
    TestPackage package = TestPackage::valid();
    // Stored padding in an extra key of the manifest would be refused later; the size test comes
    // first, so a package padded with trailing bytes shows where the limit lies.
    auto bytes = testing::write_test_zip(package.entries());
    bytes.resize(MAX_PACKAGE_BYTES, 0);
    auto at_limit = testing::request_for(bytes, package.manifest);
    auto verified = verify_cursor_package(at_limit.request);
    // At the limit the package must still be refused, but by a later check with another message.
    // One more byte, added below, brings the metadata error.
    EXPECT_TRUE(!verified && verified.error() != "Remote cursor package metadata is invalid") << (verified ? "ok" : verified.error());
    bytes.push_back(0);
    auto over = testing::request_for(bytes, package.manifest);
    EXPECT_EQ(verify_cursor_package(over.request).error(), "Remote cursor package metadata is invalid");
}

// The limit in literal numbers, so a changed constant cannot carry the test along with it.
TEST(VerifyPackage, SizeLimitInBytes)
{
    TestPackage package = TestPackage::valid();
    auto bytes = testing::write_test_zip(package.entries());
    std::string const invalid = "Remote cursor package metadata is invalid";
    // Eight times 1048576 is 8388608; the next size tried is one byte more.
    bytes.resize(8388608, 0);
    EXPECT_NE(verify(bytes, package.manifest), invalid);
    bytes.resize(8388609, 0);
    EXPECT_EQ(verify(bytes, package.manifest), invalid);
}

TEST(VerifyPackage, ChecksumAndArchive)
{
    TestPackage package = TestPackage::valid();
    auto bytes = testing::write_test_zip(package.entries());
    auto request = testing::request_for(bytes, package.manifest);
    // Well formed as a digest, so it passes the check of the request's form and fails only when
    // compared with the bytes.
    request.request.package_sha256 = std::string(64, 'a');
    EXPECT_EQ(verify_cursor_package(request.request).error(), "Package checksum does not match");

    // The checksum of these bytes is right, so they get as far as being opened as an archive. Only
    // the start of the message is compared, as details follow it.
    std::vector<unsigned char> not_zip(1000, 'x');
    auto result = verify(not_zip, package.manifest);
    EXPECT_TRUE(result.starts_with("Invalid cursor package: ")) << result;
}

TEST(VerifyPackage, HostileArchives)
{
    TestPackage const valid = TestPackage::valid();
    auto const cursor = testing::tiny_cursor(99);
    struct Case {
        std::string name;
        std::function<std::string()> verify_it;
        std::string expected;
    };
    // Edits the archive's entries alone; the request keeps the hashes of the valid manifest.
    auto with_entries = [&](std::function<void(std::vector<TestZipEntry>&)> change) {
        // Captures by copy because `change` is a parameter that ends with this call, while the
        // returned function runs later, in the loop over the cases.
        return [=] {
            auto entries = valid.entries();
            change(entries);
            return verify_entries(entries, valid.manifest);
        };
    };
    // Changes the package, then makes the manifest hash agree again unless told not to.
    auto with_manifest = [&](std::function<void(TestPackage&)> change, bool rehash = true) {
        return [=] {
            TestPackage package = valid;
            change(package);
            // The version must repeat the manifest hash, so both are renewed together. The "dotted
            // version" case passes false, because renewing would overwrite the very version it
            // sets.
            if (rehash) {
                package.manifest.manifest_hash = manifest_hash(package.manifest);
                package.manifest.version = package.manifest.manifest_hash;
            }
            return verify_entries(package.entries(), package.manifest);
        };
    };
    auto with_manifest_text = [&](std::function<std::string(std::string)> change) {
        return with_entries([=](std::vector<TestZipEntry>& entries) {
            // Entry 0 is manifest.json, and only its text in the archive changes. The "comment
            // key" case still gives "ok" although the request has the old hash, so an unknown key
            // does not count towards it.
            std::string text(entries[0].bytes.begin(), entries[0].bytes.end());
            text = change(text);
            entries[0].bytes.assign(text.begin(), text.end());
        });
    };

    // In the edits below, e[0] is the manifest and e[1] the first role. `text.substr(1)` drops the
    // opening brace so that a new first member can be put before the rest, and `name.substr(6)`
    // drops "roles/". Method 12 is bzip2 in the zip format.
    std::vector<Case> cases {
        { "valid", with_entries([](auto&) {}), "ok" },
        { "nineteen entries",
            with_entries([&](auto& e) {
                // The manifest and fifteen roles make sixteen entries, and three more make
                // nineteen. The case with two optional roles has eighteen and is accepted.
                for (int i = 0; i < 3; ++i)
                    e.push_back({ "extra" + std::to_string(i), cursor });
            }),
            "Cursor package contains too many files" },
        { "manifest missing", with_entries([](auto& e) { e.erase(e.begin()); }), "Cursor package manifest is missing" },
        { "manifest stored as /manifest.json", with_entries([](auto& e) { e[0].name = "/manifest.json"; }), "Cursor package manifest is missing" },
        { "manifest in bzip2", with_entries([](auto& e) { e[0].method = 12; }), "Cursor package manifest is missing" },
        { "manifest over 64 KiB",
            with_manifest_text([](std::string text) { return "{\"comment\": \"" + std::string(65536, 'x') + "\"," + text.substr(1); }),
            "Cursor package manifest is too large" },
        { "manifest with two ids",
            with_manifest_text([](std::string text) { return "{\"id\": \"x\"," + text.substr(1); }),
            "Invalid cursor package manifest: duplicate field `id`" },
        { "manifest with a comment key", with_manifest_text([](std::string text) { return "{\"comment\": [1, {}]," + text.substr(1); }), "ok" },
        { "schema 256",
            with_manifest_text([](std::string text) { return text.replace(text.find("\"schema\": 1"), 11, "\"schema\": 256"); }),
            "Invalid cursor package manifest: invalid value: integer `256`, expected u8" },
        { "schema 2", with_manifest([](TestPackage& p) { p.manifest.schema = 2; }), "Cursor package manifest does not match the catalog" },
        { "dotted version",
            with_manifest([](TestPackage& p) { p.manifest.version = "1.0.0"; }, false),
            "Cursor package manifest does not match the catalog" },
        { "no linkSelect", with_manifest([](TestPackage& p) { p.roles.erase("linkSelect"); p.seal(); }), "Cursor package is missing required role: linkSelect" },
        { "no help and no move", with_manifest([](TestPackage& p) { p.roles.erase("move"); p.roles.erase("help"); p.seal(); }),
            "Cursor package is missing required role: help" },
        { "optional roles present",
            with_manifest([&](TestPackage& p) { p.roles["personSelect"] = cursor; p.roles["locationSelect"] = testing::tiny_cursor(7); p.seal(); }), "ok" },
        { "upper-case extension",
            with_manifest([](TestPackage& p) { p.manifest.roles["arrow"].file = "roles/arrow.CUR"; }),
            "Cursor package has an invalid role: arrow" },
        { "other file name",
            with_manifest([](TestPackage& p) { p.manifest.roles["arrow"].file = "roles/pointer.cur"; }),
            "Cursor package has an invalid role: arrow" },
        { "png file", with_manifest([](TestPackage& p) { p.manifest.roles["arrow"].file = "roles/arrow.png"; }), "Cursor package has an invalid role: arrow" },
        { "no extension", with_manifest([](TestPackage& p) { p.manifest.roles["arrow"].file = "roles/arrow"; }), "Cursor role has no file type: arrow" },
        { "dot file", with_manifest([](TestPackage& p) { p.manifest.roles["arrow"].file = "roles/.cur"; }), "Cursor role has no file type: arrow" },
        { "unknown role",
            with_manifest([&](TestPackage& p) {
                p.roles["pointer"] = cursor;
                // Sealed with the extra role in place, so its digest is right and only its name is
                // left to object to.
                p.seal();
            }),
            "Cursor package has an invalid role: pointer" },
        { "upper-case role digest",
            with_manifest([](TestPackage& p) { p.manifest.roles["arrow"].sha256 = std::string(64, 'A'); }, false),
            "Cursor package has an invalid role: arrow" },
        { "directory entry", with_entries([](auto& e) { e.push_back({ "roles/", {}, 8, false, true }); }), "Cursor package contains an unexpected file" },
        { "symbolic link",
            with_entries([](auto& e) { e[1].unix_mode = 0120777; /* a Unix symbolic link, whatever the reading system */ }),
            "Cursor package contains an unexpected file" },
        { "extra file", with_entries([&](auto& e) { e.push_back({ "roles/notes.txt", cursor }); }), "Cursor package contains an unexpected file" },
        { "parent path", with_entries([&](auto& e) { e.push_back({ "../manifest.json", cursor }); }), "Cursor package contains an unsafe path" },
        { "climbing role", with_entries([](auto& e) { e[1].name = "roles/../../" + e[1].name.substr(6); }), "Cursor package contains an unsafe path" },
        { "absolute name walks inside", with_entries([](auto& e) { e[1].name = "/" + e[1].name; }), "ok" },
        { "backslash name walks inside", with_entries([](auto& e) { e[1].name[5] = '\\'; }), "ok" },
        { "encrypted role",
            with_entries([](auto& e) { e[1].encrypted = true; }),
            "Could not inspect cursor package: " },
        { "bzip2 role",
            with_entries([](auto& e) { e[1].method = 12; }),
            "Could not inspect cursor package: Compression method not supported" },
        { "role missing", with_entries([](auto& e) { e.pop_back(); }), "Cursor package is incomplete" },
        { "role over 4 MiB",
            with_entries([](auto& e) { e[1].bytes.resize(MAX_ROLE_FILE_BYTES + 1, 0); }),
            "Cursor package contains an oversized file" },
        { "duplicate stored names",
            [&] {
                auto entries = valid.entries();
                // libzip does not add a second entry under a name already present, so the copy is
                // written under another name of equal length and renamed in the finished bytes.
                // Equal length keeps the archive's offsets valid.
                entries.push_back({ "roles/arrow.cux", cursor });
                auto bytes = testing::write_test_zip(entries);
                testing::patch_bytes(bytes, "roles/arrow.cux", "roles/arrow.cur");
                return verify(bytes, valid.manifest);
            },
            // libzip refuses an archive whose names repeat as it opens it.
            "Invalid cursor package: File already exists" },
        { "NUL in a name",
            [&] {
                auto entries = valid.entries();
                entries.push_back({ "roles/arrow.cu#", cursor });
                auto bytes = testing::write_test_zip(entries);
                // The length is given because a string made from the bare literal would end at the
                // NUL with 14 characters, and the patch needs all 15.
                testing::patch_bytes(bytes, "roles/arrow.cu#", std::string("roles/arrow.cu\0", 15));
                return verify(bytes, valid.manifest);
            },
            "Cursor package contains an unsafe path" },
    };
    for (auto const& test : cases) {
        std::string result = test.verify_it();
        // Compares only the start, since some expected texts stop where details from the zip
        // library follow.
        EXPECT_TRUE(result.starts_with(test.expected)) << test.name << ": " << result;
    }
}

TEST(VerifyPackage, ManifestOfExactlyTheLimitIsRead)
{
    TestPackage package = TestPackage::valid();
    auto entries = package.entries();
    std::string text(entries[0].bytes.begin(), entries[0].bytes.end());
    std::string padded = "{\"comment\": \"\"," + text.substr(1);
    // Position 13 lies between the two quotes of the empty comment value. The fill is the limit
    // less the present length: with a limit of 65536 and a text of 3000 characters it would be
    // 62536 x's, which brings the total to the limit exactly.
    padded.insert(13, std::string(MAX_MANIFEST_BYTES - padded.size(), 'x'));
    ASSERT_EQ(padded.size(), MAX_MANIFEST_BYTES);
    entries[0].bytes.assign(padded.begin(), padded.end());
    // The padding sits in an unknown key, so the manifest still agrees with the request's hash and
    // its size is the one thing tested.
    EXPECT_EQ(verify_entries(entries, package.manifest), "ok");
}

}
