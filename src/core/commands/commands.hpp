#pragma once

#include "command_args.hpp"
#include "desktop_opener.hpp"
#include "platform.hpp"
#include "scheme/cursor_scheme.hpp"
#include "util/reply_text.hpp"
#include "window_operations.hpp"

#include <span>
#include <string>
#include <string_view>

namespace tamsi {

// What a command body may use. Bodies keep nothing between calls: every command reads what it
// needs from disk through the platform.
struct Context {
    // The system's seams; each body hands on only those it uses.
    Platform platform;
    // The desktop's cursor settings, which apply, restore and remove change.
    CursorScheme const& scheme;
    // The desktop window, or nullptr where there is none (the command-line tool).
    WindowOperations* window { nullptr };
    // How folders and links are shown: the desktop shell's opener, or nullptr for the platform's
    // shell opener.
    DesktopOpener* opener { nullptr };
};

// The JSON text of a command's success value, or its error text.
using Reply = Result<ReplyText>;

enum class CommandThread {
    // Runs on the thread that delivered the call, one command at a time.
    Ui,
    // Runs on a pool of blocking worker threads and may overlap a Ui command.
    Worker,
};

struct Command {
    std::string_view name;
    std::span<ArgSpec const> args;
    CommandThread thread;
    Reply (*body)(Context const&, CommandArgs&);
};

std::span<Command const> command_table();
// The command with exactly this name (case-sensitive), or nullptr.
Command const* find_command(std::string_view name);

// Decodes the arguments and runs the body on the calling thread. The caller picks the thread from
// the command's `thread`; a Worker command's failure (an exception escaping the body) becomes
// "Cursor catalog task failed: {error}".
Reply dispatch_command(Context const& context, std::string_view name, std::string const& args_json);

}
