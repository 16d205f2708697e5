/*
 * Imports cursor schemes from folders on the disk and compares the returned catalog, the library
 * folder and the error texts with what is expected. The fixture's tests write schemes into a
 * temporary folder, omit or spoil a file where a failure is wanted, and hand the picked path to
 * the import as UTF-8. What an import leaves behind lives in the app folder given to the
 * TestPlatform, as user-cursors.json and cursor-imports, so a second import through the same
 * platform meets the results of the first. One test takes the JSON command route instead, and the
 * last one imports real packs.
 */
#include "catalog/library.hpp"
#include "scheme/registry_scheme.hpp"
#include "commands/commands.hpp"
#include "importer/import.hpp"
#include "importer/pack_id.hpp"
#include "scripted_platform.hpp"
#include "temp_folder.hpp"
#include "tiny_cursor.hpp"

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <functional>

namespace tamsi {

namespace {

// The values are the names scheme() writes, so a file it skips is still named by the script and
// the import reports that role as missing. Busy.ANI alone has capitals, which lets a test see that
// the library stores it as busy.ani.
std::string const REQUIRED_STRINGS = "pointer=arrow.cur\nhelp=help.cur\nwork=work.cur\nbusy=Busy.ANI\ncross=cross.cur\ntext=text.cur\n"
                                     "hand=hand.cur\nunavailable=no.cur\nvert=vert.cur\nhorz=horz.cur\ndgn1=dgn1.cur\ndgn2=dgn2.cur\n"
                                     "move=move.cur\nalternate=alt.cur\nlink=link.cur\n";

}

class Import : public ::testing::Test {
protected:
    // Declared first because the paths and the platform below are built from it; members are
    // initialised in this order and destroyed in reverse, so the folder outlives the platform.
    testing::TempFolder m_folder;
    std::filesystem::path m_app = m_folder.path() / "app";
    std::filesystem::path m_library = m_app / "cursor-imports";
    // The parent is resolved before "picked" is added, because canonical() fails on a path that
    // does not exist and scheme() creates this one later. Expected ids and error texts are built
    // from this spelling.
    std::filesystem::path m_picked = std::filesystem::canonical(m_folder.path()) / "picked";
    testing::TestPlatform m_platform { m_app };

    // A scheme folder with all fifteen required files; `skip` leaves one file out.
    void scheme(std::filesystem::path const& folder, std::string const& name, std::string const& skip = {})
    {
        // The start depends on the name's length and each written file adds 3, so "Neon" passes 7,
        // 10 and so on up to 49, while "Amber" starts at 8. Names of equal length give the same
        // series.
        unsigned char shade = static_cast<unsigned char>(name.size());
        for (auto file : { "arrow.cur", "help.cur", "work.cur", "Busy.ANI", "cross.cur", "text.cur", "hand.cur", "no.cur", "vert.cur", "horz.cur",
                 "dgn1.cur", "dgn2.cur", "move.cur", "alt.cur", "link.cur" }) {
            if (file == skip)
                continue;
            auto bytes = testing::tiny_cursor(shade += 3);
            testing::write_text_file(folder / file, std::string(bytes.begin(), bytes.end()));
        }
        // The script lists all fifteen files even when one was skipped above; that mismatch is
        // what makes the scheme fail.
        testing::write_text_file(folder / "Install.inf", "[Strings]\r\nscheme_name = \"" + name + "\"\r\n" + REQUIRED_STRINGS);
    }

    std::vector<std::string> names(LocalCatalog const& catalog)
    {
        std::vector<std::string> result;
        for (auto const& pack : catalog.packs)
            result.push_back(pack.name);
        return result;
    }
};

TEST_F(Import, ImportsEverySchemeAndReplacesOnTheSecondImport)
{
    // "b" is written before "a", so the expected order, Amber first, cannot come from the order of
    // creation.
    scheme(m_picked / "b", "Neon");
    scheme(m_picked / "a" / "sub", "Amber");
    auto first = import_cursor_folder(m_platform, utf8_from_path(m_picked));
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(names(first->catalog), (std::vector<std::string> { "Amber", "Neon" }));
    ASSERT_EQ(first->imported.size(), 2u);
    EXPECT_EQ(first->imported[0].name, "Amber"); // a/sub/Install.inf sorts before b/Install.inf

    LocalPack const& neon = first->catalog.packs[1];
    EXPECT_EQ(neon.id, imported_pack_id(utf8_from_path(m_picked), "Neon"));
    EXPECT_EQ(neon.folder, neon.id);
    EXPECT_EQ(neon.author, "Imported");
    EXPECT_EQ(neon.author_url, "");
    EXPECT_FALSE(neon.license.has_value());
    EXPECT_EQ(neon.fingerprint.size(), 64u);
    EXPECT_EQ(neon.roles.size(), 15u);
    // The source file is Busy.ANI; the name in the library is lower case, ending included.
    EXPECT_EQ(neon.roles.at("busy").file, "busy.ani");
    EXPECT_EQ(neon.preview, neon.roles.at("arrow").preview);
    EXPECT_TRUE(std::filesystem::is_regular_file(m_library / neon.id / "busy.ani"));
    // Fifteen entries for fifteen roles: Install.inf itself is not copied into the library.
    EXPECT_EQ(testing::entry_names(m_library / neon.id).size(), 15u);

    // A stale staging folder of the same scheme goes; the second import replaces the first.
    testing::write_text_file(m_library / ("." + neon.id + "-importing") / "stale.cur", "x");
    auto second = import_cursor_folder(m_platform, utf8_from_path(m_picked));
    ASSERT_TRUE(second) << second.error();
    // Comparing whole catalogs also pins the ids and fingerprints, which must not change when the
    // same folder is imported again.
    EXPECT_EQ(second->catalog, first->catalog);
    EXPECT_EQ(testing::entry_names(m_library), (std::set<std::string> { first->catalog.packs[0].id, neon.id }));

    // The same folder elsewhere gives other ids.
    std::filesystem::copy(m_picked, m_folder.path() / "copy", std::filesystem::copy_options::recursive);
    auto copy = import_cursor_folder(m_platform, utf8_from_path(m_folder.path() / "copy"));
    ASSERT_TRUE(copy) << copy.error();
    // An id is made from the picked path and the scheme name, so two schemes from a second path
    // add two packs to the two already there.
    EXPECT_EQ(copy->catalog.packs.size(), 4u);
}

TEST_F(Import, FailedSchemesAreSkippedWhileAnotherSucceeds)
{
    scheme(m_picked / "good", "Good");
    scheme(m_picked / "bad", "Bad", "Busy.ANI");
    auto imported = import_cursor_folder(m_platform, utf8_from_path(m_picked));
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_EQ(names(imported->catalog), std::vector<std::string> { "Good" });
    EXPECT_EQ(imported->skipped, std::vector<std::string> { utf8_from_path(m_picked / "bad" / "Install.inf") + " is missing busy" });

    // A separate app folder starts without a catalog, so the missing user-cursors.json below shows
    // that an import in which no scheme succeeds writes none.
    testing::TestPlatform other(m_folder.path() / "other-app");
    auto only_bad = import_cursor_folder(other, utf8_from_path(m_picked / "bad"));
    ASSERT_FALSE(only_bad);
    EXPECT_EQ(only_bad.error(), utf8_from_path(m_picked / "bad" / "Install.inf") + " is missing busy");
    EXPECT_FALSE(std::filesystem::exists(m_folder.path() / "other-app" / "user-cursors.json"));
}

// A scheme that fails while its files are copied and decoded leaves no staging folder behind: the
// library holds what it held before, and the next change finds nothing interrupted.
TEST_F(Import, AFailedSchemeLeavesNothingInTheLibrary)
{
    // A pack imported first gives the library something to lose; comparing with an empty library
    // would not show that earlier packs survive.
    scheme(m_picked / "earlier", "Earlier");
    ASSERT_TRUE(import_cursor_folder(m_platform, utf8_from_path(m_picked / "earlier")));
    auto before = testing::entry_names(m_library);
    struct Case {
        char const* label;
        // Runs after scheme() has written a complete folder, so the one spoiled file is the sole
        // reason for the failure.
        std::function<void(std::filesystem::path const&)> spoil;
        std::string error;
    };
    Case const cases[] = {
        { "a role file that is no cursor", [](auto const& folder) { testing::write_text_file(folder / "Busy.ANI", "not a cursor"); },
            "No supported cursor frame found" },
        { "a role file past the library's cursor size",
            [](auto const& folder) { std::filesystem::resize_file(folder / "Busy.ANI", MAX_CURSOR_FILE_BYTES + 1); }, testing::file_too_large_text() },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.label);
        // The label serves as folder name and scheme name too, so the cases do not share files.
        auto folder = m_picked / test.label;
        scheme(folder, test.label);
        test.spoil(folder);
        auto imported = import_cursor_folder(m_platform, utf8_from_path(folder));
        ASSERT_FALSE(imported);
        EXPECT_NE(imported.error().find(test.error), std::string::npos) << imported.error();
        EXPECT_EQ(testing::entry_names(m_library), before);
    }
}

TEST_F(Import, SchemesWithTheSameNameShareOneEntry)
{
    scheme(m_picked / "one", "Twin");
    scheme(m_picked / "two", "Twin");
    // Both schemes are picked through the same parent, and the subfolder is no part of the id, so
    // "Twin" gives one id twice. The list of imported packs must hold it once as well, not just
    // the catalog.
    auto imported = import_cursor_folder(m_platform, utf8_from_path(m_picked));
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_EQ(imported->catalog.packs.size(), 1u);
    EXPECT_EQ(imported->imported.size(), 1u);
}

TEST_F(Import, PickedPathErrors)
{
    testing::write_text_file(m_folder.path() / "file.txt", "x");
    auto cursors_only = m_folder.path() / "cursors-only";
    auto bytes = testing::tiny_cursor(1);
    testing::write_text_file(cursors_only / "arrow.cur", std::string(bytes.begin(), bytes.end()));
    struct Case {
        std::filesystem::path path;
        std::string error;
    };
    std::vector<Case> cases {
        { m_folder.path() / "file.txt", "Select a folder containing an Install.inf cursor scheme" },
        { m_folder.path() / "missing", "Selected folder is unavailable: " + testing::file_not_found_text() },
        { cursors_only, "No .inf cursor scheme found in the selected folder" },
    };
    for (auto const& test : cases) {
        auto imported = import_cursor_folder(m_platform, utf8_from_path(test.path));
        ASSERT_FALSE(imported) << test.path;
        EXPECT_EQ(imported.error(), test.error);
    }
}

TEST_F(Import, CorruptCatalogStopsBeforeAnyScheme)
{
    scheme(m_picked, "Neon");
    // This is valid JSON of the wrong shape: a number where the packs belong. The library folder
    // must not exist afterwards, which shows that the catalog is read before any scheme is copied.
    testing::write_text_file(m_app / "user-cursors.json", "{\"packs\": 1}");
    auto imported = import_cursor_folder(m_platform, utf8_from_path(m_picked));
    ASSERT_FALSE(imported);
    EXPECT_TRUE(imported.error().starts_with("Invalid imported cursor catalog: ")) << imported.error();
    EXPECT_FALSE(std::filesystem::exists(m_library));
}

TEST_F(Import, ThroughTheDispatcher)
{
    // The script's line becomes scheme_name = "Neon "Glow"". Stripping the quotes at both ends
    // leaves Neon "Glow, with one inner quote, which the JSON reply then escapes.
    scheme(m_picked, "Neon \"Glow\"");
    RegistryCursorScheme scheme { m_platform, m_platform, m_platform };
    Context context { m_platform, scheme };
    // The path as a JSON string: a Windows path's backslashes escaped.
    rapidjson::StringBuffer args;
    rapidjson::Writer<rapidjson::StringBuffer> writer(args);
    std::string const picked = utf8_from_path(m_picked);
    writer.StartObject();
    writer.Key("path");
    writer.String(picked.data(), static_cast<rapidjson::SizeType>(picked.size()));
    writer.EndObject();
    auto replied = dispatch_command(context, "import_cursor_folder", args.GetString());
    ASSERT_TRUE(replied) << replied.error();
    std::string reply = replied->str();
    EXPECT_TRUE(reply.starts_with("{\"packs\":[{\"id\":\"")) << reply.substr(0, 100);
    // Every leading and trailing quote of the value goes, the inner one stays.
    EXPECT_NE(reply.find("\"name\":\"Neon \\\"Glow\","), std::string::npos) << reply.substr(0, 200);
}

// The real packs, imported each into a fresh library, as a user would.
TEST(RealPacks, ImportAsAUserExpects)
{
    struct Case {
        std::string folder;
        // Left empty when error_end is set. Otherwise the order matters, since entries are
        // compared with the catalog by index.
        std::vector<std::pair<std::string, std::size_t>> packs; // name, role count
        std::string error_end;
    };
    std::vector<Case> cases {
        { "breeze", { { "Breeze", 15 } }, "" },
        { "capitaine", { { "Capitaine Cursors", 15 } }, "" },
        { "materia-light", { { "Materia Light", 15 } }, "" },
        { "telegram", { { "Telegram", 17 } }, "" },
        { "pxga", { { "PXGA Cursors (GTA V Link Select)", 15 }, { "PXGA Cursors (Standard Link Select)", 15 } }, "" },
        { "pxga/bonus", {}, "install_bns.inf is missing arrow" },
        { "modern-inverted", {}, "Install_no_tail.inf is missing arrow" },
    };
    for (auto const& test : cases) {
        testing::TempFolder folder;
        // The temporary folder itself is the app folder here, so the library lies directly below
        // it as cursor-imports.
        testing::TestPlatform platform(folder.path());
        auto source = testing::real_packs_folder() / test.folder;
        auto imported = import_cursor_folder(platform, utf8_from_path(source));
        if (!test.error_end.empty()) {
            ASSERT_FALSE(imported) << test.folder;
            // Only the end is compared, because the text before it depends on where the packs lie
            // on this machine.
            EXPECT_TRUE(imported.error().ends_with(test.error_end)) << imported.error();
            continue;
        }
        ASSERT_TRUE(imported) << test.folder << ": " << imported.error();
        // Must stop the test on a mismatch: the loop below indexes the catalog by the expected
        // count.
        ASSERT_EQ(imported->catalog.packs.size(), test.packs.size()) << test.folder;
        for (std::size_t i = 0; i < test.packs.size(); ++i) {
            LocalPack const& pack = imported->catalog.packs[i];
            EXPECT_EQ(pack.name, test.packs[i].first);
            EXPECT_EQ(pack.roles.size(), test.packs[i].second) << pack.name;
            for (auto const& [key, role] : pack.roles) {
                EXPECT_TRUE(role.preview.starts_with("data:image/png;base64,")) << pack.name << " " << key;
                EXPECT_TRUE(std::filesystem::is_regular_file(folder.path() / "cursor-imports" / pack.folder / role.file)) << key;
            }
        }
        // A second import leaves one entry per scheme.
        auto again = import_cursor_folder(platform, utf8_from_path(source));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->catalog, imported->catalog) << test.folder;
    }
}

}
