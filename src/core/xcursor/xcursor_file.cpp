#include "xcursor_file.hpp"

#include "util/byte_reader.hpp"
#include "util/byte_writer.hpp"

#include <algorithm>
#include <iterator>
#include <map>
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

using Writer = ByteWriter<std::string>;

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
void put_premultiplied(Writer& out, SizedCursorImage const& source)
{
    // A row at a time: each pixel a little-endian u32, alpha in the top byte.
    std::string row(std::size_t { source.width } * 4, '\0');
    for (std::size_t y = 0; y < source.height; ++y) {
        auto const* pixels = &source.rgba[y * source.width * 4];
        for (std::size_t x = 0; x < source.width; ++x) {
            std::uint32_t r = pixels[x * 4], g = pixels[x * 4 + 1], b = pixels[x * 4 + 2], a = pixels[x * 4 + 3];
            auto scale = [a](std::uint32_t channel) { return static_cast<char>((channel * a + 127) / 255); };
            row[x * 4] = scale(b);
            row[x * 4 + 1] = scale(g);
            row[x * 4 + 2] = scale(r);
            row[x * 4 + 3] = static_cast<char>(a);
        }
        out.bytes(row);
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
    std::string bytes;
    std::size_t const total = position + chunks.size() * IMAGE_HEADER_BYTES + pixel_bytes;
    bytes.reserve(total);
    Writer out(bytes, total);
    out.u32(FILE_MAGIC);
    out.u32(FILE_HEADER_BYTES);
    out.u32(FILE_VERSION);
    out.u32(static_cast<std::uint32_t>(chunks.size()));
    for (Chunk const& chunk : chunks) {
        out.u32(IMAGE_TYPE);
        out.u32(chunk.size);
        out.u32(position);
        position += IMAGE_HEADER_BYTES + static_cast<std::uint32_t>(chunk.image->rgba.size());
    }
    for (Chunk const& chunk : chunks) {
        auto const& image = *chunk.image;
        out.u32(IMAGE_HEADER_BYTES);
        out.u32(IMAGE_TYPE);
        out.u32(chunk.size);
        out.u32(IMAGE_VERSION);
        out.u32(image.width);
        out.u32(image.height);
        // Xcursor refuses a hotspot beyond the image's right or bottom edge (one on the edge itself
        // it takes); a cursor file may hold one.
        out.u32(std::min<std::uint32_t>(image.hotspot_x, image.width));
        out.u32(std::min<std::uint32_t>(image.hotspot_y, image.height));
        out.u32(animated ? step_delay(*chunk.step) : 0);
        put_premultiplied(out, image);
    }
    if (!out.ok() || out.size() != total)
        return failure("the cursor's Xcursor file came out at another size than worked out");
    return bytes;
}


namespace {

// More table entries than this is no cursor: real themes carry a few sizes of at most a few
// hundred steps.
constexpr std::uint32_t MAX_TOC_ENTRIES = 0x10000;

struct ChunkHeader {
    std::uint32_t size;
    std::uint32_t delay;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t hotspot_x;
    std::uint32_t hotspot_y;
    // Where the chunk ends in the file.
    std::size_t end;
};

Result<ChunkHeader> read_chunk_header(std::span<std::byte const> bytes, std::uint32_t position)
{
    ByteReader reader(bytes, position);
    std::uint32_t header = reader.u32();
    std::uint32_t type = reader.u32();
    ChunkHeader chunk {};
    chunk.size = reader.u32();
    reader.u32(); // The chunk's version.
    chunk.width = reader.u32();
    chunk.height = reader.u32();
    chunk.hotspot_x = reader.u32();
    chunk.hotspot_y = reader.u32();
    chunk.delay = reader.u32();
    if (!reader.ok() || header != IMAGE_HEADER_BYTES || type != IMAGE_TYPE)
        return failure("an image chunk of the Xcursor file is damaged");
    if (chunk.width == 0 || chunk.height == 0 || chunk.width > MAX_IMAGE_SIDE || chunk.height > MAX_IMAGE_SIDE || chunk.hotspot_x > chunk.width
        || chunk.hotspot_y > chunk.height)
        return failure("an image of the Xcursor file has an impossible size or hotspot");
    // Sides of at most 0x7fff cannot overflow the product; compared as a remainder, no wrap.
    std::size_t pixel_count = std::size_t { chunk.width } * chunk.height;
    if ((bytes.size() - reader.position()) / 4 < pixel_count)
        return failure("an image of the Xcursor file is cut short");
    chunk.end = reader.position() + pixel_count * 4;
    return chunk;
}

// Decodes the pixels of a checked chunk.
SizedCursorImage read_image_chunk(std::span<std::byte const> bytes, std::uint32_t position, ChunkHeader const& chunk)
{
    ByteReader reader(bytes, position + IMAGE_HEADER_BYTES);
    std::size_t pixel_count = std::size_t { chunk.width } * chunk.height;
    SizedCursorImage image { chunk.width, chunk.height, static_cast<std::uint16_t>(chunk.hotspot_x), static_cast<std::uint16_t>(chunk.hotspot_y), {} };
    image.rgba.resize(pixel_count * 4);
    for (std::size_t i = 0; i < pixel_count; ++i) {
        std::uint32_t argb = reader.u32();
        std::uint32_t a = argb >> 24;
        // The nearest straight colour; premultiplied again the same way, it gives these bytes back.
        auto straight = [a](std::uint32_t channel) -> std::uint8_t {
            if (a == 0)
                return 0;
            return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (channel * 255 + a / 2) / a));
        };
        image.rgba[i * 4] = straight(argb >> 16 & 0xff);
        image.rgba[i * 4 + 1] = straight(argb >> 8 & 0xff);
        image.rgba[i * 4 + 2] = straight(argb & 0xff);
        image.rgba[i * 4 + 3] = static_cast<std::uint8_t>(a);
    }
    return image;
}

// Each nominal size's images in the order of the table, every chunk checked against its entry.
// Table entries may name one chunk many times: it is decoded once. Distinct chunks may not
// overlap, so the images never hold more pixels than the file holds bytes.
Result<XcursorImageTable> read_images_by_size(std::span<std::byte const> bytes, bool with_pixels)
{
    ByteReader reader(bytes);
    std::uint32_t magic = reader.u32();
    std::uint32_t header = reader.u32();
    reader.u32(); // The file's version.
    std::uint32_t count = reader.u32();
    if (!reader.ok() || magic != FILE_MAGIC)
        return failure("not an Xcursor file");
    if (header < FILE_HEADER_BYTES || count > MAX_TOC_ENTRIES)
        return failure("the Xcursor file's header is damaged");

    XcursorImageTable images;
    // Each distinct chunk's place in the file, its end and its index among the decoded chunks.
    struct Placed {
        std::size_t end;
        std::size_t index;
    };
    std::map<std::uint32_t, Placed> placed;
    std::size_t budget = MAX_PIXEL_BYTES;
    ByteReader table(bytes, header);
    for (std::uint32_t entry = 0; entry < count; ++entry) {
        std::uint32_t type = table.u32();
        std::uint32_t size = table.u32();
        std::uint32_t position = table.u32();
        if (!table.ok())
            return failure("the Xcursor file's table is cut short");
        // Comments and other chunk types carry nothing a cursor shows.
        if (type != IMAGE_TYPE)
            continue;
        auto chunk = TAMSI_TRY(read_chunk_header(bytes, position));
        if (chunk.size != size)
            return failure("an image chunk of the Xcursor file disagrees with its table");
        auto found = placed.find(position);
        if (found == placed.end()) {
            // Neither the chunk before nor the one after may reach into this one.
            auto after = placed.lower_bound(position);
            bool overlaps = (after != placed.end() && after->first < chunk.end) || (after != placed.begin() && std::prev(after)->second.end > position);
            if (overlaps)
                return failure("image chunks of the Xcursor file overlap");
            std::size_t pixel_bytes = std::size_t { chunk.width } * chunk.height * 4;
            if (pixel_bytes > budget)
                return failure("the cursor's animation is too large to convert");
            budget -= pixel_bytes;
            images.images.push_back(with_pixels ? read_image_chunk(bytes, position, chunk) : SizedCursorImage {});
            found = placed.emplace(position, Placed { chunk.end, images.images.size() - 1 }).first;
        }
        images.sizes[size].push_back({ found->second.index, chunk.delay });
    }
    if (images.sizes.empty())
        return failure("the Xcursor file holds no image");
    return images;
}

}

Result<CursorAnimation> decode_xcursor_file(std::span<std::byte const> bytes)
{
    auto images = TAMSI_TRY(read_images_by_size(bytes, true));
    auto const& by_size = images.sizes;
    // The size with the most images sets the steps and their delays.
    auto const& longest = std::ranges::max_element(by_size, {}, [](auto const& entry) { return entry.second.size(); })->second;
    CursorAnimation animation;
    // Steps that show the same chunks share one frame; the frames copy the chunks' images and share
    // one budget.
    std::map<std::vector<std::size_t>, std::size_t> frame_of;
    std::size_t copies = MAX_PIXEL_BYTES;
    for (std::size_t step = 0; step < longest.size(); ++step) {
        std::vector<std::size_t> shown;
        std::vector<SizedCursorImage const*> frame;
        for (auto const& [size, entries] : by_size) {
            auto const& image = images.images[entries[step % entries.size()].image];
            auto same_size = [&](SizedCursorImage const* kept) { return kept->width == image.width && kept->height == image.height; };
            if (std::ranges::any_of(frame, same_size))
                continue;
            frame.push_back(&image);
            shown.push_back(entries[step % entries.size()].image);
        }
        auto [found, added] = frame_of.emplace(std::move(shown), animation.frames.size());
        if (added) {
            std::vector<SizedCursorImage> copied;
            for (auto const* image : frame) {
                if (image->rgba.size() > copies)
                    return failure("the cursor's animation is too large to convert");
                copies -= image->rgba.size();
                copied.push_back(*image);
            }
            animation.frames.push_back(std::move(copied));
        }
        // Milliseconds to sixtieths of a second, to the nearest.
        std::uint32_t jiffies = longest.size() == 1 ? 0 : static_cast<std::uint32_t>((std::uint64_t { longest[step].delay } * 60 + 500) / 1000);
        animation.steps.push_back({ found->second, jiffies });
    }
    return animation;
}

bool has_xcursor_magic(std::span<std::byte const> bytes)
{
    ByteReader reader(bytes);
    return reader.u32() == FILE_MAGIC && reader.ok();
}

Result<std::vector<std::uint32_t>> decode_xcursor_sizes(std::span<std::byte const> bytes)
{
    // The sizes need no pixels: the chunks are checked and budgeted as for decoding, not decoded.
    auto images = TAMSI_TRY(read_images_by_size(bytes, false));
    std::vector<std::uint32_t> sizes;
    for (auto const& entry : images.sizes)
        sizes.push_back(entry.first);
    return sizes;
}

Result<XcursorImageTable> decode_xcursor_images(std::span<std::byte const> bytes)
{
    return read_images_by_size(bytes, true);
}

}
