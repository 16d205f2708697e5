#include "xcursor_file.hpp"

#include <X11/Xcursor/Xcursor.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

namespace tamsi {

namespace {

// Every image of every size is a copy of its frame's pixels; past this many pixel bytes a
// hostile sequence could exhaust memory, while real cursors stay far below it.
constexpr std::size_t MAX_PIXEL_BYTES = 256u << 20;

struct ImagesDeleter {
    void operator()(XcursorImages* images) const { XcursorImagesDestroy(images); }
};

struct CommentsDeleter {
    void operator()(XcursorComments* comments) const { XcursorCommentsDestroy(comments); }
};

// An XcursorFile that writes into a string, for XcursorXcFileSave, which seeks back to fill in
// its table of contents.
struct MemoryFile {
    std::string bytes;
    std::size_t position { 0 };

    static int write(XcursorFile* file, unsigned char* data, int length)
    {
        auto* self = static_cast<MemoryFile*>(file->closure);
        if (length < 0)
            return -1;
        std::size_t end = self->position + static_cast<std::size_t>(length);
        if (end > self->bytes.size())
            self->bytes.resize(end);
        std::memcpy(self->bytes.data() + self->position, data, static_cast<std::size_t>(length));
        self->position = end;
        return length;
    }

    static int seek(XcursorFile* file, long offset, int whence)
    {
        auto* self = static_cast<MemoryFile*>(file->closure);
        long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<long>(self->position) : static_cast<long>(self->bytes.size());
        if (base + offset < 0)
            return EOF;
        self->position = static_cast<std::size_t>(base + offset);
        return static_cast<int>(self->position);
    }

    static int read(XcursorFile*, unsigned char*, int) { return -1; }
};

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
void copy_premultiplied(SizedCursorImage const& source, XcursorPixel* out)
{
    std::size_t count = std::size_t { source.width } * source.height;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t r = source.rgba[i * 4], g = source.rgba[i * 4 + 1], b = source.rgba[i * 4 + 2], a = source.rgba[i * 4 + 3];
        auto scale = [a](std::uint32_t channel) { return (channel * a + 127) / 255; };
        out[i] = a << 24 | scale(r) << 16 | scale(g) << 8 | scale(b);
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

    std::size_t image_count = sizes.size() * animation.steps.size();
    std::size_t pixel_bytes = 0;
    for (auto size : sizes) {
        for (auto const& step : animation.steps)
            pixel_bytes += image_at_size(animation.frames.at(step.frame), size).rgba.size();
    }
    if (pixel_bytes > MAX_PIXEL_BYTES)
        return failure("the cursor's animation is too large to convert");

    std::unique_ptr<XcursorImages, ImagesDeleter> images(XcursorImagesCreate(static_cast<int>(image_count)));
    if (!images)
        return failure("out of memory");
    for (auto size : sizes) {
        for (auto const& step : animation.steps) {
            auto const& source = image_at_size(animation.frames.at(step.frame), size);
            XcursorImage* image = XcursorImageCreate(static_cast<int>(source.width), static_cast<int>(source.height));
            if (!image)
                return failure("out of memory");
            images->images[images->nimage++] = image;
            image->size = size;
            // Xcursor refuses a hotspot outside the image; a cursor file may hold one.
            image->xhot = std::min<XcursorDim>(source.hotspot_x, source.width - 1);
            image->yhot = std::min<XcursorDim>(source.hotspot_y, source.height - 1);
            image->delay = animated ? step_delay(step) : 0;
            copy_premultiplied(source, image->pixels);
        }
    }

    // The library wants a comment list, even an empty one.
    std::unique_ptr<XcursorComments, CommentsDeleter> comments(XcursorCommentsCreate(0));
    if (!comments)
        return failure("out of memory");
    MemoryFile memory;
    XcursorFile file { &memory, MemoryFile::read, MemoryFile::write, MemoryFile::seek };
    if (!XcursorXcFileSave(&file, comments.get(), images.get()))
        return failure("the Xcursor library could not write the cursor");
    return std::move(memory.bytes);
}

}
