#include "catalog/library.hpp"
#include "subcommands.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fmt/format.h>

#include <istream>
#include <ostream>

namespace tamsi {

std::string string_argument(std::string_view key, std::string const& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
    writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

namespace {

// A subcommand that runs `command` on the one pack its command line names, and prints nothing on
// success: its failure names the pack.
int run_on_pack(std::string_view subcommand, std::string_view command, std::vector<std::string> const& arguments, std::ostream& errors)
{
    if (arguments.size() != 1)
        return usage_error(errors, fmt::format("{} takes one pack id", subcommand));
    return run_library_command(command, string_argument("packId", arguments[0]), fmt::format("{} {}", subcommand, arguments[0]), nullptr, errors);
}

}

int run_list(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors)
{
    if (!arguments.empty())
        return usage_error(errors, "list takes no arguments");
    auto catalog = list_packs(native_platform().files);
    if (!catalog) {
        errors << catalog.error() << '\n';
        return 1;
    }
    for (LocalPack const& pack : catalog->packs)
        output << fmt::format("{}\t{}\t{} {}\n", pack.id, pack.name, pack.roles.size(), pack.roles.size() == 1 ? "role" : "roles");
    return 0;
}

int run_apply(std::vector<std::string> const& arguments, std::istream&, std::ostream&, std::ostream& errors)
{
    return run_on_pack("apply", "apply_cursor_pack", arguments, errors);
}

int run_remove(std::vector<std::string> const& arguments, std::istream&, std::ostream&, std::ostream& errors)
{
    return run_on_pack("remove", "remove_cursor_pack", arguments, errors);
}

int run_revert(std::vector<std::string> const& arguments, std::istream&, std::ostream&, std::ostream& errors)
{
    if (!arguments.empty())
        return usage_error(errors, "revert takes no arguments");
    return run_library_command("restore_windows_default_cursors", "{}", "revert", nullptr, errors);
}

}
