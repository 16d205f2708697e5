#include "subcommands.hpp"

#include <array>

namespace tamsi {

int run_decode(std::vector<std::string> const& arguments, std::ostream& output, std::ostream& errors);

// One entry per subcommand file; keep each on its own line.
static constexpr std::array SUBCOMMANDS {
    Subcommand { "decode", "  decode FILE [--out DIR]\n                       Decode a .cur or .ani file; print its preview, hover image and hotspot\n                       as JSON. --out also writes preview.png and hover.png into DIR.\n", run_decode },
};

std::span<Subcommand const> subcommand_table()
{
    return SUBCOMMANDS;
}

}
