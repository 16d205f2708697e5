#include "desktop_entry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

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

TEST(DesktopEntry, ProgramIsTheFirstArgumentOfExec)
{
    struct Case {
        char const* entry;
        std::optional<std::string> program;
    };
    Case const cases[] = {
        { "[Desktop Entry]\nType=Application\nExec=tamsi-cursors %u\n", "tamsi-cursors" },
        { "[Desktop Entry]\nExec=/usr/bin/tamsi-cursors", "/usr/bin/tamsi-cursors" },
        { "[Desktop Entry]\nExec = \"/opt/My Apps/tamsi-cursors\" %u\n", "/opt/My Apps/tamsi-cursors" },
        // A space escaped as a string value's "\s" ends a plain argument all the same.
        { "[Desktop Entry]\nExec=/opt/tamsi\\scursors %u\n", "/opt/tamsi" },
        // Only the group [Desktop Entry] counts, and only the key Exec itself.
        { "[Desktop Action New]\nExec=other\n[Desktop Entry]\nExecDir=x\nTryExec=y\nExec=mine\n", "mine" },
        { "[Desktop Entry]\nName=Tamsi Cursors\n[Desktop Action New]\nExec=other\n", std::nullopt },
        { "[Desktop Entry]\nExec=\"/opt/unclosed %u\n", std::nullopt },
        { "[Desktop Entry]\nExec=\n", std::nullopt },
    };
    for (Case const& test : cases)
        EXPECT_EQ(desktop_entry_program(test.entry), test.program) << test.entry;
}

TEST(DesktopEntry, ProgramReadsBackWhatTheEntryWrote)
{
    for (char const* path : { "/opt/tamsi/tamsi-cursors", "/home/me/My Apps/tamsi-cursors", R"(/tmp/a"b)", "/tmp/$HOME/`x`",
             R"(/tmp/back\slash)", "/tmp/100%/x", "/tmp/new\nline", "/tmp/tab\there" })
        EXPECT_EQ(desktop_entry_program(apply_link_desktop_entry(path)), path) << path;
}

namespace {

// The value of `key` in a desktop entry's [Desktop Entry] group, or nothing.
std::optional<std::string> entry_value(std::string_view entry, std::string_view key)
{
    bool in_group = false;
    for (std::size_t start = 0; start < entry.size();) {
        std::size_t end = std::min(entry.find('\n', start), entry.size());
        std::string_view line = entry.substr(start, end - start);
        start = end + 1;
        if (line.starts_with('['))
            in_group = line == "[Desktop Entry]";
        else if (in_group && line.starts_with(key) && line.substr(key.size()).starts_with('='))
            return std::string(line.substr(key.size() + 1));
    }
    return std::nullopt;
}

}

// The package's entry, in the system's folders, and the one a build tree's program writes for the
// user say the same about the program, and the package's starts the installed program.
TEST(DesktopEntry, TheInstalledEntryAgreesWithTheOneWrittenForBuildTrees)
{
    std::ifstream file(TAMSI_INSTALLED_DESKTOP_ENTRY);
    ASSERT_TRUE(file) << TAMSI_INSTALLED_DESKTOP_ENTRY;
    std::string const installed { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    std::string const written = apply_link_desktop_entry("/opt/tamsi/tamsi-cursors");
    for (char const* key : { "Type", "Name", "Comment", "Terminal", "MimeType" }) {
        ASSERT_TRUE(entry_value(written, key)) << key;
        EXPECT_EQ(entry_value(installed, key), entry_value(written, key)) << key;
    }
    EXPECT_EQ(desktop_entry_program(installed), TAMSI_INSTALLED_PROGRAM);
    // X11 windows carry the program's file name as their class's instance name, by which desktop
    // shells find the entry of a window.
    EXPECT_EQ(entry_value(installed, "StartupWMClass"), TAMSI_INSTALLED_PROGRAM);
    EXPECT_NE(entry_value(installed, "Exec")->find(" %u"), std::string::npos) << "the link must reach the program";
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
