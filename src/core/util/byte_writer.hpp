#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <iterator>
#include <string_view>

namespace tamsi {

// Writes appended to a byte buffer (a std::string or a std::vector of bytes), each integer
// written byte by byte: little-endian, or big-endian where a format says so (the `_be` writes),
// never past `limit` bytes in the buffer. A write that would pass the limit, or a patch of bytes
// not yet written, latches failure and writes nothing, and so does every write after it, so a
// caller checks ok() once at the end. The twin of ByteReader (byte_reader.hpp).
template <class Buffer>
class ByteWriter {
public:
    explicit ByteWriter(Buffer& out, std::size_t limit = std::numeric_limits<std::size_t>::max())
        : m_out(out)
        , m_limit(limit)
        , m_ok(out.size() <= limit)
    {
    }

    bool ok() const { return m_ok; }
    // How many bytes the buffer holds.
    std::size_t size() const { return m_out.size(); }

    void u8(std::uint8_t value) { put(value, 1); }
    void u16(std::uint16_t value) { put(value, 2); }
    void u32(std::uint32_t value) { put(value, 4); }
    void u16_be(std::uint16_t value) { put(value, 2, true); }
    void u32_be(std::uint32_t value) { put(value, 4, true); }
    void zeros(std::size_t count)
    {
        if (room(count))
            m_out.insert(m_out.end(), count, 0);
    }
    // A format's tag or any other run of bytes, as they are.
    void text(std::string_view text) { append(text.data(), text.size()); }
    // Any contiguous run of one-byte values: a span, an array, a vector.
    template <class Bytes>
    void bytes(Bytes const& bytes)
    {
        static_assert(sizeof(*std::data(bytes)) == 1);
        append(std::data(bytes), std::size(bytes));
    }

    // Writes `value` over the four bytes at `at`, written before: a size known only once what it
    // counts is written.
    void patch_u32(std::size_t at, std::uint32_t value) { patch(at, value, false); }
    void patch_u32_be(std::size_t at, std::uint32_t value) { patch(at, value, true); }

private:
    using Element = typename Buffer::value_type;
    static_assert(sizeof(Element) == 1);

    bool room(std::size_t count)
    {
        // Compared as a remainder, so the test cannot wrap around.
        if (!m_ok || m_limit - m_out.size() < count)
            m_ok = false;
        return m_ok;
    }

    void patch(std::size_t at, std::uint32_t value, bool big_endian)
    {
        if (!m_ok || at > m_out.size() || m_out.size() - at < 4) {
            m_ok = false;
            return;
        }
        for (std::size_t i = 0; i < 4; ++i)
            m_out[at + i] = static_cast<Element>(value >> (8 * (big_endian ? 3 - i : i)));
    }

    void put(std::uint32_t value, std::size_t count, bool big_endian = false)
    {
        if (!room(count))
            return;
        for (std::size_t i = 0; i < count; ++i)
            m_out.push_back(static_cast<Element>(value >> (8 * (big_endian ? count - 1 - i : i))));
    }

    template <class Byte>
    void append(Byte const* data, std::size_t count)
    {
        if (!room(count))
            return;
        auto const* first = reinterpret_cast<Element const*>(data);
        m_out.insert(m_out.end(), first, first + count);
    }

    Buffer& m_out;
    std::size_t m_limit;
    bool m_ok;
};

}
