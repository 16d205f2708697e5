/*
 * Builds a cursor package from a folder of cursor files, and installs a finished package. Building
 * checks the options into a map, resolves the folder to its role files and passes both to
 * publish_cursor_package, whose catalog entry is printed as JSON. Installing reads a package and
 * such an entry, then gives the bytes with the entry's id, size and hashes to
 * install_remote_cursor_pack. Errors go to the error stream: status 2 for a wrong command line, 1
 * for work that failed.
 */
#include "importer/inf_scheme.hpp"
#include "platform.hpp"
#include "remote/install.hpp"
#include "remote/package_publisher.hpp"
#include "subcommands.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <istream>
#include <ostream>

namespace tamsi {

namespace {

struct PackOption {
    // Without the leading dashes, as read_options stores its keys.
    std::string_view name;
    bool required;
};

// The options of "pack build", each listed once: every one takes a value.
// A catalog entry carries a pack's previews as data: far below this.
constexpr std::uint64_t MAX_CATALOG_ENTRY_BYTES = 16u << 20;

// The first required row that is absent is the one reported, so "pack build SOURCE" alone is told
// that it needs --id.
constexpr PackOption PACK_OPTIONS[] = {
    { "id", true },
    { "name", true },
    { "author", true },
    { "author-url", false },
    { "license", false },
    { "out", true },
    { "family", false },
    { "variant", false },
};

// "--name value" pairs after the positional arguments, each a known option given once, with every
// required option present.
Result<std::map<std::string, std::string, std::less<>>> read_options(std::vector<std::string> const& arguments, std::size_t first)
{
    // The transparent std::less<> lets the lookups take a string_view without building a string.
    std::map<std::string, std::string, std::less<>> options;
    // Steps by pairs and takes the second of each as it stands, so "--name --x" stores "--x" under
    // "name". A last option without a value is refused.
    for (std::size_t i = first; i < arguments.size(); i += 2) {
        if (!arguments[i].starts_with("--") || i + 1 >= arguments.size())
            return failure(fmt::format("expected an option with a value at '{}'", arguments[i]));
        // emplace leaves an existing key alone and answers false, which is how a repeated option
        // shows.
        if (!options.emplace(arguments[i].substr(2), arguments[i + 1]).second)
            return failure(fmt::format("option {} given twice", arguments[i]));
    }
    for (auto const& option : PACK_OPTIONS) {
        if (option.required && !options.contains(option.name))
            return failure(fmt::format("pack build needs --{}", option.name));
    }
    // Runs after the check for required options, so a misspelt "--nmae X" is first reported as a
    // missing --name.
    for (auto const& [name, value] : options) {
        if (std::ranges::find(PACK_OPTIONS, std::string_view(name), &PackOption::name) == std::end(PACK_OPTIONS))
            return failure(fmt::format("unknown option --{}", name));
    }
    return options;
}

// A folder that names its files by role key, or else the first Install.inf scheme below it.
Result<std::map<std::string, std::filesystem::path>> role_files_of(FileReader const& files, std::filesystem::path const& folder)
{
    auto named = find_role_files(files, folder);
    if (named)
        return named;
    // From here on, a folder that turns out to hold no scheme gives back the error of the search
    // by role key. Only a scheme that was found but cannot be read puts its own error in place of
    // that one.
    auto root = files.canonical_path(folder);
    if (!root || root->kind != FileKind::Directory)
        return named;
    auto inf_files = find_inf_files(files, root->path);
    if (!inf_files || inf_files->empty())
        return named;
    // Makes the scheme chosen independent of the order in which the search lists the files.
    std::sort(inf_files->begin(), inf_files->end());
    InfScheme scheme = TAMSI_TRY(read_inf_scheme(files, inf_files->front(), root->path));
    return scheme.role_files;
}

}

int run_pack(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors)
{
    if (arguments.size() < 2 || arguments[0] != "build")
        return usage_error(errors, "pack build SOURCE --id ID --name NAME --author AUTHOR [--author-url URL] [--license TEXT] --out DIR");
    auto options = read_options(arguments, 2);
    if (!options)
        return usage_error(errors, options.error());
    // An option not given yields the fallback, or an empty string where the caller names none.
    auto value_of = [&](std::string_view name, std::string fallback = {}) {
        auto found = options->find(name);
        return found == options->end() ? fallback : found->second;
    };
    FileSystem const& files = native_platform().files;
    auto role_files = role_files_of(files, path_from_utf8(arguments[1]));
    if (!role_files) {
        errors << role_files.error() << '\n';
        return 1;
    }
    PackageSource source { value_of("id"), value_of("name"), value_of("author"), value_of("author-url"), std::nullopt, std::move(*role_files) };
    // Keeps "no license given" apart from an empty one: --license "" sets an empty string, while
    // leaving it out keeps nullopt.
    if (options->contains("license"))
        source.license = value_of("license");
    // The family defaults to the pack's name, so this has to follow the making of `source`.
    CatalogPlacement placement { value_of("family", source.name), value_of("variant") };
    auto entry = publish_cursor_package(files, source, placement, path_from_utf8(value_of("out")));
    if (!entry) {
        errors << entry.error() << '\n';
        return 1;
    }
    output << write_catalog_entry(*entry) << '\n';
    return 0;
}

int run_install(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors)
{
    if (arguments.size() != 2)
        return usage_error(errors, "install PACKAGE.zip ENTRY.json");
    FileSystem const& files = native_platform().files;
    auto package = files.read_file(path_from_utf8(arguments[0]), MAX_PACKAGE_BYTES);
    if (!package) {
        errors << fmt::format("Could not read {}: {}\n", arguments[0], package.error());
        return 1;
    }
    auto entry_text = files.read_file(path_from_utf8(arguments[1]), MAX_CATALOG_ENTRY_BYTES);
    if (!entry_text) {
        errors << fmt::format("Could not read {}: {}\n", arguments[1], entry_text.error());
        return 1;
    }
    auto entry = parse_catalog_entry(*entry_text);
    if (!entry) {
        errors << fmt::format("{} is not a catalog entry: {}\n", arguments[1], entry.error());
        return 1;
    }
    // A view into the package's own buffer: `package` must stay alive and unchanged until the
    // installation returns.
    auto bytes = std::span(reinterpret_cast<unsigned char const*>(package->data()), package->size());
    // An entry that states no package size gets the size of the bytes just read.
    InstallRequest request { entry->id, bytes, entry->package_bytes.value_or(bytes.size()), entry->package_sha256, entry->manifest_hash,
        entry->fingerprint };
    auto installed = install_remote_cursor_pack(files, request);
    if (!installed) {
        errors << installed.error() << '\n';
        return 1;
    }
    output << "Installed " << (entry->name.empty() ? request.pack_id : entry->name) << " (" << request.pack_id << ")\n";
    return 0;
}

}
