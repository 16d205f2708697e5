/*
 * Runs the command line in-process through run_cli, from building a pack out of loose cursor files
 * to installing it and listing it from the app data folder. The exit code and the two captured
 * output streams are what the tests judge. The steps of the install test depend on each other: the
 * package it damages at the end is the one it built and installed first.
 */
#include "catalog/library.hpp"
#include "cli.hpp"
#include "package_fixture.hpp"
#include "app_data_home.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace tamsi {

class PackCli : public ::testing::Test {
protected:
    void SetUp() override { TAMSI_REQUIRE_APP_DATA_HOME(m_home); }

    // Clears both outputs first, so checks see only the latest command. The input is empty: a
    // command that reads from it meets the end at once.
    int run(std::vector<std::string> const& arguments)
    {
        std::istringstream in;
        m_out.str({});
        m_err.str({});
        return run_cli(arguments, in, m_out, m_err);
    }

    testing::AppDataHome m_home;
    testing::TempFolder m_folder;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_F(PackCli, BuiltPackagesInstall)
{
    auto source = m_folder.path() / "source";
    // Gives each role different cursor bytes. Steps of 9 over 17 roles end at 153, within an
    // unsigned char. The upper-case ".ANI" must be accepted too, and is installed as "busy.ani".
    unsigned char shade = 0;
    for (auto const& role : role_table) {
        auto bytes = testing::tiny_cursor(shade += 9);
        testing::write_text_file(source / (std::string(role.key) + (role.key == "busy" ? ".ANI" : ".cur")), std::string(bytes.begin(), bytes.end()));
    }
    auto out = m_folder.path() / "out";
    ASSERT_EQ(run({ "pack", "build", source.string(), "--id", "tiny", "--name", "Tiny \"Pack\"", "--author", "Me", "--license", "MIT", "--out",
                  out.string() }),
        0)
        << m_err.str();
    EXPECT_NE(m_out.str().find("\"packageUrl\": \"tiny.zip\""), std::string::npos) << m_out.str();
    EXPECT_TRUE(std::filesystem::is_regular_file(out / "tiny" / "arrow.png"));
    EXPECT_TRUE(std::filesystem::is_regular_file(out / "tiny" / "locationSelect-hover.png"));

    ASSERT_EQ(run({ "install", (out / "tiny.zip").string(), (out / "tiny.json").string() }), 0) << m_err.str();
    EXPECT_EQ(m_out.str(), "Installed Tiny \"Pack\" (tiny)\n");
    // Reads the same app folder that the install command wrote to, so the listing shows what is
    // really on disk.
    testing::TestPlatform platform(m_home.app_folder());
    auto catalog = list_packs(platform);
    ASSERT_TRUE(catalog);
    ASSERT_EQ(catalog->packs.size(), 1u);
    EXPECT_EQ(catalog->packs[0].roles.size(), 17u);
    EXPECT_EQ(catalog->packs[0].roles.at("busy").file, "busy.ani");
    EXPECT_EQ(catalog->packs[0].license, "MIT");

    // A changed package no longer matches its entry.
    auto zip = testing::read_text_file(out / "tiny.zip");
    // Flipping one bit keeps the length, so only the checksum can give the change away.
    zip[zip.size() / 2] ^= 1;
    testing::write_text_file(out / "tiny.zip", zip);
    EXPECT_EQ(run({ "install", (out / "tiny.zip").string(), (out / "tiny.json").string() }), 1);
    EXPECT_EQ(m_err.str(), "Package checksum does not match\n");
}

// Exit code 2 means the command line itself is wrong: required options left out, an unknown
// option, a missing argument. The last command is well formed, even without a license, but its
// source folder does not exist, so it fails with 1.
TEST_F(PackCli, UsageErrors)
{
    EXPECT_EQ(run({ "pack", "build", "x", "--id", "a" }), 2);
    EXPECT_EQ(run({ "pack", "build", "x", "--id", "a", "--name", "n", "--author", "a", "--out", "o", "--colour", "red" }), 2);
    EXPECT_EQ(run({ "install", "only-one" }), 2);
    EXPECT_EQ(run({ "pack", "build", (m_folder.path() / "empty").string(), "--id", "a", "--name", "n", "--author", "a", "--out", "o" }), 1);
}

}
