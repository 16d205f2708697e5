/*
 * Checks that decode_second_start gives back what encode_second_start was given, and turns down
 * messages of another shape.
 */
#include "single_instance.hpp"

#include <gtest/gtest.h>

namespace tamsi::shell {

TEST(SecondStartMessage, RoundTripsArgumentsAndFolder)
{
    // Spaces, quotation marks and non-ASCII letters would expose missing escaping or a wrong
    // encoding.
    SecondStart start { { "/opt/tamsi cursors/tamsi-cursors", "tamsicursors://apply/neon", "ünïcode \"quoted\"" }, "/home/me/some folder" };
    auto decoded = decode_second_start(encode_second_start(start));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->arguments, start.arguments);
    EXPECT_EQ(decoded->working_directory, start.working_directory);
}

TEST(SecondStartMessage, RefusesWhatASecondStartDoesNotSend)
{
    // In order: empty, cut off, not an object, no folder, a number as argument, and a string
    // instead of a list.
    for (char const* message : { "", "{", "[]", R"({"arguments": ["a"]})", R"({"arguments": [1], "workingDirectory": "/"})",
             R"({"arguments": "a", "workingDirectory": "/"})" })
        EXPECT_FALSE(decode_second_start(message)) << message;
}

}
