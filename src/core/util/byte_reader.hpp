#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tamsi {

// Reads over a byte slice, each integer built from its bytes: little-endian, or big-endian where a
// format says so (the `_be` reads). A read past the end latches failure and yields 0, and so does
// every read after it, so a caller checks ok() once after a run of reads. ByteWriter
// (byte_writer.hpp) is its twin for writing.
class ByteReader {
public:
    explicit ByteReader(std::span<std::byte const> bytes, std::size_t position = 0)
        : m_bytes(bytes)
        , m_position(position)
        , m_ok(position <= bytes.size())
    {
    }

    bool ok() const { return m_ok; }
    std::size_t position() const { return m_position; }

    std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::uint16_t u16_be() { return static_cast<std::uint16_t>(take(2, true)); }
    std::uint32_t u32_be() { return static_cast<std::uint32_t>(take(4, true)); }

private:
    bool has(std::size_t count)
    {
        // Compared as a remainder, so the test cannot wrap around.
        if (!m_ok || m_bytes.size() - m_position < count)
            m_ok = false;
        return m_ok;
    }

    std::uint64_t take(std::size_t count, bool big_endian = false)
    {
        if (!has(count))
            return 0;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            auto byte = static_cast<std::uint64_t>(m_bytes[m_position + i]);
            value = big_endian ? value << 8 | byte : value | byte << (8 * i);
        }
        m_position += count;
        return value;
    }

    std::span<std::byte const> m_bytes;
    std::size_t m_position;
    bool m_ok;
};

}
