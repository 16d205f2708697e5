#include "cursor_file_writer.hpp"

#include <cstdint>

namespace tamsi {

namespace {

constexpr std::uint32_t DIRECTORY_HEADER_BYTES = 6;
constexpr std::uint32_t DIRECTORY_ENTRY_BYTES = 16;
constexpr std::uint32_t BITMAP_HEADER_BYTES = 40;
constexpr std::uint32_t ANIMATION_HEADER_BYTES = 36;
// anih flag: the frames are cursor resources.
constexpr std::uint32_t FRAMES_ARE_RESOURCES = 0x1;

void put_u16(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value));
    out.push_back(static_cast<char>(value >> 8));
}

void put_u32(std::string& out, std::uint32_t value)
{
    put_u16(out, value & 0xffff);
    put_u16(out, value >> 16);
}

// Each AND-mask row holds one bit per pixel, padded to whole 32-bit words.
std::uint64_t mask_row_bytes(SizedCursorImage const& image)
{
    return (std::uint64_t { image.width } + 31) / 32 * 4;
}

std::uint64_t bitmap_bytes(SizedCursorImage const& image)
{
    return BITMAP_HEADER_BYTES + std::uint64_t { image.width } * image.height * 4 + mask_row_bytes(image) * image.height;
}

std::uint64_t cursor_bytes(std::vector<SizedCursorImage> const& frame)
{
    std::uint64_t total = DIRECTORY_HEADER_BYTES + DIRECTORY_ENTRY_BYTES * std::uint64_t { frame.size() };
    for (auto const& image : frame)
        total += bitmap_bytes(image);
    return total;
}

// A 32-bit bitmap: the colour rows bottom-up in blue, green, red, alpha, then the AND mask, whose
// bit is set where a pixel is fully transparent (readers of 32-bit bitmaps go by the alpha).
void put_bitmap(std::string& out, SizedCursorImage const& image)
{
    put_u32(out, BITMAP_HEADER_BYTES);
    put_u32(out, image.width);
    // The height counts the colour rows and the mask's.
    put_u32(out, image.height * 2);
    put_u16(out, 1);
    put_u16(out, 32);
    put_u32(out, 0);
    put_u32(out, static_cast<std::uint32_t>(bitmap_bytes(image) - BITMAP_HEADER_BYTES));
    for (int unused = 0; unused < 4; ++unused)
        put_u32(out, 0);
    for (std::uint32_t row = image.height; row-- > 0;) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            auto const* pixel = &image.rgba[(std::size_t { row } * image.width + x) * 4];
            out.push_back(static_cast<char>(pixel[2]));
            out.push_back(static_cast<char>(pixel[1]));
            out.push_back(static_cast<char>(pixel[0]));
            out.push_back(static_cast<char>(pixel[3]));
        }
    }
    for (std::uint32_t row = image.height; row-- > 0;) {
        std::string bits(mask_row_bytes(image), '\0');
        for (std::uint32_t x = 0; x < image.width; ++x) {
            if (image.rgba[(std::size_t { row } * image.width + x) * 4 + 3] == 0)
                bits[x / 8] = static_cast<char>(bits[x / 8] | (0x80 >> (x % 8)));
        }
        out += bits;
    }
}

void put_cursor(std::string& out, std::vector<SizedCursorImage> const& frame)
{
    put_u16(out, 0);
    put_u16(out, 2);
    put_u16(out, static_cast<std::uint32_t>(frame.size()));
    auto offset = static_cast<std::uint32_t>(DIRECTORY_HEADER_BYTES + DIRECTORY_ENTRY_BYTES * frame.size());
    for (auto const& image : frame) {
        // A side of 256 or more is written as 0; readers take the bitmap's own size.
        out.push_back(static_cast<char>(image.width >= 256 ? 0 : image.width));
        out.push_back(static_cast<char>(image.height >= 256 ? 0 : image.height));
        out.push_back(0);
        out.push_back(0);
        put_u16(out, image.hotspot_x);
        put_u16(out, image.hotspot_y);
        auto size = static_cast<std::uint32_t>(bitmap_bytes(image));
        put_u32(out, size);
        put_u32(out, offset);
        offset += size;
    }
    for (auto const& image : frame)
        put_bitmap(out, image);
}

}

Result<EncodedCursorFile> encode_cursor_file(CursorAnimation const& animation, std::size_t max_bytes)
{
    if (animation.steps.empty())
        return failure("the cursor holds no image");
    for (auto const& step : animation.steps) {
        if (step.frame >= animation.frames.size() || animation.frames[step.frame].empty())
            return failure("the cursor holds no image");
    }
    // Worked out first, in 64 bits, so nothing is allocated for a file that would be refused.
    bool animated = animation.steps.size() > 1;
    std::uint64_t total = 0;
    if (animated) {
        total = 12 + 8 + ANIMATION_HEADER_BYTES + 8 + 4 * std::uint64_t { animation.steps.size() } + 12;
        for (auto const& step : animation.steps)
            total += 8 + (cursor_bytes(animation.frames[step.frame]) + 1) / 2 * 2;
    } else {
        total = cursor_bytes(animation.frames[animation.steps[0].frame]);
    }
    if (total > max_bytes)
        return failure("the cursor is larger than a cursor file may be");

    EncodedCursorFile file;
    file.bytes.reserve(total);
    if (!animated) {
        file.extension = "cur";
        put_cursor(file.bytes, animation.frames[animation.steps[0].frame]);
        return file;
    }

    // Every step its own frame, in order, so no sequence chunk is needed; the rate chunk keeps
    // each step's time.
    file.extension = "ani";
    auto steps = static_cast<std::uint32_t>(animation.steps.size());
    std::string& out = file.bytes;
    out += "RIFF";
    put_u32(out, static_cast<std::uint32_t>(total - 8));
    out += "ACON";
    out += "anih";
    put_u32(out, ANIMATION_HEADER_BYTES);
    put_u32(out, ANIMATION_HEADER_BYTES);
    put_u32(out, steps);
    put_u32(out, steps);
    for (int raw_only = 0; raw_only < 4; ++raw_only)
        put_u32(out, 0);
    put_u32(out, animation.steps[0].jiffies);
    put_u32(out, FRAMES_ARE_RESOURCES);
    out += "rate";
    put_u32(out, 4 * steps);
    for (auto const& step : animation.steps)
        put_u32(out, step.jiffies);
    out += "LIST";
    auto list_size_at = out.size();
    put_u32(out, 0);
    out += "fram";
    for (auto const& step : animation.steps) {
        out += "icon";
        auto const& frame = animation.frames[step.frame];
        put_u32(out, static_cast<std::uint32_t>(cursor_bytes(frame)));
        put_cursor(out, frame);
        // Chunks start at even offsets.
        if (out.size() % 2)
            out.push_back(0);
    }
    auto list_size = static_cast<std::uint32_t>(out.size() - list_size_at - 4);
    for (int i = 0; i < 4; ++i)
        out[list_size_at + i] = static_cast<char>(list_size >> (8 * i));
    return file;
}

}
