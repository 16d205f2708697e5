/*
 * Checks the text that keeps a theme's cursor names, one line per name with a tab between the name
 * and its file. A list written and read back must be equal, order included, and text that breaks
 * the form must give the error for its kind of damage instead of a partial list.
 */
#include "xcursor/kept_theme.hpp"

#include <gtest/gtest.h>

namespace tamsi {

TEST(KeptThemeNames, WrittenNamesReadBackInOrder)
{
    // Two names share the file left_ptr here: a file may repeat, while a repeated name is refused
    // in the test below.
    std::vector<KeptCursorName> names { { "left_ptr", "left_ptr" }, { "default", "left_ptr" }, { "00008160000006810000408080010102", "watch" } };
    auto read = read_kept_cursor_names(write_kept_cursor_names(names));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, names);
    // Empty text is a list of no names, not one cut short, though it has no line end either.
    auto empty = read_kept_cursor_names("");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(KeptThemeNames, ANamesFileThatCouldLeadOutOfItsFolderOrIsDamagedIsRefused)
{
    struct Case {
        char const* label;
        std::string text;
        char const* error;
    };
    // The oversized text has neither tab nor line end, so its error shows that the size is judged
    // ahead of the lines.
    Case const cases[] {
        { "a path as the file", "left_ptr\t../../.bashrc\n", "a line of the kept theme's names file is damaged" },
        { "a path as the name", "a/b\tleft_ptr\n", "a line of the kept theme's names file is damaged" },
        { "a hidden name", ".hidden\tleft_ptr\n", "a line of the kept theme's names file is damaged" },
        { "a backslash", "left_ptr\tx\\y\n", "a line of the kept theme's names file is damaged" },
        { "a space in a name", "left ptr\tleft_ptr\n", "a line of the kept theme's names file is damaged" },
        { "no tab", "left_ptr left_ptr\n", "a line of the kept theme's names file is damaged" },
        { "an empty file name", "left_ptr\t\n", "a line of the kept theme's names file is damaged" },
        { "a name given twice", "left_ptr\ta\nleft_ptr\tb\n", "a line of the kept theme's names file is damaged" },
        { "a last line without its end", "left_ptr\tleft_ptr", "the kept theme's names file is cut short" },
        { "a file beyond the limit", std::string(MAX_KEPT_NAMES_BYTES + 1, 'a'), "the kept theme's names file is too large" },
    };
    for (auto const& [label, text, error] : cases) {
        auto read = read_kept_cursor_names(text);
        ASSERT_FALSE(read) << label;
        EXPECT_EQ(read.error(), error) << label;
    }
    // 255 bytes is also the longest file name that common Linux file systems take.
    EXPECT_TRUE(is_kept_cursor_name(std::string(255, 'a')));
    EXPECT_FALSE(is_kept_cursor_name(std::string(256, 'a')));
}

}
