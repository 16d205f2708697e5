/*
 * Installs packaged cursor packs into a temporary library and checks what ends up on disk. A test
 * starts from a valid in-memory package, changes it, seals it again where its hashes should still
 * agree, then zips it, wraps it in a request and installs it. The outcome is read back through the
 * pack list, the catalog text and the folder contents. The fixture's app folder and platform are
 * shared by the installs within one test, so a later install meets what an earlier one left.
 */
#include "catalog/library.hpp"
#include "scheme/registry_scheme.hpp"
#include "commands/commands.hpp"
#include "package_fixture.hpp"
#include "remote/install.hpp"
#include "json_bytes.hpp"
#include "scripted_platform.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tamsi {

using testing::TestPackage;
using testing::TestZipEntry;

namespace {

// Every path below a folder, relative to it, for before-and-after comparisons.
std::set<std::string> tree(std::filesystem::path const& folder)
{
    std::set<std::string> paths;
    // With the error code a missing folder gives an empty set instead of an exception, since the
    // iterator then starts out equal to the end.
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error); !error && it != std::filesystem::recursive_directory_iterator(); ++it)
        paths.insert(std::filesystem::relative(it->path(), folder).string());
    return paths;
}

}

class Install : public ::testing::Test {
protected:
    // Members are initialised in the order they stand, and the later ones are built from the
    // earlier: temporary folder, app folder, library root, platform. Keep that order.
    testing::TempFolder m_folder;
    std::filesystem::path m_app = m_folder.path() / "app";
    std::filesystem::path m_root = m_app / "cursor-imports";
    testing::TestPlatform m_platform { m_app };

    // The archive and the request share one manifest here. Nothing is sealed on the way, so a
    // caller that changed the roles or the manifest calls seal() first, unless the disagreement is
    // what it tests.
    Result<void> install(TestPackage const& package) { return install(testing::write_test_zip(package.entries()), package.manifest); }
    Result<void> install(std::vector<unsigned char> bytes, RemoteManifest const& manifest)
    {
        // The request is made from the final bytes, so its size and checksum fit even a damaged
        // archive and the install gets as far as the damage.
        auto test = testing::request_for(std::move(bytes), manifest);
        return install_remote_cursor_pack(m_platform, test.request);
    }
    std::vector<std::string> listed_names()
    {
        std::vector<std::string> names;
        auto catalog = list_packs(m_platform);
        for (auto const& pack : catalog->packs)
            names.push_back(pack.name);
        return names;
    }
};

// A role key listed twice in the manifest keeps its last value: the package installs when the
// last entry holds the right digest, and is refused when the last one is wrong.
TEST_F(Install, RepeatedRoleKeyKeepsTheLastValue)
{
    TestPackage package = TestPackage::valid();
    std::string const right = package.manifest.roles.at("arrow").sha256;
    std::string const wrong(64, '0');
    // Puts `first` in a new arrow entry at the head of the roles object and `last` in the entry
    // already there, then installs. The manifest behind the request stays unedited.
    auto with_arrow_twice = [&](std::string const& first, std::string const& last) -> std::string {
        auto entries = package.entries();
        std::string text(entries[0].bytes.begin(), entries[0].bytes.end());
        auto at = text.find(right);
        auto roles = text.find("\"roles\": {");
        // Without this test a missing roles object could pass unnoticed, because npos + 10 wraps
        // round to 9, a valid position in the text.
        if (at == std::string::npos || roles == std::string::npos)
            return "the manifest text has no arrow digest or roles object: " + text;
        // The replacement comes before the insertion because `at` was found in the unchanged text.
        // Both digests are 64 characters long, so `roles` still holds afterwards. The 10 added to
        // it is the length of `"roles": {`, which puts the new entry just behind the brace.
        text.replace(at, right.size(), last);
        text.insert(roles + 10, "\"arrow\": {\"file\": \"roles/arrow.cur\", \"sha256\": \"" + first + "\"},");
        entries[0].bytes.assign(text.begin(), text.end());
        auto installed = install(testing::write_test_zip(entries), package.manifest);
        return installed ? "ok" : installed.error();
    };
    EXPECT_EQ(with_arrow_twice(right, wrong), "Cursor role checksum does not match: arrow");
    EXPECT_EQ(with_arrow_twice(wrong, right), "ok");
}

TEST_F(Install, InstallsRecordsAndLists)
{
    TestPackage package = TestPackage::valid();
    // A real animated cursor takes the place of the tiny one. seal() renews the digests for the
    // new bytes, but the file name changes after it, so the manifest hash and the version that
    // repeats it are worked out once more.
    auto busy = m_platform.read_file(testing::real_packs_folder() / "capitaine" / "busy.ani", MAX_ROLE_FILE_BYTES);
    ASSERT_TRUE(busy) << busy.error();
    package.roles["busy"].assign(busy->begin(), busy->end());
    package.seal();
    package.manifest.roles["busy"].file = "roles/busy.ani";
    package.manifest.manifest_hash = manifest_hash(package.manifest);
    package.manifest.version = package.manifest.manifest_hash;

    auto installed = install(package);
    ASSERT_TRUE(installed) << installed.error();

    auto catalog = list_packs(m_platform);
    ASSERT_TRUE(catalog);
    ASSERT_EQ(catalog->packs.size(), 1u);
    LocalPack const& pack = catalog->packs[0];
    EXPECT_EQ(pack.id, "ocean-blue");
    EXPECT_EQ(pack.folder, "ocean-blue");
    EXPECT_EQ(pack.name, "Ocean Blue");
    EXPECT_EQ(pack.author_url, "https://example.org/mara");
    EXPECT_EQ(pack.license, "CC BY 4.0");
    EXPECT_EQ(pack.fingerprint, package.manifest.fingerprint);
    EXPECT_TRUE(pack.user);
    ASSERT_EQ(pack.roles.size(), 15u);
    // The record holds the name inside the pack's folder: "roles/busy.ani" in the package becomes
    // "busy.ani" here.
    EXPECT_EQ(pack.roles.at("busy").file, "busy.ani");
    EXPECT_EQ(pack.roles.at("arrow").file, "arrow.cur");
    EXPECT_EQ(pack.preview, pack.roles.at("arrow").preview);
    for (auto const& [key, role] : pack.roles) {
        EXPECT_TRUE(role.preview.starts_with("data:image/png;base64,")) << key;
        EXPECT_TRUE(role.hover.starts_with("data:image/png;base64,")) << key;
        auto written = m_platform.read_file(m_root / "ocean-blue" / role.file, MAX_ROLE_FILE_BYTES);
        ASSERT_TRUE(written) << key;
        EXPECT_EQ(*written, std::string(package.roles[key].begin(), package.roles[key].end())) << key;
    }
    EXPECT_EQ(tree(m_root).count(".ocean-blue-downloading"), 0u);
}

TEST_F(Install, ReinstallReplacesAndNamesStaySorted)
{
    // Packs go in as "beta" (id b), "Alpha" (id a) and later "alpha two" (id ocean-blue). Sorted
    // by id they would list as Alpha, beta, alpha two, so the order expected below tells sorting
    // by name from both.
    for (std::string name : { "beta", "Alpha" }) {
        TestPackage other = TestPackage::valid();
        other.manifest.id = name == "beta" ? "b" : "a";
        other.manifest.name = name;
        other.seal();
        ASSERT_TRUE(install(other));
    }
    TestPackage package = TestPackage::valid();
    package.manifest.name = "alpha two";
    package.manifest.license = "";
    package.seal();
    ASSERT_TRUE(install(package));
    // A leftover staging folder of an interrupted install is replaced, and a second install of the
    // same id replaces the first.
    testing::write_text_file(m_root / ".ocean-blue-downloading" / "stale.cur", "x");
    // The package has no such file. That it is gone afterwards tells replacing the folder from
    // writing over it.
    testing::write_text_file(m_root / "ocean-blue" / "old-file.cur", "x");
    package.roles["arrow"] = testing::tiny_cursor(3);
    package.seal();
    auto again = install(package);
    ASSERT_TRUE(again) << again.error();

    EXPECT_EQ(listed_names(), (std::vector<std::string> { "Alpha", "alpha two", "beta" }));
    auto catalog = *list_packs(m_platform);
    EXPECT_EQ(std::count_if(catalog.packs.begin(), catalog.packs.end(), [](auto const& p) { return p.id == "ocean-blue"; }), 1);
    EXPECT_FALSE(catalog.packs[1].license.has_value());
    // The arrow changed before the last seal, so a record kept from the first install would carry
    // another fingerprint and fail here.
    EXPECT_EQ(catalog.packs[1].fingerprint, package.manifest.fingerprint);
    EXPECT_FALSE(std::filesystem::exists(m_root / "ocean-blue" / "old-file.cur"));
    EXPECT_FALSE(std::filesystem::exists(m_root / ".ocean-blue-downloading"));
}

TEST_F(Install, FailuresChangeNothing)
{
    // An installed pack with the same id, which every failure must leave in place.
    TestPackage installed = TestPackage::valid();
    installed.manifest.name = "Installed";
    installed.seal();
    ASSERT_TRUE(install(installed));
    // Both snapshots are taken once, so a change left by one case also shows in those after it.
    // The tree holds paths only; a rewritten catalog is caught by its text.
    auto const catalog_before = testing::read_text_file(m_app / "user-cursors.json");
    auto const tree_before = tree(m_app);

    TestPackage const valid = TestPackage::valid();
    struct Case {
        std::string name;
        std::function<std::pair<std::vector<unsigned char>, RemoteManifest>()> make;
        std::string expected;
    };
    auto zip = [](TestPackage const& package) { return std::pair { testing::write_test_zip(package.entries()), package.manifest }; };
    std::vector<Case> cases {
        { "role that does not decode",
            [&] {
                TestPackage p = valid;
                p.roles["move"] = std::vector<unsigned char>(100, 7);
                p.seal();
                return zip(p);
            },
            "No supported cursor frame found" },
        { "fingerprint of other files",
            [&] {
                TestPackage p = valid;
                // Set by hand, with only the manifest hash renewed after it: seal() would
                // recompute the fingerprint and leave nothing to refuse.
                p.manifest.fingerprint = std::string(64, 'e');
                p.manifest.manifest_hash = manifest_hash(p.manifest);
                p.manifest.version = p.manifest.manifest_hash;
                return zip(p);
            },
            "Cursor package fingerprint does not match" },
        { "role digest differs",
            [&] {
                TestPackage p = valid;
                p.manifest.roles["help"].sha256 = std::string(64, '1');
                p.manifest.manifest_hash = manifest_hash(p.manifest);
                p.manifest.version = p.manifest.manifest_hash;
                return zip(p);
            },
            "Cursor role checksum does not match: help" },
        { "role stored with a backslash",
            [&] {
                // The verification tests accept a role name stored with a backslash. The install
                // still refuses it, because the role is looked for under the name the manifest
                // gives.
                auto entries = valid.entries();
                for (auto& entry : entries) {
                    if (entry.name == "roles/linkSelect.cur")
                        entry.name = "roles\\linkSelect.cur";
                }
                return std::pair { testing::write_test_zip(entries), valid.manifest };
            },
            "Cursor package is missing roles/linkSelect.cur" },
        { "CRC mismatch",
            [&] {
                auto bytes = testing::write_test_zip(valid.entries());
                // Patched after zipping but before the request is made, so the package checksum
                // fits and the entry's own CRC is what fails on reading.
                testing::set_crc(bytes, "roles/move.cur", 0x12345678);
                return std::pair { bytes, valid.manifest };
            },
            "Could not read roles/move.cur: " },
        { "zip bomb with a lying size",
            [&] {
                TestPackage p = valid;
                // The role is 4096 bytes over the limit and its digest covers that full length,
                // while the headers declare 1000 bytes, well under the limit. The checksum error
                // shows that the bytes read were not the whole role.
                p.roles["move"] = std::vector<unsigned char>(MAX_ROLE_FILE_BYTES + 4096, 0);
                p.seal();
                auto bytes = testing::write_test_zip(p.entries());
                testing::set_declared_size(bytes, "roles/move.cur", 1000);
                return std::pair { bytes, p.manifest };
            },
            "Cursor role checksum does not match: move" },
    };
    for (auto const& test : cases) {
        auto [bytes, manifest] = test.make();
        auto result = install(std::move(bytes), manifest);
        ASSERT_FALSE(result) << test.name;
        EXPECT_TRUE(result.error().starts_with(test.expected)) << test.name << ": " << result.error();
        EXPECT_EQ(testing::read_text_file(m_app / "user-cursors.json"), catalog_before) << test.name;
        EXPECT_EQ(tree(m_app), tree_before) << test.name;
    }
}

TEST_F(Install, UnreadableCatalogStopsBeforeTheExchange)
{
    testing::write_text_file(m_app / "user-cursors.json", "{");
    auto result = install(TestPackage::valid());
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Invalid imported cursor catalog: ")) << result.error();
    // A missing root and an empty one both give the empty set, so neither a pack folder nor a
    // staging folder may remain.
    EXPECT_EQ(tree(m_root), std::set<std::string> {});
    EXPECT_EQ(testing::read_text_file(m_app / "user-cursors.json"), "{");
}

TEST_F(Install, ThroughTheDispatcher)
{
    TestPackage package = TestPackage::valid();
    auto test = testing::request_for(testing::write_test_zip(package.entries()), package.manifest);
    // The JSON is written out by hand, which pins the member names the command reads. The package
    // travels as an array of byte values and its size as a bare number.
    std::string args = R"({"packId":"ocean-blue","packageBytes":)" + testing::json_byte_array(test.bytes) + R"(,"expectedBytes":)" + std::to_string(test.bytes.size())
        + R"(,"packageSha256":")" + test.request.package_sha256 + R"(","manifestHash":")" + test.request.manifest_hash
        + R"(","fingerprint":")" + test.request.fingerprint + R"("})";
    RegistryCursorScheme scheme { m_platform, m_platform, m_platform };
    Context context { m_platform, scheme };
    auto reply = dispatch_command(context, "install_remote_cursor_pack", args);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, "null");
    EXPECT_EQ(listed_names(), std::vector<std::string> { "Ocean Blue" });
}

}

namespace tamsi {

// Another program swaps the staging folder for a link to a folder of its choosing while the
// roles are written: the install fails and nothing lands in that folder or in the library.
TEST_F(Install, StagingSwappedForALinkWritesNothingElsewhere)
{
    class SwappingPlatform : public testing::TestPlatform {
    public:
        using TestPlatform::TestPlatform;
        // Acts just before the first file is written: the real staging folder is moved aside, a
        // link takes over its path, and the write goes on with the path it was given. `swapped`
        // limits this to one time, and it is mutable because the method is const.
        Result<void> write_file_in_folder(std::filesystem::path const& folder, std::string const& name, std::span<char const> bytes) const override
        {
            if (!swapped && !outside.empty()) {
                swapped = true;
                std::filesystem::rename(folder, folder.parent_path() / "moved-staging");
                testing::make_symlink(outside, folder);
            }
            return TestPlatform::write_file_in_folder(folder, name, bytes);
        }
        std::filesystem::path outside;
        mutable bool swapped { false };
    };
    if (testing::running_under_wine())
        GTEST_SKIP() << "Wine shows a host link to a folder as a plain folder, so no swap can be seen";
    SwappingPlatform platform { m_app };
    platform.outside = m_folder.path() / "elsewhere";
    std::filesystem::create_directories(platform.outside);

    auto test = testing::request_for(testing::write_test_zip(TestPackage::valid().entries()), TestPackage::valid().manifest);
    auto result = install_remote_cursor_pack(platform, test.request);
    // Checked first, since without a swap the failure below would say nothing about links.
    ASSERT_TRUE(platform.swapped);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Could not save cursor role ")) << result.error();
    EXPECT_EQ(tree(platform.outside), std::set<std::string> {});
    EXPECT_FALSE(std::filesystem::exists(m_app / "user-cursors.json"));
    EXPECT_FALSE(std::filesystem::exists(m_root / "ocean-blue"));
}

}
