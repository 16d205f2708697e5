#include "scheme/apply.hpp"
#include "scheme/scheme_script.hpp"
#include "scheme/text_encoding.hpp"
#include "scripted_platform.hpp"

#include <gtest/gtest.h>

namespace tamsi {

namespace {

// Little-endian bytes of UTF-16 text written as a literal, independent of the encoder under test.
std::string bytes_of(std::u16string_view text)
{
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

}

TEST(SchemeScript, BytesOfAWholeScript)
{
    // The name holds a quote, a backslash, a letter outside ASCII and one outside the BMP.
    std::vector<SchemeValue> values {
        { "Arrow", "C:\\Packs\\Neon \"A\"\\arrow.cur" },
        { "Person", std::nullopt },
    };
    auto script = build_scheme_script("Neon \"Blue\" \\ Ünïcode 😀", values);
    ASSERT_TRUE(script) << script.error();
    std::string expected = "\xFF\xFE"
        + bytes_of(u"Windows Registry Editor Version 5.00\r\n"
                   u"\r\n"
                   u"[HKEY_CURRENT_USER\\Control Panel\\Cursors]\r\n"
                   u"@=\"Neon \\\"Blue\\\" \\\\ Ünïcode 😀\"\r\n"
                   u"\"Arrow\"=\"C:\\\\Packs\\\\Neon \\\"A\\\"\\\\arrow.cur\"\r\n"
                   u"\"Person\"=\"\"\r\n");
    EXPECT_EQ(*script, expected);
    EXPECT_TRUE(script->starts_with(std::string_view("\xFF\xFE\x57\x00\x69\x00", 6)));
    // U+1F600 is the surrogate pair D83D DE00.
    EXPECT_NE(script->find(std::string_view("\x3D\xD8\x00\xDE", 4)), std::string::npos);
}

TEST(SchemeScript, EscapesBackslashesBeforeQuotes)
{
    struct Case {
        std::string_view text;
        std::string_view escaped;
    };
    Case const cases[] = {
        { "plain", "plain" },
        { "a\\b", "a\\\\b" },
        { "say \"hi\"", "say \\\"hi\\\"" },
        // Doubling first keeps the quote's own backslash single: \" becomes \\\" and not \\\\".
        { "\\\"", "\\\\\\\"" },
        { "\\\\", "\\\\\\\\" },
        { "'%;[]=@", "'%;[]=@" },
    };
    for (auto const& test : cases)
        EXPECT_EQ(escape_scheme_text(test.text), test.escaped) << test.text;
}

TEST(SchemeScript, LineBreaksCannotStartLinesOfTheirOwn)
{
    // Written as is, this name would add a key of its own to the script.
    std::string name = "Neon\"\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n\"x\"=\"evil.exe";
    std::vector<SchemeValue> values { { "Arrow", "a.cur" } };
    for (auto const& text : { name, std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3) }) {
        auto script = build_scheme_script(text, values);
        ASSERT_FALSE(script);
        EXPECT_EQ(script.error(), "a registry script line cannot hold a line break or a NUL character");
        std::vector<SchemeValue> bad_path { { "Arrow", text } };
        EXPECT_FALSE(build_scheme_script("Neon", bad_path));
    }
}

TEST(TextEncoding, Utf16WithByteOrderMark)
{
    EXPECT_EQ(utf16le_with_bom(""), "\xFF\xFE");
    EXPECT_EQ(utf16le_with_bom("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), "\xFF\xFE" + bytes_of(u"Aé€😀"));
    // Invalid input cannot reach the script as anything but U+FFFD.
    EXPECT_EQ(utf16le_with_bom("a\xFF"), "\xFF\xFE" + bytes_of(u"a\uFFFD"));
}

TEST(TextEncoding, LossyUtf8ReplacesEachMaximalInvalidPart)
{
    struct Case {
        std::string_view bytes;
        std::string_view text;
    };
    Case const cases[] = {
        { "ERROR: plain", "ERROR: plain" },
        { "caf\xC3\xA9", "caf\xC3\xA9" },
        { "a\xFF" "b", "a\xEF\xBF\xBD" "b" },
        // A sequence cut short is one replacement, and the byte that cut it starts afresh.
        { "\xF0\x9F\x98" "A", "\xEF\xBF\xBD" "A" },
        { "\xE2\x82", "\xEF\xBF\xBD" },
        // Overlong forms and surrogates are invalid from their first byte on.
        { "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
    };
    for (auto const& test : cases)
        EXPECT_EQ(utf8_lossy(test.bytes), test.text) << test.bytes;
}

}
