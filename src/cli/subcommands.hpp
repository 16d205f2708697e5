#pragma once

#include "commands/commands.hpp"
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

// Runs one command against `context` as the window does: a Worker command away from the calling
// thread. A name that is no command is refused as the dispatcher refuses it.
Reply run_command(Context const& context, std::string_view name, std::string const& args);

// The command that says where the last change to the desktop's cursors reached.
inline constexpr std::string_view CURSOR_CHANGE_REPORT = "cursor_change_report";

// Runs the change `name` (an apply, the size, a restore) as run_library_command does, then prints
// the places it reached from CURSOR_CHANGE_REPORT, one line each ("GNOME: now", "gtk3: when
// applications start again"); nothing more where the build has no such report.
int run_cursor_change(std::string_view name, std::string const& args_json, std::string_view context, std::ostream& output, std::ostream& errors);

// Prints "tamsi-cursors-cli: {message}" and the pointer to --help; returns 2.
int usage_error(std::ostream& errors, std::string const& message);

}
