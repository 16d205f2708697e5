// Damaged and lying files end in a clean decode or "No supported cursor frame found", never in a
// crash or a read outside the file (the sanitizer build runs these too).
#include "cursor/cursor.hpp"
#include "cursor_fixtures.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

namespace tamsi {

namespace {

using namespace testing;

// The single error text that the decoder may give for bad contents, whatever the damage was.
constexpr char const NO_FRAME[] = "No supported cursor frame found";

// Varies colour and alpha with the position. Values wrap at 256: x = 37 gives red 259, stored as
// 3. Alpha is x ^ y, so it is 0 on the diagonal.
Rgba pattern(std::uint32_t x, std::uint32_t y)
{
    return { static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5), 0x41, static_cast<std::uint8_t>(x ^ y) };
}

// Leaves offset and size unset, so cursor_file works out true values. Tests that need false ones
// overwrite the finished bytes.
EntrySpec entry(Bytes payload)
{
    EntrySpec spec;
    spec.payload = std::move(payload);
    return spec;
}

// The bytes are copied to a buffer of exactly their size, so a read past the end is caught by the
// address sanitizer.
Result<DecodedCursor> decode_exact(Bytes const& bytes, std::string_view name = "hostile.ani")
{
    // The buffer is freed on return, so the decoded result must not point into the input. For an
    // empty file this is a valid pointer with no readable byte behind it.
    auto exact = std::make_unique<std::byte[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<std::uint8_t*>(exact.get()));
    return decode_cursor_bytes(std::span<std::byte const>(exact.get(), bytes.size()), name);
}

// Either a complete result or the one error text.
void expect_clean(Bytes const& bytes, std::string const& what)
{
    auto cursor = decode_exact(bytes);
    if (!cursor) {
        EXPECT_EQ(cursor.error(), NO_FRAME) << what;
        return;
    }
    // The hover image is 32 by 32, so a hotspot must lie between 0 and 31 even when the file
    // claims a larger one.
    EXPECT_LE(cursor->hotspot[0], 31) << what;
    EXPECT_LE(cursor->hotspot[1], 31) << what;
    auto hover = data_url_png(cursor->hover);
    ASSERT_TRUE(hover) << what;
    EXPECT_TRUE(read_png_with_libpng(*hover)) << what;
}

// Stricter than expect_clean: a successful decode is a failure here, so use it just for input that
// has no usable frame.
void expect_no_frame(Bytes const& bytes, std::string const& what)
{
    auto cursor = decode_exact(bytes);
    ASSERT_FALSE(cursor) << what;
    EXPECT_EQ(cursor.error(), NO_FRAME) << what;
}

// Cursor directories and DIB headers store the lowest byte first: 0x20 becomes 20 00 00 00. An
// offset outside the vector makes at() throw instead of writing past its end.
void put_le32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
}

// PNG stores the highest byte first, so the shift starts at 24: 257 becomes 00 00 01 01.
void put_be32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// Offsets inside a one-entry file built by cursor_file.
constexpr std::size_t ENTRY_SIZE_FIELD = 6 + 8;
// The file header takes 6 bytes and a directory entry 16, with its size at byte 8 and its offset
// at byte 12. That puts the fields at 14 and 18 and the payload at 22.
constexpr std::size_t ENTRY_OFFSET_FIELD = 6 + 12;
constexpr std::size_t PAYLOAD = 6 + 16;

}

TEST(HostileInput, EmptyFile)
{
    expect_no_frame({}, "0 bytes");
}

TEST(HostileInput, LyingDirectories)
{
    // Most cases below change a copy of this valid file, so the altered field is the one reason
    // for the refusal.
    Bytes good = cursor_file({ entry(dib32(32, 32, pattern)) });
    struct Case {
        char const* name;
        Bytes file;
    };
    std::vector<Case> cases;
    cases.push_back({ "signature only", { 0, 0, 2, 0 } });
    cases.push_back({ "signature and one byte", { 0, 0, 2, 0, 1 } });
    cases.push_back({ "65535 entries and none present", { 0, 0, 2, 0, 0xFF, 0xFF } });
    cases.push_back({ "one entry cut short", { 0, 0, 2, 0, 1, 0, 32, 32, 0, 0, 1, 0 } });
    Bytes wrapping = good;
    put_le32(wrapping, ENTRY_OFFSET_FIELD, 0xFFFFFFFF);
    put_le32(wrapping, ENTRY_SIZE_FIELD, 0xFFFFFFFF);
    cases.push_back({ "offset and size 0xFFFFFFFF", wrapping });
    Bytes offset_wraps = good;
    // In 32 bits 0xFFFFFFF0 + 0x20 is 0x10, which lies inside the file. A range check on a 32-bit
    // sum would accept this entry.
    put_le32(offset_wraps, ENTRY_OFFSET_FIELD, 0xFFFFFFF0);
    put_le32(offset_wraps, ENTRY_SIZE_FIELD, 0x20);
    cases.push_back({ "offset + size wraps to a small number", offset_wraps });
    Bytes size_past_end = good;
    put_le32(size_past_end, ENTRY_SIZE_FIELD, static_cast<std::uint32_t>(good.size() - PAYLOAD + 1));
    cases.push_back({ "size one byte past the end", size_past_end });
    Bytes offset_at_end = good;
    // Offset and size describe an empty range that does fit in the file, so the bounds check alone
    // cannot refuse it; the missing image header must.
    put_le32(offset_at_end, ENTRY_OFFSET_FIELD, static_cast<std::uint32_t>(good.size()));
    put_le32(offset_at_end, ENTRY_SIZE_FIELD, 0);
    cases.push_back({ "empty payload at the very end", offset_at_end });
    Bytes short_size = good;
    // The range lies inside the file, but the colour data of a 32 by 32 image at 32 bits needs
    // 4096 bytes.
    put_le32(short_size, ENTRY_SIZE_FIELD, 100);
    cases.push_back({ "payload size shorter than the DIB", short_size });
    for (auto const& test : cases)
        expect_no_frame(test.file, test.name);
}

// The height field of a cursor DIB counts the colour rows and the mask rows, so it is twice the
// image height: 514 stands for 257.
TEST(HostileInput, SizesThatWouldOverflow)
{
    struct Case {
        char const* name;
        std::int32_t width;
        std::int32_t height_field;
        std::uint16_t bit_count;
    };
    // At 32 bits, 2^30 pixels make a row of 2^32 bytes, which is 0 in 32-bit arithmetic. 65536 by
    // 65536 also multiplies to 2^32. The last case overflows nothing and is just one above the
    // largest side of 256.
    Case const cases[] = {
        { "2^31 − 1 wide, 2^30 − 1 tall", 0x7FFFFFFF, 0x7FFFFFFE, 32 },
        { "2^30 wide at 32 bits (stride wraps 32 bits)", 0x40000000, 2, 32 },
        { "2^29 wide at 1 bit", 0x20000000, 2, 1 },
        { "1 wide, 2^31 − 2 tall", 1, 0x7FFFFFFE, 24 },
        { "65536 square", 65536, 131072, 8 },
        { "257 square", 257, 514, 32 },
    };
    for (auto const& test : cases) {
        Bytes payload = dib32(32, 32, pattern);
        // The DIB header holds the width at byte 4, the height at 8 and the 16-bit depth at 14.
        // The depths used here fit in one byte, so byte 15 is zero.
        put_le32(payload, 4, static_cast<std::uint32_t>(test.width));
        put_le32(payload, 8, static_cast<std::uint32_t>(test.height_field));
        payload[14] = static_cast<std::uint8_t>(test.bit_count);
        payload[15] = 0;
        expect_no_frame(cursor_file({ entry(payload) }), test.name);
    }

    for (std::uint32_t side : { 0x7FFFFFFFu, 0x80000000u, 100000u, 257u, 0u }) {
        Bytes png = rgba_png(2, 2, pattern);
        // Width and height follow the 8-byte signature and the 4-byte length and type of IHDR, at
        // 16 and 20.
        put_be32(png, 16, side);
        put_be32(png, 20, side);
        // Keep the IHDR's CRC right, so only the size is wrong.
        auto crc = static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17));
        // The CRC covers the 4-byte type and 13 data bytes from byte 12, 17 in all, and so is
        // stored at byte 29.
        put_be32(png, 29, crc);
        expect_no_frame(cursor_file({ entry(png) }), "PNG of side " + std::to_string(side));
    }
}

TEST(HostileInput, DamagedPngPayloads)
{
    Bytes png = rgba_png(32, 32, pattern);
    struct Case {
        char const* name;
        Bytes payload;
    };
    std::vector<Case> cases;
    cases.push_back({ "signature only", Bytes(png.begin(), png.begin() + 8) });
    cases.push_back({ "cut inside IHDR", Bytes(png.begin(), png.begin() + 20) });
    // The last 30 bytes are the 12 of IEND, the 4 of the IDAT CRC and 14 of compressed data.
    cases.push_back({ "cut inside IDAT", Bytes(png.begin(), png.end() - 30) });
    Bytes bad_crc = png;
    bad_crc[29] ^= 0xFF;
    cases.push_back({ "IHDR CRC wrong", bad_crc });
    Bytes bad_data = png;
    // IHDR ends at byte 33 and the IDAT length and type take 8 more, so byte 45 is inside the
    // compressed data.
    bad_data[45] ^= 0x55;
    cases.push_back({ "IDAT data damaged", bad_data });
    for (auto const& test : cases)
        expect_no_frame(cursor_file({ entry(test.payload) }), test.name);
    // The image data is complete without IEND, and libspng does not ask for it.
    expect_clean(cursor_file({ entry(Bytes(png.begin(), png.end() - 12)) }), "no IEND");
}

// A shortened file may still hold a complete earlier entry, so both outcomes are allowed for each
// length, from 0 to the whole file.
TEST(HostileInput, EveryPrefixOfValidFiles)
{
    Bytes cursor = cursor_file({ entry(dib32(16, 16, pattern)), entry(rgba_png(32, 32, pattern)), entry(dib32(48, 48, pattern)) });
    DibImage mono;
    mono.bit_count = 1;
    mono.palette = { { 0, 0, 0 }, { 255, 255, 255 } };
    mono.pixel = [](std::uint32_t x, std::uint32_t y) { return (x + y) % 2; };
    Bytes animated = ani_file({ cursor, cursor_file({ entry(dib_payload(mono)) }) }, { 1, 0 });
    for (auto const* file : { &cursor, &animated }) {
        for (std::size_t size = 0; size <= file->size(); ++size)
            expect_clean(Bytes(file->begin(), file->begin() + static_cast<std::ptrdiff_t>(size)), "prefix of " + std::to_string(size) + " bytes");
    }
}

TEST(HostileInput, ManyEntriesSharingOneBrokenPayload)
{
    Bytes broken = rgba_png(256, 256, pattern);
    broken[broken.size() - 20] ^= 0xFF; // damage the end of IDAT, so each decode runs to the end
    std::vector<EntrySpec> entries(4000);
    for (auto& spec : entries) {
        // The directory ends at 6 + 16 × 4000 = 64006, and each entry points there.
        spec.offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
        spec.size = static_cast<std::uint32_t>(broken.size());
    }
    entries.back().payload = broken;
    // Only the last entry carries bytes, and cursor_file places them. They must land at 64006 for
    // the other 3999 offsets to be right.
    entries.back().offset.reset();
    Bytes file = cursor_file(entries);
    // Decoding the payload anew for each entry would produce 4000 images of 262144 bytes, about 1
    // GB, before giving up.
    expect_no_frame(file, "4000 entries, one broken payload");
}

TEST(HostileInput, RandomDamageToRealFiles)
{
    std::filesystem::path folder = tamsi::testing::real_packs_folder();
    // The fixed seed and plain remainders repeat the same damage on each run. All files draw from
    // one generator, so changing the list or the number of rounds changes the damage done to later
    // files.
    std::mt19937 random(20261215);
    for (char const* name : { "breeze/size_ver.cur", "breeze/wait.ani", "pxga/busy.cur", "modern-inverted/1-bit versions/arrow.cur",
             "modern-inverted/unavailable.cur", "capitaine/busy.ani", "telegram/Horizontal Resize.cur" }) {
        std::ifstream in(folder / name, std::ios::binary);
        Bytes original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Stops on a file that is absent or empty, since the remainder by its size below would
        // divide by zero.
        ASSERT_FALSE(original.empty()) << name;
        for (int round = 0; round < 150; ++round) {
            Bytes damaged = original;
            int changes = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < changes; ++i) {
                std::size_t at = random() % damaged.size();
                // Mostly in the directory and headers, where lies do the most harm.
                if (random() % 2 == 0)
                    at = random() % std::min<std::size_t>(damaged.size(), 128);
                damaged[at] = static_cast<std::uint8_t>(random());
            }
            // About a quarter of the rounds also cut the file. The new length is below the old one
            // and may be 0.
            if (random() % 4 == 0)
                damaged.resize(random() % damaged.size());
            expect_clean(damaged, std::string(name) + " round " + std::to_string(round));
        }
    }
}

}
