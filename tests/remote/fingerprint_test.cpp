/*
 * Tests pack_fingerprint, which digests the role keys and file contents of a pack, and
 * walk_entry_name, which turns a stored archive name into a plain relative path or refuses it. Two
 * fixed digests pin the exact byte layout, while the comparisons show which changes must alter a
 * fingerprint and which must not.
 */
#include "remote/package.hpp"
#include "scripted_platform.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

namespace tamsi {

// m_folder has to stay declared before m_platform, which is built from its path.
class Fingerprint : public ::testing::Test {
protected:
    testing::TempFolder m_folder;
    testing::TestPlatform m_platform { m_folder.path() };

    // Writes the content and returns its path, so a role can be given inline. A name used again in
    // the same test refers to the same file with its latest content.
    std::filesystem::path file(std::string const& name, std::string const& content)
    {
        auto path = m_folder.path() / name;
        testing::write_text_file(path, content);
        return path;
    }
};

TEST_F(Fingerprint, KnownDigest)
{
    // A literal digest catches a changed layout that comparing two computed fingerprints would
    // miss, as both sides would change alike.
    auto digest = pack_fingerprint(m_platform, { { "arrow", file("a.cur", "abc") } });
    ASSERT_TRUE(digest) << digest.error();
    EXPECT_EQ(*digest, "21fe25e143ba3553492bee3dc8ceaee16cde117c768ab2d2d4a63e066f994618");
}

// Roles are taken in byte order of their keys, whatever order they are given in: "Zed" (upper
// case) comes before "arrow". The digest is that of "Zed\0zz\0arrow\0abc\0help\0xyz\0".
TEST_F(Fingerprint, KnownDigestOverRolesInByteOrder)
{
    // 'Z' is byte 0x5A and 'a' is 0x61, so a sort that ignores case would put "Zed" last and give
    // another digest.
    auto digest = pack_fingerprint(m_platform, { { "help", file("h.cur", "xyz") }, { "arrow", file("a.cur", "abc") }, { "Zed", file("z.cur", "zz") } });
    ASSERT_TRUE(digest) << digest.error();
    EXPECT_EQ(*digest, "a7f3dfc314a370231c61613fbf845ff999dfb1a39c924e2529f4b7e4d2715410");
}

TEST_F(Fingerprint, DependsOnRolesAndBytesOnly)
{
    auto base = *pack_fingerprint(m_platform, { { "arrow", file("a.cur", "abc") }, { "help", file("h.cur", "xyz") } });
    // Other names and folders, same content.
    EXPECT_EQ(*pack_fingerprint(m_platform, { { "arrow", file("x/arrow.ani", "abc") }, { "help", file("y/help.cur", "xyz") } }), base);
    // One byte changed, a role swapped, a role added.
    EXPECT_NE(*pack_fingerprint(m_platform, { { "arrow", file("a2.cur", "abd") }, { "help", file("h.cur", "xyz") } }), base);
    // The same two keys and the same two contents, only paired differently: hashing keys and
    // contents separately would not notice.
    EXPECT_NE(*pack_fingerprint(m_platform, { { "arrow", file("h.cur", "xyz") }, { "help", file("a.cur", "abc") } }), base);
    // The added file is empty, so only its role key and the separators can change the digest.
    EXPECT_NE(*pack_fingerprint(m_platform, { { "arrow", file("a.cur", "abc") }, { "help", file("h.cur", "xyz") }, { "move", file("m.cur", "") } }),
        base);
    // The zero bytes keep role and content apart: "arrow"+"abc" is not "arrowa"+"bc".
    EXPECT_NE(*pack_fingerprint(m_platform, { { "arrowa", file("b.cur", "bc") } }), *pack_fingerprint(m_platform, { { "arrow", file("a.cur", "abc") } }));
}

// One unreadable file fails the whole fingerprint, and the error names that file; no digest is
// made from the remaining roles.
TEST_F(Fingerprint, UnreadableFile)
{
    auto missing = m_folder.path() / "gone.cur";
    auto digest = pack_fingerprint(m_platform, { { "arrow", missing } });
    ASSERT_FALSE(digest);
    EXPECT_EQ(digest.error(), "Could not read " + missing.string() + ": " + testing::file_not_found_text());
}

TEST(EntryNames, WalkedForms)
{
    struct Case {
        std::string stored;
        std::optional<std::string> walked;
    };
    // Backslashes count as separators; a leading slash, drive or server and share is dropped. ".."
    // may remove only a folder already walked: "roles/x/../arrow.cur" drops x, but
    // "roles/../../arrow.cur" goes from depth 1 to 0 and then above the root, so it is refused.
    // The last name is built with its length, 15, because a plain literal would end at the zero
    // byte that must get it refused.
    std::vector<Case> cases {
        { "manifest.json", "manifest.json" },
        { "/manifest.json", "manifest.json" },
        { "roles/./arrow.cur", "roles/arrow.cur" },
        { "roles\\arrow.cur", "roles/arrow.cur" },
        { "C:\\roles\\arrow.cur", "roles/arrow.cur" },
        { "c:roles/arrow.cur", "roles/arrow.cur" },
        { "\\\\server\\share\\roles\\arrow.cur", "roles/arrow.cur" },
        { "roles/x/../arrow.cur", "roles/arrow.cur" },
        { "roles//arrow.cur", "roles/arrow.cur" },
        { "../manifest.json", std::nullopt },
        { "roles/../../arrow.cur", std::nullopt },
        { "..\\arrow.cur", std::nullopt },
        { std::string("roles/arr\0w.cur", 15), std::nullopt },
    };
    for (auto const& test : cases)
        EXPECT_EQ(walk_entry_name(test.stored), test.walked) << test.stored;
}

}
