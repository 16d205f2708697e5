/*
 * Checks the listing of the cursor library, both as records and as a ready JSON reply, against an
 * app folder inside a temporary folder. Listing reads the stored catalog and also deletes a
 * leftover folder of bundled cursors, so the tests look at the disk as well as at the result. The
 * two listings are held to the same records and the same error texts.
 */
#include "catalog/library.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

namespace tamsi {

// Members are initialized in the order of declaration: m_app needs the path of m_folder, and
// m_platform needs m_app.
class Library : public ::testing::Test {
protected:
    testing::TempFolder m_folder;
    std::filesystem::path m_app = m_folder.path() / "app";
    testing::TestPlatform m_platform { m_app };
};

TEST_F(Library, FreshInstallationListsNothingAndCreatesNothing)
{
    auto catalog = list_packs(m_platform);
    ASSERT_TRUE(catalog);
    EXPECT_TRUE(catalog->packs.empty());
    EXPECT_FALSE(std::filesystem::exists(m_app));
    EXPECT_EQ(*library_root(m_platform), m_app / "cursor-imports");
}

TEST_F(Library, BundledFolderIsDeletedButAFileOfThatNameIsKept)
{
    testing::write_text_file(m_app / "bundled-cursors" / "pack" / "arrow.cur", "x");
    LocalCatalog stored;
    LocalPack escaping;
    escaping.id = "gone";
    escaping.name = "Gone";
    escaping.folder = "../elsewhere";
    stored.packs.push_back(escaping);
    ASSERT_TRUE(save_imported_catalog(m_platform, stored));

    auto catalog = list_packs(m_platform);
    ASSERT_TRUE(catalog);
    EXPECT_FALSE(std::filesystem::exists(m_app / "bundled-cursors"));
    // Records are listed as stored, even one whose folder escapes the library.
    EXPECT_EQ(*catalog, stored);

    // A file can be written under this name because the first listing removed the folder. The
    // second listing must tell the two apart and leave the file.
    testing::write_text_file(m_app / "bundled-cursors", "a file");
    ASSERT_TRUE(list_packs(m_platform));
    EXPECT_TRUE(std::filesystem::is_regular_file(m_app / "bundled-cursors"));
}

// The same cause gets a different prefix from each function, as one looks for the catalog and the
// other for the import folder.
TEST_F(Library, UnresolvableAppDataFolder)
{
    m_platform.set_app_data_error("no home");
    EXPECT_EQ(list_packs(m_platform).error(), "Import catalog is unavailable: no home");
    EXPECT_EQ(library_root(m_platform).error(), "Import directory is unavailable: no home");
}

// The listing's reply, made from the catalog text without its records, answers as the records do.
TEST_F(Library, JsonListingAnswersAsTheRecordListingDoes)
{
    EXPECT_EQ(list_packs_json(m_platform), std::string(R"({"packs":[]})"));
    EXPECT_FALSE(std::filesystem::exists(m_app));

    LocalCatalog stored;
    LocalPack pack;
    pack.id = "neon";
    pack.name = "Neon \"Glow\" \xc3\xa9\n";
    pack.folder = "neon";
    pack.roles["busy"] = { "busy.ani", "p", "h", { 1, 2 } };
    pack.roles["arrow"] = { "arrow.cur", "p", "h", { 3, 4 } };
    stored.packs.push_back(pack);
    ASSERT_TRUE(save_imported_catalog(m_platform, stored));
    testing::write_text_file(m_app / "bundled-cursors" / "pack" / "arrow.cur", "x");
    EXPECT_EQ(list_packs_json(m_platform), write_local_catalog(stored, JsonStyle::Compact));
    EXPECT_FALSE(std::filesystem::exists(m_app / "bundled-cursors"));

    // The record breaks off at the number in place of the id: {"packs": [ takes 11 columns and the
    // 1 stands at column 19. Comparing with list_packs first ties the two listings together, and
    // the literal then fixes the wording.
    testing::write_text_file(m_app / "user-cursors.json", R"({"packs": [{"id": 1}]})");
    auto reply = list_packs_json(m_platform);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), list_packs(m_platform).error());
    EXPECT_EQ(reply.error(), "Invalid imported cursor catalog: invalid type: integer `1`, expected a string at line 1 column 19");

    m_platform.set_app_data_error("no home");
    EXPECT_EQ(list_packs_json(m_platform).error(), "Import catalog is unavailable: no home");
}

}
