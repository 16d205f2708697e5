#include "catalog/library_rules.hpp"
#include "file_system.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace tamsi {

TEST(PathLiesUnder, EverySpellingOfAFolderGetsOneAnswer)
{
    struct Case {
        std::string_view inner;
        std::string_view outer;
        bool lies_under;
    };
    Case const cases[] = {
        { "/data/cursor-imports/neon", "/data/cursor-imports", true },
        { "/data/cursor-imports/neon/sub/arrow.cur", "/data/cursor-imports", true },
        { "/data/cursor-imports", "/data/cursor-imports", true },
        // Whole components: a longer or shorter name is another folder.
        { "/data/cursor-imports2/neon", "/data/cursor-imports", false },
        { "/data/cursor-import", "/data/cursor-imports", false },
        { "/data", "/data/cursor-imports", false },
        { "/elsewhere/neon", "/data/cursor-imports", false },
        // A trailing separator on either side names the same folder.
        { "/data/cursor-imports/neon", "/data/cursor-imports/", true },
        { "/data/cursor-imports/neon", "/data/cursor-imports//", true },
        { "/data/cursor-imports/", "/data/cursor-imports", true },
        { "/data/cursor-imports", "/data/cursor-imports/", true },
        { "/data/cursor-imports2", "/data/cursor-imports/", false },
        { "/data/", "/data/cursor-imports/", false },
        // "." and ".." are taken out before comparing, on both sides.
        { "/data/cursor-imports/./neon", "/data/cursor-imports", true },
        { "/data/cursor-imports/neon/../other", "/data/cursor-imports", true },
        { "/data/cursor-imports/../elsewhere", "/data/cursor-imports", false },
        { "/data/cursor-imports/neon/../../cursor-imports2", "/data/cursor-imports", false },
        { "/data/cursor-imports/..", "/data/cursor-imports", false },
        { "/data/cursor-imports/neon", "/data/./cursor-imports/.", true },
        { "/data/cursor-imports/neon", "/data/other/../cursor-imports", true },
        { "/data/other/neon", "/data/cursor-imports/..", true },
        // Relative paths compare the same way; an empty folder holds nothing.
        { "scheme/arrow.cur", "scheme", true },
        { "scheme/../arrow.cur", "scheme", false },
        { "arrow.cur", "", false },
        { "", "", false },
#ifdef _WIN32
        // Windows: either separator, and ASCII letters without case.
        { "C:\\Data\\Cursor-Imports\\neon", "c:/data/cursor-imports", true },
        { "c:/data/cursor-imports\\neon", "C:\\DATA\\CURSOR-IMPORTS\\", true },
        { "C:\\Data\\Cursor-Imports2\\neon", "c:\\data\\cursor-imports", false },
        { "D:\\data\\cursor-imports\\neon", "C:\\data\\cursor-imports", false },
        { "C:\\data\\cursor-imports\\..\\x", "C:\\data\\cursor-imports\\", false },
#else
        // Elsewhere folders are told apart by case, and "\" is part of a name.
        { "/Data/cursor-imports/neon", "/data/cursor-imports", false },
        { "/data/cursor-imports\\neon", "/data/cursor-imports", false },
#endif
    };
    for (auto const& test : cases)
        EXPECT_EQ(path_lies_under(path_from_utf8(test.inner), path_from_utf8(test.outer)), test.lies_under) << test.inner << " in " << test.outer;
}

}
