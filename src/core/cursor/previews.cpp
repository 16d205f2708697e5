#include "cursor.hpp"
#include "cursor_image.hpp"
#include "util/utf8.hpp"

#include <algorithm>
#include <cstring>

namespace tamsi {

namespace {

// A pixel is visible from this alpha on; fainter pixels count as empty space when cropping.
constexpr std::uint8_t VISIBLE_ALPHA = 8;
// Transparent pixels beyond each end of the longer side of the preview.
constexpr std::uint32_t PREVIEW_MARGIN = 4;

struct Box {
    std::uint32_t left;
    std::uint32_t top;
    std::uint32_t right;
    std::uint32_t bottom;

    std::uint32_t width() const { return right - left; }
    std::uint32_t height() const { return bottom - top; }
};

// The bounding box of the visible pixels, or the whole image when none is visible.
Box visible_box(CursorFrame const& frame)
{
    Box box { frame.full_width, frame.full_height, 0, 0 };
    for (std::uint32_t y = 0; y < frame.full_height; ++y) {
        std::uint8_t const* row = frame.full_rgba.data() + std::size_t { y } * frame.full_width * 4;
        for (std::uint32_t x = 0; x < frame.full_width; ++x) {
            if (row[std::size_t { x } * 4 + 3] >= VISIBLE_ALPHA) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
        }
    }
    if (box.right == 0)
        return Box { 0, 0, frame.full_width, frame.full_height };
    return box;
}

// The visible part of the frame, unscaled, centred on a transparent square with a margin of four
// pixels at each end of its longer side; an odd extra pixel of the shorter side goes right or down.
Result<std::vector<std::uint8_t>> make_preview(CursorFrame const& frame)
{
    Box box = visible_box(frame);
    std::uint32_t canvas = std::max(box.width(), box.height()) + 2 * PREVIEW_MARGIN;
    std::uint32_t x0 = (canvas - box.width()) / 2;
    std::uint32_t y0 = (canvas - box.height()) / 2;
    std::vector<std::uint8_t> pixels(std::size_t { canvas } * canvas * 4, 0);
    for (std::uint32_t y = 0; y < box.height(); ++y) {
        std::uint8_t const* source = frame.full_rgba.data() + ((std::size_t { box.top } + y) * frame.full_width + box.left) * 4;
        std::uint8_t* target = pixels.data() + ((std::size_t { y0 } + y) * canvas + x0) * 4;
        std::memcpy(target, source, std::size_t { box.width() } * 4);
    }
    std::span<std::uint8_t const> only_frame[] = { pixels };
    return encode_png_frames(canvas, canvas, only_frame, PngAnimation::Still);
}

// Animated from the hover images of every frame for an .ani file with two frames or more;
// otherwise still, from the first frame.
Result<std::vector<std::uint8_t>> make_hover(std::vector<CursorFrame> const& frames, std::string_view file_name)
{
    bool animated = lower_extension(file_name) == "ani" && frames.size() >= 2;
    std::vector<std::span<std::uint8_t const>> images;
    for (std::size_t i = 0; i < (animated ? frames.size() : 1); ++i)
        images.emplace_back(frames[i].hover_rgba);
    return encode_png_frames(HOVER_SIDE, HOVER_SIDE, images, animated ? PngAnimation::Animated : PngAnimation::Still);
}

Result<DecodedCursorPngs> decode_frames(std::vector<CursorFrame> const& frames, std::string_view file_name)
{
    DecodedCursorPngs cursor;
    // The preview comes first: when it fails, the hover image is never made.
    cursor.preview = TAMSI_TRY(make_preview(frames.front()));
    cursor.hover = TAMSI_TRY(make_hover(frames, file_name));
    cursor.hotspot = frames.front().hotspot;
    return cursor;
}

}

Result<DecodedCursorPngs> decode_cursor_pngs(std::span<std::byte const> bytes, std::string_view file_name)
{
    auto frames = TAMSI_TRY(read_cursor_frames(bytes, FullImages::FirstFrameOnly));
    return decode_frames(frames, file_name);
}

DecodedCursor cursor_with_data_urls(DecodedCursorPngs const& pngs)
{
    return DecodedCursor { png_data_url(pngs.preview), png_data_url(pngs.hover), pngs.hotspot };
}

Result<DecodedCursor> decode_cursor_bytes(std::span<std::byte const> bytes, std::string_view file_name)
{
    return cursor_with_data_urls(TAMSI_TRY(decode_cursor_pngs(bytes, file_name)));
}

}
