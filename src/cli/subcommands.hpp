#pragma once

#include "platform.hpp"

#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamsi {

// A subcommand of tamsi-cursors-cli. Each is one row of the table in subcommands.cpp, its body in
// a file of its own. `run` gets the arguments after the subcommand's name and returns the exit
// status: 0 success, 1 the work failed, 2 the command line was wrong. "SUBCOMMAND --help" prints
// the row's help and never reaches `run`.
struct Subcommand {
    std::string_view name;
    // Lines for --help, each starting with two spaces and ending in a newline.
    std::string_view help;
    int (*run)(std::vector<std::string> const& arguments, std::istream& input, std::ostream& output, std::ostream& errors);
};

std::span<Subcommand const> subcommand_table();

// The JSON object of one string argument, {"key":"value"}, the value escaped.
std::string string_argument(std::string_view key, std::string const& value);

// Runs the command `name` with `args_json` against the user's library, as the window does. A
// failure prints `context` (when not empty) and ": " before the error text, and returns 1;
// success prints the reply to `output` (when there is one), unless it is null, and returns 0.
int run_library_command(std::string_view name, std::string const& args_json, std::string_view context, std::ostream* output, std::ostream& errors);

// Prints "tamsi-cursors-cli: {message}" and the pointer to --help; returns 2.
int usage_error(std::ostream& errors, std::string const& message);

}
