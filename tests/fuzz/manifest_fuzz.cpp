// A package's "manifest.json": parsed, and a manifest that parses is written and read back whole.
#include "remote/manifest.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string text(reinterpret_cast<char const*>(data), size);
    auto manifest = tamsi::parse_remote_manifest(text);
    if (!manifest)
        return 0;
    (void)tamsi::manifest_hash(*manifest);
    auto again = tamsi::parse_remote_manifest(tamsi::write_remote_manifest(*manifest));
    if (!again || *again != *manifest)
        std::abort();
    return 0;
}
