// The package builder's side of the catalog: which files of a folder make a pack, and the package
// folder a catalog serves.
#include "catalog/roles.hpp"
#include "remote/package_publisher.hpp"
#include "temp_folder.hpp"
#include "tiny_cursor.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tamsi {

class PackageBuilder : public ::testing::Test {
protected:
    testing::TempFolder m_folder;
    // The platform's own folder lies beside the pack folders, so neither shows up in the other.
    testing::TestPlatform m_platform { m_folder.path() / "app" };

    // A folder with one file per role of the table, by role key, except `left_out`.
    std::filesystem::path pack_folder(std::string const& name, std::string_view left_out = {})
    {
        auto folder = m_folder.path() / name;
        std::filesystem::create_directories(folder);
        // The first role gets shade 9, the second 18, and so on, which keeps the files different.
        // The shade also advances for the role left out, so the other files have the same content
        // whichever role is missing.
        unsigned char shade = 0;
        for (auto const& role : role_table) {
            auto bytes = testing::tiny_cursor(shade += 9);
            if (role.key != left_out)
                testing::write_text_file(folder / (std::string(role.key) + ".cur"), std::string(bytes.begin(), bytes.end()));
        }
        return folder;
    }
};

TEST_F(PackageBuilder, OnlyOptionalRolesMayBeLeftOut)
{
    // Takes every role of the table in turn, each in a folder of its own, so a role added later is
    // covered without touching the test.
    for (auto const& role : role_table) {
        auto folder = pack_folder(std::string("without-") + std::string(role.key), role.key);
        auto files = find_role_files(m_platform, folder);
        if (role.required) {
            ASSERT_FALSE(files) << role.key;
            EXPECT_EQ(files.error(), fmt::format("{} has no cursor file for the required role {} (such as {}.cur)", folder.string(), role.key, role.key));
        } else {
            ASSERT_TRUE(files) << files.error();
            // The missing optional role is simply absent from the result; it gets no empty entry.
            EXPECT_EQ(files->size(), role_table.size() - 1);
            EXPECT_FALSE(files->contains(std::string(role.key)));
        }
    }
}

TEST_F(PackageBuilder, RoleFilesAreNamedByKeyWithACursorExtension)
{
    // busy is left out here so that busy.ANI is its only file and does not count as a second one.
    auto folder = pack_folder("pack", "busy");
    testing::write_text_file(folder / "busy.ANI", "animated");
    // Needs a file system that tells upper from lower case; elsewhere this would overwrite
    // arrow.cur.
    testing::write_text_file(folder / "Arrow.cur", "not a role: keys are compared byte for byte");
    testing::write_text_file(folder / "help.png", "not a cursor file");
    // A folder with a fitting name is no role file, so move still has just one candidate.
    std::filesystem::create_directory(folder / "move.ani");
    auto files = find_role_files(m_platform, folder);
    ASSERT_TRUE(files) << files.error();
    EXPECT_EQ(files->at("busy"), folder / "busy.ANI");
    EXPECT_EQ(files->at("help"), folder / "help.cur");
    EXPECT_EQ(files->at("move"), folder / "move.cur");

    // With both help.cur and help.ani present neither is preferred: the search fails and names the
    // role.
    testing::write_text_file(folder / "help.ani", "a second file for help");
    EXPECT_EQ(find_role_files(m_platform, folder).error(), folder.string() + " has more than one cursor file for help");
    EXPECT_EQ(find_role_files(m_platform, m_folder.path() / "gone").error(),
        "Could not read " + (m_folder.path() / "gone").string() + ": No such file or directory (os error 2)");
}

TEST_F(PackageBuilder, PublishedFolderHoldsPackageImagesAndEntry)
{
    auto folder = pack_folder("source", "personSelect");
    // The result is dereferenced at once, which works because personSelect is an optional role.
    PackageSource source { "tiny", "Tiny", "Me", "https://example.invalid/me", std::nullopt, *find_role_files(m_platform, folder) };
    auto out = m_folder.path() / "out";
    auto entry = publish_cursor_package(m_platform, source, { "Tiny family", "Blue" }, out);
    ASSERT_TRUE(entry) << entry.error();

    // The entry on disk is the one returned, in the catalog's two-space form.
    std::string text = testing::read_text_file(out / "tiny.json");
    EXPECT_EQ(text, write_catalog_entry(*entry));
    EXPECT_TRUE(text.starts_with("{\n  \"id\": \"tiny\",\n  \"name\": \"Tiny\",\n  \"author\": \"Me\",\n")) << text;
    auto read = parse_catalog_entry(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, *entry);

    std::string package = testing::read_text_file(out / "tiny.zip");
    EXPECT_EQ(entry->package_bytes, package.size());
    // The addresses in the entry are relative to the folder that holds tiny.json, so the published
    // folder can be served from anywhere.
    EXPECT_EQ(entry->package_url, "tiny.zip");
    EXPECT_EQ(entry->family, "Tiny family");
    EXPECT_EQ(entry->variant, "Blue");
    EXPECT_EQ(entry->link_preview, "tiny/linkSelect.png");
    EXPECT_EQ(entry->roles.size(), role_table.size() - 1);
    EXPECT_EQ(entry->roles.at("arrow").hover, "tiny/arrow-hover.png");
    // These are the first four bytes of the PNG signature. The hex escape ends by itself, since P
    // is not a hex digit.
    EXPECT_TRUE(testing::read_text_file(out / "tiny" / "arrow.png").starts_with("\x89PNG"));
    EXPECT_TRUE(testing::read_text_file(out / "tiny" / "locationSelect-hover.png").starts_with("\x89PNG"));
    // A role missing from the source gets no image, just as it gets no entry in `roles`.
    EXPECT_FALSE(std::filesystem::exists(out / "tiny" / "personSelect.png"));
}

TEST(CatalogEntry, OnlyWhatAnInstallNeedsIsRequired)
{
    // The unknown member "extra" is skipped, and the absent ones fall back to nullopt or an empty
    // string.
    auto entry = parse_catalog_entry(R"({"id": "a", "fingerprint": "f", "manifestHash": "m", "packageSha256": "s", "extra": [1]})");
    ASSERT_TRUE(entry) << entry.error();
    EXPECT_EQ(entry->package_bytes, std::nullopt);
    EXPECT_EQ(entry->name, "");
    // Column 52 is the closing brace: only there is it certain that the field will not come.
    EXPECT_EQ(parse_catalog_entry(R"({"id": "a", "fingerprint": "f", "manifestHash": "m"})").error(), "missing field `packageSha256` at line 1 column 52");
    // Column 13 is the opening quote of the second "id". A repeated field is an error here, unlike
    // a repeated role key in a package manifest, where the last value counts.
    EXPECT_EQ(parse_catalog_entry(R"({"id": "a", "id": "b"})").error(), "duplicate field `id` at line 1 column 13");
    // Column 29 is the minus sign, the start of the rejected value.
    EXPECT_EQ(parse_catalog_entry(R"({"id": "a", "packageBytes": -1})").error(), "invalid value: integer `-1`, expected u64 at line 1 column 29");
}

}
