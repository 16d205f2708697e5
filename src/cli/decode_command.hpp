#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tamsi {

// tamsi-cursors-cli decode FILE... [--out DIR]; `arguments` are those after "decode".
int run_decode(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors);

}
