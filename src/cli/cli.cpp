#include "cli.hpp"

#include "commands/commands.hpp"
#include "cursor_report.hpp"
#include "subcommands.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <iostream>
#include <iterator>

#if __has_include(<sys/uio.h>)
#include <climits>
#include <sys/uio.h>
#include <unistd.h>
#define TAMSI_GATHERED_WRITES 1
#endif

namespace tamsi {

namespace {

#ifdef _WIN32
#define TAMSI_APP_DATA_HOME "%APPDATA%"
#else
#define TAMSI_APP_DATA_HOME "$XDG_DATA_HOME, default ~/.local/share"
#endif
// The marker stands directly before the "--help" line with no line break between, so the text put
// in its place has to end with one.
constexpr char const USAGE[] = R"(Usage: tamsi-cursors-cli <subcommand> [options]

Runs the commands of Tamsi Cursors without the desktop window, against the same library
(the app data folder "com.qorv.tamsi-cursors" under )" TAMSI_APP_DATA_HOME R"().

Subcommands (SUBCOMMAND --help shows one of them):
@SUBCOMMAND_HELP@  --help, -h           Show this text.
  --version            Show the version.

Exit status: 0 success, 1 the command failed, 2 the command line was wrong.
)";

#if TAMSI_GATHERED_WRITES
// Standard output written with gathered writes: a reply of a few hundred thousand pieces (a large
// library's listing) leaves in a few hundred calls, straight from where its pieces lie.
class StandardOutputSink final : public PieceSink {
public:
    // Keeps only the address and length of the piece, so the bytes have to stay in place until a
    // flush has sent them.
    void put(std::string_view piece) override
    {
        if (piece.empty())
            return;
        // Making room before storing keeps m_count a valid index into m_pieces.
        if (m_count == PIECES)
            flush();
        // iovec has no const form, hence the cast; writev only reads the bytes.
        m_pieces[m_count++] = { const_cast<char*>(piece.data()), piece.size() };
    }

    // Writes what is gathered; the first failure's error number, or 0. Nothing is written after one.
    int flush()
    {
        iovec* next = m_pieces;
        std::size_t left = m_count;
        m_count = 0;
        while (left > 0 && m_error == 0) {
            ssize_t written = ::writev(STDOUT_FILENO, next, static_cast<int>(left));
            if (written < 0) {
                // A call interrupted by a signal is repeated with the same pieces; any other error
                // ends the loop through its condition.
                if (errno != EINTR)
                    m_error = errno;
                continue;
            }
            // A partial write: drop the pieces written whole, shorten the next one.
            auto count = static_cast<std::size_t>(written);
            // With pieces of 5, 3 and 4 bytes and 6 written, the first is dropped, count becomes
            // 1, and the second is cut to its last 2 bytes.
            while (left > 0 && count >= next->iov_len) {
                count -= next->iov_len;
                ++next;
                --left;
            }
            if (left > 0) {
                next->iov_base = static_cast<char*>(next->iov_base) + count;
                next->iov_len -= count;
            }
        }
        return m_error;
    }

private:
    // writev refuses more than IOV_MAX pieces in one call.
    static constexpr std::size_t PIECES = IOV_MAX < 1024 ? IOV_MAX : 1024;
    iovec m_pieces[PIECES];
    std::size_t m_count { 0 };
    int m_error { 0 };
};
#endif

// Prints the reply and a line end; false when the output refused them.
bool print_reply(std::ostream& output, ReplyText const& reply, std::ostream& errors)
{
#if TAMSI_GATHERED_WRITES
    // Compared by address: descriptor 1 may stand in for the stream only when the stream is
    // std::cout itself.
    if (&output == &std::cout) {
        // Text still buffered in the stream has to leave first, or it would appear after the
        // reply.
        output.flush();
        StandardOutputSink sink;
        reply.write(sink);
        sink.put("\n");
        // Sends the remainder and also reports a failure from an earlier flush made inside put.
        if (int error = sink.flush(); error != 0) {
            errors << "tamsi-cursors-cli: could not write the reply: " << std::strerror(error) << '\n';
            return false;
        }
        return true;
    }
#endif
    (void)errors;
    output << reply << '\n';
    return static_cast<bool>(output);
}

// Standard input whole, in blocks: an install's arguments are tens of megabytes of digits.
std::string read_all(std::istream& input)
{
    std::string text;
    char block[1 << 16];
    while (input.read(block, sizeof block) || input.gcount() > 0)
        text.append(block, static_cast<std::size_t>(input.gcount()));
    return text;
}

}

Reply run_command(Context const& context, std::string_view name, std::string const& args)
{
    Command const* command = find_command(name);
    if (!command || command->thread == CommandThread::Ui)
        return dispatch_command(context, name, args);
    // Worker commands run away from the calling thread, as they do in the desktop shell.
    return std::async(std::launch::async, [&] { return dispatch_command(context, command->name, args); }).get();
}

int run_invoke(std::vector<std::string> const& arguments, std::istream& input, std::ostream& output, std::ostream& errors)
{
    if (arguments.empty() || arguments.size() > 2)
        return usage_error(errors, "invoke takes a command name and an optional JSON text of arguments");
    std::string args = arguments.size() == 2 ? arguments[1] : "{}";
    if (args == "-")
        args = read_all(input);
    return run_library_command(arguments[0], args, {}, &output, errors);
}

int run_library_command(std::string_view name, std::string const& args_json, std::string_view context, std::ostream* output, std::ostream& errors)
{
    Platform const platform = native_platform();
    auto scheme = make_native_cursor_scheme(platform);
    Context command_context { platform, *scheme };
    Reply reply = run_command(command_context, name, args_json);
    if (!reply) {
        if (!context.empty())
            errors << context << ": ";
        errors << reply.error() << '\n';
        return 1;
    }
    // A command with nothing to say says nothing.
    if (!output || *reply == "null")
        return 0;
    return print_reply(*output, *reply, errors) ? 0 : 1;
}

int run_cursor_change(std::string_view name, std::string const& args_json, std::string_view context, std::ostream& output, std::ostream& errors)
{
    Platform const platform = native_platform();
    auto scheme = make_native_cursor_scheme(platform);
    Context command_context { platform, *scheme };
    if (Reply changed = run_command(command_context, name, args_json); !changed) {
        if (!context.empty())
            errors << context << ": ";
        errors << changed.error() << '\n';
        return 1;
    }
    // Read in the same run, which is the one the report speaks of; a build without the report has
    // nothing more to say.
    if (!find_command(CURSOR_CHANGE_REPORT))
        return 0;
    auto report = run_command(command_context, CURSOR_CHANGE_REPORT, "{}");
    auto lines = report ? change_report_lines(report->str()) : Result<std::string>(failure(std::move(report.error())));
    if (!lines) {
        // The change is made: only what it reached cannot be told.
        errors << "tamsi-cursors-cli: the cursors were changed, but not where: " << lines.error() << '\n';
        return 0;
    }
    output << *lines;
    return output ? 0 : 1;
}

int run_commands(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors)
{
    if (!arguments.empty())
        return usage_error(errors, "commands takes no arguments");
    for (Command const& command : command_table()) {
        output << command.name;
        for (ArgSpec const& arg : command.args)
            output << ' ' << arg.key;
        output << '\n';
    }
    return 0;
}

namespace {

std::string usage_text()
{
    std::string usage = USAGE;
    std::string more;
    for (Subcommand const& entry : subcommand_table())
        more += entry.help;
    usage.replace(usage.find("@SUBCOMMAND_HELP@"), 17, more);
    return usage;
}

bool asks_for_help(std::string const& argument)
{
    return argument == "--help" || argument == "-h";
}

}

int run_cli(std::vector<std::string> const& arguments, std::istream& input, std::ostream& output, std::ostream& errors)
{
    if (arguments.empty())
        return usage_error(errors, "missing subcommand");
    std::string const& subcommand = arguments[0];
    if (asks_for_help(subcommand) || subcommand == "help") {
        output << usage_text();
        return 0;
    }
    for (Subcommand const& entry : subcommand_table()) {
        if (entry.name != subcommand)
            continue;
        std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
        // "--help" anywhere asks for the usage (a file of that name is "./--help"), as does a
        // first "-h".
        if (std::ranges::any_of(rest, [](std::string const& argument) { return argument == "--help"; }) || (!rest.empty() && rest[0] == "-h")) {
            output << "Usage: tamsi-cursors-cli " << entry.help.substr(2);
            return 0;
        }
        return entry.run(rest, input, output, errors);
    }
    return usage_error(errors, "unknown subcommand '" + subcommand + "'");
}

}
