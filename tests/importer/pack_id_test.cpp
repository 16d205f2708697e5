#include "importer/pack_id.hpp"

#include <gtest/gtest.h>

namespace tamsi {

TEST(ImportedPackId, Slugs)
{
    struct Case {
        std::string root;
        std::string name;
        std::string id_start;
    };
    std::vector<Case> cases {
        { "\\\\?\\C:\\Cursors\\Neon", "Neon Glow", "c-cursors-neon-neon-glow-ac5b0a46" },
        { "/home/u/Cursors/Neon", "Neon Glow", "home-u-cursors-neon-neon-glow-" },
        // U+0130 lower-cases to "i" and a combining dot; the Kelvin sign to "k"; other letters are not ASCII.
        { "/x", "\xc4\xb0stanbul", "x-i-stanbul-" },
        { "/x", "\xe2\x84\xaa" "elvin", "x-kelvin-" },
        { "/", "\xd0\x9d\xd0\xb5\xd0\xbe\xd0\xbd", "" },
        { "", "", "imported-" },
        { "", "---", "imported-" },
        { "/a", std::string(100, 'b'), "a-" + std::string(54, 'b') + "-" },
        { "/a", std::string(54, 'b') + " c", "a-" + std::string(54, 'b') + "-" },
    };
    for (auto const& test : cases) {
        std::string id = imported_pack_id(test.root, test.name);
        if (test.id_start.empty()) {
            // Nothing of the name reaches the slug; "/" and ":" only separate.
            EXPECT_TRUE(id.starts_with("imported-")) << id;
        } else {
            EXPECT_TRUE(id.starts_with(test.id_start)) << test.name << " gave " << id;
        }
        std::string hash = id.substr(id.size() - 9);
        EXPECT_EQ(hash[0], '-') << id;
        EXPECT_EQ(hash.find_first_not_of("0123456789abcdef", 1), std::string::npos) << id;
        EXPECT_LE(id.size(), 65u) << id;
    }
    EXPECT_EQ(imported_pack_id("\\\\?\\C:\\Cursors\\Neon", "Neon Glow"), "c-cursors-neon-neon-glow-ac5b0a46");
    // The hash keeps apart names whose slugs agree.
    EXPECT_NE(imported_pack_id("/a", "Neon!"), imported_pack_id("/a", "Neon?"));
}

}
