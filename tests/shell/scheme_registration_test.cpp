#include "scheme_registration.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace tamsi::shell {

namespace {

// Points the XDG folders into a test folder for one test.
class XdgFolders {
public:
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
    testing::write_text_file(xdg.mimeapps(), "[Default Applications]\ntext/html=firefox.desktop\n");

    ASSERT_TRUE(register_apply_link_scheme(platform, "/opt/first/tamsi-cursors"));
    EXPECT_NE(testing::read_text_file(xdg.entry()).find("Exec=\"/opt/first/tamsi-cursors\" %u\n"), std::string::npos);
    EXPECT_EQ(testing::read_text_file(xdg.mimeapps()),
        "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/tamsicursors=com.qorv.tamsi-cursors.desktop\n");

    // A start from the same place leaves the entry as it is: the same file, not a rewritten copy.
    auto const inode = [&xdg] {
        struct stat status {};
        return ::stat(xdg.entry().c_str(), &status) == 0 ? status.st_ino : 0;
    };
    ino_t const first = inode();
    ASSERT_TRUE(register_apply_link_scheme(platform, "/opt/first/tamsi-cursors"));
    EXPECT_EQ(inode(), first);

    // A moved executable is registered again.
    ASSERT_TRUE(register_apply_link_scheme(platform, "/opt/moved/tamsi-cursors"));
    EXPECT_NE(testing::read_text_file(xdg.entry()).find("Exec=\"/opt/moved/tamsi-cursors\" %u\n"), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(xdg.entry().parent_path()), {}), 1);
}

TEST(SchemeRegistration, AFailureNamesTheSchemeAndThePlace)
{
    testing::TempFolder folder;
    testing::TestPlatform platform(folder.path() / "app");
    XdgFolders xdg(folder.path());
    // A file where the applications folder should be.
    std::filesystem::create_directories(folder.path() / "data");
    testing::write_text_file(folder.path() / "data" / "applications", "");

    auto registered = register_apply_link_scheme(platform, "/opt/tamsi-cursors");
    ASSERT_FALSE(registered);
    EXPECT_TRUE(registered.error().starts_with("Could not register the tamsicursors link scheme: ")) << registered.error();
    EXPECT_NE(registered.error().find("applications"), std::string::npos) << registered.error();
}

}
