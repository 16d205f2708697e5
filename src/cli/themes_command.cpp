#include "commands/commands.hpp"
#include "platform.hpp"
#include "subcommands.hpp"

#include <istream>
#include <ostream>

namespace tamsi {

int run_themes(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors)
{
    bool apply = arguments.size() == 2 && arguments[0] == "apply";
    if (!arguments.empty() && !apply)
        return usage_error(errors, "themes [apply NAME]");
    Platform const platform = native_platform();
    auto scheme = make_native_cursor_scheme(platform);
    Context context { platform, *scheme };
    auto reply = apply ? dispatch_command(context, "apply_cursor_theme", string_argument("themeId", arguments[1]))
                       : dispatch_command(context, "list_cursor_themes", "{}");
    if (!reply) {
        errors << reply.error() << '\n';
        return 1;
    }
    if (!apply)
        output << *reply << '\n';
    return 0;
}

}
