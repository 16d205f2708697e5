/*
 * Checks the catalog of imported packs from text to disk. The first tests feed JSON to the parser
 * and compare the writer's output, so the two are held to one format: exact bytes, exact messages
 * and positions, and which members may be absent. The next ones check the order of the pack list
 * and the replacing of a record by its id. The last group runs read and save against a temporary
 * app folder, and blocks a step of the save by putting a file or folder in its way, to see which
 * error comes back and what stays on disk.
 */
#include "catalog/catalog.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

namespace tamsi {

namespace {

// Builds a user pack with the members these tests compare. The license, roles, fingerprint and
// author URL keep their defaults, so a test that needs one sets it on the result.
LocalPack sample_pack(std::string id, std::string name)
{
    LocalPack pack;
    pack.id = std::move(id);
    pack.name = std::move(name);
    // Reads the member, not the parameter: `id` was moved from two lines above and may no longer
    // hold its text.
    pack.folder = pack.id;
    pack.author = "Imported";
    pack.preview = "data:image/png;base64,AAAA";
    pack.user = true;
    return pack;
}

// Reduces the packs to their names in list order, so one comparison checks both the order and
// which records are left.
std::vector<std::string> names(std::vector<LocalPack> const& packs)
{
    std::vector<std::string> result;
    for (auto const& pack : packs)
        result.push_back(pack.name);
    return result;
}

}

TEST(CatalogFile, PrettyFormIsExact)
{
    LocalCatalog catalog;
    // Covers three cases of string output: quotation marks gain a reverse solidus, while "/" and
    // the two UTF-8 bytes of the accented letter pass through as they are.
    LocalPack pack = sample_pack("neon", "Neon \"Glow\" / \xc3\xa9");
    pack.license = "CC-BY";
    pack.roles["arrow"] = LocalRole { "arrow.cur", "data:p", "data:h", { 3, 31 } };
    catalog.packs.push_back(pack);
    // The second pack has neither license nor roles, which must appear as `null` and `{}` instead
    // of being left out.
    catalog.packs.push_back(sample_pack("empty", "Empty"));

    // The raw string is interrupted for the accented letter because \x escapes mean nothing inside
    // one; the compiler joins the neighbouring literals. Indentation and member order are part of
    // the expectation, so a new or moved member of the format has to be changed here too.
    std::string expected = R"({
  "packs": [
    {
      "id": "neon",
      "name": "Neon \"Glow\" / )" "\xc3\xa9" R"(",
      "folder": "neon",
      "author": "Imported",
      "authorUrl": "",
      "license": "CC-BY",
      "fingerprint": "",
      "preview": "data:image/png;base64,AAAA",
      "roles": {
        "arrow": {
          "file": "arrow.cur",
          "preview": "data:p",
          "hover": "data:h",
          "hotspot": [
            3,
            31
          ]
        }
      },
      "user": true
    },
    {
      "id": "empty",
      "name": "Empty",
      "folder": "empty",
      "author": "Imported",
      "authorUrl": "",
      "license": null,
      "fingerprint": "",
      "preview": "data:image/png;base64,AAAA",
      "roles": {},
      "user": true
    }
  ]
})";
    EXPECT_EQ(write_local_catalog(catalog, JsonStyle::Pretty), expected);
    // An empty list stays on one line as `[]`, with no line break between the brackets.
    EXPECT_EQ(write_local_catalog(LocalCatalog {}, JsonStyle::Pretty), "{\n  \"packs\": []\n}");

    // Reading the exact text back must give an equal catalog, so the writer loses nothing that the
    // comparison covers, such as the absent license of the second pack.
    auto reread = parse_local_catalog(expected);
    ASSERT_TRUE(reread) << reread.error();
    EXPECT_EQ(*reread, catalog);
}

TEST(CatalogFile, OptionalFieldsAndUnknownKeys)
{
    // White space stands before and after the object, unknown members appear at the top, in the
    // pack and in the role, and `license`, `fingerprint` and `user` are absent. None of this may
    // make the parse fail.
    std::string text = R"( {"extra": [1, {"a": null}], "packs": [{"id": "a", "name": "A", "folder": "a", "author": "x",
        "authorUrl": "", "preview": "p", "family": "ignored",
        "roles": {"Arrow": {"file": "f", "preview": "p", "hover": "h", "hotspot": [0, 65535], "more": {}}}}]} 
)";
    auto catalog = parse_local_catalog(text);
    ASSERT_TRUE(catalog) << catalog.error();
    ASSERT_EQ(catalog->packs.size(), 1u);
    LocalPack const& pack = catalog->packs[0];
    EXPECT_EQ(pack.fingerprint, "");
    EXPECT_FALSE(pack.user);
    EXPECT_FALSE(pack.license.has_value());
    // Keys are kept exactly: a capitalised key is not the arrow role.
    EXPECT_EQ(pack.roles.count("arrow"), 0u);
    // 65535 is the largest value a hotspot coordinate can hold; 70000 is refused in the test of
    // invalid texts.
    EXPECT_EQ(pack.roles.at("Arrow").hotspot[1], 65535);
    // Written back with all ten keys, the unknown ones gone.
    std::string written = write_local_catalog(*catalog, JsonStyle::Compact);
    // Both members are searched for as one piece, which also fixes that they are neighbours in
    // this order. The absent fingerprint is written as an empty string, the absent license as
    // `null`.
    EXPECT_NE(written.find(R"("license":null,"fingerprint":"")"), std::string::npos) << written;
    EXPECT_NE(written.find(R"("user":false)"), std::string::npos);
    EXPECT_EQ(written.find("family"), std::string::npos);
    EXPECT_EQ(written.find("extra"), std::string::npos);
}

TEST(CatalogFile, InvalidTextsNameTheProblemAndWhere)
{
    // Fragments for the cases below: the role lacks only `hotspot` and the pack lacks only
    // `roles`, so each case adds the one part it wants to get wrong.
    std::string const role = R"("file":"f","preview":"p","hover":"h")";
    std::string const pack = R"("id":"a","name":"A","folder":"a","author":"x","authorUrl":"","preview":"p")";
    struct Case {
        std::string text;
        std::string message;
    };
    // Columns count bytes from 1. In `{"packs": []} {}` the first object takes 13 bytes and the
    // space is the 14th, so the second brace is reported at column 15. The case with a zero byte
    // passes its length, 14, because the string would otherwise end before that byte. In the deep
    // nesting the first bracket is at column 11, so column 138 is the 128th bracket, inside the
    // outer object.
    std::vector<Case> cases {
        { "{}", "missing field `packs` at line 1 column 2" },
        { "", "EOF while parsing a value at line 1 column 0" },
        { "{\"packs\": []}\n x", "trailing characters at line 2 column 2" },
        { "{\"packs\": []} {}", "trailing characters at line 1 column 15" },
        { std::string("{\"packs\": []}\0", 14), "trailing characters at line 1 column 14" },
        { "{\"packs\": [], \"packs\": []}", "duplicate field `packs` at line 1 column 15" },
        { "{\"packs\": {}}", "invalid type: map, expected a sequence at line 1 column 11" },
        { "{\"packs\": [{" + pack + ",\"roles\":{}, \"id\":\"b\"}]}", "duplicate field `id`" },
        { "{\"packs\": [{" + pack + "}]}", "missing field `roles`" },
        { "{\"packs\": [{" + pack + ",\"roles\":{},\"user\":1}]}", "invalid type: integer `1`, expected a boolean" },
        { "{\"packs\": [{" + pack + ",\"roles\":{},\"license\":5}]}", "invalid type: integer `5`, expected a string" },
        { "{\"packs\": [{" + pack + ",\"roles\":{\"arrow\":{" + role + "}}}]}", "missing field `hotspot`" },
        { "{\"packs\": [{" + pack + ",\"roles\":{\"arrow\":{" + role + ",\"hotspot\":[3]}}}]}", "invalid length 1, expected an array of length 2" },
        { "{\"packs\": [{" + pack + ",\"roles\":{\"arrow\":{" + role + ",\"hotspot\":[1,2,3]}}}]}", "invalid length 3, expected an array of length 2" },
        { "{\"packs\": [{" + pack + ",\"roles\":{\"arrow\":{" + role + ",\"hotspot\":[70000,1]}}}]}", "invalid value: integer `70000`, expected u16" },
        { "{\"packs\": [{" + pack + ",\"roles\":{\"arrow\":{" + role + ",\"hotspot\":[-1,1]}}}]}", "invalid value: integer `-1`, expected u16" },
        { "{\"packs\": [{" + pack + ",\"roles\":{\"arrow\":{" + role + ",\"hotspot\":[1.5,1]}}}]}", "invalid type: floating point `1.5`, expected u16" },
        { "{\"packs\": [{" + pack + ",\"roles\":{\"arrow\":{" + role + ",\"file\":\"g\",\"hotspot\":[1,1]}}}]}", "duplicate field `file`" },
        { "{\"packs\": [\"\xff\"]}", "invalid unicode code point at line 1 column 12" },
        { "{\"packs\": [}", "expected value at line 1 column 12" },
        // Nesting far deeper than any catalog, as a hostile file has it: refused where it goes too deep.
        { "{\"packs\": " + std::string(200000, '[') + std::string(200000, ']') + "}", "recursion limit exceeded at line 1 column 138" },
    };
    for (auto const& test : cases) {
        auto catalog = parse_local_catalog(test.text);
        ASSERT_FALSE(catalog) << test.text;
        // Searches for a part of the error because many cases leave out the position; the next
        // check makes sure that a position is there all the same.
        EXPECT_NE(catalog.error().find(test.message), std::string::npos) << "text: " << test.text << "\nerror: " << catalog.error();
        EXPECT_NE(catalog.error().find(" at line "), std::string::npos) << catalog.error();
    }
}

TEST(CatalogFile, EveryRequiredFieldIsRequired)
{
    std::vector<std::pair<std::string, std::string>> const pack_fields { { "id", R"("a")" }, { "name", R"("A")" },
        { "folder", R"("a")" }, { "author", R"("x")" }, { "authorUrl", R"("")" }, { "preview", R"("p")" } };
    std::vector<std::pair<std::string, std::string>> const role_fields { { "file", R"("f")" }, { "preview", R"("p")" },
        { "hover", R"("h")" }, { "hotspot", "[1,2]" } };
    // Joins the fields into JSON members and skips the one named `left_out`; an empty name skips
    // none. Leaving out `file` from the role fields gives
    // `"preview":"p","hover":"h","hotspot":[1,2]`. The comma depends on the text so far, not on
    // the index, so skipping the first field leaves no stray comma.
    auto members = [](auto const& fields, std::string const& left_out) {
        std::string text;
        for (auto const& [name, value] : fields) {
            if (name != left_out)
                text += (text.empty() ? "" : ",") + ("\"" + name + "\":" + value);
        }
        return text;
    };
    auto catalog_text = [&](std::string const& pack_left_out, std::string const& role_left_out) {
        std::string roles = "{\"arrow\":{" + members(role_fields, role_left_out) + "}}";
        std::string pack = members(pack_fields, pack_left_out);
        // `roles` is not among the pack fields, since its value depends on the role's own
        // omission, so leaving it out is handled here.
        if (pack_left_out != "roles")
            pack += ",\"roles\":" + roles;
        return "{\"packs\":[{" + pack + "}]}";
    };
    // The complete text must parse first. Otherwise the failures below could come from a mistake
    // in the building of the text instead of from the missing field.
    ASSERT_TRUE(parse_local_catalog(catalog_text("", ""))) << catalog_text("", "");

    std::vector<std::string> pack_required { "roles" };
    for (auto const& field : pack_fields)
        pack_required.push_back(field.first);
    for (auto const& name : pack_required) {
        auto catalog = parse_local_catalog(catalog_text(name, ""));
        ASSERT_FALSE(catalog) << "pack without " << name;
        EXPECT_NE(catalog.error().find("missing field `" + name + "`"), std::string::npos) << catalog.error();
    }
    // Here the pack is complete, so for `preview`, which packs and roles both have, the error can
    // only come from the role.
    for (auto const& [name, value] : role_fields) {
        auto catalog = parse_local_catalog(catalog_text("", name));
        ASSERT_FALSE(catalog) << "role without " << name;
        EXPECT_NE(catalog.error().find("missing field `" + name + "`"), std::string::npos) << catalog.error();
    }
}

TEST(CatalogOrder, NamesSortWithAsciiFoldingAndStability)
{
    std::vector<LocalPack> packs { sample_pack("1", "beta"), sample_pack("2", "Alpha"), sample_pack("3", "alpha"),
        sample_pack("4", "\xc3\x89toile"), sample_pack("5", "zulu"), sample_pack("6", "alph") };
    sort_packs_by_name(packs);
    // "Alpha" and "alpha" compare equal and keep their input order. Only ASCII letters are folded:
    // the accented name begins with byte 0xC3, which is above "z" (0x7A), so it comes after
    // "zulu".
    EXPECT_EQ(names(packs), (std::vector<std::string> { "alph", "Alpha", "alpha", "beta", "zulu", "\xc3\x89toile" }));

    // The same two equal names in the opposite order must stay that way. This tells a stable sort
    // from one that breaks ties by case.
    std::vector<LocalPack> reversed { sample_pack("3", "alpha"), sample_pack("1", "beta"), sample_pack("2", "Alpha") };
    sort_packs_by_name(reversed);
    EXPECT_EQ(names(reversed), (std::vector<std::string> { "alpha", "Alpha", "beta" }));
}

TEST(CatalogOrder, PutReplacesEveryRecordWithTheId)
{
    std::vector<LocalPack> packs { sample_pack("a", "one"), sample_pack("b", "two"), sample_pack("a", "three") };
    // Both records with id "a" go, and the new one lands at the end instead of in the place of the
    // first.
    put_pack_record(packs, sample_pack("a", "new"));
    EXPECT_EQ(names(packs), (std::vector<std::string> { "two", "new" }));
}

class CatalogStore : public ::testing::Test {
protected:
    testing::TempFolder m_folder;
    // Must be declared after the temporary folder, because members are initialised in order of
    // declaration and this one uses its path. The "app" folder inside is not made in advance,
    // which the first test relies on.
    testing::TestPlatform m_platform { m_folder.path() / "app" };
    std::filesystem::path catalog_path() const { return m_folder.path() / "app" / "user-cursors.json"; }
    // The system's text for a folder opened as a file: "Is a directory" on Linux, access denied on Windows.
    std::string folder_as_file_error() const { return m_platform.read_file(m_folder.path(), MAX_CATALOG_FILE_BYTES).error(); }
};

TEST_F(CatalogStore, MissingCatalogReadsEmptyAndSaveCreatesFolders)
{
    auto empty = read_imported_catalog(m_platform);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->packs.empty());
    // Reading must have no side effect: a missing catalog counts as empty, and the folder is
    // created by the save only.
    EXPECT_FALSE(std::filesystem::exists(m_folder.path() / "app"));

    LocalCatalog catalog;
    catalog.packs.push_back(sample_pack("a", "A"));
    ASSERT_TRUE(save_imported_catalog(m_platform, catalog));
    EXPECT_EQ(testing::read_text_file(catalog_path()), write_local_catalog(catalog, JsonStyle::Pretty));
    // The temporary file must be gone after a successful save, having become the catalog by a
    // rename.
    EXPECT_FALSE(std::filesystem::exists(m_folder.path() / "app" / "user-cursors.json.tmp"));
    EXPECT_EQ(*read_imported_catalog(m_platform), catalog);
}

TEST_F(CatalogStore, StaleTemporaryFileIsOverwritten)
{
    // Far longer than the catalog saved next. If the save wrote over the old bytes without cutting
    // the file short, the rest of the x's would follow the JSON and the read below would fail.
    testing::write_text_file(m_folder.path() / "app" / "user-cursors.json.tmp", std::string(100000, 'x'));
    LocalCatalog catalog;
    catalog.packs.push_back(sample_pack("a", "A"));
    ASSERT_TRUE(save_imported_catalog(m_platform, catalog));
    EXPECT_EQ(*read_imported_catalog(m_platform), catalog);
}

TEST_F(CatalogStore, FailedSaveLeavesThePreviousCatalog)
{
    LocalCatalog old_catalog;
    old_catalog.packs.push_back(sample_pack("old", "Old"));
    ASSERT_TRUE(save_imported_catalog(m_platform, old_catalog));
    LocalCatalog new_catalog;
    new_catalog.packs.push_back(sample_pack("new", "New"));

    // The temporary file cannot be written: a folder has its name.
    std::filesystem::create_directories(m_folder.path() / "app" / "user-cursors.json.tmp" / "x");
    auto saved = save_imported_catalog(m_platform, new_catalog);
    ASSERT_FALSE(saved);
    // The expected ending is obtained by reading a folder as a file, so the comparison follows the
    // wording of the system the test runs on.
    EXPECT_EQ(saved.error(), "Could not save import catalog: " + folder_as_file_error());
    // The failure comes before the rename, so the old catalog must still be readable in full.
    EXPECT_EQ(*read_imported_catalog(m_platform), old_catalog);
}

TEST_F(CatalogStore, FailedRenameReportsFinishError)
{
    // The catalog path is a non-empty folder, so the rename over it fails.
    std::filesystem::create_directories(catalog_path() / "keep");
    auto saved = save_imported_catalog(m_platform, LocalCatalog {});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Could not finish import catalog: Is a directory (os error 21)");
    // The folder in the way must keep its content: a failed save may not clear the target to make
    // room.
    EXPECT_TRUE(std::filesystem::exists(catalog_path() / "keep"));

    auto read = read_imported_catalog(m_platform);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "Could not read imported cursor catalog: " + folder_as_file_error());
}

TEST_F(CatalogStore, CreateFolderFailure)
{
    // A file where the app data folder should be.
    testing::write_text_file(m_folder.path() / "app", "not a folder");
    auto saved = save_imported_catalog(m_platform, LocalCatalog {});
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("Could not create import directory: ")) << saved.error();
    // Error 17 says that the path exists and 20 that it is not a folder. Either can describe a
    // file in the folder's place, so both are accepted.
    EXPECT_TRUE(saved.error().ends_with("(os error 17)") || saved.error().ends_with("(os error 20)")) << saved.error();
}

TEST_F(CatalogStore, InvalidCatalogIsReportedAndLeftAlone)
{
    // Valid JSON, but without the required list, so the error comes from the catalog's rules. The
    // parser's message and position follow the prefix unchanged.
    testing::write_text_file(catalog_path(), "{}");
    auto read = read_imported_catalog(m_platform);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "Invalid imported cursor catalog: missing field `packs` at line 1 column 2");
    // The bad file must keep its bytes, so that a failed read does not destroy what the user might
    // still recover.
    EXPECT_EQ(testing::read_text_file(catalog_path()), "{}");
}

TEST_F(CatalogStore, UnresolvableAppDataFolder)
{
    // From here on the lookup of the app data folder fails, before any file is touched. Read and
    // save must both report it with the same prefix and pass on the platform's reason.
    m_platform.set_app_data_error("no home folder");
    EXPECT_EQ(read_imported_catalog(m_platform).error(), "Import catalog is unavailable: no home folder");
    EXPECT_EQ(save_imported_catalog(m_platform, LocalCatalog {}).error(), "Import catalog is unavailable: no home folder");
}

}
