/*
 * Feeds JSON text to the argument decoder and checks the typed values or the exact error text that
 * comes back. The tests share one set of four argument specs, one for each type they cover, so a
 * case has to supply the other three correctly to reach the fault it is about. Decoding yields
 * either a complete set of arguments or a single error, and the values are read by name
 * afterwards.
 */
#include "commands/command_args.hpp"
#include "util/base64.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace tamsi {

namespace {

// The names double as JSON keys and as the names quoted in error messages, so changing one here
// changes the expected texts below.
constexpr std::array<ArgSpec, 4> SPECS { {
    { "packId", ArgType::String },
    { "x", ArgType::Int32 },
    { "expectedBytes", ArgType::Uint64 },
    { "packageBytes", ArgType::Bytes },
} };

}

TEST(CommandArgs, DecodesEveryType)
{
    // The unknown argument holds a nested "x" with a string value, which must not be mistaken for
    // the top-level "x". 18446744073709551615 is the largest 64-bit unsigned value, so a decoder
    // that went through a signed or floating type would lose it. "AAH/" stands for the six-bit
    // values 0, 0, 7 and 63, which join into the bytes 0, 1 and 255.
    auto args = decode_command_args("cmd", SPECS,
        R"({"unknown": {"deep": [1, [2], {"x": "y"}]}, "packId": "neon", "x": -20, "expectedBytes": 18446744073709551615,
            "packageBytes": "AAH/"})");
    ASSERT_TRUE(args) << args.error();
    EXPECT_EQ(args->string("packId"), "neon");
    EXPECT_EQ(args->int32("x"), -20);
    EXPECT_EQ(args->uint64("expectedBytes"), 18446744073709551615u);
    EXPECT_EQ(args->bytes("packageBytes"), (std::vector<unsigned char> { 0, 1, 255 }));
}

// An ignored argument nested far deeper than the stack could follow is skipped without recursion.
TEST(CommandArgs, DeeplyNestedUnknownArgumentIsSkipped)
{
    // 200000 opening brackets and as many closing ones keep the JSON valid, so the call must
    // succeed and still deliver the arguments around them.
    auto args = decode_command_args("cmd", SPECS,
        R"({"packId": "neon", "x": 1, "expectedBytes": 2, "packageBytes": "", "deep": )" + std::string(200000, '[') + std::string(200000, ']') + "}");
    ASSERT_TRUE(args) << args.error();
    EXPECT_EQ(args->string("packId"), "neon");
}

TEST(CommandArgs, RefusesMissingAndMistypedArguments)
{
    // Valid values for the last two arguments, so that the cases using it can go wrong only in
    // "packId", in "x" or in the text around the object.
    std::string const rest = R"("expectedBytes": 1, "packageBytes": "")";
    struct Case {
        std::string json;
        std::string error;
    };
    // A value of the wrong JSON kind is an "invalid type", while a number of the right kind
    // outside the range is an "invalid value": 2147483648 is one above the largest i32 and
    // -2147483649 one below the smallest. A fraction is refused even when it is whole, so 1.0
    // fails for u64 and is printed as `1`. Faults in the document as a whole name the command but
    // no argument.
    std::vector<Case> cases {
        { R"({"x": 1, )" + rest + "}", "invalid args `packId` for command `cmd`: command cmd missing required key packId" },
        { R"({"packId": 5, "x": 1, )" + rest + "}", "invalid args `packId` for command `cmd`: invalid type: integer `5`, expected a string" },
        { R"({"packId": null, "x": 1, )" + rest + "}", "invalid args `packId` for command `cmd`: invalid type: null, expected a string" },
        { R"({"packId": "a", "x": 10.5, )" + rest + "}", "invalid args `x` for command `cmd`: invalid type: floating point `10.5`, expected i32" },
        { R"({"packId": "a", "x": 2147483648, )" + rest + "}", "invalid args `x` for command `cmd`: invalid value: integer `2147483648`, expected i32" },
        { R"({"packId": "a", "x": -2147483649, )" + rest + "}", "invalid args `x` for command `cmd`: invalid value: integer `-2147483649`, expected i32" },
        { R"({"packId": "a", "x": "1", )" + rest + "}", "invalid args `x` for command `cmd`: invalid type: string \"1\", expected i32" },
        { R"({"packId": "a", "x": 1, "expectedBytes": -1, "packageBytes": ""})", "invalid args `expectedBytes` for command `cmd`: invalid value: integer `-1`, expected u64" },
        { R"({"packId": "a", "x": 1, "expectedBytes": 1.0, "packageBytes": ""})", "invalid args `expectedBytes` for command `cmd`: invalid type: floating point `1`, expected u64" },
        { R"({"packId": "a", "x": 1, "expectedBytes": 1, "packageBytes": [0, 1, 255]})", "invalid args `packageBytes` for command `cmd`: invalid type: sequence, expected Base64 text" },
        { R"({"packId": "a", "x": 1, "expectedBytes": 1, "packageBytes": 5})", "invalid args `packageBytes` for command `cmd`: invalid type: integer `5`, expected Base64 text" },
        { R"({"packId": "a", "x": 1, "expectedBytes": 1, "packageBytes": "AAE"})", "invalid args `packageBytes` for command `cmd`: the bytes are not Base64 text" },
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
        // The error may be read only from a failed result, so an unexpected success ends the test
        // here.
        ASSERT_FALSE(args) << test.json;
        EXPECT_EQ(args.error(), test.error) << test.json;
    }
}

// Byte arguments are padded standard Base64 inside a JSON string: the string's own escapes apply,
// and anything else in the text (no padding, a space, a line break, the URL alphabet) is refused.
TEST(CommandArgs, ByteArgumentsArePaddedBase64Text)
{
    struct Case {
        std::string text;
        // An empty optional means the text must be refused, which is different from an empty
        // vector, a valid argument of zero bytes.
        std::optional<std::vector<unsigned char>> bytes;
    };
    std::vector<Case> cases {
        { R"("")", std::vector<unsigned char> {} },
        { R"("AAH/")", std::vector<unsigned char> { 0, 1, 255 } },
        { R"("AQ==")", std::vector<unsigned char> { 1 } },
        { R"("AQI=")", std::vector<unsigned char> { 1, 2 } },
        { R"("\u0041Q==")", std::vector<unsigned char> { 1 } },
        { R"("AQ")", std::nullopt },
        { R"("AQ=")", std::nullopt },
        { R"("A===")", std::nullopt },
        { R"(" AQ==")", std::nullopt },
        { R"("AQ==\n")", std::nullopt },
        { R"("AA-_")", std::nullopt },
        { R"("AQ==AQ==")", std::nullopt },
    };
    for (auto const& test : cases) {
        auto args = decode_command_args("cmd", SPECS, R"({"packId":"a","x":0,"expectedBytes":0,"packageBytes":)" + test.text + "}");
        // Both sides must agree before either branch runs, since the success branch dereferences
        // the expected bytes.
        ASSERT_EQ(args.has_value(), test.bytes.has_value()) << test.text << (args ? "" : args.error());
        if (args) {
            EXPECT_EQ(args->bytes("packageBytes"), *test.bytes) << test.text;
        } else {
            EXPECT_EQ(args.error(), "invalid args `packageBytes` for command `cmd`: the bytes are not Base64 text") << test.text;
        }
    }
}

TEST(CommandArgs, LargeByteArgument)
{
    std::vector<unsigned char> expected;
    // Multiplying by 7 and keeping the low byte runs through all 256 byte values before repeating,
    // since 7 is odd. The 300000 bytes divide by three, so their Base64 text is 400000 characters
    // without padding.
    for (int i = 0; i < 300000; ++i)
        expected.push_back(static_cast<unsigned char>(i * 7));
    std::string json = R"({"packId":"a","x":0,"expectedBytes":0,"packageBytes":")" + base64_encode(expected) + R"("})";
    auto args = decode_command_args("cmd", SPECS, json);
    ASSERT_TRUE(args) << args.error();
    EXPECT_EQ(args->bytes("packageBytes"), expected);
}

}
