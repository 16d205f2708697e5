#include "cli.hpp"

#include "commands/commands.hpp"
#include "subcommands.hpp"

#include <future>
#include <iostream>
#include <iterator>

namespace tamsi {

namespace {

constexpr char const USAGE[] = R"(Usage: tamsi-cursors-cli <subcommand> [options]

Runs the commands of Tamsi Cursors without the desktop window, against the same library
(the app data folder "com.qorv.tamsi-cursors" under $XDG_DATA_HOME, default ~/.local/share).

Subcommands:
  invoke NAME [ARGS]   Run one command by name. ARGS is the JSON object of its arguments;
                       "-" reads it from standard input; it defaults to {}.
                       On success prints the JSON value on one line and exits 0; on failure
                       prints the error text to standard error and exits 1.
  commands             List the command names and their arguments.
@SUBCOMMAND_HELP@  --help, -h           Show this text.

Exit status: 0 success, 1 the command failed, 2 the command line was wrong.
)";

Reply run_command(Context const& context, Command const& command, std::string const& args)
{
    if (command.thread == CommandThread::Ui)
        return dispatch_command(context, command.name, args);
    // Worker commands run away from the calling thread, as they do in the desktop shell.
    return std::async(std::launch::async, [&] { return dispatch_command(context, command.name, args); }).get();
}

int invoke(std::vector<std::string> const& arguments, std::istream& input, std::ostream& output, std::ostream& errors)
{
    if (arguments.size() < 2 || arguments.size() > 3)
        return usage_error(errors, "invoke takes a command name and an optional JSON text of arguments");
    std::string args = arguments.size() == 3 ? arguments[2] : "{}";
    if (args == "-")
        args.assign(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
    auto platform = make_native_platform();
    Context context { *platform };
    Command const* command = find_command(arguments[1]);
    Reply reply = command ? run_command(context, *command, args) : dispatch_command(context, arguments[1], args);
    if (!reply) {
        errors << reply.error() << '\n';
        return 1;
    }
    output << *reply << '\n';
    return 0;
}

int list_commands(std::ostream& output)
{
    for (Command const& command : command_table()) {
        output << command.name;
        for (ArgSpec const& arg : command.args)
            output << ' ' << arg.key;
        output << '\n';
    }
    return 0;
}

}

int usage_error(std::ostream& errors, std::string const& message)
{
    errors << "tamsi-cursors-cli: " << message << "\nTry 'tamsi-cursors-cli --help'.\n";
    return 2;
}

int run_cli(std::vector<std::string> const& arguments, std::istream& input, std::ostream& output, std::ostream& errors)
{
    if (arguments.empty())
        return usage_error(errors, "missing subcommand");
    std::string const& subcommand = arguments[0];
    if (subcommand == "--help" || subcommand == "-h" || subcommand == "help") {
        std::string usage = USAGE;
        std::string more;
        for (Subcommand const& entry : subcommand_table())
            more += entry.help;
        usage.replace(usage.find("@SUBCOMMAND_HELP@"), 17, more);
        output << usage;
        return 0;
    }
    if (subcommand == "invoke")
        return invoke(arguments, input, output, errors);
    if (subcommand == "commands")
        return list_commands(output);
    for (Subcommand const& entry : subcommand_table()) {
        if (entry.name == subcommand) {
            std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
            return entry.run(rest, output, errors);
        }
    }
    return usage_error(errors, "unknown subcommand '" + subcommand + "'");
}

}
