/*
 * Checks how byte arguments that travel as Base64 beside a command's JSON text are written back
 * into it as number arrays. restore_byte_arguments edits the text and decode_command_args then
 * reads it, so some tests compare the text and others run both steps.
 */
#include "byte_arguments.hpp"
#include "commands/command_args.hpp"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <array>

namespace tamsi::shell {

namespace {

constexpr std::array<ArgSpec, 2> SPECS { { { "packId", ArgType::String }, { "packageBytes", ArgType::Bytes } } };

QJsonObject base64_args(QByteArray const& bytes)
{
    return QJsonObject { { "packageBytes", QString::fromLatin1(bytes.toBase64()) } };
}

}

TEST(ByteArguments, EveryByteValueReachesTheCommandAsItsArray)
{
    QByteArray bytes;
    // Three passes over 256 values give 768 bytes. As 256 is not a multiple of 3, each value falls
    // on all three positions of a Base64 group.
    for (int i = 0; i < 256 * 3; ++i)
        bytes.append(static_cast<char>(i % 256));
    // The space after the closing brace is deliberate: the array has to go before the brace, not
    // at the end of the text.
    auto json = restore_byte_arguments("install", R"({"packId": "neon"} )", base64_args(bytes));
    ASSERT_TRUE(json) << json.error();
    auto args = decode_command_args("install", SPECS, *json);
    ASSERT_TRUE(args) << args.error();
    EXPECT_EQ(args->string("packId"), "neon");
    ASSERT_EQ(args->bytes("packageBytes").size(), 768u);
    for (std::size_t i = 0; i < 768; ++i)
        ASSERT_EQ(args->bytes("packageBytes")[i], i % 256) << i;
}

TEST(ByteArguments, CasesKeepTheCommandRules)
{
    struct Case {
        char const* args;
        QJsonObject bytes;
        char const* json_or_error;
    };
    // The key is inserted right before the closing brace, with a comma only if the object already
    // has members; spaces around it are kept.
    Case const cases[] = {
        // Nothing to restore: the text goes on as it came.
        { R"({"packageBytes": "AQI="})", {}, R"({"packageBytes": "AQI="})" },
        { "{}", base64_args(QByteArray("\x01\x02", 2)), R"({"packageBytes":[1,2]})" },
        { " { } ", base64_args(QByteArray()), R"( { "packageBytes":[]} )" },
        { R"({"packId":"a"})", base64_args(QByteArray("\xff", 1)), R"({"packId":"a","packageBytes":[255]})" },
        // Not an object: unchanged, for the decoder to refuse.
        { "[1]", base64_args(QByteArray("\x01", 1)), "[1]" },
        { "{}", QJsonObject { { "packageBytes", "not base64!" } },
            "invalid args `packageBytes` for command `install`: the bytes are not Base64 text" },
        { "{}", QJsonObject { { "packageBytes", 5 } }, "invalid args `packageBytes` for command `install`: the bytes are not Base64 text" },
    };
    for (Case const& test : cases) {
        auto json = restore_byte_arguments("install", test.args, test.bytes);
        EXPECT_EQ(json ? *json : json.error(), test.json_or_error) << test.args;
    }
}

TEST(ByteArguments, AKeyInBothPlacesIsADuplicate)
{
    // Restoring succeeds and leaves the key in twice; it is the decoder that refuses it.
    auto json = restore_byte_arguments("install", R"({"packId":"a","packageBytes":[1]})", base64_args(QByteArray("\x02", 1)));
    ASSERT_TRUE(json);
    EXPECT_EQ(decode_command_args("install", SPECS, *json).error(), "invalid args `packageBytes` for command `install`: duplicate field `packageBytes`");
}

}
