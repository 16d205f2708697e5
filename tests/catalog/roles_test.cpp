#include "catalog/roles.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tamsi {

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
