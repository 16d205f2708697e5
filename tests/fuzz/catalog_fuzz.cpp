// The catalog file "user-cursors.json", as a hand edit or a half-written disk may leave it: parsed,
// and a catalog that parses is written in both styles and read back whole. The listing's reply,
// which checks and copies the text without building records, must answer exactly as the records
// do: the same bytes for a catalog that parses, the same message for one that does not, and its
// fast route must never take a text that the records refuse.
#include "catalog/catalog.hpp"
#include "catalog/catalog_reply.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string text(reinterpret_cast<char const*>(data), size);
    auto catalog = tamsi::parse_local_catalog(text);

    std::string storage = text;
    auto fast = tamsi::recompact_local_catalog(storage);
    auto reply = tamsi::compact_local_catalog(text);
    if (!catalog) {
        if (fast || reply || reply.error() != catalog.error())
            std::abort();
        return 0;
    }
    std::string const compact = tamsi::write_local_catalog(*catalog, tamsi::JsonStyle::Compact);
    if ((fast && *fast != compact) || !reply || *reply != compact)
        std::abort();

    for (auto style : { tamsi::JsonStyle::Compact, tamsi::JsonStyle::Pretty }) {
        auto again = tamsi::parse_local_catalog(tamsi::write_local_catalog(*catalog, style));
        if (!again || *again != *catalog)
            std::abort();
    }
    return 0;
}
