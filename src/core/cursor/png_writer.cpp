#include "png_writer.hpp"

#include "cursor_format.hpp"
#include "util/base64.hpp"
#include "util/byte_writer.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <vector>

namespace tamsi {

namespace {

// Every frame of an animated image shows for 5/100 s.
constexpr std::uint16_t FRAME_DELAY_NUMERATOR = 5;
constexpr std::uint16_t FRAME_DELAY_DENOMINATOR = 100;
constexpr std::uint8_t DISPOSE_OP_NONE = 0;
constexpr std::uint8_t BLEND_OP_SOURCE = 0;

constexpr std::uint8_t BIT_DEPTH = 8;
constexpr std::uint8_t COLOUR_TYPE_RGBA = 6;

// Larger images than this are never made here; the limit keeps every size below 32 bits.
constexpr std::uint32_t MAX_ENCODED_SIDE = 8192;

// libdeflate compressors, kept for reuse: a compressor holds a few hundred kilobytes of tables, which
// would otherwise be allocated and cleared for every image. A frame compressor borrows one of its
// level and gives it back; the pool frees them all when the program ends. (A pool rather than a
// compressor per thread: objects with destructors in thread-local storage are not safe on every
// target, mingw's emulated TLS among them.)
class CompressorPool {
public:
    ~CompressorPool()
    {
        for (auto const& idle : m_idle) {
            for (auto* compressor : idle)
                libdeflate_free_compressor(compressor);
        }
    }

    libdeflate_compressor* take(int level)
    {
        {
            std::lock_guard lock(m_mutex);
            auto& idle = m_idle[static_cast<std::size_t>(level)];
            if (!idle.empty()) {
                auto* compressor = idle.back();
                idle.pop_back();
                return compressor;
            }
        }
        return libdeflate_alloc_compressor(level);
    }

    void give_back(int level, libdeflate_compressor* compressor)
    {
        std::lock_guard lock(m_mutex);
        m_idle[static_cast<std::size_t>(level)].push_back(compressor);
    }

private:
    std::mutex m_mutex;
    std::array<std::vector<libdeflate_compressor*>, 13> m_idle;
};

CompressorPool& compressor_pool()
{
    static CompressorPool pool;
    return pool;
}

// Deflates RGBA frames into zlib streams with one filter byte per row. libdeflate compresses a
// whole buffer at once, which is all a PNG frame needs, two to three times as fast as zlib's
// streaming deflate on these small images.
class FrameCompressor {
public:
    explicit FrameCompressor(int compression_level)
        : m_compression_level(std::clamp(compression_level, 0, 12))
    {
    }
    ~FrameCompressor()
    {
        if (m_compressor)
            compressor_pool().give_back(m_compression_level, m_compressor);
    }
    FrameCompressor(FrameCompressor const&) = delete;
    FrameCompressor& operator=(FrameCompressor const&) = delete;

    // Appends the zlib stream of one frame to `out`.
    Result<void> compress(std::span<std::uint8_t const> rgba, std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t>& out)
    {
        if (!m_compressor)
            m_compressor = compressor_pool().take(m_compression_level);
        libdeflate_compressor* compressor = m_compressor;
        if (!compressor)
            return failure("PNG encoder: out of memory");
        filter_rows(rgba, width, height);
        std::size_t start = out.size();
        out.resize(start + libdeflate_zlib_compress_bound(compressor, m_filtered.size()));
        // The output buffer holds the bound, so compression cannot run out of room.
        std::size_t written = libdeflate_zlib_compress(compressor, m_filtered.data(), m_filtered.size(), out.data() + start, out.size() - start);
        if (written == 0)
            return failure("PNG encoder: the compressed frame did not fit its buffer");
        out.resize(start + written);
        return {};
    }

private:
    // Filter type 0 (None) on every row. Measured on the real packs, it also gives the smallest
    // files: cursor images are runs of equal pixels, which deflate finds on its own, while the
    // predicting filters turn the edges of shapes into noise.
    void filter_rows(std::span<std::uint8_t const> rgba, std::uint32_t width, std::uint32_t height)
    {
        std::size_t row_size = std::size_t { width } * 4;
        m_filtered.resize((row_size + 1) * height);
        for (std::size_t y = 0; y < height; ++y) {
            std::uint8_t* out = m_filtered.data() + y * (row_size + 1);
            out[0] = 0;
            std::memcpy(out + 1, rgba.data() + y * row_size, row_size);
        }
    }

    int m_compression_level;
    libdeflate_compressor* m_compressor { nullptr };
    std::vector<std::uint8_t> m_filtered;
};

// Collects the file. Each chunk kind has a method named after it; only add_chunk writes the
// length and the CRC.
class PngWriter {
public:
    PngWriter() { m_writer.bytes(PNG_SIGNATURE); }
    PngWriter(PngWriter const&) = delete;
    PngWriter& operator=(PngWriter const&) = delete;

    void add_ihdr(std::uint32_t width, std::uint32_t height)
    {
        add_chunk("IHDR", [&](auto& data) {
            data.u32_be(width);
            data.u32_be(height);
            // Bit depth, colour type, compression 0, filter method 0, no interlace.
            data.u8(BIT_DEPTH);
            data.u8(COLOUR_TYPE_RGBA);
            data.zeros(3);
        });
    }

    // Animation control: the number of frames, and 0 plays meaning for ever.
    void add_actl(std::uint32_t frame_count)
    {
        add_chunk("acTL", [&](auto& data) {
            data.u32_be(frame_count);
            data.u32_be(0);
        });
    }

    // Frame control of a frame that covers the whole image.
    void add_fctl(std::uint32_t width, std::uint32_t height)
    {
        add_chunk("fcTL", [&](auto& data) {
            data.u32_be(m_sequence++);
            data.u32_be(width);
            data.u32_be(height);
            data.u32_be(0);
            data.u32_be(0);
            data.u16_be(FRAME_DELAY_NUMERATOR);
            data.u16_be(FRAME_DELAY_DENOMINATOR);
            data.u8(DISPOSE_OP_NONE);
            data.u8(BLEND_OP_SOURCE);
        });
    }

    void add_idat(std::span<std::uint8_t const> zlib_stream)
    {
        add_chunk("IDAT", [&](auto& data) { data.bytes(zlib_stream); });
    }

    // A later frame: its sequence number, then its zlib stream.
    void add_fdat(std::span<std::uint8_t const> zlib_stream)
    {
        add_chunk("fdAT", [&](auto& data) {
            data.u32_be(m_sequence++);
            data.bytes(zlib_stream);
        });
    }

    void add_iend()
    {
        add_chunk("IEND", [](auto&) {});
    }

    Result<std::vector<std::uint8_t>> take()
    {
        if (!m_writer.ok())
            return failure("PNG encoder: a chunk could not be written");
        return std::move(m_bytes);
    }

private:
    // The length, the type, what `fill` writes, then the CRC of the type and the data.
    template <class Fill>
    void add_chunk(char const (&type)[5], Fill fill)
    {
        std::size_t length_at = m_writer.size();
        m_writer.u32_be(0);
        m_writer.text(std::string_view(type, 4));
        fill(m_writer);
        if (!m_writer.ok())
            return;
        // MAX_ENCODED_SIDE keeps every chunk's length below 32 bits.
        std::size_t length = m_writer.size() - length_at - 8;
        m_writer.patch_u32_be(length_at, static_cast<std::uint32_t>(length));
        // The CRC covers the type and the data, not the length.
        uLong crc = crc32(0, m_bytes.data() + length_at + 4, static_cast<uInt>(length + 4));
        m_writer.u32_be(static_cast<std::uint32_t>(crc));
    }

    std::vector<std::uint8_t> m_bytes;
    ByteWriter<std::vector<std::uint8_t>> m_writer { m_bytes };
    // Shared by fcTL and fdAT chunks, counting from 0.
    std::uint32_t m_sequence { 0 };
};

}

Result<std::vector<std::uint8_t>> encode_png_frames(std::uint32_t width, std::uint32_t height,
    std::span<std::span<std::uint8_t const> const> frames, PngAnimation animation)
{
    return encode_png_frames_at_level(width, height, frames, animation, PNG_COMPRESSION_LEVEL);
}

Result<std::vector<std::uint8_t>> encode_png_frames_at_level(std::uint32_t width, std::uint32_t height,
    std::span<std::span<std::uint8_t const> const> frames, PngAnimation animation, int compression_level)
{
    if (width == 0 || height == 0 || width > MAX_ENCODED_SIDE || height > MAX_ENCODED_SIDE)
        return failure("PNG encoder: image size out of range");
    if (frames.empty() || (animation == PngAnimation::Still && frames.size() != 1))
        return failure("PNG encoder: a still image takes one frame, an animated one at least one");
    for (auto frame : frames) {
        if (frame.size() != std::size_t { width } * height * 4)
            return failure("PNG encoder: a frame's size does not match the image");
    }

    PngWriter writer;
    FrameCompressor compressor(compression_level);
    std::vector<std::uint8_t> data;
    writer.add_ihdr(width, height);
    if (animation == PngAnimation::Animated)
        writer.add_actl(static_cast<std::uint32_t>(frames.size()));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (animation == PngAnimation::Animated)
            writer.add_fctl(width, height);
        // The first frame is also the default image, in IDAT; the others follow as fdAT.
        data.clear();
        if (auto compressed = compressor.compress(frames[i], width, height, data); !compressed)
            return failure(compressed.error());
        if (i == 0)
            writer.add_idat(data);
        else
            writer.add_fdat(data);
    }
    writer.add_iend();
    return writer.take();
}

std::string png_data_url(std::span<std::uint8_t const> png)
{
    return "data:image/png;base64," + base64_encode(png);
}

}
