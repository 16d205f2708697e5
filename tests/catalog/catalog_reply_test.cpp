#include "catalog/catalog.hpp"
#include "catalog/catalog_reply.hpp"

#include <gtest/gtest.h>

namespace tamsi {

namespace {

// The listing's reply as the record reader and writer make it: the bytes the fast route must keep.
Result<std::string> through_records(std::string const& text)
{
    auto catalog = parse_local_catalog(text);
    if (!catalog)
        return failure(catalog.error());
    return write_local_catalog(*catalog, JsonStyle::Compact);
}

// A catalog with what the writer escapes or passes through: quotation marks, reverse solidi,
// control characters, DEL, "/", two-, three- and four-byte UTF-8, empty strings, and role keys
// (table keys, other keys, a capitalised one, non-ASCII ones) whose order is by byte.
LocalCatalog varied_catalog()
{
    LocalCatalog catalog;
    LocalPack pack;
    pack.id = "neon-glow";
    pack.name = "Neon \"Glow\" \\ back/slash \xc3\xa9 \xe6\xa1\x9c \xf0\x9f\x98\x80";
    pack.folder = "neon\tglow\n\x01\x1f\x7f";
    pack.author = "";
    pack.author_url = "https://example.org/a?b=c&d=\"e\"";
    pack.license = "CC BY \b\f\r";
    pack.fingerprint = std::string(64, 'a');
    pack.preview = "data:image/png;base64,iVBORw0KGgo+/=";
    pack.user = true;
    pack.roles["arrow"] = { "cursors/arrow.cur", "data:image/png;base64,AAAA", "data:image/png;base64,BBBB", { 0, 31 } };
    pack.roles["Arrow"] = { "x", "", "", { 65535, 0 } };
    pack.roles["\xc3\xa9t\xc3\xa9"] = { "\xc3\xa9.cur", "p", "h", { 1, 2 } };
    pack.roles["z\"q"] = { "a\\b", "p", "h", { 10, 100 } };
    pack.roles[std::string("nul\0key", 7)] = { std::string("nul\0file", 8), "p", "h", { 3, 4 } };
    catalog.packs.push_back(pack);
    LocalPack bare;
    bare.id = "bare";
    bare.name = "";
    bare.folder = "bare";
    bare.author = "Imported";
    catalog.packs.push_back(bare);
    return catalog;
}

}

TEST(ListingReply, KeepsTheRecordWritersBytes)
{
    std::string const pretty = write_local_catalog(varied_catalog(), JsonStyle::Pretty);
    std::string const role = R"({"file":"f","preview":"p","hover":"h","hotspot":[1,2]})";
    std::vector<std::string> texts {
        pretty,
        write_local_catalog(varied_catalog(), JsonStyle::Compact),
        " \t\r\n{\"packs\":[]}\n\n",
        // Roles out of key order, a role key given twice (the last one counts), unknown members
        // at every level holding every kind of value, optional members absent.
        R"({"before":[1,-2.5,0.125,true,false,null,"s\"",{"a":{}},[]],"packs":[{"roles":{"zeta":)" + role
            + R"(,"arrow":{"file":"first","preview":"p","hover":"h","hotspot":[0,0]},"help":)" + role
            + R"(,"arrow":{"more":[{"x":[]}],"hotspot":[ 7 , 8 ],"hover":"h2","preview":"p2","file":"second"}},)"
            + R"("user":false,"family":"ignored","id":"a","name":"A","folder":"a","author":"x","authorUrl":"","preview":"p"}],"after":{}})",
        // Escapes the writer spells differently, or not at all; keys spelt with escapes.
        R"({"pack\u0073":[{"\u0069d":"\/\u00e9\u00E9\uD83D\uDE00\u0000\u001f\u007f\b\f\n\r\t\"\\","name":"\u6afb","folder":"f",)"
        R"("author":"a","authorUrl":"u","license":null,"fingerprint":"","preview":"p","user":true,)"
        R"("roles":{"\u0061rrow":)" + role + R"(,"b\/c":)" + role + "}}]}",
    };
    for (std::string const& text : texts) {
        auto expected = through_records(text);
        ASSERT_TRUE(expected) << text << "\n" << expected.error();
        auto reply = recompact_local_catalog(FileBytes::from_string(text));
        // The fast route itself must take these: a fallback would prove nothing here.
        ASSERT_TRUE(reply) << text;
        EXPECT_EQ(reply->size(), expected->size()) << text;
        EXPECT_EQ(reply->str(), *expected) << text;
        EXPECT_EQ(compact_local_catalog(FileBytes::from_string(text)), expected);
    }
}

// The reply refers to the catalog's bytes instead of copying them, and keeps them alive for as
// long as it lives.
TEST(ListingReply, KeepsTheCatalogsBytesInsteadOfCopies)
{
    std::string const image = "data:image/png;base64," + std::string(4096, 'Q');
    LocalCatalog catalog = varied_catalog();
    catalog.packs[0].preview = image;
    FileBytes file = FileBytes::from_string(write_local_catalog(catalog, JsonStyle::Pretty));
    std::string const expected = write_local_catalog(catalog, JsonStyle::Compact);
    std::string_view const bytes = file.bytes;
    std::weak_ptr<void const> watched = file.owner;
    auto reply = recompact_local_catalog(file);
    file = {};
    ASSERT_TRUE(reply);
    EXPECT_FALSE(watched.expired());

    struct Pieces final : PieceSink {
        std::string text;
        bool image_from_file = false;
        std::string_view bytes;
        std::size_t image_size = 0;
        void put(std::string_view piece) override
        {
            text += piece;
            if (piece.size() == image_size)
                image_from_file = piece.data() >= bytes.data() && piece.data() + piece.size() <= bytes.data() + bytes.size();
        }
    } pieces;
    pieces.bytes = bytes;
    pieces.image_size = image.size();
    reply->write(pieces);
    EXPECT_EQ(pieces.text, expected);
    EXPECT_TRUE(pieces.image_from_file);
    reply.reset();
    EXPECT_TRUE(watched.expired());
}

// Every one-byte change and deletion of a small catalog answers exactly as the record reader and
// writer do: the same reply, or the same message. The fast route may leave a text to the full
// reader but must never accept one that the full reader refuses.
TEST(ListingReply, DamagedCatalogsAnswerAsTheRecordReaderDoes)
{
    std::string const base = R"({"packs":[{"id":"a\"b","name":"N\u00e9 )" "\xc3\xa9" R"(","folder":"f","author":"x","authorUrl":"",)"
                              R"("license":null,"fingerprint":"","preview":"p","user":true,"extra":[1.5,{"k":false}],)"
                              R"("roles":{"arrow":{"file":"f","preview":"p","hover":"h","hotspot":[12,3]},)"
                              R"("busy":{"file":"g","preview":"q","hover":"i","hotspot":[0,65535]}}}]})";
    std::string const replacements = std::string("\"\\{}[],: 0179-+.eEtnu/x\x01\x7f\xc3\xa9\xff") + std::string(1, '\0');
    int mismatches = 0;
    int fast_answers = 0;
    auto check = [&](std::string const& text) {
        auto expected = through_records(text);
        auto fast = recompact_local_catalog(FileBytes::from_string(text));
        if (fast) {
            ++fast_answers;
            if (!expected || fast->str() != *expected) {
                ++mismatches;
                ADD_FAILURE() << "fast route answered for: " << text << "\nexpected: " << (expected ? *expected : expected.error());
            }
        }
        auto answer = compact_local_catalog(FileBytes::from_string(text));
        if (answer != expected && ++mismatches <= 5)
            ADD_FAILURE() << "text: " << text << "\nanswer: " << (answer ? answer->str() : answer.error())
                          << "\nexpected: " << (expected ? *expected : expected.error());
    };
    for (std::size_t at = 0; at < base.size(); ++at) {
        for (char replacement : replacements) {
            std::string text = base;
            text[at] = replacement;
            check(text);
        }
        check(base.substr(0, at) + base.substr(at + 1));
    }
    EXPECT_EQ(mismatches, 0);
    // Harmless changes (white space, another letter in a string) still go the fast way.
    EXPECT_GT(fast_answers, 1000);
}

}
