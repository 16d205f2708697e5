/*
 * Checks what register_apply_link_scheme leaves on disk: a desktop entry in the user's data folder
 * and a default handler line in mimeapps.list, or neither when a system entry already starts the
 * same program. Each test makes a temporary folder and points the environment into it before the
 * call, because the environment is how the code under test is steered to these folders. The
 * variables belong to the whole process, so guard objects hold them for one scope. The folder is
 * declared before the guards and is therefore destroyed after them.
 */
#include "scheme_registration.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tamsi::shell {

namespace {

// Points the XDG folders into a test folder for one test.
class XdgFolders {
public:
    // Sets the variables without creating the folders, so a test makes those it needs beforehand
    // and can see which ones registration makes itself.
    explicit XdgFolders(std::filesystem::path const& root)
        : m_data(root / "data")
        , m_config(root / "config")
    {
        ::setenv("XDG_DATA_HOME", m_data.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
    }
    ~XdgFolders()
    {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
    }

    // Where the entry is expected; the file need not exist, and some cases check that it does not.
    std::filesystem::path entry() const { return m_data / "applications" / "com.qorv.tamsi-cursors.desktop"; }
    std::filesystem::path mimeapps() const { return m_config / "mimeapps.list"; }

private:
    std::filesystem::path m_data;
    std::filesystem::path m_config;
};

}

TEST(SchemeRegistration, WritesTheEntryAndTheDefaultAtEveryStart)
{
    testing::TempFolder folder;
    testing::TestPlatform platform(folder.path() / "app");
    XdgFolders xdg(folder.path());
    std::filesystem::create_directories(xdg.mimeapps().parent_path());
    // Another program's default is there from the start, to show that registration adds its line
    // to the existing section and keeps what it finds.
    testing::write_text_file(xdg.mimeapps(), "[Default Applications]\ntext/html=firefox.desktop\n");

    ASSERT_TRUE(register_apply_link_scheme(platform, platform, "/opt/first/tamsi-cursors"));
    // The path is quoted within Exec, and %u is the desktop entry code that is replaced by the
    // link being opened.
    EXPECT_NE(testing::read_text_file(xdg.entry()).find("Exec=\"/opt/first/tamsi-cursors\" %u\n"), std::string::npos);
    EXPECT_EQ(testing::read_text_file(xdg.mimeapps()),
        "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/tamsicursors=com.qorv.tamsi-cursors.desktop\n");

    // A start from the same place leaves the entry as it is: the same file, not a rewritten copy.
    auto const inode = [&xdg] {
        // The inode number shows a replacement that comparing contents would miss: a new file
        // renamed over the old one has the same text but another number. A failed stat gives 0.
        struct stat status {};
        return ::stat(xdg.entry().c_str(), &status) == 0 ? status.st_ino : 0;
    };
    ino_t const first = inode();
    ASSERT_TRUE(register_apply_link_scheme(platform, platform, "/opt/first/tamsi-cursors"));
    EXPECT_EQ(inode(), first);

    // A moved executable is registered again.
    ASSERT_TRUE(register_apply_link_scheme(platform, platform, "/opt/moved/tamsi-cursors"));
    EXPECT_NE(testing::read_text_file(xdg.entry()).find("Exec=\"/opt/moved/tamsi-cursors\" %u\n"), std::string::npos);
    // Exactly one file in the folder means that the moved program's entry took the place of the
    // old one, with no second entry or temporary file left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(xdg.entry().parent_path()), {}), 1);
}

namespace {

// Sets an environment variable for one test, and puts the old value back.
class ScopedVariable {
public:
    // Keeps the name as a pointer, so it must outlive the object; the string literals used here
    // do.
    ScopedVariable(char const* name, std::string const& value)
        : m_name(name)
    {
        // The old value is copied before setenv runs, since the pointer from getenv may not stay
        // valid after the variable changes.
        if (char const* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        // An empty optional means the variable was not set, which is different from being set to
        // an empty string, so it is removed again.
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    char const* m_name;
    std::optional<std::string> m_old;
};

}

TEST(SchemeRegistration, AnInstalledProgramLeavesItToTheSystemEntry)
{
    // Each case puts desktop entries with these Exec values into the system's data folders, in the
    // order $XDG_DATA_DIRS names them ("" for a folder without the entry), and starts the program
    // bin/tamsi-cursors. "{bin}" stands for the folder bin, which is on $PATH.
    struct Case {
        char const* name;
        // Element i goes into the folder share<i>, and the position in the list is its precedence.
        std::vector<std::string> system_entries;
        bool registers;
    };
    Case const cases[] = {
        { "no system entry: a run from a build tree", { "", "" }, true },
        { "the entry starts it by name from $PATH", { "", "tamsi-cursors %u" }, false },
        { "the entry starts it by its path", { "\"{bin}/tamsi-cursors\" %u" }, false },
        { "the entry starts it through a link", { "{bin}/link-to-tamsi-cursors %u" }, false },
        { "the entry starts another program: the package is installed, this run is from a build tree", { "other-tamsi-cursors %u" }, true },
        { "the entry names a program that is not there", { "/nowhere/tamsi-cursors %u" }, true },
        { "the first folder's entry is the one the desktop uses", { "other-tamsi-cursors %u", "tamsi-cursors %u" }, true },
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.name);
        testing::TempFolder folder;
        testing::TestPlatform platform(folder.path() / "app");
        XdgFolders xdg(folder.path());
        auto const bin = folder.path() / "bin";
        std::filesystem::create_directories(bin);
        testing::write_text_file(bin / "tamsi-cursors", "");
        testing::write_text_file(bin / "other-tamsi-cursors", "");
        std::filesystem::create_symlink(bin / "tamsi-cursors", bin / "link-to-tamsi-cursors");
        // A relative folder comes first in $PATH, so the lookup by name has to get past it to
        // reach the real one.
        ScopedVariable path("PATH", "relative/bin:" + bin.string());

        std::string data_dirs;
        for (std::size_t i = 0; i < test.system_entries.size(); ++i) {
            auto const share = folder.path() / ("share" + std::to_string(i));
            // The folder is listed even when it gets no entry, so the search meets a data folder
            // that was never created. Two elements give "…/share0:…/share1".
            data_dirs += (i ? ":" : "") + share.string();
            if (test.system_entries[i].empty())
                continue;
            std::string exec = test.system_entries[i];
            // Replaces the first "{bin}", five characters long; a case without it, such as
            // "tamsi-cursors %u", is written unchanged and must be found through $PATH.
            if (auto at = exec.find("{bin}"); at != std::string::npos)
                exec.replace(at, 5, bin.string());
            std::filesystem::create_directories(share / "applications");
            testing::write_text_file(share / "applications" / "com.qorv.tamsi-cursors.desktop",
                "[Desktop Entry]\nType=Application\nName=Tamsi Cursors\nExec=" + exec + "\n");
        }
        ScopedVariable system_folders("XDG_DATA_DIRS", data_dirs);

        // Leaving the scheme to the system entry also counts as success, so only the files checked
        // next tell the two outcomes apart.
        ASSERT_TRUE(register_apply_link_scheme(platform, platform, QString::fromStdString((bin / "tamsi-cursors").string())));
        EXPECT_EQ(std::filesystem::exists(xdg.entry()), test.registers);
        // Both files appear or neither does: a default without the user's entry would show up
        // here.
        EXPECT_EQ(std::filesystem::exists(xdg.mimeapps()), test.registers);
    }
}

TEST(SchemeRegistration, AFailureNamesTheSchemeAndThePlace)
{
    testing::TempFolder folder;
    testing::TestPlatform platform(folder.path() / "app");
    XdgFolders xdg(folder.path());
    // A file where the applications folder should be.
    std::filesystem::create_directories(folder.path() / "data");
    // A regular file under that name keeps a directory from being made there, so the entry cannot
    // be written.
    testing::write_text_file(folder.path() / "data" / "applications", "");

    auto registered = register_apply_link_scheme(platform, platform, "/opt/tamsi-cursors");
    ASSERT_FALSE(registered);
    EXPECT_TRUE(registered.error().starts_with("Could not register the tamsicursors link scheme: ")) << registered.error();
    // The message has to contain the place that failed, not just the fixed opening sentence.
    EXPECT_NE(registered.error().find("applications"), std::string::npos) << registered.error();
}

}
