/*
 * Carries out the subcommands that list, apply, remove, revert and resize cursors. Listing reads
 * the library directly; the others check their arguments, build a JSON argument text and hand it
 * to a named command. Changes that report where they took effect go through run_cursor_change, the
 * rest through run_library_command.
 */
#include "catalog/library.hpp"
#include "subcommands.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <istream>
#include <ostream>

namespace tamsi {

// Builds a JSON object with one string member. The writer escapes the value, so a quote or
// backslash typed on the command line stays inside the string: packId with a"b gives
// {"packId":"a\"b"}.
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

// A subcommand that runs `command` on the one pack its command line names: its failure names the
// pack. With `output`, the change's places are printed on success.
int run_on_pack(std::string_view subcommand, std::string_view command, std::vector<std::string> const& arguments, std::ostream* output, std::ostream& errors)
{
    if (arguments.size() != 1)
        return usage_error(errors, fmt::format("{} takes one pack id", subcommand));
    auto args = string_argument("packId", arguments[0]);
    // Put before the error text and a colon when the command fails, as in "apply my-pack: ...".
    auto context = fmt::format("{} {}", subcommand, arguments[0]);
    if (output)
        return run_cursor_change(command, args, context, *output, errors);
    return run_library_command(command, args, context, nullptr, errors);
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
    // Tabs part the three columns, so a name with spaces stays one field for scripts.
    for (LocalPack const& pack : catalog->packs)
        output << fmt::format("{}\t{}\t{} {}\n", pack.id, pack.name, pack.roles.size(), pack.roles.size() == 1 ? "role" : "roles");
    return 0;
}

int run_apply(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors)
{
    return run_on_pack("apply", "apply_cursor_pack", arguments, &output, errors);
}

int run_remove(std::vector<std::string> const& arguments, std::istream&, std::ostream&, std::ostream& errors)
{
    // Without an output stream the removal prints nothing on success and asks for no change
    // report.
    return run_on_pack("remove", "remove_cursor_pack", arguments, nullptr, errors);
}

int run_revert(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors)
{
    if (!arguments.empty())
        return usage_error(errors, "revert takes no arguments");
    return run_cursor_change("restore_windows_default_cursors", "{}", "revert", output, errors);
}

int run_size(std::vector<std::string> const& arguments, std::istream&, std::ostream& output, std::ostream& errors)
{
    if (arguments.empty())
        return run_library_command("get_cursor_size", "{}", "size", &output, errors);
    std::int32_t size = 0;
    auto const& text = arguments[0];
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    // The whole text must be one positive number: "24px" stops before its end, "99999999999"
    // overflows 32 bits and sets the error, and "0" and "-5" fail the last test. An empty text is
    // an error as well.
    if (arguments.size() > 1 || error != std::errc {} || end != text.data() + text.size() || size <= 0)
        return usage_error(errors, "size takes nothing or one size in pixels");
    // Doubled braces are literal ones to fmt, so a size of 32 is sent as {"size":32}. The number
    // was parsed above, so it needs no escaping.
    return run_cursor_change("set_cursor_size", fmt::format("{{\"size\":{}}}", size), fmt::format("size {}", size), output, errors);
}

}
