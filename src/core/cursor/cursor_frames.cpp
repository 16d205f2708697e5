#include "cursor.hpp"
#include "cursor_image.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>
#include <set>
#include <utility>

namespace tamsi {

namespace {

constexpr std::size_t NOT_FOUND = static_cast<std::size_t>(-1);

constexpr char const NO_FRAME_FOUND[] = "No supported cursor frame found";

std::uint64_t distance_from_hover_size(CursorEntry const& entry)
{
    auto distance = [](std::uint32_t side) { return side > HOVER_SIDE ? side - HOVER_SIDE : HOVER_SIDE - side; };
    return std::uint64_t { distance(entry.width) } + distance(entry.height);
}

std::uint64_t area(CursorEntry const& entry)
{
    return std::uint64_t { entry.width } * entry.height;
}

// Nearest neighbour: target (x, y) takes source (x × width / 32, y × height / 32), whole pixels.
void resample_to_hover(DecodedImage const& image, std::span<std::uint8_t, HOVER_RGBA_SIZE> out)
{
    if (image.width == HOVER_SIDE && image.height == HOVER_SIDE) {
        std::copy(image.rgba.begin(), image.rgba.end(), out.begin());
        return;
    }
    for (std::uint32_t y = 0; y < HOVER_SIDE; ++y) {
        std::size_t source_y = std::size_t { y } * image.height / HOVER_SIDE;
        for (std::uint32_t x = 0; x < HOVER_SIDE; ++x) {
            std::size_t source_x = std::size_t { x } * image.width / HOVER_SIDE;
            std::memcpy(&out[(std::size_t { y } * HOVER_SIDE + x) * 4], &image.rgba[(source_y * image.width + source_x) * 4], 4);
        }
    }
}

// Scaled to the 32-pixel grid, rounded half up, clamped to 31.
std::uint16_t scale_hotspot(std::uint16_t value, std::uint32_t side)
{
    std::uint64_t scaled = (std::uint64_t { value } * HOVER_SIDE + side / 2) / side;
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(HOVER_SIDE - 1, scaled));
}

// Decodes entries in order of preference and keeps the first that decodes. Payloads already known
// to fail are not decoded again, so a directory whose entries all share one bad payload costs one
// decode, not one per entry. The payload alone decides the outcome: an entry's size comes from the
// payload's header whenever the payload is long enough to decode.
class EntryDecoder {
public:
    explicit EntryDecoder(std::span<CursorEntry const> entries)
        : m_entries(entries)
    {
    }

    // `order` lists entry indexes, most preferred first. Returns the index that decoded.
    std::optional<std::size_t> first_decoded(std::span<std::size_t const> order, DecodedImage& image)
    {
        for (std::size_t index : order) {
            CursorEntry const& entry = m_entries[index];
            std::pair key { entry.payload.data(), entry.payload.size() };
            if (m_failed.contains(key))
                continue;
            auto decoded = decode_cursor_entry(entry);
            if (decoded) {
                image = std::move(*decoded);
                return index;
            }
            m_failed.insert(key);
        }
        return std::nullopt;
    }

private:
    std::span<CursorEntry const> m_entries;
    std::set<std::pair<std::byte const*, std::size_t>> m_failed;
};

// One frame from one directory, or nothing when the directory is refused or none of its entries
// decodes. With FirstFrameOnly the frame has no full image and only the hover entry is decoded.
std::optional<CursorFrame> read_directory_frame(std::span<std::byte const> slice, FullImages full_images)
{
    auto entries = read_cursor_directory(slice);
    if (!entries || entries->empty())
        return std::nullopt;

    std::vector<std::size_t> order(entries->size());
    std::iota(order.begin(), order.end(), 0);
    // Hover: closest to 32×32, the earliest on a tie. A stable sort keeps the file order of ties.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return distance_from_hover_size((*entries)[a]) < distance_from_hover_size((*entries)[b]);
    });
    EntryDecoder decoder(*entries);
    DecodedImage hover_image;
    auto hover_index = decoder.first_decoded(order, hover_image);
    if (!hover_index)
        return std::nullopt;
    CursorEntry const& hover_entry = (*entries)[*hover_index];
    CursorFrame frame;
    resample_to_hover(hover_image, frame.hover_rgba);
    frame.hotspot = { scale_hotspot(hover_entry.hotspot_x, hover_entry.width), scale_hotspot(hover_entry.hotspot_y, hover_entry.height) };
    if (full_images == FullImages::FirstFrameOnly)
        return frame;

    // Full: the largest area, the latest on a tie.
    std::iota(order.begin(), order.end(), 0);
    std::reverse(order.begin(), order.end());
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return area((*entries)[a]) > area((*entries)[b]); });
    // Every entry ahead of the hover entry in this order is tried; the hover entry itself is
    // known to decode, so the search always ends with an image.
    auto until_hover = std::find(order.begin(), order.end(), *hover_index);
    DecodedImage full_image;
    bool full_is_hover = !decoder.first_decoded(std::span(order.begin(), until_hover), full_image);
    if (full_is_hover)
        full_image = std::move(hover_image);
    frame.full_width = full_image.width;
    frame.full_height = full_image.height;
    frame.full_rgba = std::move(full_image.rgba);
    return frame;
}

// The offset of the first cursor directory signature, 00 00 02 00 (reserved 0, type 2), at or
// after `from`, at any byte offset. The rare byte 02 is found with memchr and its neighbours are
// checked, which is much faster than comparing at every offset in data full of zeros.
std::size_t find_signature(std::span<std::byte const> bytes, std::size_t from)
{
    auto const* data = reinterpret_cast<unsigned char const*>(bytes.data());
    std::size_t size = bytes.size();
    for (std::size_t i = from + 2; i + 1 < size; ++i) {
        auto const* two = static_cast<unsigned char const*>(std::memchr(data + i, 0x02, size - 1 - i));
        if (!two)
            return NOT_FOUND;
        i = static_cast<std::size_t>(two - data);
        if (data[i - 2] == 0 && data[i - 1] == 0 && data[i + 1] == 0)
            return i - 2;
    }
    return NOT_FOUND;
}

}

std::expected<DecodedImage, ImageError> decode_cursor_entry(CursorEntry const& entry)
{
    auto image = is_png_payload(entry.payload) ? decode_png_payload(entry.payload) : decode_dib_payload(entry.payload);
    if (image && (image->width != entry.width || image->height != entry.height))
        return std::unexpected(ImageError::SizeMismatch);
    return image;
}

Result<std::vector<CursorFrame>> read_cursor_frames(std::span<std::byte const> bytes, FullImages full_images)
{
    std::vector<CursorFrame> frames;
    for (auto hit = find_signature(bytes, 0); hit != NOT_FOUND; hit = find_signature(bytes, hit + 4)) {
        if (bytes.size() - hit >= CURSOR_HEADER_SIZE) {
            bool wants_full = full_images == FullImages::EveryFrame || frames.empty();
            if (auto frame = read_directory_frame(bytes.subspan(hit), wants_full ? FullImages::EveryFrame : FullImages::FirstFrameOnly))
                frames.push_back(std::move(*frame));
        }
        // The search resumes four bytes after every hit, usable or not, so a hit overlapping the
        // last byte of the previous one is not seen.
    }
    if (frames.empty())
        return failure(NO_FRAME_FOUND);
    return frames;
}

Result<std::vector<CursorFrame>> read_cursor_frames(std::span<std::byte const> bytes)
{
    return read_cursor_frames(bytes, FullImages::EveryFrame);
}

}
