// The role lists outside the C++ code, the front end's and the demo catalog's, against the role
// table they restate; and the front end's pack id pattern against the back end's rule.

#include "catalog/catalog.hpp"
#include "catalog/roles.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tamsi {

namespace {

// Binary mode keeps line ends as they are on disk. A file that cannot be opened gives an empty
// string, not an error here, so the callers notice it when their matches or searches come up
// short.
std::string read_source(char const* relative)
{
    std::ifstream file(std::string(TAMSI_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Every match of `pattern` in `text`, one vector of its groups a match.
std::vector<std::vector<std::string>> matches(std::string const& text, std::regex const& pattern)
{
    std::vector<std::vector<std::string>> found;
    for (std::sregex_iterator match(text.begin(), text.end(), pattern), end; match != end; ++match) {
        std::vector<std::string> groups;
        // Group 0 is the whole match, so counting starts at 1 and a row's element 0 is its first
        // captured group.
        for (std::size_t group = 1; group < match->size(); ++group)
            groups.push_back((*match)[group].str());
        found.push_back(std::move(groups));
    }
    return found;
}

// The text between `start` and the first "];" after it.
std::string array_after(std::string const& text, std::string const& start)
{
    auto begin = text.find(start);
    if (begin == std::string::npos)
        return {};
    auto end = text.find("];", begin);
    // The result still begins with `start` itself and stops before "];". With no "];" it runs to
    // the end of the text.
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

}

TEST(RoleLists, TheFrontEndListsEveryRoleWithItsLabelAndRequirementInTableOrder)
{
    auto list = array_after(read_source("ui/src/catalog/roles.ts"), "export const ROLES");
    // The pattern fixes the layout of a row: key, label, required, single quotes and single
    // spaces. A row laid out otherwise is not matched and shows up as a wrong count below.
    auto rows = matches(list, std::regex(R"(\{ key: '([^']*)', label: '([^']*)', required: (true|false) \})"));
    // This has to stop the test, since the loop indexes `rows` by positions in the role table.
    ASSERT_EQ(rows.size(), role_table.size()) << list;
    for (std::size_t index = 0; index < role_table.size(); ++index) {
        auto const& role = role_table[index];
        EXPECT_EQ(rows[index][0], role.key) << index;
        EXPECT_EQ(rows[index][1], role.label) << role.key;
        EXPECT_EQ(rows[index][2], role.required ? "true" : "false") << role.key;
    }
}

TEST(RoleLists, TheDemoCatalogDrawsEveryRoleInTableOrderAndLeavesOutOnlyOptionalOnes)
{
    auto build = read_source("tools/demo-catalog/build.mjs");
    // Only a line that opens with exactly two spaces and a bracket counts as a row, so quoted
    // strings deeper inside a row are not taken for keys.
    auto rows = matches(array_after(build, "const ROLES = ["), std::regex(R"(\n  \['([^']*)',)"));
    ASSERT_EQ(rows.size(), role_table.size());
    for (std::size_t index = 0; index < role_table.size(); ++index)
        EXPECT_EQ(rows[index][0], role_table[index].key) << index;

    std::set<std::string> optional;
    for (auto const& row : matches(array_after(build, "const OPTIONAL_ROLES = ["), std::regex(R"('([^']*)')")))
        optional.insert(row[0]);
    // Sets are compared, so neither the order nor a repeated name in the script's list matters.
    std::set<std::string> expected;
    for (auto const& role : role_table) {
        if (!role.required)
            expected.insert(std::string(role.key));
    }
    EXPECT_EQ(optional, expected);
}

TEST(PackIdRule, TheFrontEndsPatternAcceptsExactlyTheBackEndsIds)
{
    std::smatch found;
    // `found` points into this string, so it has to be a named object that outlives the uses of
    // `found`.
    std::string const source = read_source("ui/src/catalog/packId.ts");
    ASSERT_TRUE(std::regex_search(source, found, std::regex("PACK_ID_PATTERN = '([^']+)'"))) << "no PACK_ID_PATTERN in packId.ts";
    std::regex const pattern("^" + found[1].str() + "$", std::regex::ECMAScript);
    std::vector<std::string> const ids {
        "a", "ocean-blue", "7", "a-", std::string(128, 'z'), std::string(129, 'z'), "", "-a", "Ocean", "oCEAN", "ocean_blue", "ocean blue",
        "ocean.blue", "\xC3\xA9t\xC3\xA9", "a/b", "a\\b", "ocean\n",
    };
    // regex_match must consume the whole id, so "ocean\n" cannot pass by "$" matching before the
    // line break.
    for (auto const& id : ids)
        EXPECT_EQ(std::regex_match(id, pattern), is_pack_id(id)) << '"' << id << '"';
    // The loop only shows that both rules agree; these two fix the answer itself, so a mistake
    // shared by both would not go unseen.
    EXPECT_TRUE(is_pack_id("ocean-blue"));
    EXPECT_FALSE(is_pack_id("Ocean-blue"));
    // The front end builds both its checks from the one pattern.
    EXPECT_NE(read_source("ui/src/catalog/catalogClient.ts").find("PACK_ID_PATTERN"), std::string::npos);
    EXPECT_NE(read_source("ui/src/applyLink.ts").find("PACK_ID_PATTERN"), std::string::npos);
}

}
