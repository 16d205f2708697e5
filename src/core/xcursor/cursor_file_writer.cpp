#include "cursor_file_writer.hpp"

#include "cursor/cursor_format.hpp"
#include "util/byte_writer.hpp"

#include <cstdint>

namespace tamsi {

namespace {

using Writer = ByteWriter<std::string>;

// Each AND-mask row holds one bit per pixel, padded to whole 32-bit words.
std::uint64_t mask_row_bytes(SizedCursorImage const& image)
{
    return (std::uint64_t { image.width } + 31) / 32 * 4;
}

std::uint64_t bitmap_bytes(SizedCursorImage const& image)
{
    return DIB_INFO_HEADER_SIZE + std::uint64_t { image.width } * image.height * 4 + mask_row_bytes(image) * image.height;
}

std::uint64_t cursor_bytes(std::vector<SizedCursorImage> const& frame)
{
    std::uint64_t total = CURSOR_HEADER_SIZE + CURSOR_ENTRY_SIZE * std::uint64_t { frame.size() };
    for (auto const& image : frame)
        total += bitmap_bytes(image);
    return total;
}

// A 32-bit bitmap: the colour rows bottom-up in blue, green, red, alpha, then the AND mask, whose
// bit is set where a pixel is fully transparent (readers of 32-bit bitmaps go by the alpha).
void put_bitmap(Writer& out, SizedCursorImage const& image)
{
    out.u32(DIB_INFO_HEADER_SIZE);
    out.u32(image.width);
    // The height counts the colour rows and the mask's.
    out.u32(image.height * 2);
    out.u16(1);
    out.u16(32);
    out.u32(0);
    out.u32(static_cast<std::uint32_t>(bitmap_bytes(image) - DIB_INFO_HEADER_SIZE));
    // Resolution and palette fields, unused.
    out.zeros(4 * 4);
    std::string colours(std::size_t { image.width } * 4, '\0');
    for (std::uint32_t row = image.height; row-- > 0;) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            auto const* pixel = &image.rgba[(std::size_t { row } * image.width + x) * 4];
            for (std::size_t channel = 0; channel < 4; ++channel)
                colours[std::size_t { x } * 4 + channel] = static_cast<char>(pixel[channel == 3 ? 3 : 2 - channel]);
        }
        out.bytes(colours);
    }
    std::string bits;
    for (std::uint32_t row = image.height; row-- > 0;) {
        bits.assign(mask_row_bytes(image), '\0');
        for (std::uint32_t x = 0; x < image.width; ++x) {
            if (image.rgba[(std::size_t { row } * image.width + x) * 4 + 3] == 0)
                bits[x / 8] = static_cast<char>(bits[x / 8] | (0x80 >> (x % 8)));
        }
        out.bytes(bits);
    }
}

void put_cursor(Writer& out, std::vector<SizedCursorImage> const& frame)
{
    out.u16(0);
    out.u16(CURSOR_TYPE_CURSOR);
    out.u16(static_cast<std::uint16_t>(frame.size()));
    auto offset = static_cast<std::uint32_t>(CURSOR_HEADER_SIZE + CURSOR_ENTRY_SIZE * frame.size());
    for (auto const& image : frame) {
        // A side of 256 or more is written as 0; readers take the bitmap's own size.
        out.u8(static_cast<std::uint8_t>(image.width >= 256 ? 0 : image.width));
        out.u8(static_cast<std::uint8_t>(image.height >= 256 ? 0 : image.height));
        // No colour count; reserved.
        out.zeros(2);
        out.u16(image.hotspot_x);
        out.u16(image.hotspot_y);
        auto size = static_cast<std::uint32_t>(bitmap_bytes(image));
        out.u32(size);
        out.u32(offset);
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
        total = 12 + 8 + ANIMATION_HEADER_SIZE + 8 + 4 * std::uint64_t { animation.steps.size() } + 12;
        for (auto const& step : animation.steps)
            total += 8 + (cursor_bytes(animation.frames[step.frame]) + 1) / 2 * 2;
    } else {
        total = cursor_bytes(animation.frames[animation.steps[0].frame]);
    }
    if (total > max_bytes)
        return failure("the cursor is larger than a cursor file may be");

    EncodedCursorFile file;
    file.bytes.reserve(total);
    // Every write is counted against the size worked out above; a file that came out otherwise is
    // never handed on.
    Writer out(file.bytes, total);
    if (!animated) {
        file.extension = "cur";
        put_cursor(out, animation.frames[animation.steps[0].frame]);
    } else {
        // Every step its own frame, in order, so no sequence chunk is needed; the rate chunk keeps
        // each step's time.
        file.extension = "ani";
        auto steps = static_cast<std::uint32_t>(animation.steps.size());
        out.text("RIFF");
        out.u32(static_cast<std::uint32_t>(total - 8));
        out.text("ACON");
        out.text("anih");
        out.u32(ANIMATION_HEADER_SIZE);
        out.u32(ANIMATION_HEADER_SIZE);
        out.u32(steps);
        out.u32(steps);
        // Width, height, bit count and planes, which only raw frames use.
        out.zeros(4 * 4);
        out.u32(animation.steps[0].jiffies);
        out.u32(ANIMATION_FRAMES_ARE_RESOURCES);
        out.text("rate");
        out.u32(4 * steps);
        for (auto const& step : animation.steps)
            out.u32(step.jiffies);
        out.text("LIST");
        auto list_size_at = out.size();
        out.u32(0);
        out.text("fram");
        for (auto const& step : animation.steps) {
            out.text("icon");
            auto const& frame = animation.frames[step.frame];
            out.u32(static_cast<std::uint32_t>(cursor_bytes(frame)));
            put_cursor(out, frame);
            // Chunks start at even offsets.
            if (out.size() % 2)
                out.u8(0);
        }
        out.patch_u32(list_size_at, static_cast<std::uint32_t>(out.size() - list_size_at - 4));
    }
    if (!out.ok() || out.size() != total)
        return failure("the cursor file came out at another size than worked out");
    return file;
}

}
