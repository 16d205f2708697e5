#include "catalog/catalog.hpp"
#include "cli.hpp"
#include "app_data_home.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace tamsi {

class Cli : public ::testing::Test {
protected:
    void SetUp() override { TAMSI_REQUIRE_APP_DATA_HOME(m_home); }

    int run(std::vector<std::string> const& arguments, std::string const& input = {})
    {
        std::istringstream in(input);
        m_out.str({});
        m_err.str({});
        return run_cli(arguments, in, m_out, m_err);
    }

    testing::AppDataHome m_home;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_F(Cli, InvokeListOnAFreshFolder)
{
    EXPECT_EQ(run({ "invoke", "list_cursor_packs" }), 0);
    EXPECT_EQ(m_out.str(), "{\"packs\":[]}\n");
    EXPECT_FALSE(std::filesystem::exists(m_home.app_folder()));
    EXPECT_EQ(run({ "invoke", "list_cursor_packs", "-" }, "{}"), 0);
    EXPECT_EQ(m_out.str(), "{\"packs\":[]}\n");
}

TEST_F(Cli, ReadsTheCatalogUnderXdgDataHome)
{
    testing::write_text_file(m_home.app_folder() / "user-cursors.json", "[]");
    EXPECT_EQ(run({ "invoke", "list_cursor_packs" }), 1);
    EXPECT_EQ(m_err.str(), "Invalid imported cursor catalog: invalid type: sequence, expected struct LocalCatalog at line 1 column 1\n");
    EXPECT_EQ(m_out.str(), "");
}

TEST_F(Cli, FailuresAndUsageErrors)
{
    EXPECT_EQ(run({ "invoke", "nope" }), 1);
    EXPECT_EQ(m_err.str(), "Command nope not found\n");
    EXPECT_EQ(run({ "invoke", "apply_cursor_pack", "{\"packId\": 1}" }), 1);
    EXPECT_NE(m_err.str().find("invalid args `packId`"), std::string::npos);
    EXPECT_EQ(run({}), 2);
    EXPECT_EQ(run({ "invoke" }), 2);
    EXPECT_EQ(run({ "frobnicate" }), 2);
    EXPECT_EQ(run({ "--help" }), 0);
    EXPECT_NE(m_out.str().find("invoke NAME [ARGS]"), std::string::npos);
}

TEST_F(Cli, InvokeRemoveDropsThePackAndItsFolder)
{
    auto app = m_home.app_folder();
    testing::write_text_file(app / "cursor-imports" / "neon" / "arrow.cur", "cursor");
    LocalPack pack;
    pack.id = "neon";
    pack.name = "Neon";
    pack.folder = "neon";
    pack.roles["arrow"].file = "arrow.cur";
    testing::write_text_file(app / "user-cursors.json", write_local_catalog(LocalCatalog { { pack } }, JsonStyle::Pretty));

    EXPECT_EQ(run({ "invoke", "remove_cursor_pack", R"({"packId":"neon"})" }), 0) << m_err.str();
    EXPECT_EQ(m_out.str(), "{\"packs\":[]}\n");
    EXPECT_FALSE(std::filesystem::exists(app / "cursor-imports" / "neon"));
    EXPECT_TRUE(std::filesystem::exists(app / "cursor-imports"));

    EXPECT_EQ(run({ "invoke", "remove_cursor_pack", R"({"packId":"neon"})" }), 1);
    EXPECT_EQ(m_err.str(), "Cursor pack neon is not installed\n");
}

}
