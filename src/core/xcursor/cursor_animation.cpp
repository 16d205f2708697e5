#include "cursor_animation.hpp"

#include "util/byte_reader.hpp"
#include "cursor/cursor_image.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

namespace tamsi {

namespace {

// Steps beyond this are refused: each step becomes a copy of its frame's images in the theme.
constexpr std::size_t MAX_STEPS = 4096;
// The decoded frames of one cursor may take this much memory; what a file would take is worked out
// from its directories before anything is decoded. Real animated cursors take a few megabytes.
constexpr std::size_t MAX_DECODED_BYTES = 128u << 20;

constexpr char const NO_CURSOR_IMAGE[] = "No supported cursor frame found";

struct Chunk {
    std::string_view id;
    std::span<std::byte const> data;
};

std::string_view four_cc(std::span<std::byte const> bytes, std::size_t offset)
{
    return { reinterpret_cast<char const*>(bytes.data()) + offset, 4 };
}

// The chunks of a RIFF body, in order. A chunk cut short by the end of the data ends the list
// with whatever of it is there: some writers round the last chunk's size up.
std::vector<Chunk> read_chunks(std::span<std::byte const> body)
{
    std::vector<Chunk> chunks;
    std::size_t position = 0;
    while (body.size() - position >= 8) {
        ByteReader reader(body, position + 4);
        std::uint32_t size = reader.u32();
        std::size_t start = position + 8;
        std::size_t length = std::min<std::size_t>(size, body.size() - start);
        chunks.push_back({ four_cc(body, position), body.subspan(start, length) });
        // Chunks start at even offsets; summed in 64 bits so a huge size cannot wrap.
        std::uint64_t next = std::uint64_t { start } + size + (size & 1);
        if (next > body.size())
            break;
        position = static_cast<std::size_t>(next);
    }
    return chunks;
}

std::vector<std::uint32_t> read_u32_list(std::span<std::byte const> data)
{
    std::vector<std::uint32_t> values;
    ByteReader reader(data);
    for (std::size_t i = 0; i < data.size() / 4; ++i)
        values.push_back(reader.u32());
    return values;
}

// Every entry of the cursor directory at the start of `bytes` that decodes, one per distinct size.
Result<std::vector<SizedCursorImage>> read_cursor_images(std::span<std::byte const> bytes)
{
    ByteReader header(bytes, 2);
    // Icon directories carry colour planes and bit counts where cursors carry the hotspot.
    if (header.u16() != CURSOR_TYPE_CURSOR || !header.ok())
        return failure(NO_CURSOR_IMAGE);
    auto entries = read_cursor_directory(bytes);
    if (!entries)
        return failure(NO_CURSOR_IMAGE);
    std::vector<SizedCursorImage> images;
    for (auto const& entry : *entries) {
        auto same_size = [&](SizedCursorImage const& image) { return image.width == entry.width && image.height == entry.height; };
        if (std::ranges::any_of(images, same_size))
            continue;
        auto decoded = decode_cursor_entry(entry);
        if (!decoded)
            continue;
        images.push_back({ decoded->width, decoded->height, entry.hotspot_x, entry.hotspot_y, std::move(decoded->rgba) });
    }
    if (images.empty())
        return failure(NO_CURSOR_IMAGE);
    return images;
}

// The memory that read_cursor_images would take for the cursor directory at the start of `bytes`,
// from the directory alone: one image per distinct size. Nothing for bytes it would refuse.
std::size_t decoded_size(std::span<std::byte const> bytes)
{
    auto entries = read_cursor_directory(bytes);
    if (!entries)
        return 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    std::size_t total = 0;
    for (auto const& entry : *entries) {
        std::pair size { entry.width, entry.height };
        // An entry larger than the decoder takes is never decoded, and its sides cannot overflow the sum.
        if (entry.width > MAX_IMAGE_SIDE || entry.height > MAX_IMAGE_SIDE || std::ranges::find(sizes, size) != sizes.end())
            continue;
        sizes.push_back(size);
        total += std::size_t { entry.width } * entry.height * 4;
    }
    return total;
}

struct AnimationHeader {
    std::uint32_t frame_count { 0 };
    std::uint32_t step_count { 0 };
    std::uint32_t jiffies { 0 };
    std::uint32_t flags { 0 };
};

Result<CursorAnimation> read_animated_cursor(std::span<std::byte const> bytes)
{
    std::optional<AnimationHeader> header;
    std::optional<std::vector<std::uint32_t>> rates;
    std::optional<std::vector<std::uint32_t>> sequence;
    // Every frame's bytes, decoded only once the steps and the memory they need are known.
    std::vector<std::span<std::byte const>> frames;
    for (auto const& chunk : read_chunks(bytes.subspan(12))) {
        if (chunk.id == "anih") {
            ByteReader reader(chunk.data);
            auto size = reader.u32();
            AnimationHeader fields;
            fields.frame_count = reader.u32();
            fields.step_count = reader.u32();
            for (int skipped = 0; skipped < 4; ++skipped)
                reader.u32(); // Width, height, bit count and planes apply to raw frames only.
            fields.jiffies = reader.u32();
            fields.flags = reader.u32();
            if (!reader.ok() || size < ANIMATION_HEADER_SIZE)
                return failure("the animated cursor's header is cut short");
            header = fields;
        } else if (chunk.id == "rate") {
            rates = read_u32_list(chunk.data);
        } else if (chunk.id == "seq ") {
            sequence = read_u32_list(chunk.data);
        } else if (chunk.id == "LIST" && chunk.data.size() >= 4 && four_cc(chunk.data, 0) == "fram") {
            for (auto const& frame : read_chunks(chunk.data.subspan(4))) {
                if (frame.id == "icon")
                    frames.push_back(frame.data);
            }
        }
    }
    if (!header)
        return failure("the animated cursor has no header");
    if (!(header->flags & ANIMATION_FRAMES_ARE_RESOURCES))
        return failure("the animated cursor's frames are raw bitmaps");
    if (frames.empty())
        return failure(NO_CURSOR_IMAGE);

    // The order of the steps: the sequence chunk when there is one, else the frames in order, as
    // many as the header announces.
    std::vector<std::uint32_t> order;
    if (sequence) {
        order = *sequence;
    } else {
        std::size_t count = header->step_count == 0 ? frames.size() : std::min<std::size_t>(header->step_count, frames.size());
        for (std::uint32_t frame = 0; frame < count; ++frame)
            order.push_back(frame);
    }
    if (order.empty())
        return failure("the animated cursor has no steps");
    if (order.size() > MAX_STEPS)
        return failure("the animated cursor has too many steps");
    std::size_t needed = 0;
    for (auto const& frame : frames)
        needed += decoded_size(frame);
    if (needed > MAX_DECODED_BYTES)
        return failure("the animated cursor is too large to convert");

    CursorAnimation animation;
    for (auto const& frame : frames)
        animation.frames.push_back(TAMSI_TRY(read_cursor_images(frame)));
    for (std::size_t step = 0; step < order.size(); ++step) {
        if (order[step] >= animation.frames.size())
            return failure("the animated cursor's sequence names a frame it does not hold");
        // A rate chunk gives each step its own rate; where it is missing or too short, the header's.
        std::uint32_t jiffies = rates && step < rates->size() ? (*rates)[step] : header->jiffies;
        animation.steps.push_back({ order[step], jiffies });
    }
    return animation;
}

}

Result<CursorAnimation> read_cursor_animation(std::span<std::byte const> bytes)
{
    if (bytes.size() >= 12 && four_cc(bytes, 0) == "RIFF" && four_cc(bytes, 8) == "ACON")
        return read_animated_cursor(bytes);
    CursorAnimation animation;
    animation.frames.push_back(TAMSI_TRY(read_cursor_images(bytes)));
    animation.steps.push_back({ 0, 0 });
    return animation;
}

}
