#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tamsi {

// Exit status: 0 success, 1 the command failed, 2 the command line was wrong.
int run_cli(std::vector<std::string> const& arguments, std::istream& input, std::ostream& output, std::ostream& errors);

}
