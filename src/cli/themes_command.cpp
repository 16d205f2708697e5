/*
 * Lists the installed cursor themes or applies one by name, returning the status of the shared
 * helper that does the work.
 */
#include "subcommands.hpp"

#include <istream>

namespace tamsi {

int run_themes(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors)
{
    bool apply = arguments.size() == 2 && arguments[0] == "apply";
    if (!arguments.empty() && !apply)
        return usage_error(errors, "themes [apply NAME]");
    if (apply)
        return run_cursor_change("apply_cursor_theme", string_argument("themeId", arguments[1]), "", output, errors);
    return run_library_command("list_cursor_themes", "{}", "", &output, errors);
}

}
