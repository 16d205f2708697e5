/*
 * Checks the two commands that hand a target to the desktop: opening the folder of imported
 * cursors, and opening the web profile of a cursor pack's author. Calls go either through
 * dispatch_command with JSON arguments or straight to the function behind the command. A scripted
 * platform supplies the app data folder, can be told to fail, and lists the command lines it was
 * asked to start. Tests that need a catalog save it before the call, then compare the reply or the
 * exact error text with that list, which grows over the whole test.
 */
#include "commands/commands.hpp"
#include "scheme/registry_scheme.hpp"
#include "commands/openers.hpp"
#include "scripted_platform.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tamsi {

TEST(CreatorProfile, ShippedPrefix)
{
    EXPECT_EQ(creator_profile_prefix, "https://www.deviantart.com/");
    // The 27 characters are 8 for the scheme with its slashes, 18 for the host and 1 for the
    // closing slash.
    EXPECT_EQ(creator_profile_prefix.size(), 27u);
}

TEST(CreatorProfile, OnlyLinksBeginningWithThePrefixAreAllowed)
{
    std::string_view const prefix = "https://www.deviantart.com/";
    struct Case {
        std::string_view url;
        bool allowed;
    };
    Case const cases[] = {
        { "https://www.deviantart.com/", true },
        { "https://www.deviantart.com/some-artist", true },
        { "https://www.deviantart.com/k\xC3\xBCnstler/gallery?x=1#top", true },
        { "", false },
        { "http://www.deviantart.com/some-artist", false },
        { "HTTPS://www.deviantart.com/some-artist", false },
        { "https://WWW.DEVIANTART.COM/some-artist", false },
        { "https://www.deviantart.com", false },
        { "https://www.deviantart.com.example.org/", false },
        { "https://www.deviantart.community/", false },
        { "https://deviantart.com/some-artist", false },
        // Nothing is trimmed or decoded.
        { " https://www.deviantart.com/some-artist", false },
        { "https%3A%2F%2Fwww.deviantart.com/some-artist", false },
        // Nothing that could end the argument on Explorer's command line.
        { "https://www.deviantart.com/a\" C:\\Windows\\System32\\calc.exe", false },
        { "https://www.deviantart.com/a b", false },
        { "https://www.deviantart.com/a\tb", false },
        { "https://www.deviantart.com/a\nb", false },
    };
    for (auto const& test : cases)
        EXPECT_EQ(is_allowed_creator_profile(test.url, prefix), test.allowed) << test.url;
}

class Openers : public ::testing::Test {
protected:
    // The catalog lives directly in the app data folder. A test may save again, and the next
    // command then works from the new text.
    void save(std::string const& catalog_json) { testing::write_text_file(m_app / "user-cursors.json", catalog_json); }

    static std::string pack_json(std::string_view id, std::string_view author_url)
    {
        // Doubled braces come out as single ones, because fmt reads a single brace as a
        // placeholder. The id and the link are inserted without JSON escaping, so they must not
        // contain quotes or backslashes.
        return fmt::format(R"({{"id": "{}", "name": "Neon", "folder": "neon", "author": "A", "authorUrl": "{}", "license": null,
            "fingerprint": "", "preview": "", "roles": {{}}, "user": false}})",
            id, author_url);
    }

    // Members are built in the order they are declared, and each of the later ones uses an earlier
    // one: the app path needs the folder, the platform needs the path, and the scheme and context
    // need the platform. Keep this order.
    testing::TempFolder m_folder;
    std::filesystem::path m_app = m_folder.path() / "app";
    testing::ScriptedPlatform m_platform { m_app };
    RegistryCursorScheme m_scheme { m_platform, m_platform, m_platform };
    Context m_context { m_platform, m_scheme };
};

TEST_F(Openers, LibraryIsCreatedAndOpened)
{
    // The catalog is not read: a broken one does not matter.
    std::filesystem::create_directories(m_app);
    save("{");
    // The first call has to create the folder and the second finds it already there. Both must
    // succeed, and both must start the opener, hence the expected command line twice.
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(dispatch_command(m_context, "open_cursor_library", "{}"), "null");
        EXPECT_TRUE(std::filesystem::is_directory(m_app / "cursor-imports"));
    }
    std::vector<std::string> expected { "desktop-opener", utf8_from_path(m_app / "cursor-imports") };
    EXPECT_EQ(m_platform.started(), (std::vector<std::vector<std::string>> { expected, expected }));
}

TEST_F(Openers, LibraryFailures)
{
    m_platform.set_app_data_error("no known folder");
    EXPECT_EQ(open_cursor_library(m_platform, m_platform, m_platform).error(), "Cursor library is unavailable: no known folder");

    // A file where the app data folder should be.
    testing::ScriptedPlatform blocked { m_folder.path() / "file" / "app" };
    // With a plain file named "file" in the way, the folder "file/app" cannot be created, so the
    // call fails at the creation step and not when looking up the app data folder.
    testing::write_text_file(m_folder.path() / "file", "");
    auto created = open_cursor_library(blocked, blocked, blocked);
    ASSERT_FALSE(created);
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // the message begins with these words. The system's own text varies, so only its error number
    // marker is looked for after that.
    EXPECT_EQ(created.error().rfind("Could not create cursor library: ", 0), 0u) << created.error();
    EXPECT_NE(created.error().find("(os error "), std::string::npos) << created.error();

    m_platform.set_app_data_error("");
    // This stands for a launch that fails outright, unlike an opener that starts and then ends
    // with a failing status. The text must follow the command's own words unchanged.
    m_platform.on_start = [] { return Result<void>(failure("The system cannot find the file specified. (os error 2)")); };
    EXPECT_EQ(open_cursor_library(m_platform, m_platform, m_platform).error(), "Could not open cursor library: The system cannot find the file specified. (os error 2)");
    // The call that could not create its folder must have stopped there, without asking for an
    // opener.
    EXPECT_TRUE(blocked.started().empty());
}

// The desktop's opener ends at once and says by its status when it could not open the target:
// that is the command's failure, in the opener's words.
TEST_F(Openers, AnOpenerThatEndsWithAFailingStatusFailsTheCommand)
{
    save(R"({"packs": [)" + pack_json("neon", "https://www.deviantart.com/a") + "]}");
    struct Case {
        std::uint32_t status;
        std::string says;
    };
    std::vector<Case> const cases {
        { 3, "desktop-opener found no program to open it (exit status 3)" },
        { 4, "desktop-opener could not open it (exit status 4)" },
        { 2, "desktop-opener found no such file or folder (exit status 2)" },
        { 9, "desktop-opener failed (exit status 9)" },
    };
    // Statuses 2, 3 and 4 have wordings of their own, and 9 shows the general one. Both commands
    // run for each status, so they must share the wording and differ only in what precedes it.
    for (auto const& test : cases) {
        m_platform.exit_status = test.status;
        EXPECT_EQ(dispatch_command(m_context, "open_cursor_library", "{}").error(), "Could not open cursor library: " + test.says);
        EXPECT_EQ(dispatch_command(m_context, "open_creator_profile", R"({"packId": "neon"})").error(), "Could not open creator profile: " + test.says);
    }
    // After a run of failures the same platform and context must work again, so a failure may not
    // leave anything behind that blocks later calls.
    m_platform.exit_status = 0;
    EXPECT_EQ(dispatch_command(m_context, "open_cursor_library", "{}"), "null");
}

TEST_F(Openers, CreatorProfileOfTheFirstMatchingPack)
{
    // A hand-edited catalog may repeat an id: only the first record counts.
    save(R"({"packs": [)" + pack_json("neon", "https://www.deviantart.com/first") + "," + pack_json("neon", "https://www.deviantart.com/second") + "]}");
    EXPECT_EQ(dispatch_command(m_context, "open_creator_profile", R"({"packId": "neon"})"), "null");
    // The whole list is compared, so this also shows that the second record's link was not opened
    // as well.
    EXPECT_EQ(m_platform.started(), (std::vector<std::vector<std::string>> { { "desktop-opener", "https://www.deviantart.com/first" } }));
}

TEST_F(Openers, CreatorProfileRefusals)
{
    // Three records for three outcomes: no link at all, a link to another host, and one that is
    // allowed. The ids "online-only" and "NEON" are left out on purpose below; the latter shows
    // that ids are matched by exact case.
    save(R"({"packs": [)" + pack_json("imported", "") + "," + pack_json("elsewhere", "https://example.org/someone") + "," + pack_json("neon", "https://www.deviantart.com/a") + "]}");
    EXPECT_EQ(open_creator_profile(m_platform, m_platform, m_platform, "imported").error(), "Creator profile is not an allowed DeviantArt URL");
    EXPECT_EQ(open_creator_profile(m_platform, m_platform, m_platform, "elsewhere").error(), "Creator profile is not an allowed DeviantArt URL");
    EXPECT_EQ(open_creator_profile(m_platform, m_platform, m_platform, "online-only").error(), "Cursor pack is not in the local catalog");
    EXPECT_EQ(open_creator_profile(m_platform, m_platform, m_platform, "NEON").error(), "Cursor pack is not in the local catalog");
    // This has to come before the next call, which passes the link check and does reach the
    // platform.
    EXPECT_TRUE(m_platform.started().empty());

    m_platform.on_start = [] { return Result<void>(failure("Access is denied. (os error 5)")); };
    EXPECT_EQ(open_creator_profile(m_platform, m_platform, m_platform, "neon").error(), "Could not open creator profile: Access is denied. (os error 5)");

    // This is valid JSON of the wrong shape, a list where an object is expected. The id that was
    // found a moment ago now gives a catalog error, so the file is read again on each call.
    save("[]");
    EXPECT_EQ(open_creator_profile(m_platform, m_platform, m_platform, "neon").error(), "Invalid imported cursor catalog: invalid type: sequence, expected struct LocalCatalog at line 1 column 1");
}

// The desktop shell's opener takes the place of the shell opener: both commands hand it the
// target and the kind of target, and its error text follows the command's own words.
TEST_F(Openers, ADesktopOpenerOfTheShellTakesThePlaceOfTheShellOpener)
{
    struct RecordingOpener : DesktopOpener {
        Result<void> open(Target kind, std::string const& target) override
        {
            // The target is recorded before the error is returned, so failed attempts count as
            // well.
            opened.emplace_back(kind, target);
            if (!error.empty())
                return failure(error);
            return {};
        }
        std::vector<std::pair<Target, std::string>> opened;
        std::string error;
    } opener;
    Context const context { m_platform, m_scheme, nullptr, &opener };
    save(R"({"packs": [)" + pack_json("neon", "https://www.deviantart.com/a") + "]}");

    EXPECT_EQ(dispatch_command(context, "open_cursor_library", "{}"), "null");
    EXPECT_EQ(dispatch_command(context, "open_creator_profile", R"({"packId": "neon"})"), "null");
    using Target = DesktopOpener::Target;
    EXPECT_EQ(opener.opened, (std::vector<std::pair<Target, std::string>> {
                                 { Target::Folder, utf8_from_path(m_app / "cursor-imports") },
                                 { Target::Link, "https://www.deviantart.com/a" },
                             }));
    EXPECT_TRUE(m_platform.started().empty());

    opener.error = "xdg-open is not installed";
    EXPECT_EQ(dispatch_command(context, "open_cursor_library", "{}").error(), "Could not open cursor library: xdg-open is not installed");
    EXPECT_EQ(dispatch_command(context, "open_creator_profile", R"({"packId": "neon"})").error(), "Could not open creator profile: xdg-open is not installed");
    // A refused link never reaches the opener.
    save(R"({"packs": [)" + pack_json("neon", "https://example.org/a") + "]}");
    EXPECT_EQ(dispatch_command(context, "open_creator_profile", R"({"packId": "neon"})").error(), "Creator profile is not an allowed DeviantArt URL");
    // Two openings that worked and two that failed make four; the refused link adds none.
    EXPECT_EQ(opener.opened.size(), 4u);
}

TEST_F(Openers, ApplyAndRestoreAreWiredToTheirBodies)
{
    // No catalog has been saved in this test, and that gives the same answer as a catalog without
    // the pack. These messages come from the commands' own checks, which shows that the names lead
    // to working bodies without changing a cursor setting.
    EXPECT_EQ(dispatch_command(m_context, "apply_cursor_pack", R"({"packId": "neon"})").error(), "Cursor pack is not in the local catalog");
    EXPECT_EQ(dispatch_command(m_context, "restore_windows_default_cursors", "{}").error(), "Windows directory is unavailable");
}

}
