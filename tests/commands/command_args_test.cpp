/*
 * Feeds JSON texts to decode_command_args with one shared list of argument specs, and checks the
 * decoded values or the exact error. Where a case aims at one argument, the others are present and
 * valid, so the message can only be about that one. The later tests turn to the byte array alone:
 * the forms it may take, its limits, and an array as long as a real package.
 */
#include "commands/command_args.hpp"

#include <gtest/gtest.h>

#include <array>
#include <fmt/format.h>
#include <string>
#include <variant>

namespace tamsi {

namespace {

// One argument of each type the tests read back. A missing key is refused, so a text that is meant
// to decode has to carry all four; other keys are ignored.
constexpr std::array<ArgSpec, 4> SPECS { {
    { "packId", ArgType::String },
    { "x", ArgType::Int32 },
    { "expectedBytes", ArgType::Uint64 },
    { "packageBytes", ArgType::Bytes },
} };

}

TEST(CommandArgs, DecodesEveryType)
{
    // The unknown argument must be skipped whole, or its inner "x": "y" would be taken for the
    // argument x. 18446744073709551615 is 2^64 - 1, the greatest u64, which would lose its last
    // digits on a way through a double. The bytes include both ends of their range, 0 and 255.
    auto args = decode_command_args("cmd", SPECS,
        R"({"unknown": {"deep": [1, [2], {"x": "y"}]}, "packId": "neon", "x": -20, "expectedBytes": 18446744073709551615,
            "packageBytes": [0, 1, 255]})");
    ASSERT_TRUE(args) << args.error();
    EXPECT_EQ(args->string("packId"), "neon");
    EXPECT_EQ(args->int32("x"), -20);
    EXPECT_EQ(args->uint64("expectedBytes"), 18446744073709551615u);
    EXPECT_EQ(args->bytes("packageBytes"), (std::vector<unsigned char> { 0, 1, 255 }));
}

// An ignored argument nested far deeper than the stack could follow is skipped without recursion.
TEST(CommandArgs, DeeplyNestedUnknownArgumentIsSkipped)
{
    // The brackets balance, 200000 opened and 200000 closed, so the text is valid JSON and must be
    // accepted, not refused for its depth.
    auto args = decode_command_args("cmd", SPECS,
        R"({"packId": "neon", "x": 1, "expectedBytes": 2, "packageBytes": [], "deep": )" + std::string(200000, '[') + std::string(200000, ']') + "}");
    ASSERT_TRUE(args) << args.error();
    EXPECT_EQ(args->string("packId"), "neon");
}

TEST(CommandArgs, RefusesMissingAndMistypedArguments)
{
    // The end shared by the cases about packId and x: the two arguments they do not concern. It
    // has no closing brace, which each case adds for itself.
    std::string const rest = R"("expectedBytes": 1, "packageBytes": [])";
    struct Case {
        std::string json;
        std::string error;
    };
    // A number of the right kind but out of range is an invalid value: 2147483648 is 2^31, one
    // above the greatest i32, and -2147483649 is one below the least. Anything of another kind is
    // an invalid type, even 1.0 for a u64, which the message shows as `1`. Errors in one argument
    // name it, while errors in the text as a whole name only the command.
    std::vector<Case> cases {
        { R"({"x": 1, )" + rest + "}", "invalid args `packId` for command `cmd`: command cmd missing required key packId" },
        { R"({"packId": 5, "x": 1, )" + rest + "}", "invalid args `packId` for command `cmd`: invalid type: integer `5`, expected a string" },
        { R"({"packId": null, "x": 1, )" + rest + "}", "invalid args `packId` for command `cmd`: invalid type: null, expected a string" },
        { R"({"packId": "a", "x": 10.5, )" + rest + "}", "invalid args `x` for command `cmd`: invalid type: floating point `10.5`, expected i32" },
        { R"({"packId": "a", "x": 2147483648, )" + rest + "}", "invalid args `x` for command `cmd`: invalid value: integer `2147483648`, expected i32" },
        { R"({"packId": "a", "x": -2147483649, )" + rest + "}", "invalid args `x` for command `cmd`: invalid value: integer `-2147483649`, expected i32" },
        { R"({"packId": "a", "x": "1", )" + rest + "}", "invalid args `x` for command `cmd`: invalid type: string \"1\", expected i32" },
        { R"({"packId": "a", "x": 1, "expectedBytes": -1, "packageBytes": []})", "invalid args `expectedBytes` for command `cmd`: invalid value: integer `-1`, expected u64" },
        { R"({"packId": "a", "x": 1, "expectedBytes": 1.0, "packageBytes": []})", "invalid args `expectedBytes` for command `cmd`: invalid type: floating point `1`, expected u64" },
        { R"({"packId": "a", "x": 1, "expectedBytes": 1, "packageBytes": 5})", "invalid args `packageBytes` for command `cmd`: invalid type: integer `5`, expected a sequence" },
        { R"({"packId": "a", "packId": "b", "x": 1, )" + rest + "}", "invalid args `packId` for command `cmd`: duplicate field `packId`" },
        { R"({"packId": {}, "x": 1, )" + rest + "}", "invalid args `packId` for command `cmd`: invalid type: map, expected a string" },
        { "[]", "invalid args for command `cmd`: invalid type: sequence, expected a map" },
        { "\"x\"", "invalid args for command `cmd`: invalid type: string \"x\", expected a map" },
        { "{", "invalid args for command `cmd`: the arguments are not one JSON object" },
        // Text that ends inside a UTF-8 sequence, long enough to live on the heap: the encoding
        // check once read past its end (found by the argument decoder's fuzz target).
        { "{\"packId\": \"a name longer than a short string\xF4", "invalid args for command `cmd`: the arguments are not one JSON object" },
        { "{\"packIcpzckIdj\xF4", "invalid args for command `cmd`: the arguments are not one JSON object" },
        { R"({"packId": "a", "x": 1, )" + rest + "} {}", "invalid args for command `cmd`: the arguments are not one JSON object" },
    };
    for (auto const& test : cases) {
        auto args = decode_command_args("cmd", SPECS, test.json);
        // Ends the test if the text was accepted, as the next line asks for an error that would
        // not be there.
        ASSERT_FALSE(args) << test.json;
        EXPECT_EQ(args.error(), test.error) << test.json;
    }
}

// A byte argument is a JSON array of integers 0 to 255. The compact form a page writes is taken by
// the decoder's own scan; every other form (spaces, a sign, an exponent) goes through the general
// reader, and both must agree on what they accept. A string, Base64 text or not, is refused.
TEST(CommandArgs, ByteArgumentsAreArraysOfIntegersUpTo255)
{
    // The message for an element that is an integer outside 0 to 255. For "integer `256`" it ends
    // in "invalid value: integer `256`, expected u8".
    auto const value = [](std::string_view found) {
        return fmt::format("invalid args `packageBytes` for command `cmd`: invalid value: {}, expected u8", found);
    };
    // The message for something that is no integer. The default "u8" is for an element of the
    // array, and "a sequence" is passed when the whole argument is not an array.
    auto const type = [](std::string_view found, std::string_view expected = "u8") {
        return fmt::format("invalid args `packageBytes` for command `cmd`: invalid type: {}, expected {}", found, expected);
    };
    // Broken syntax inside the array is blamed on the whole text, so no argument is named.
    std::string const not_json = "invalid args for command `cmd`: the arguments are not one JSON object";
    struct Case {
        std::string text;
        // The bytes of an accepted text or the full message of a refused one. Which of the two it
        // holds tells the loop what to expect.
        std::variant<std::vector<unsigned char>, std::string> result;
    };
    // Some pairs lie close together: -0 is accepted as 0 but -1 is out of range, and 2e0 is a
    // whole number yet counts as floating point because of its form. In 2550 the first three
    // digits alone would pass as 255, so the number must be read to its end. 01 is not JSON, which
    // allows no leading zero.
    std::vector<Case> cases {
        { "[]", std::vector<unsigned char> {} },
        { "[ ]", std::vector<unsigned char> {} },
        { "[0]", std::vector<unsigned char> { 0 } },
        { "[0,1,255]", std::vector<unsigned char> { 0, 1, 255 } },
        { "[10,99,100,200,250,255,0,7]", std::vector<unsigned char> { 10, 99, 100, 200, 250, 255, 0, 7 } },
        // Forms the scan leaves to the reader, at the start, in the middle and at the end, and runs
        // of the compact form after them.
        { "[ 1,2,3]", std::vector<unsigned char> { 1, 2, 3 } },
        { "[1,2, 3,4,5 ,6]", std::vector<unsigned char> { 1, 2, 3, 4, 5, 6 } },
        { "[1,2,3 ]", std::vector<unsigned char> { 1, 2, 3 } },
        { "[\n1,\t2\r,3\n]", std::vector<unsigned char> { 1, 2, 3 } },
        { "[-0,2]", std::vector<unsigned char> { 0, 2 } },
        { "[256]", value("integer `256`") },
        { "[1,2,256]", value("integer `256`") },
        { "[1,2,1000,3]", value("integer `1000`") },
        { "[1, 2, 2550]", value("integer `2550`") },
        { "[-1]", value("integer `-1`") },
        { "[1,-1]", value("integer `-1`") },
        { "[1.0]", type("floating point `1`") },
        { "[1,2e0]", type("floating point `2`") },
        { "[1,\"2\"]", type("string \"2\"") },
        { "[null]", type("null") },
        { "[true]", type("boolean `true`") },
        { "[[1]]", type("sequence") },
        { "[{}]", type("map") },
        { "[01]", not_json },
        { "[1,]", not_json },
        { "[,1]", not_json },
        { "[1,,2]", not_json },
        { "[1 2]", not_json },
        { "[1,2", not_json },
        { "[1,2,", not_json },
        { "\"AAAA\"", type("string \"AAAA\"", "a sequence") },
        { "\"\"", type("string \"\"", "a sequence") },
        { "{}", type("map", "a sequence") },
    };
    for (auto const& test : cases) {
        // The array stands last, so a text cut short such as "[1,2" is followed by the object's
        // closing brace and not by the end of the text.
        auto args = decode_command_args("cmd", SPECS, R"({"packId":"a","x":0,"expectedBytes":0,"packageBytes":)" + test.text + "}");
        // std::get_if gives null when the variant holds the message, which sends the case to the
        // branch for refusals.
        if (auto const* bytes = std::get_if<std::vector<unsigned char>>(&test.result)) {
            ASSERT_TRUE(args) << test.text << ": " << args.error();
            EXPECT_EQ(args->bytes("packageBytes"), *bytes) << test.text;
        } else {
            ASSERT_FALSE(args) << test.text;
            EXPECT_EQ(args.error(), std::get<std::string>(test.result)) << test.text;
        }
    }
}

// A package's worth of elements, every value of a byte in every position of a run, the last one
// right before the end of the text.
TEST(CommandArgs, LargeByteArgument)
{
    std::vector<unsigned char> expected;
    std::string array = "[";
    for (int i = 0; i < 300000; ++i) {
        // The cast keeps the product modulo 256, so i = 37 gives 259 and is stored as 3. As 7 and
        // 256 share no factor, any 256 elements in a row hold each byte value once. The greatest
        // product, 299999 * 7 = 2099993, fits an int.
        expected.push_back(static_cast<unsigned char>(i * 7));
        // The stored byte is written, not the product, so that text and expectation agree. The
        // comma goes before each element but the first.
        array += (i ? "," : "") + std::to_string(expected.back());
    }
    // The first pass is compact throughout, and the second puts a space before the opening and the
    // closing bracket. The closing bracket is left off `array` so that the space can go in front
    // of it.
    for (std::string const& spacing : { std::string(), std::string(" ") }) {
        std::string json = R"({"packId":"a","x":0,"expectedBytes":0,"packageBytes":)" + spacing + array + spacing + "]}";
        auto args = decode_command_args("cmd", SPECS, json);
        ASSERT_TRUE(args) << args.error();
        EXPECT_EQ(args->bytes("packageBytes"), expected);
    }
}

}
