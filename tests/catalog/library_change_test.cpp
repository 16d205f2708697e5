#include "catalog/library.hpp"
#include "catalog/library_change.hpp"
#include "catalog/pack_staging.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <algorithm>

namespace tamsi {

namespace {

std::string pack_record(std::string const& id)
{
    return R"({"id":")" + id + R"(","name":"N","folder":")" + id + R"(","author":"a","authorUrl":"","preview":"p","roles":{}})";
}

// The native platform with renames out of one folder refused.
class RefusingPlatform : public testing::TestPlatform {
public:
    using TestPlatform::TestPlatform;
    Result<void> rename(std::filesystem::path const& from, std::filesystem::path const& to) const override
    {
        if (from.filename() == refused_rename_from)
            return failure("refused (os error 5)");
        return TestPlatform::rename(from, to);
    }
    std::string refused_rename_from;
};

}

class LibraryChangeTest : public ::testing::Test {
protected:
    testing::TempFolder m_folder;
    std::filesystem::path m_app = m_folder.path() / "app";
    std::filesystem::path m_root = m_app / "cursor-imports";
    testing::TestPlatform m_platform { m_app };
};

// A second writer waits for the first and then gives up with a message that names the holder's
// process id, as the lock file tells it; once the first is done, the second gets the lock.
TEST_F(LibraryChangeTest, OneWriterAtATime)
{
    std::optional<LibraryChange> first;
    {
        auto locked = lock_library(m_platform, std::chrono::milliseconds(0));
        ASSERT_TRUE(locked) << locked.error();
        first.emplace(std::move(*locked));
    }
    std::string owner = testing::read_text_file(m_app / "library.lock");
    ASSERT_FALSE(owner.empty());
    ASSERT_TRUE(std::ranges::all_of(owner, [](char c) { return c >= '0' && c <= '9'; })) << owner;

    auto started = std::chrono::steady_clock::now();
    auto second = begin_library_change(m_platform, std::chrono::milliseconds(200));
    ASSERT_FALSE(second);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
    EXPECT_EQ(second.error(),
        "Another Tamsi Cursors process (process id " + owner + ") is changing the cursor library; try again when it has finished");

    // A lock file whose content is no process id gives the message without one.
    testing::write_text_file(m_app / "library.lock", "garbage");
    EXPECT_EQ(lock_library(m_platform, std::chrono::milliseconds(0)).error(), "Another process holds the cursor library; try again when it has finished");

    // The holder clears its id as it lets go, so another program that holds the lock next is not
    // named by the id of the last holder.
    first.reset();
    EXPECT_EQ(testing::read_text_file(m_app / "library.lock"), "");
#ifndef _WIN32
    {
        int other = ::open((m_app / "library.lock").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(lock_library(m_platform, std::chrono::milliseconds(0)).error(), "Another process holds the cursor library; try again when it has finished");
        ::close(other);
    }
#endif
    auto third = begin_library_change(m_platform, std::chrono::milliseconds(0));
    EXPECT_TRUE(third) << third.error();
}

// What interrupted changes leave is cleared by the next one, and only that: staging folders,
// temporary catalogs, pack folders that this program made and no record names. A pack moved aside
// for a replacement that never arrived goes back into place.
TEST_F(LibraryChangeTest, LeftoversAreCleared)
{
    testing::write_text_file(m_app / "user-cursors.json", R"({"packs":[)" + pack_record("kept") + "," + pack_record("lost") + "]}");
    testing::write_text_file(m_app / "user-cursors.json.tmp", "{");
    testing::write_text_file(m_app / "cursor-scheme-backup.reg", "backup");
    testing::write_text_file(m_root / ".a-importing" / "arrow.cur", "x");
    testing::write_text_file(m_root / ".b-downloading" / "busy.ani", "x");
    testing::write_text_file(m_root / "kept" / "arrow.cur", "x");
    testing::write_text_file(m_root / "orphan" / "arrow.cur", "x");
    testing::write_text_file(m_root / "orphan" / "busy.ani", "x");
    // A pack made from an Xcursor theme, with the theme's own files.
    testing::write_text_file(m_root / "theme-orphan" / "arrow.cur", "x");
    testing::write_text_file(m_root / "theme-orphan" / "xcursor-names.txt", "left_ptr\tleft_ptr\n");
    testing::write_text_file(m_root / "theme-orphan" / "xcursor" / "left_ptr", "Xcur");
    // Not this program's: other names inside, or no folder at all; a folder of the kept files'
    // name that holds a folder.
    testing::write_text_file(m_root / "photos" / "holiday.jpg", "x");
    testing::write_text_file(m_root / "nested" / "arrow.cur", "x");
    testing::write_text_file(m_root / "nested" / "xcursor" / "album" / "left_ptr", "x");
    testing::write_text_file(m_root / "notes.txt", "x");
    // Interrupted replacements: one whose new folder never arrived, one that only missed its last step.
    testing::write_text_file(m_root / ".lost-replaced" / "arrow.cur", "old");
    testing::write_text_file(m_root / ".kept-replaced" / "arrow.cur", "old");

    auto change = begin_library_change(m_platform);
    ASSERT_TRUE(change) << change.error();

    std::set<std::string> left;
    for (auto const& entry : std::filesystem::directory_iterator(m_root))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string> { "kept", "lost", "nested", "notes.txt", "photos" }));
    EXPECT_EQ(testing::read_text_file(m_root / "lost" / "arrow.cur"), "old");
    EXPECT_EQ(testing::read_text_file(m_root / "kept" / "arrow.cur"), "x");
    EXPECT_FALSE(std::filesystem::exists(m_app / "user-cursors.json.tmp"));
    EXPECT_TRUE(std::filesystem::exists(m_app / "cursor-scheme-backup.reg"));
    EXPECT_EQ(change->removed_leftovers().size(), 7u);
    EXPECT_TRUE(std::ranges::count(change->removed_leftovers(), "put back " + (m_root / "lost").string()));
}

// An invalid catalog names no folder that could be trusted, so no pack folder is removed then.
TEST_F(LibraryChangeTest, InvalidCatalogKeepsEveryPackFolder)
{
    testing::write_text_file(m_app / "user-cursors.json", "{");
    testing::write_text_file(m_root / "orphan" / "arrow.cur", "x");
    ASSERT_TRUE(begin_library_change(m_platform));
    EXPECT_TRUE(std::filesystem::exists(m_root / "orphan" / "arrow.cur"));
}

// A replacement keeps the previous folder aside until the catalog naming the new one is saved: a
// change that ends without that, or whose last move is refused, puts the previous folder back; one
// that finishes leaves only the new folder.
TEST_F(LibraryChangeTest, ReplacementKeepsThePreviousFolderUntilItIsFinished)
{
    struct Case {
        char const* name;
        bool finish;
        char const* refused_rename_from;
        std::set<std::string> left;
        std::string arrow;
    };
    Case const cases[] = {
        { "finished", true, "", { "pack", "pack/arrow.ani" }, "" },
        { "ended before the catalog was saved", false, "", { "pack", "pack/arrow.cur" }, "old" },
        { "the new folder refused", false, ".pack-downloading", { "pack", "pack/arrow.cur" }, "old" },
    };
    RefusingPlatform platform { m_app };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        std::filesystem::remove_all(m_root);
        std::filesystem::remove(m_app / "user-cursors.json");
        testing::write_text_file(m_root / "pack" / "arrow.cur", "old");
        testing::write_text_file(m_root / ".pack-downloading" / "arrow.ani", "new");
        platform.refused_rename_from = test.refused_rename_from;
        {
            auto change = lock_library(platform, std::chrono::milliseconds(0));
            ASSERT_TRUE(change) << change.error();
            auto replaced = change->replace_pack_folder(m_root / ".pack-downloading", m_root / "pack", "pack", "f", "replace: ", "finish: ");
            EXPECT_EQ(replaced.has_value(), test.refused_rename_from == std::string());
            if (test.finish) {
                auto record = pack_record("pack");
                testing::write_text_file(m_app / "user-cursors.json", R"({"packs":[)" + record.insert(record.size() - 1, R"(,"fingerprint":"f")") + "]}");
                change->finish_replacements();
            }
        }
        std::filesystem::remove_all(m_root / ".pack-downloading");
        std::set<std::string> left;
        for (auto const& entry : std::filesystem::recursive_directory_iterator(m_root))
            left.insert(std::filesystem::relative(entry.path(), m_root).generic_string());
        EXPECT_EQ(left, test.left);
        if (!test.arrow.empty()) {
            EXPECT_EQ(testing::read_text_file(m_root / "pack" / "arrow.cur"), test.arrow);
        }
        EXPECT_FALSE(std::filesystem::exists(m_app / "pack-replacements.json"));
    }
}

// A record of replaced folders left by a crash, in the bytes this program writes, is read by the
// next change: finished where the saved catalog holds the new record, undone where it does not.
TEST_F(LibraryChangeTest, ARecordOfReplacedFoldersLeftByACrashIsFinishedOrUndone)
{
    struct Case {
        char const* name;
        char const* fingerprint;
        std::set<std::string> left;
    };
    Case const cases[] = {
        { "the catalog was saved", "f", { "pack", "pack/arrow.ani" } },
        { "the catalog was not saved", "earlier", { "pack", "pack/arrow.cur" } },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        std::filesystem::remove_all(m_root);
        testing::write_text_file(m_root / "pack" / "arrow.ani", "new");
        testing::write_text_file(m_root / ".pack-replaced" / "arrow.cur", "old");
        auto record = pack_record("pack");
        testing::write_text_file(m_app / "user-cursors.json",
            R"({"packs":[)" + record.insert(record.size() - 1, std::string(R"(,"fingerprint":")") + test.fingerprint + "\"") + "]}");
        testing::write_text_file(m_app / "pack-replacements.json",
            R"({"replacements":[{"packId":"pack","folder":"pack","previous":".pack-replaced","fingerprint":"f"}]})" "\n");
        ASSERT_TRUE(begin_library_change(m_platform));
        std::set<std::string> left;
        for (auto const& entry : std::filesystem::recursive_directory_iterator(m_root))
            left.insert(std::filesystem::relative(entry.path(), m_root).generic_string());
        EXPECT_EQ(left, test.left);
        EXPECT_FALSE(std::filesystem::exists(m_app / "pack-replacements.json"));
    }
}

// Records are compared with folders by where they resolve to: a record's folder spelled another
// way keeps its pack from the sweep of folders no record names.
TEST_F(LibraryChangeTest, AFolderSpelledAnotherWayIsNeverALeftover)
{
    for (char const* spelling : { "cap/", "./cap", "cap/.", "../cursor-imports/cap", "cap" }) {
        SCOPED_TRACE(spelling);
        std::filesystem::remove_all(m_root);
        testing::write_text_file(m_root / "cap" / "arrow.cur", "x");
        std::string record = pack_record("cap");
        record.replace(record.find(R"("folder":"cap")"), 14, std::string(R"("folder":")") + spelling + "\"");
        testing::write_text_file(m_app / "user-cursors.json", R"({"packs":[)" + record + "]}");
        ASSERT_TRUE(begin_library_change(m_platform));
        EXPECT_TRUE(std::filesystem::exists(m_root / "cap" / "arrow.cur"));
    }
}

}

namespace tamsi {

// Both roads into the library stage the same way: an earlier folder of the name is emptied, an
// uncommitted folder goes with its scope, and a committed one replaces the pack as part of the
// change, kept only when the change saves the catalog.
TEST_F(LibraryChangeTest, StagingFoldersOfEitherRoad)
{
    for (StagingKind const* kind : STAGING_KINDS) {
        SCOPED_TRACE(std::string(kind->suffix));
        std::filesystem::remove_all(m_app);
        auto staged_at = m_root / ("." + std::string("pack") + std::string(kind->suffix));
        for (bool saved : { false, true }) {
            testing::write_text_file(m_app / "user-cursors.json", R"({"packs":[)" + pack_record("pack") + "]}");
            testing::write_text_file(m_root / "pack" / "arrow.cur", "old");
            auto change = begin_library_change(m_platform);
            ASSERT_TRUE(change) << change.error();
            // A crash's leftover of the same name, reappearing under the lock, is emptied.
            testing::write_text_file(staged_at / "busy.ani", "stale");
            {
                auto dropped = StagingFolder::make(m_platform, *change, "pack", *kind);
                ASSERT_TRUE(dropped) << dropped.error();
                EXPECT_EQ(dropped->path(), staged_at);
                EXPECT_TRUE(std::filesystem::is_empty(staged_at));
            }
            EXPECT_FALSE(std::filesystem::exists(staged_at));

            auto staging = StagingFolder::make(m_platform, *change, "pack", *kind);
            ASSERT_TRUE(staging) << staging.error();
            testing::write_text_file(staging->path() / "arrow.ani", "new");
            ASSERT_TRUE(staging->commit_pack("pack", "f2"));
            EXPECT_FALSE(std::filesystem::exists(staged_at));
            EXPECT_EQ(testing::read_text_file(m_root / "pack" / "arrow.ani"), "new");
            if (saved) {
                auto catalog = read_imported_catalog(m_platform);
                ASSERT_TRUE(catalog);
                catalog->packs.front().fingerprint = "f2";
                ASSERT_TRUE(save_library_change(m_platform, *change, *catalog));
            }
            change = failure("ended");
            EXPECT_EQ(std::filesystem::exists(m_root / "pack" / "arrow.ani"), saved);
            EXPECT_EQ(std::filesystem::exists(m_root / "pack" / "arrow.cur"), !saved);
            EXPECT_FALSE(std::filesystem::exists(m_root / ".pack-replaced"));
        }
    }
}

// A library root that cannot be made is reported in each road's words.
TEST_F(LibraryChangeTest, StagingErrorsSpeakEachRoadsWords)
{
    auto change = begin_library_change(m_platform);
    ASSERT_TRUE(change) << change.error();
    testing::write_text_file(m_root, "a file where the library root goes");
    for (StagingKind const* kind : STAGING_KINDS) {
        auto staging = StagingFolder::make(m_platform, *change, "pack", *kind);
        ASSERT_FALSE(staging);
        EXPECT_TRUE(staging.error().starts_with(kind->create_library_error)) << staging.error();
    }
}

}
