#include "catalog/roles.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tamsi {

TEST(RoleTable, FifteenRequiredRolesThenTwoOptional)
{
    ASSERT_EQ(role_table.size(), 17u);
    for (std::size_t i = 0; i < role_table.size(); ++i)
        EXPECT_EQ(role_table[i].required, i < 15) << role_table[i].key;
    EXPECT_EQ(role_table.front().key, "arrow");
    EXPECT_EQ(role_table[2].registry_value, "AppStarting");
    EXPECT_EQ(role_table[10].label, "Diagonal Resize 1");
    EXPECT_EQ(role_table.back().registry_value, "Pin");
}

TEST(RoleTable, KeysAndValueNamesAreUnique)
{
    std::set<std::string_view> keys;
    std::set<std::string_view> values;
    for (auto const& role : role_table) {
        keys.insert(role.key);
        values.insert(role.registry_value);
    }
    EXPECT_EQ(keys.size(), 17u);
    EXPECT_EQ(values.size(), 17u);
}

TEST(RoleTable, LookupIsCaseSensitive)
{
    ASSERT_NE(find_role("arrow"), nullptr);
    EXPECT_EQ(find_role("arrow")->registry_value, "Arrow");
    EXPECT_EQ(find_role("Arrow"), nullptr);
    EXPECT_EQ(find_role("linkselect"), nullptr);
}

}
