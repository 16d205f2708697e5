// The catalog file "user-cursors.json", as a hand edit or a half-written disk may leave it: parsed,
// and a catalog that parses is written in both styles and read back whole.
#include "catalog/catalog.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string text(reinterpret_cast<char const*>(data), size);
    auto catalog = tamsi::parse_local_catalog(text);
    if (!catalog)
        return 0;
    for (auto style : { tamsi::JsonStyle::Compact, tamsi::JsonStyle::Pretty }) {
        auto again = tamsi::parse_local_catalog(tamsi::write_local_catalog(*catalog, style));
        if (!again || *again != *catalog)
            std::abort();
    }
    return 0;
}
