#include "cursor_sizes.hpp"

#include "util/byte_reader.hpp"
#include "cursor_image.hpp"

#include <algorithm>
#include <string_view>

namespace tamsi {

namespace {

bool has_tag(std::span<std::byte const> bytes, std::size_t at, std::string_view tag)
{
    if (at > bytes.size() || bytes.size() - at < tag.size())
        return false;
    return std::ranges::equal(bytes.subspan(at, tag.size()), tag, [](std::byte b, char c) { return static_cast<char>(b) == c; });
}

// The first "icon" chunk of an animated cursor's "fram" list: a cursor file of its own.
std::span<std::byte const> first_animation_frame(std::span<std::byte const> bytes)
{
    // "RIFF", its size, "ACON", then chunks of a tag, a size and data padded to an even length.
    ByteReader riff(bytes, 4);
    std::uint32_t riff_size = riff.u32();
    if (!riff.ok() || !has_tag(bytes, 8, "ACON"))
        return {};
    auto end = std::min<std::size_t>(bytes.size(), std::size_t { riff_size } + 8);
    std::size_t at = 12;
    while (at + 8 <= end) {
        ByteReader chunk(bytes, at + 4);
        std::size_t size = chunk.u32();
        std::size_t data = at + 8;
        // Checked as a remainder, so a size near the top of the range cannot wrap.
        if (size > end - data)
            return {};
        if (has_tag(bytes, at, "LIST") && size >= 4 && has_tag(bytes, data, "fram")) {
            // The list's own chunks, the same way.
            std::size_t inner = data + 4;
            std::size_t list_end = data + size;
            while (inner + 8 <= list_end) {
                ByteReader frame(bytes, inner + 4);
                std::size_t frame_size = frame.u32();
                if (frame_size > list_end - (inner + 8))
                    return {};
                if (has_tag(bytes, inner, "icon"))
                    return bytes.subspan(inner + 8, frame_size);
                inner += 8 + frame_size + (frame_size & 1);
            }
            return {};
        }
        at = data + size + (size & 1);
    }
    return {};
}

}

Result<std::vector<std::uint32_t>> cursor_entry_sizes(std::span<std::byte const> bytes)
{
    auto directory = has_tag(bytes, 0, "RIFF") ? first_animation_frame(bytes) : bytes;
    if (directory.empty())
        return failure("the animated cursor holds no frame");
    auto entries = read_cursor_directory(directory);
    if (!entries || entries->empty())
        return failure("the cursor file's directory is damaged");
    std::vector<std::uint32_t> sizes;
    for (auto const& entry : *entries)
        sizes.push_back(std::max(entry.width, entry.height));
    std::ranges::sort(sizes);
    auto [first, last] = std::ranges::unique(sizes);
    sizes.erase(first, last);
    return sizes;
}

}
