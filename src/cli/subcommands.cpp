/*
 * Ties each subcommand's name to its help text and to the function that runs it. The table is a
 * compile-time constant, so it is ready before any code runs, and subcommand_table hands it out as
 * a read-only view. Adding a subcommand takes a function with the common signature and a row here;
 * the array works out its own length. A row's help is one string joined from adjacent literals, so
 * each line needs its own newline, and the text for "import" differs between Windows and other
 * systems.
 */
#include "subcommands.hpp"
#include "decode_command.hpp"

#include <array>

namespace tamsi {

// These declarations let the table take the address of functions defined in other files. Their
// parameters and return type must match Subcommand::run; a definition with a different parameter
// list would be a separate overload, leaving the one named here undefined when linking.
int run_invoke(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors);
int run_commands(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors);
int run_list(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors);
int run_apply(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors);
int run_revert(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors);
int run_remove(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors);
// Expects "build" and the source folder first, then pairs of option and value. It returns 2 when
// those are wrong, 1 when the role files cannot be found or publishing fails, and 0 once the entry
// is printed.
int run_pack(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors);
// Takes exactly two paths, the package before its entry. Both files are read under a size limit,
// and nothing is installed unless the entry parses.
int run_install(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors);
int run_import(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors);
// No arguments lists the themes; "apply" with one name changes the cursors and reports the places
// reached. Any other form, such as "apply" without a name, is a usage error.
int run_themes(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors);
int run_size(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors);
// With --json it prints the reply of one library command. Without it, two replies are merged into
// a readable report, and a failure of the Flatpak part makes the status 1 although the rest was
// printed.
int run_where(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors);

// One entry per subcommand file; keep each on its own line.
static constexpr std::array SUBCOMMANDS {
    Subcommand { "invoke",
        "  invoke NAME [ARGS]   Run one command by name. ARGS is the JSON object of its arguments;\n"
        "                       \"-\" reads it from standard input; it defaults to {}.\n"
        "                       On success prints the JSON value on one line (nothing for null) and\n"
        "                       exits 0; on failure prints the error text to standard error and exits 1.\n",
        run_invoke },
    Subcommand { "commands", "  commands             List the command names and their arguments.\n", run_commands },
    Subcommand { "list", "  list                 List the library's packs: each one's id, name and role count.\n", run_list },
    Subcommand { "apply",
        "  apply ID             Make the pack ID the desktop's cursors. Prints each place it was\n"
        "                       written to and when it takes effect there (\"GNOME: now\").\n",
        run_apply },
    Subcommand { "revert",
        "  revert               Put back the cursors and size from before the first apply or size\n"
        "                       change, and print each place put back as apply does.\n",
        run_revert },
    Subcommand { "size",
        "  size [PIXELS]        Show the cursor size and the sizes offered (JSON), or set the size\n"
        "                       and print each place it was written to as apply does.\n",
        run_size },
    Subcommand { "where",
        "  where [--json]       Show where the cursor is set on this computer: each place with the\n"
        "                       theme and size it names, when a change there takes effect, those\n"
        "                       that disagree with the cursors in use, the traps found, and Flatpak\n"
        "                       applications' cursor path where Flatpak is installed. --json prints\n"
        "                       the where_cursor_is_set reply.\n",
        run_where },
    Subcommand { "remove", "  remove ID            Remove the pack ID and its files from the library.\n", run_remove },
    Subcommand { "decode",
        "  decode FILE... [--out DIR]\n"
        "                       Decode .cur or .ani files; print each one's preview, hover image and\n"
        "                       hotspot as JSON. --out also writes preview.png and hover.png into DIR.\n"
        "                       With several files: one JSON line per file, with its \"file\" (and\n"
        "                       \"folder\", DIR/NAME, with --out) or its \"error\"; a file that fails\n"
        "                       does not stop the others, and the exit status is then 1.\n",
        run_decode },
    Subcommand { "pack",
        "  pack build SOURCE --id ID --name NAME --author AUTHOR [--author-url URL] [--license TEXT]\n"
        "             [--family TEXT] [--variant TEXT] --out DIR\n"
        "                       Build a cursor package from SOURCE, a folder with one file per role\n"
        "                       named by role key (arrow.cur, busy.ani, ...) or a folder with an Install.inf\n"
        "                       scheme (the first in path order). Writes DIR/ID.zip, the role\n"
        "                       previews under DIR/ID/ and DIR/ID.json, and prints the catalog entry.\n",
        run_pack },
    Subcommand { "install",
        "  install PACKAGE.zip ENTRY.json\n"
        "                       Verify and install a package as the catalog entry (ID.json) describes it.\n",
        run_install },
    Subcommand { "import",
        "  import FOLDER|ARCHIVE [--json]\n"
        "                       Import every Install.inf cursor scheme below FOLDER into the library and\n"
        "                       print each imported pack's name, id and role count (--json: the catalog).\n"
#ifdef _WIN32
        "                       An ARCHIVE (.zip) is unpacked and imported the same way.\n",
#else
        "                       A folder without one imports its Xcursor themes; an ARCHIVE (.zip, .tar,\n"
        "                       .tar.gz, .tar.xz, .tar.bz2) is unpacked and imported the same way.\n",
#endif
        run_import },
    Subcommand { "themes",
        "  themes [apply NAME]  List the cursor themes installed on this computer (not those made\n"
        "                       from the library's packs) as JSON: each one's id (its folder's name),\n"
        "                       name, folder and whether it is active. apply NAME makes the theme with\n"
        "                       that id the desktop's cursors as it is, and prints each place it was\n"
        "                       written to as apply does; revert puts the earlier settings back.\n",
        run_themes },
};

// The view refers to static storage, so callers may keep it, and the string views and function
// pointers in it, for the whole run. It owns nothing, and its rows come in the order written
// above.
std::span<Subcommand const> subcommand_table()
{
    // The std::array converts to a span of constant rows with the length taken from its type, so
    // no count has to be kept in step with the table.
    return SUBCOMMANDS;
}

}
