// A .cur or .ani file from anywhere: decoded into frames, previews and the hover image.
#include "cursor/cursor.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::span<std::byte const> bytes(reinterpret_cast<std::byte const*>(data), size);
    // The extension chooses nothing in the decoder but the name goes into its messages.
    (void)tamsi::decode_cursor_bytes(bytes, size % 2 ? "fuzz.ani" : "fuzz.cur");
    return 0;
}
