/*
 * Prints the message, then returns the status for callers to pass on.
 */
#include "subcommands.hpp"

#include <ostream>

namespace tamsi {

int usage_error(std::ostream& errors, std::string const& message)
{
    errors << "tamsi-cursors-cli: " << message << "\nTry 'tamsi-cursors-cli --help'.\n";
    return 2;
}

}
