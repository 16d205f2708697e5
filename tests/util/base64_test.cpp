/*
 * Checks that base64 encoding and decoding undo each other on known texts, and that decoding
 * refuses text that strays from the padded standard form.
 */
#include "util/base64.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace tamsi {

namespace {

std::vector<unsigned char> bytes_of(std::string_view text)
{
    return { text.begin(), text.end() };
}

}

// The test vectors of RFC 4648, each length of a last group included, and every byte value.
TEST(Base64, EncodesAndDecodesTheStandardVectors)
{
    struct Case {
        std::string_view bytes;
        std::string_view text;
    };
    for (auto [bytes, text] : { Case { "", "" }, Case { "f", "Zg==" }, Case { "fo", "Zm8=" }, Case { "foo", "Zm9v" }, Case { "foob", "Zm9vYg==" },
             Case { "fooba", "Zm9vYmE=" }, Case { "foobar", "Zm9vYmFy" } }) {
        EXPECT_EQ(base64_encode(bytes_of(bytes)), text);
        EXPECT_EQ(base64_decode(text), bytes_of(bytes)) << text;
    }
    // 256 bytes are 85 groups of three and one byte over, so the text has to end in two padding
    // signs.
    std::vector<unsigned char> every(256);
    std::iota(every.begin(), every.end(), 0);
    std::string text = base64_encode(every);
    EXPECT_EQ(text.substr(0, 12), "AAECAwQFBgcI");
    EXPECT_EQ(text.substr(text.size() - 8), "/P3+/w==");
    EXPECT_EQ(base64_decode(text), every);
}

TEST(Base64, RefusesWhatIsNotPaddedStandardBase64)
{
    using namespace std::string_view_literals;
    // The sv suffix keeps the zero byte inside the last text; a plain literal would stop there and
    // test only "Zm".
    std::string_view const refused[] = { "Zg=", "Zm9", "Zg", "Zg==Zg==", "Z===", "Zm9v====", "Zm-v", "Zm_v", "Zm9v\n", " Zm9v", "Zm9v YmFy", "Zg=a",
        "Zm\0v"sv };
    for (std::string_view text : refused)
        EXPECT_FALSE(base64_decode(text)) << text;
}

}
