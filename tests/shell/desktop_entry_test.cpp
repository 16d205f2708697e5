#include "desktop_entry.hpp"

#include <gtest/gtest.h>

namespace tamsi::shell {

TEST(DesktopEntry, ExecArgumentQuotesAndEscapes)
{
    struct Case {
        char const* path;
        char const* argument;
    };
    Case const cases[] = {
        { "/opt/tamsi/tamsi-cursors", R"("/opt/tamsi/tamsi-cursors")" },
        { "/home/me/My Apps/tamsi-cursors", R"("/home/me/My Apps/tamsi-cursors")" },
        // Quoting escapes " ` $ and \ with a backslash; the string value then doubles each backslash.
        { R"(/tmp/a"b)", R"("/tmp/a\\"b")" },
        { "/tmp/$HOME/`x`", R"("/tmp/\\$HOME/\\`x\\`")" },
        { R"(/tmp/back\slash)", R"("/tmp/back\\\\slash")" },
        // "%" would start a field code.
        { "/tmp/100%/x", R"("/tmp/100%%/x")" },
        { "/tmp/new\nline", R"("/tmp/new\nline")" },
    };
    for (Case const& test : cases)
        EXPECT_EQ(desktop_exec_argument(test.path), test.argument) << test.path;
}

TEST(DesktopEntry, DeclaresTheSchemeHandler)
{
    std::string entry = apply_link_desktop_entry("/opt/tamsi/tamsi-cursors");
    EXPECT_TRUE(entry.starts_with("[Desktop Entry]\n"));
    EXPECT_NE(entry.find("\nExec=\"/opt/tamsi/tamsi-cursors\" %u\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/tamsicursors;\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos) << entry;
}

TEST(DesktopEntry, DefaultApplicationIsSetAndEverythingElseKept)
{
    constexpr char KEY[] = "x-scheme-handler/tamsicursors";
    constexpr char ID[] = "com.qorv.tamsi-cursors.desktop";
    struct Case {
        char const* before;
        char const* after;
    };
    Case const cases[] = {
        { "", "[Default Applications]\nx-scheme-handler/tamsicursors=com.qorv.tamsi-cursors.desktop\n" },
        { "[Added Associations]\ntext/plain=gedit.desktop\n",
            "[Added Associations]\ntext/plain=gedit.desktop\n\n[Default Applications]\nx-scheme-handler/tamsicursors=com.qorv.tamsi-cursors.desktop\n" },
        // The key goes after the group's last entry, before the blank line and the next group.
        { "[Default Applications]\ntext/html=firefox.desktop\n\n[Added Associations]\na/b=c.desktop\n",
            "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/tamsicursors=com.qorv.tamsi-cursors.desktop\n\n[Added Associations]\na/b=c.desktop\n" },
        // An old entry is replaced where it stands; a second one would override it, so it goes.
        { "# mine\n[Default Applications]\nx-scheme-handler/tamsicursors = old.desktop\ntext/html=firefox.desktop\nx-scheme-handler/tamsicursors=older.desktop",
            "# mine\n[Default Applications]\nx-scheme-handler/tamsicursors=com.qorv.tamsi-cursors.desktop\ntext/html=firefox.desktop\n" },
        // The same key in another group is not the default.
        { "[Added Associations]\nx-scheme-handler/tamsicursors=other.desktop\n[Default Applications]\n",
            "[Added Associations]\nx-scheme-handler/tamsicursors=other.desktop\n[Default Applications]\nx-scheme-handler/tamsicursors=com.qorv.tamsi-cursors.desktop\n" },
    };
    for (Case const& test : cases) {
        std::string after = with_default_application(test.before, KEY, ID);
        EXPECT_EQ(after, test.after) << test.before;
        EXPECT_EQ(with_default_application(after, KEY, ID), after) << "not stable: " << test.before;
    }
}

}
