/*
 * Imports the cursor schemes of one folder or archive into the library and prints either a line
 * per imported pack or, with --json, the resulting catalog as one compact JSON line.
 */
#include "commands/commands.hpp"
#include "importer/import.hpp"
#include "importer/theme_import.hpp"
#include "platform.hpp"
#include "subcommands.hpp"

#include <fmt/format.h>

#include <istream>
#include <ostream>

namespace tamsi {

int run_import(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors)
{
    // The flag counts only in second place, so "--json FOLDER" is a usage error.
    bool json = arguments.size() == 2 && arguments[1] == "--json";
    if (arguments.empty() || arguments.size() > 2 || (arguments.size() == 2 && !json))
        return usage_error(errors, "import FOLDER|ARCHIVE [--json]");
    auto platform = native_platform();
    auto imported = import_cursor_folder(platform.files, arguments[0], cursor_theme_search_folders(platform.desktop));
    if (!imported) {
        errors << imported.error() << '\n';
        return 1;
    }
    // A scheme that could not be read does not stop the others: each says why on standard error.
    for (std::string const& reason : imported->skipped)
        errors << "Skipped: " << reason << '\n';
    // Skipped schemes went to the error stream, so the output holds nothing but the JSON. They do
    // not change the exit status, which is 0 here too.
    if (json) {
        output << write_local_catalog(imported->catalog, JsonStyle::Compact) << '\n';
        return 0;
    }
    for (LocalPack const& pack : imported->imported)
        output << fmt::format("Imported \"{}\" as {} ({} {})\n", pack.name, pack.id, pack.roles.size(), pack.roles.size() == 1 ? "role" : "roles");
    return 0;
}

}
