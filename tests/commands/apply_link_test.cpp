/*
 * Pins which program arguments count as an apply link, first for single strings and then for a
 * full argument list. The match is exact and case-sensitive, and nothing may follow the pack id.
 */
#include "commands/apply_link.hpp"

#include <gtest/gtest.h>

namespace tamsi {

TEST(ApplyLink, Rule)
{
    std::string const prefix = "tamsicursors://apply/";
    struct Case {
        std::string argument;
        bool is_link;
    };
    // The id takes lowercase letters, digits and hyphens, does not begin with a hyphen, and has 1
    // to 128 characters: 128 is accepted and 129 refused.
    std::vector<Case> cases {
        { prefix + "a", true },
        { prefix + "neon-glow-2", true },
        { prefix + "7", true },
        { prefix + std::string(128, 'x'), true },
        { prefix + std::string(129, 'x'), false },
        { prefix, false },
        { prefix + "-neon", false },
        { prefix + "Neon", false },
        { prefix + "neon/", false },
        { prefix + "neon?x=1", false },
        { prefix + "neon_glow", false },
        { "TAMSICURSORS://apply/neon", false },
        { "tamsicursors://apply//neon", false },
        { "tamsicursors://install/neon", false },
    };
    for (auto const& test : cases)
        EXPECT_EQ(is_apply_link(test.argument), test.is_link) << test.argument;
}

TEST(ApplyLink, StartArgumentsSkipTheProgramPath)
{
    using Args = std::vector<std::string>;
    EXPECT_FALSE(started_with_apply_link(Args {}));
    // The first argument is taken as the program path even when it looks like a link, so a link
    // counts from the second position on.
    EXPECT_FALSE(started_with_apply_link(Args { "tamsicursors://apply/neon" }));
    EXPECT_TRUE(started_with_apply_link(Args { "/usr/bin/tamsi-cursors", "tamsicursors://apply/neon" }));
    EXPECT_TRUE(started_with_apply_link(Args { "prog", "--flag", "tamsicursors://apply/neon" }));
    EXPECT_FALSE(started_with_apply_link(Args { "prog", "tamsicursors://apply/Neon" }));
}

}
