#include "util/reply_outline.hpp"

#include "cut_text.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tamsi {

namespace {

using testing::CutText;

// `text` whole, and cut into pieces of every size from one byte up to a little more than half of it.
std::vector<std::pair<std::string, ReplyText>> every_cut_of(std::string const& text)
{
    std::vector<std::pair<std::string, ReplyText>> cuts { { "whole", ReplyText(text) } };
    for (std::size_t bytes = 1; bytes <= text.size() / 2 + 1; ++bytes)
        cuts.emplace_back("pieces of " + std::to_string(bytes), ReplyText(std::make_shared<CutText>(text, bytes)));
    return cuts;
}

}

TEST(ReplyOutline, AnOutlineTakesOutTheLongStringsWhereverThePiecesAreCut)
{
    // With strings of 8 bytes or more counted long: escaped quotation marks and backslashes inside
    // and outside long strings, a string that begins with U+0000 (which would read as a reference),
    // a long string in an array, non-ASCII text, and keys (long, beginning with U+0000, or with
    // white space before the colon), which stay.
    std::string const text = R"({"a":"short","b":"long string","c":"x\"y\\\"z long","d":"\u0000","e":["abcdefgh", "é✓"],"f":"\\","g":"\u00001",)"
                             R"("long key!":1,"\u0000key" : {"spaced key"
:"long value" }})";
    std::string const outline = R"({"a":"short","b":"\u00000","c":"\u00001","d":"\u00002","e":["\u00003", "é✓"],"f":"\\","g":"\u00004",)"
                                R"("long key!":1,"\u0000key" : {"spaced key"
:"\u00005" }})";
    std::string const strings = R"(["long string","x\"y\\\"z long","\u0000","abcdefgh","\u00001","long value"])";
    for (auto const& [cut, reply] : every_cut_of(text)) {
        StoredText const stored(reply);
        ReplyOutline const found = outline_reply(stored, 8);
        EXPECT_EQ(found.text, outline) << cut;
        std::string listed = "[";
        for (ReplyOutline::Span const& span : found.strings)
            listed += (listed.size() > 1 ? "," : "") + stored.copy(span.offset, span.length);
        EXPECT_EQ(listed + "]", strings) << cut;
    }
}

}
