/*
 * Reports where the cursor is set, either as the raw JSON reply or as readable lines made from two
 * commands run on the same context.
 */
#include "cursor_report.hpp"
#include "subcommands.hpp"

#include <istream>
#include <ostream>

namespace tamsi {

int run_where(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors)
{
    bool json = arguments.size() == 1 && arguments[0] == "--json";
    if (!arguments.empty() && !json)
        return usage_error(errors, "where [--json]");
    if (json)
        return run_library_command("where_cursor_is_set", "{}", "", &output, errors);
    // The scheme is declared before the context made from it, so it is still alive while both
    // commands run.
    Platform const platform = native_platform();
    auto scheme = make_native_cursor_scheme(platform);
    Context context { platform, *scheme };
    auto where = run_command(context, "where_cursor_is_set", "{}");
    if (!where) {
        errors << where.error() << '\n';
        return 1;
    }
    auto flatpak = run_command(context, "flatpak_cursor_path", "{}");
    // A failed Flatpak query is passed on as nullopt, so the main report can still be printed.
    auto lines = where_report_lines(where->str(), flatpak ? std::optional(flatpak->str()) : std::nullopt);
    if (!lines) {
        errors << lines.error() << '\n';
        return 1;
    }
    output << *lines;
    // A flatpak that fails is told after the rest of the report.
    if (!flatpak) {
        errors << "Flatpak applications: " << flatpak.error() << '\n';
        return 1;
    }
    // A stream that failed while the report was written also counts as failed work.
    return output ? 0 : 1;
}

}
