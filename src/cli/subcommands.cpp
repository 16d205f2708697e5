#include "subcommands.hpp"

#include <array>

namespace tamsi {

// One entry per subcommand file; keep each on its own line.
static constexpr std::array<Subcommand, 0> SUBCOMMANDS {};

std::span<Subcommand const> subcommand_table()
{
    return SUBCOMMANDS;
}

}
