#include "xcursor_file.hpp"

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

namespace tamsi {

namespace {

// Every image of every size is a copy of its frame's pixels; past this many pixel bytes a
// hostile sequence could exhaust memory, while real cursors stay far below it.
constexpr std::size_t MAX_PIXEL_BYTES = 256u << 20;

// The Xcursor file layout: a header, a table of contents with one entry per chunk, then the
// chunks. Every number is a 32-bit little-endian integer.
constexpr std::uint32_t FILE_MAGIC = 0x72756358; // "Xcur"
constexpr std::uint32_t FILE_VERSION = 0x10000;
constexpr std::uint32_t FILE_HEADER_BYTES = 4 * 4;
constexpr std::uint32_t TOC_ENTRY_BYTES = 3 * 4;
constexpr std::uint32_t IMAGE_TYPE = 0xfffd0002;
constexpr std::uint32_t IMAGE_VERSION = 1;
// Chunk header (size, type, subtype, version), then width, height, x and y hotspot, delay.
constexpr std::uint32_t IMAGE_HEADER_BYTES = 9 * 4;
// The largest width or height the format allows.
constexpr std::uint32_t MAX_IMAGE_SIDE = 0x7fff;

void put_u32(std::string& out, std::uint32_t value)
{
    char bytes[4] { static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16), static_cast<char>(value >> 24) };
    out.append(bytes, 4);
}

// The size by which Xcursor matches an image against the size a program asks for.
std::uint32_t nominal_size(SizedCursorImage const& image)
{
    return std::max(image.width, image.height);
}

SizedCursorImage const& image_at_size(std::vector<SizedCursorImage> const& frame, std::uint32_t size)
{
    // The nearest nominal size; on a tie the larger image, which scales down better.
    auto distance = [size](SizedCursorImage const& image) {
        auto nominal = nominal_size(image);
        return std::pair { nominal > size ? nominal - size : size - nominal, nominal > size ? 0 : 1 };
    };
    return *std::ranges::min_element(frame, {}, distance);
}

// Xcursor pixels are ARGB with the colour premultiplied by alpha, as the Render extension takes them.
void put_premultiplied(std::string& out, SizedCursorImage const& source)
{
    std::size_t count = std::size_t { source.width } * source.height;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t r = source.rgba[i * 4], g = source.rgba[i * 4 + 1], b = source.rgba[i * 4 + 2], a = source.rgba[i * 4 + 3];
        auto scale = [a](std::uint32_t channel) { return (channel * a + 127) / 255; };
        put_u32(out, a << 24 | scale(r) << 16 | scale(g) << 8 | scale(b));
    }
}

// 1/60 s per jiffy, rounded to the nearest millisecond. An animated step of 0 jiffies would make
// the X server switch images without pause, so it shows for one jiffy.
std::uint32_t step_delay(AnimationStep const& step)
{
    std::uint64_t jiffies = std::max<std::uint32_t>(step.jiffies, 1);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>((jiffies * 1000 + 30) / 60, UINT32_MAX));
}

}

Result<std::string> encode_xcursor_file(CursorAnimation const& animation)
{
    std::set<std::uint32_t> sizes;
    for (auto const& frame : animation.frames) {
        for (auto const& image : frame)
            sizes.insert(nominal_size(image));
    }
    if (sizes.empty() || animation.steps.empty())
        return failure("the cursor holds no image");
    bool animated = animation.steps.size() > 1;

    // Every image is its own chunk, in the order of the table: size by size, each size's steps in
    // sequence, each step's frame at that size (or the nearest the frame has).
    struct Chunk {
        std::uint32_t size;
        AnimationStep const* step;
        SizedCursorImage const* image;
    };
    std::vector<Chunk> chunks;
    chunks.reserve(sizes.size() * animation.steps.size());
    std::size_t pixel_bytes = 0;
    for (auto size : sizes) {
        for (auto const& step : animation.steps) {
            auto const& image = image_at_size(animation.frames.at(step.frame), size);
            chunks.push_back({ size, &step, &image });
            pixel_bytes += image.rgba.size();
        }
    }
    if (pixel_bytes > MAX_PIXEL_BYTES)
        return failure("the cursor's animation is too large to convert");
    for (Chunk const& chunk : chunks) {
        auto const& image = *chunk.image;
        if (image.width == 0 || image.height == 0 || image.width > MAX_IMAGE_SIDE || image.height > MAX_IMAGE_SIDE)
            return failure("the cursor holds an image of a size Xcursor cannot keep");
    }

    std::uint32_t position = FILE_HEADER_BYTES + static_cast<std::uint32_t>(chunks.size()) * TOC_ENTRY_BYTES;
    std::string out;
    out.reserve(position + chunks.size() * IMAGE_HEADER_BYTES + pixel_bytes);
    put_u32(out, FILE_MAGIC);
    put_u32(out, FILE_HEADER_BYTES);
    put_u32(out, FILE_VERSION);
    put_u32(out, static_cast<std::uint32_t>(chunks.size()));
    for (Chunk const& chunk : chunks) {
        put_u32(out, IMAGE_TYPE);
        put_u32(out, chunk.size);
        put_u32(out, position);
        position += IMAGE_HEADER_BYTES + static_cast<std::uint32_t>(chunk.image->rgba.size());
    }
    for (Chunk const& chunk : chunks) {
        auto const& image = *chunk.image;
        put_u32(out, IMAGE_HEADER_BYTES);
        put_u32(out, IMAGE_TYPE);
        put_u32(out, chunk.size);
        put_u32(out, IMAGE_VERSION);
        put_u32(out, image.width);
        put_u32(out, image.height);
        // Xcursor refuses a hotspot outside the image; a cursor file may hold one.
        put_u32(out, std::min<std::uint32_t>(image.hotspot_x, image.width - 1));
        put_u32(out, std::min<std::uint32_t>(image.hotspot_y, image.height - 1));
        put_u32(out, animated ? step_delay(*chunk.step) : 0);
        put_premultiplied(out, image);
    }
    return out;
}

}
