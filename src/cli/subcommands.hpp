#pragma once

#include "platform.hpp"

#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamsi {

// A subcommand of tamsi-cursors-cli beside `invoke`. Each lives in its own file and is listed in
// subcommands.cpp. `run` gets the arguments after the subcommand's name and returns the exit
// status: 0 success, 1 the work failed, 2 the command line was wrong.
struct Subcommand {
    std::string_view name;
    // Lines for --help, each starting with two spaces and ending in a newline.
    std::string_view help;
    int (*run)(std::vector<std::string> const& arguments, std::ostream& output, std::ostream& errors);
};

std::span<Subcommand const> subcommand_table();

// Prints "tamsi-cursors-cli: {message}" and the pointer to --help; returns 2.
int usage_error(std::ostream& errors, std::string const& message);

}
