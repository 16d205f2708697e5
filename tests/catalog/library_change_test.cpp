#include "catalog/library.hpp"
#include "catalog/library_change.hpp"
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

// The native platform, but with the atomic exchange of folders switched off or a rename refused:
// the path a system without the exchange takes, and its failures.
class NoExchangePlatform : public testing::TestPlatform {
public:
    using TestPlatform::TestPlatform;
    Result<bool> exchange_directories(std::filesystem::path const&, std::filesystem::path const&) const override { return false; }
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
    // Not this program's: other names inside, or no folder at all.
    testing::write_text_file(m_root / "photos" / "holiday.jpg", "x");
    testing::write_text_file(m_root / "notes.txt", "x");
    // Interrupted replacements: one whose new folder never arrived, one that only missed its last step.
    testing::write_text_file(m_root / ".lost-replaced" / "arrow.cur", "old");
    testing::write_text_file(m_root / ".kept-replaced" / "arrow.cur", "old");

    auto change = begin_library_change(m_platform);
    ASSERT_TRUE(change) << change.error();

    std::set<std::string> left;
    for (auto const& entry : std::filesystem::directory_iterator(m_root))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string> { "kept", "lost", "notes.txt", "photos" }));
    EXPECT_EQ(testing::read_text_file(m_root / "lost" / "arrow.cur"), "old");
    EXPECT_EQ(testing::read_text_file(m_root / "kept" / "arrow.cur"), "x");
    EXPECT_FALSE(std::filesystem::exists(m_app / "user-cursors.json.tmp"));
    EXPECT_TRUE(std::filesystem::exists(m_app / "cursor-scheme-backup.reg"));
    EXPECT_EQ(change->removed_leftovers().size(), 6u);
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

// The replacement leaves the new folder in place and the previous one nowhere, with the exchange
// and without; a refused move of the new folder puts the previous one back.
TEST_F(LibraryChangeTest, ReplacementKeepsTheOldUntilTheNewIsInPlace)
{
    NoExchangePlatform without_exchange { m_app };
    for (Platform const* platform : { static_cast<Platform const*>(&m_platform), static_cast<Platform const*>(&without_exchange) }) {
        std::filesystem::remove_all(m_root);
        testing::write_text_file(m_root / "pack" / "arrow.cur", "old");
        testing::write_text_file(m_root / ".pack-downloading" / "arrow.ani", "new");
        auto replaced = replace_pack_folder(*platform, m_root / ".pack-downloading", m_root / "pack", "replace: ", "finish: ");
        ASSERT_TRUE(replaced) << replaced.error();
        std::set<std::string> left;
        for (auto const& entry : std::filesystem::recursive_directory_iterator(m_root))
            left.insert(std::filesystem::relative(entry.path(), m_root).generic_string());
        EXPECT_EQ(left, (std::set<std::string> { "pack", "pack/arrow.ani" }));
    }

    testing::write_text_file(m_root / ".pack-downloading" / "busy.ani", "newer");
    without_exchange.refused_rename_from = ".pack-downloading";
    auto refused = replace_pack_folder(without_exchange, m_root / ".pack-downloading", m_root / "pack", "replace: ", "finish: ");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "finish: refused (os error 5)");
    EXPECT_EQ(testing::read_text_file(m_root / "pack" / "arrow.ani"), "new");
    EXPECT_FALSE(std::filesystem::exists(m_root / ".pack-replaced"));
}

}
