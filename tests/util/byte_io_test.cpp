#include "util/byte_reader.hpp"
#include "util/byte_writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tamsi {

namespace {

std::vector<std::uint8_t> values(std::string const& bytes)
{
    return { bytes.begin(), bytes.end() };
}

}

TEST(ByteWriter, WritesEachWidthInItsByteOrderAndReadsBack)
{
    std::string out;
    ByteWriter writer(out);
    writer.u8(0x01);
    writer.u16(0x0302);
    writer.u32(0x07060504);
    writer.u16_be(0x0809);
    writer.u32_be(0x0a0b0c0d);
    writer.text("RIFF");
    std::uint8_t const run[] { 0xfe, 0xff };
    writer.bytes(run);
    writer.zeros(3);
    ASSERT_TRUE(writer.ok());
    EXPECT_EQ(values(out), (std::vector<std::uint8_t> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 'R', 'I', 'F', 'F', 0xfe, 0xff, 0, 0, 0 }));

    ByteReader reader(std::as_bytes(std::span(out)));
    EXPECT_EQ(reader.u8(), 0x01);
    EXPECT_EQ(reader.u16(), 0x0302);
    EXPECT_EQ(reader.u32(), 0x07060504u);
    EXPECT_EQ(reader.u16_be(), 0x0809);
    EXPECT_EQ(reader.u32_be(), 0x0a0b0c0du);
    EXPECT_EQ(reader.position(), 13u);
    EXPECT_TRUE(reader.ok());
}

// The first failure sticks: nothing more is written, not even what would fit, and ok() tells it once.
TEST(ByteWriter, AWritePastTheLimitLatchesAndWritesNothing)
{
    struct Case {
        char const* name;
        void (*write)(ByteWriter<std::vector<std::uint8_t>>&);
    };
    Case const cases[] = {
        { "u32", [](auto& writer) { writer.u32(1); } },
        { "u32_be", [](auto& writer) { writer.u32_be(1); } },
        { "u16 twice", [](auto& writer) {
             writer.u16(1);
             writer.u16(2);
         } },
        { "zeros", [](auto& writer) { writer.zeros(4); } },
        { "text", [](auto& writer) { writer.text("ACON"); } },
        { "a patch beyond the end", [](auto& writer) { writer.patch_u32(1, 7); } },
        { "a patch of bytes not yet written", [](auto& writer) { writer.patch_u32_be(0, 7); } },
    };
    for (auto const& test : cases) {
        std::vector<std::uint8_t> out { 0xaa };
        ByteWriter writer(out, 4);
        test.write(writer);
        std::vector<std::uint8_t> const latched = out;
        writer.u8(0x55);
        EXPECT_FALSE(writer.ok()) << test.name;
        // What did fit before the failure stays; nothing is written after it.
        EXPECT_EQ(out, latched) << test.name;
        EXPECT_LE(out.size(), 4u) << test.name;
    }
    // Filling the buffer exactly to its limit is no failure, and a patch lands where it is told.
    std::vector<std::uint8_t> out;
    ByteWriter writer(out, 8);
    writer.u32(0);
    writer.u32(0x44332211);
    writer.patch_u32(0, 0x04030201);
    writer.patch_u32_be(4, 0x05060708);
    EXPECT_TRUE(writer.ok());
    EXPECT_EQ(out, (std::vector<std::uint8_t> { 1, 2, 3, 4, 5, 6, 7, 8 }));
    // A buffer already past the limit takes nothing.
    EXPECT_FALSE(ByteWriter(out, 4).ok());
}

TEST(ByteReader, AReadPastTheEndLatchesAndYieldsZero)
{
    std::uint8_t const bytes[] { 1, 2, 3, 4, 5 };
    ByteReader reader(std::as_bytes(std::span(bytes)), 2);
    EXPECT_EQ(reader.u16_be(), 0x0304);
    EXPECT_EQ(reader.u16(), 0);
    EXPECT_FALSE(reader.ok());
    // Even a read that would fit now yields nothing.
    EXPECT_EQ(reader.u8(), 0);
    EXPECT_FALSE(ByteReader(std::as_bytes(std::span(bytes)), 6).ok());
}

}
