#include "catalog/library.hpp"
#include "catalog/library_change.hpp"
#include "cursor/cursor.hpp"
#include "importer/import.hpp"
#include "package_fixture.hpp"
#include "remote/install.hpp"
#include "temp_folder.hpp"
#include "tiny_cursor.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace tamsi {

using testing::TestPackage;

namespace {

// The test platform as a process that dies after a number of changes to the disk: from then on
// nothing it asks changes anything, the clean-up on its way out included.
class DyingPlatform : public testing::TestPlatform {
public:
    DyingPlatform(std::filesystem::path app, int changes_left)
        : TestPlatform(std::move(app))
        , m_changes_left(changes_left)
    {
    }

    bool died() const { return m_changes_left < 0; }

    Result<void> write_file_durably(std::filesystem::path const& path, std::span<char const> bytes) const override
    {
        return change() ? TestPlatform::write_file_durably(path, bytes) : dead();
    }
    Result<void> write_file_in_folder(std::filesystem::path const& folder, std::string const& name, std::span<char const> bytes) const override
    {
        return change() ? TestPlatform::write_file_in_folder(folder, name, bytes) : dead();
    }
    Result<void> create_directories(std::filesystem::path const& folder) const override
    {
        return change() ? TestPlatform::create_directories(folder) : dead();
    }
    Result<void> create_directory(std::filesystem::path const& folder) const override { return change() ? TestPlatform::create_directory(folder) : dead(); }
    Result<void> rename(std::filesystem::path const& from, std::filesystem::path const& to) const override
    {
        return change() ? TestPlatform::rename(from, to) : dead();
    }
    Result<void> remove_file(std::filesystem::path const& path) const override { return change() ? TestPlatform::remove_file(path) : dead(); }
    Result<void> remove_all(std::filesystem::path const& path) const override { return change() ? TestPlatform::remove_all(path) : dead(); }

private:
    bool change() const { return --m_changes_left >= 0; }
    static Result<void> dead() { return failure("the process has died"); }

    mutable int m_changes_left;
};

// Every listed pack's record agrees with its files: each role's stored preview, hover image and
// hotspot are what its file decodes to, and the pack is one of the versions that were installed.
void expect_records_match_files(FileSystem const& platform, std::set<std::string> const& fingerprints)
{
    auto catalog = read_imported_catalog(platform);
    ASSERT_TRUE(catalog) << catalog.error();
    auto root = library_root(platform).value();
    for (auto const& pack : catalog->packs) {
        EXPECT_TRUE(fingerprints.contains(pack.fingerprint)) << pack.id;
        for (auto const& [key, role] : pack.roles) {
            auto bytes = platform.read_file(root / pack.folder / role.file, MAX_ROLE_FILE_BYTES);
            ASSERT_TRUE(bytes) << pack.folder << "/" << role.file << ": " << bytes.error();
            auto decoded = decode_cursor_bytes(std::as_bytes(std::span(*bytes)), role.file);
            ASSERT_TRUE(decoded) << decoded.error();
            EXPECT_EQ(decoded->preview, role.preview) << pack.id << " " << key;
            EXPECT_EQ(decoded->hover, role.hover) << pack.id << " " << key;
            EXPECT_EQ(decoded->hotspot, role.hotspot) << pack.id << " " << key;
        }
    }
}

std::string const REQUIRED_STRINGS = "pointer=arrow.cur\nhelp=help.cur\nwork=work.cur\nbusy=busy.ani\ncross=cross.cur\ntext=text.cur\n"
                                     "hand=hand.cur\nunavailable=no.cur\nvert=vert.cur\nhorz=horz.cur\ndgn1=dgn1.cur\ndgn2=dgn2.cur\n"
                                     "move=move.cur\nalternate=alt.cur\nlink=link.cur\n";

// A scheme folder of fifteen tiny cursors whose shades start at `shade`.
void write_scheme(std::filesystem::path const& folder, unsigned char shade)
{
    for (auto file : { "arrow.cur", "help.cur", "work.cur", "busy.ani", "cross.cur", "text.cur", "hand.cur", "no.cur", "vert.cur", "horz.cur", "dgn1.cur",
             "dgn2.cur", "move.cur", "alt.cur", "link.cur" }) {
        auto bytes = testing::tiny_cursor(shade += 7);
        testing::write_text_file(folder / file, std::string(bytes.begin(), bytes.end()));
    }
    testing::write_text_file(folder / "Install.inf", "[Strings]\r\nscheme_name = \"Shades\"\r\n" + REQUIRED_STRINGS);
}

}

// A re-install and a re-import of a pack with other files, each stopped dead after every one of its
// changes to the disk in turn: once the next command has taken the library's lock, the record and
// the files agree, old with old or new with new, and that command goes on to succeed.
TEST(ReplacementCrash, EveryStepOfAReplacementLeavesRecordAndFilesAgreeing)
{
    struct Case {
        char const* name;
        // Puts the first version in the library and gives the fingerprints of both versions.
        std::function<std::set<std::string>(FileSystem const&, std::filesystem::path const& sources)> first;
        std::function<Result<void>(FileSystem const&, std::filesystem::path const& sources)> second;
    };
    TestPackage old_package = TestPackage::valid();
    TestPackage new_package = old_package;
    std::swap(new_package.roles.at("arrow"), new_package.roles.at("help"));
    new_package.seal();
    auto install = [](FileSystem const& platform, TestPackage const& package) {
        auto test = testing::request_for(testing::write_test_zip(package.entries()), package.manifest);
        return install_remote_cursor_pack(platform, test.request);
    };
    Case const cases[] = {
        { "re-install",
            [&](FileSystem const& platform, auto const&) {
                EXPECT_TRUE(install(platform, old_package));
                return std::set<std::string> { old_package.manifest.fingerprint, new_package.manifest.fingerprint };
            },
            [&](FileSystem const& platform, auto const&) { return install(platform, new_package); } },
        { "re-import",
            [](FileSystem const& platform, std::filesystem::path const& sources) {
                write_scheme(sources, 20);
                auto first = import_cursor_folder(platform, sources.string());
                EXPECT_TRUE(first) << first.error();
                std::set<std::string> fingerprints { first->imported.at(0).fingerprint };
                write_scheme(sources, 120);
                // The second version's fingerprint, from an import of the same files into a library of its own.
                testing::TempFolder other;
                testing::TestPlatform elsewhere { other.path() / "app" };
                fingerprints.insert(import_cursor_folder(elsewhere, sources.string())->imported.at(0).fingerprint);
                return fingerprints;
            },
            [](FileSystem const& platform, std::filesystem::path const& sources) -> Result<void> {
                TAMSI_TRY(import_cursor_folder(platform, sources.string()));
                return {};
            } },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        int stops = 0;
        for (int changes = 0;; ++changes) {
            SCOPED_TRACE(changes);
            testing::TempFolder folder;
            auto app = folder.path() / "app";
            auto sources = std::filesystem::canonical(folder.path()) / "sources";
            testing::TestPlatform platform { app };
            auto fingerprints = test.first(platform, sources);
            ASSERT_EQ(fingerprints.size(), 2u);

            DyingPlatform dying { app, changes };
            auto replaced = test.second(dying, sources);
            if (!dying.died()) {
                ASSERT_TRUE(replaced) << replaced.error();
                expect_records_match_files(platform, fingerprints);
                break;
            }
            ++stops;
            {
                auto next = lock_library(platform, std::chrono::milliseconds(0));
                ASSERT_TRUE(next) << next.error();
            }
            expect_records_match_files(platform, fingerprints);
            EXPECT_FALSE(std::filesystem::exists(app / REPLACEMENTS_FILE_NAME));
            auto again = test.second(platform, sources);
            EXPECT_TRUE(again) << again.error();
            expect_records_match_files(platform, fingerprints);
        }
        // Every write of the role files, the record of the replacement, both moves and the catalog.
        EXPECT_GE(stops, 20);
    }
}

}
