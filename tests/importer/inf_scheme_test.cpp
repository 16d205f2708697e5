/*
 * Tests reading a cursor scheme from an Install.inf: decoding its bytes to UTF-8, collecting the
 * pairs of its Strings section, resolving the values to cursor files within a root folder, and
 * finding such files below a root. The text tests call the parsers on literals. The rest share a
 * fixture that builds real folders under a temporary root and reads them through the native
 * platform's file access. A scheme's files and links must be on disk before the read, because the
 * result depends on which of them exist.
 */
#include "importer/inf_scheme.hpp"
#include "scripted_platform.hpp"
#include "temp_folder.hpp"
#include "tiny_cursor.hpp"

#include <gtest/gtest.h>

namespace tamsi {

namespace {

// Fourteen keys with neither pointer nor arrow, so each test has to supply the arrow itself. A
// test's own lines follow this text, and since the last duplicate of a key wins, they can override
// an entry here.
std::string const ALL_REQUIRED = "help=help.cur\nwork=work.cur\nbusy=busy.cur\ncross=cross.cur\ntext=text.cur\nhandwrt=hand.cur\n"
                                 "unavailiable=no.cur\nvert=vert.cur\nhorz=horz.cur\ndgn1=dgn1.cur\ndgn2=dgn2.cur\nmove=move.cur\n"
                                 "alternate=alt.cur\nlink=link.cur\n";

// Puts the byte order mark FF FE in front and widens each byte with a zero high byte, so 'a'
// becomes 61 00. That is correct UTF-16 for ASCII input only.
std::string utf16le(std::string const& ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

}

TEST(InfText, StringsSection)
{
    std::string text = "pointer = \"wrong section\"\n"
                       "[ Strings ]\nhelp = not read\n"
                       "  [STRINGS]  \r\n"
                       "; pointer = commented.cur\r\n"
                       "no equals sign\n"
                       "POINTER = \"\"Normal Select.ani\"\" \r\n"
                       "Text = a=b\n"
                       "busy = \"busy.ani\" ; a comment\n"
                       "move = first.cur\nmove = second.cur\n"
                       "[Other]\nlink = other.cur\n";
    auto strings = read_inf_strings(text);
    // Quotes are stripped from the ends of the whole value, doubled ones too. In busy the value
    // ends with the comment's text, so just the leading quote goes and the inner one stays.
    EXPECT_EQ(strings.at("pointer"), "Normal Select.ani");
    // The first equals sign splits key from value; later ones belong to the value.
    EXPECT_EQ(strings.at("text"), "a=b");
    EXPECT_EQ(strings.at("busy"), "busy.ani\" ; a comment");
    EXPECT_EQ(strings.at("move"), "second.cur");
    // A header with spaces inside its brackets does not open the section, while blanks around the
    // brackets and letter case make no difference.
    EXPECT_EQ(strings.count("help"), 0u);
    EXPECT_EQ(strings.count("link"), 0u);
    // These are pointer, text, busy and move. The commented line and the line without an equals
    // sign add no entry.
    EXPECT_EQ(strings.size(), 4u);
}

TEST(InfText, Encodings)
{
    std::string script = "[Strings]\nscheme_name = \"Neon\"\n";
    EXPECT_EQ(decode_inf_text(utf16le(script)), script);
    EXPECT_EQ(decode_inf_text(utf16le(script) + "x"), script); // a last odd byte is ignored
    EXPECT_EQ(decode_inf_text("\xEF\xBB\xBF" + script), script);
    // C3 opens a two-byte sequence, but "(" cannot continue it, so C3 alone becomes U+FFFD (EF BF
    // BD) and "(" is kept.
    EXPECT_EQ(decode_inf_text("a\xC3(b"), "a\xEF\xBF\xBD(b");
    // E2 82 is a three-byte sequence cut off by the end of the text, and gives one replacement
    // character, not one per byte.
    EXPECT_EQ(decode_inf_text("a\xE2\x82"), "a\xEF\xBF\xBD");
    // An unpaired surrogate in UTF-16.
    EXPECT_EQ(decode_inf_text(std::string("\xFF\xFE\x00\xD8x\0", 6)), "\xEF\xBF\xBDx");
    // A surrogate pair: U+1F600.
    EXPECT_EQ(decode_inf_text(std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6)), "\xF0\x9F\x98\x80");
}

class InfScheme_ : public ::testing::Test {
protected:
    testing::TempFolder m_folder;
    Platform m_platform = native_platform();
    // Must be declared after m_folder, since members are initialized in order and canonical()
    // needs the folder to exist.
    std::filesystem::path m_root = std::filesystem::canonical(m_folder.path());

    // The root as the import gives it: the platform's canonical path (on Windows in the "\\?\" form).
    std::filesystem::path canonical_root() const { return m_platform.files.canonical_path(m_root)->path; }

    void cursor(std::filesystem::path const& path)
    {
        auto bytes = testing::tiny_cursor(1);
        testing::write_text_file(path, std::string(bytes.begin(), bytes.end()));
    }

    // A scheme folder with every required file but the arrow's, which `strings` names.
    std::filesystem::path scheme(std::string const& folder, std::string const& strings)
    {
        auto base = m_root / folder;
        // These stems match the values in ALL_REQUIRED, not its keys: handwrt names hand.cur.
        // Change the two lists together.
        for (auto name : { "help", "work", "busy", "cross", "text", "hand", "no", "vert", "horz", "dgn1", "dgn2", "move", "alt", "link" })
            cursor(base / (std::string(name) + ".cur"));
        testing::write_text_file(base / "Install.inf", "[Strings]\n" + ALL_REQUIRED + strings);
        return base / "Install.inf";
    }

    std::string read(std::filesystem::path const& inf)
    {
        auto scheme = read_inf_scheme(m_platform.files, inf, canonical_root());
        if (!scheme)
            return scheme.error();
        if (!scheme->role_files.count("arrow"))
            return "no arrow";
        // The path is made relative by comparing path text alone, so it first goes through
        // shown_path to be in the same form as m_root.
        return utf8_from_path(path_from_utf8(shown_path(scheme->role_files.at("arrow"))).lexically_relative(m_root).generic_u8string());
    }
};

TEST_F(InfScheme_, ArrowResolution)
{
    struct Case {
        std::string name;
        std::string strings;
        std::vector<std::string> files;
        std::string expected;
    };
    // A cursor outside the picked folder, which no value may reach.
    std::string outside_name = "outside-" + m_root.filename().string() + ".cur";
    // Named after the root's own folder, so that runs with different roots do not share this file.
    // It lies beside the temporary folder, not in it, and is therefore removed by hand at the end.
    auto outside = m_root.parent_path() / outside_name;
    cursor(outside);
    // An expected value starting with "s/" is a path in the case's folder; others are the end of
    // the error text. In "climbing out", two steps up from the case's folder reach the parent of
    // m_root, where the cursor does exist, so the refusal is not due to an absent file. The p.png
    // case holds cursor bytes, so its name is what rules it out.
    std::vector<Case> cases {
        { "quoted name with spaces", "pointer = \"Normal Select.ani\"\n", { "Normal Select.ani" }, "s/Normal Select.ani" },
        { "subfolder that is not there", "pointer = Cursors\\Normal Select.ani\n", { "Normal Select.ani" }, "s/Normal Select.ani" },
        { "other letter case", "pointer = normal select.ANI\n", { "Normal Select.ani" }, "s/Normal Select.ani" },
        { "real subfolder", "pointer = Cursors\\Arrow.cur\n", { "Cursors/Arrow.cur" }, "s/Cursors/Arrow.cur" },
        { "arrow alias", "arrow = a.cur\n", { "a.cur" }, "s/a.cur" },
        { "pointer preferred", "arrow = a.cur\npointer = p.cur\n", { "a.cur", "p.cur" }, "s/p.cur" },
        { "pointer decides even when missing", "arrow = a.cur\npointer = gone.cur\n", { "a.cur" }, "is missing arrow" },
        { "absolute path outside", "pointer = " + utf8_from_path(outside) + "\n", {}, "is missing arrow" },
        { "climbing out", "pointer = ..\\..\\" + outside_name + "\n", {}, "is missing arrow" },
        { "comment after the quote", "pointer = \"p.cur\" ; main arrow\n", { "p.cur" }, "is missing arrow" },
        { "not a cursor file", "pointer = p.png\n", { "p.png" }, "is missing arrow" },
        { "no arrow key", "", {}, "is missing arrow" },
    };
    int index = 0;
    for (auto const& test : cases) {
        std::string folder = "case" + std::to_string(index++);
        for (auto const& file : test.files)
            cursor(m_root / folder / file);
        auto inf = scheme(folder, test.strings);
        std::string result = read(inf);
        std::string expected = test.expected;
        if (expected.starts_with("s/"))
            expected = folder + expected.substr(1);
        else
            expected = shown_path(inf) + " " + expected;
        EXPECT_EQ(result, expected) << test.name;
    }
    std::filesystem::remove(outside);
}

TEST_F(InfScheme_, LinksOutOfTheFolderAreRefused)
{
    auto outside = testing::TempFolder();
    cursor(outside.path() / "secret.cur");
    // The scheme is written first because the link is placed in the folder this creates.
    auto inf = scheme("linked", "pointer = link-to-secret.cur\n");
    testing::make_symlink(outside.path() / "secret.cur", m_root / "linked" / "link-to-secret.cur");
    EXPECT_EQ(read(inf), shown_path(inf) + " is missing arrow");
}

TEST_F(InfScheme_, RequiredAndOptionalRoles)
{
    // The second busy line overrides busy.cur. That file is still on disk, but is not used as a
    // fallback.
    auto inf = scheme("roles", "pointer = p.cur\nbusy = busy.txt\n");
    cursor(m_root / "roles" / "p.cur");
    testing::write_text_file(m_root / "roles" / "busy.txt", "x");
    EXPECT_EQ(read(inf), shown_path(inf) + " is missing busy");

    auto full = scheme("optional", "pointer = p.cur\npin = pin.cur\nperson = gone.cur\n");
    cursor(m_root / "optional" / "p.cur");
    cursor(m_root / "optional" / "pin.cur");
    auto result = read_inf_scheme(m_platform.files, full, canonical_root());
    ASSERT_TRUE(result) << result.error();
    // Fourteen required roles, the arrow, and the optional pin make 16. The optional person names
    // an absent file and is left out without an error.
    EXPECT_EQ(result->role_files.size(), 16u);
    EXPECT_EQ(result->role_files.count("locationSelect"), 1u);
    EXPECT_EQ(result->role_files.count("personSelect"), 0u);
}

TEST_F(InfScheme_, Names)
{
    struct Case {
        std::string folder;
        std::string strings;
        std::string name;
    };
    // Without scheme_name the folder's name is used, but an empty scheme_name counts as given and
    // yields an empty name.
    std::vector<Case> cases {
        { "Neon", "", "Neon" },
        { "named", "scheme_name = \"Neon Glow\"\n", "Neon Glow" },
        { "empty", "SCHEME_NAME = \"\"\n", "" },
    };
    for (auto const& test : cases) {
        auto inf = scheme(test.folder, "pointer = help.cur\n" + test.strings);
        auto result = read_inf_scheme(m_platform.files, inf, canonical_root());
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->name, test.name);
    }
}

TEST_F(InfScheme_, FolderScan)
{
    if (testing::running_under_wine())
        GTEST_SKIP() << "Wine shows a host link to a folder as a plain folder, so the scan cannot tell the links from folders";
    testing::write_text_file(m_root / "a" / "Install.inf", "");
    testing::write_text_file(m_root / "b" / "deep" / "er" / "SCHEME.INF", "");
    testing::write_text_file(m_root / "b" / "notes.txt", "");
    testing::write_text_file(m_root / "b" / "inf", "");
    testing::make_symlink(m_root / "a", m_root / "b" / "link-to-a");
    // Following this link would lead back to the root without end.
    testing::make_symlink(m_root, m_root / "a" / "loop");
    auto outside = testing::TempFolder();
    testing::write_text_file(outside.path() / "outside.inf", "");
    testing::make_symlink(outside.path(), m_root / "out");

    auto found = find_inf_files(m_platform.files, canonical_root());
    ASSERT_TRUE(found) << found.error();
    std::vector<std::string> names;
    for (auto const& path : *found)
        names.push_back(path.filename().string());
    std::sort(names.begin(), names.end());
    // The file named "inf" has no extension and is not listed. Following link-to-a would list
    // Install.inf twice, and following "out" would add outside.inf.
    EXPECT_EQ(names, (std::vector<std::string> { "Install.inf", "SCHEME.INF" }));
}

}
