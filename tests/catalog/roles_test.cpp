/*
 * Checks that the role table's keys, registry value names, Xcursor names and Install.inf keys do
 * not collide, and that find_role matches a key exactly. The uniqueness tests put names in sets,
 * which drop repeats, and compare each set's size with a count.
 */
#include "catalog/roles.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace tamsi {

TEST(RoleTable, KeysAndValueNamesAreUnique)
{
    std::set<std::string_view> keys;
    std::set<std::string_view> values;
    for (auto const& role : role_table) {
        keys.insert(role.key);
        values.insert(role.registry_value);
    }
    // A role added to the table under a new key and value name has to raise both counts.
    EXPECT_EQ(keys.size(), 17u);
    EXPECT_EQ(values.size(), 17u);
}

TEST(RoleTable, EachXcursorNameAndInstallInfKeyBelongsToOneRole)
{
    // A theme holds one file or link a name, and an Install.inf key can name only one role's file.
    std::set<std::string_view> xcursor_names;
    std::set<std::string_view> inf_keys;
    std::size_t xcursor_count = 0;
    std::size_t inf_count = 0;
    for (auto const& role : role_table) {
        EXPECT_FALSE(role.inf_keys.empty()) << role.key;
        for (auto key : role.inf_keys)
            inf_keys.insert(key), ++inf_count;
        // A role without an Xcursor name may have no aliases or common names either. The continue
        // keeps it away from names.front(), which needs a list that is not empty.
        if (role.xcursor_name.empty()) {
            EXPECT_TRUE(role.xcursor_aliases.empty()) << role.key;
            EXPECT_TRUE(role.xcursor_common_names.empty()) << role.key;
            EXPECT_TRUE(role_xcursor_names(role).empty()) << role.key;
            continue;
        }
        auto names = role_xcursor_names(role);
        // Two aliases and one common name, for example, must give 1 + 2 + 1 = 4 names.
        EXPECT_EQ(names.size(), 1 + role.xcursor_aliases.size() + role.xcursor_common_names.size()) << role.key;
        EXPECT_EQ(names.front(), role.xcursor_name) << role.key;
        for (auto name : names)
            xcursor_names.insert(name), ++xcursor_count;
    }
    EXPECT_EQ(xcursor_names.size(), xcursor_count);
    EXPECT_EQ(inf_keys.size(), inf_count);
}

TEST(RoleTable, LookupIsCaseSensitive)
{
    ASSERT_NE(find_role("arrow"), nullptr);
    EXPECT_EQ(find_role("arrow")->registry_value, "Arrow");
    EXPECT_EQ(find_role("Arrow"), nullptr);
    EXPECT_EQ(find_role("linkselect"), nullptr);
}

}
