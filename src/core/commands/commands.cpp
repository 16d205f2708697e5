/*
 * Turns a command name and a JSON text of arguments into a call on the catalog, scheme, import,
 * install or opener code, and its result into a reply text. dispatch_command finds the row in
 * COMMANDS, decodes the text against that row's argument specs and runs the body, which gets its
 * record filled by run_command_body. The JsonRecord specializations serve both directions: those
 * of the argument records give the keys and types to decode, the others the keys a reply is
 * written with. The bodies keep no state of their own; what they work on comes through the
 * Context.
 */
#include "commands.hpp"

#include "command_row.hpp"

#include "catalog/catalog_records.hpp"
#include "catalog/library.hpp"
#include "flatpak_commands.hpp"
#include "importer/import.hpp"
#include "importer/theme_import.hpp"
#include "remote/install.hpp"
#include "openers.hpp"
#include "scheme/apply.hpp"
#include "scheme/remove_pack.hpp"
#include "scheme/restore.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <exception>
#include <map>
#include <ranges>
#include <string>
#include <fmt/format.h>

namespace tamsi {

// Lets compact_json write the themes list_cursor_themes replies with. The id is what
// apply_cursor_theme and cursor_theme_previews take back as "themeId".
template <>
struct JsonRecord<InstalledTheme> {
    static constexpr std::string_view EXPECTED = "struct InstalledTheme";
    static constexpr std::tuple FIELDS {
        json_field("id", &InstalledTheme::id),
        json_field("name", &InstalledTheme::name),
        json_field("folder", &InstalledTheme::folder),
        json_field("active", &InstalledTheme::active),
    };
};

// {"size": 32, "sizes": [24, 32, 48]}, "size" null where no setting names one.
template <>
struct JsonRecord<CursorSize> {
    static constexpr std::string_view EXPECTED = "struct CursorSize";
    static constexpr std::tuple FIELDS {
        json_field("size", &CursorSize::size),
        json_field("sizes", &CursorSize::sizes),
    };
};

// {"packId": "neon", "revertTo": "Adwaita"}, either null where none.
template <>
struct JsonRecord<CursorsInUse> {
    static constexpr std::string_view EXPECTED = "struct CursorsInUse";
    static constexpr std::tuple FIELDS {
        json_field("packId", &CursorsInUse::pack_id),
        json_field("revertTo", &CursorsInUse::revert_to),
    };
};

namespace {

// The arguments of the commands, one record per shape.
struct PackIdArgs {
    // Shared by the commands that apply, measure and remove a pack and open its creator's profile,
    // so a change here changes the arguments of all four. Decoding checks only that the value is a
    // string: an empty id passes and reaches the called function as it was sent.
    std::string pack_id;
};

struct ThemeIdArgs {
    std::string theme_id;
};

struct PathArgs {
    std::string path;
};

struct SizeArgs {
    // The decoder bounds this by type alone: 2147483648 and 32.0 are refused, while 0 and -5 pass
    // and are left to set_cursor_size.
    std::int32_t size { 0 };
};

struct InstallArgs {
    std::string pack_id;
    // Arrives as a JSON array such as [80,75,3] and is moved, not copied, from the decoder into
    // this record, which matters for a package of millions of bytes.
    std::vector<unsigned char> package_bytes;
    // The 0 never stands in for an absent value: every argument is required, so a call without
    // "expectedBytes" fails in decoding. A negative number fails there too.
    std::uint64_t expected_bytes { 0 };
    std::string package_sha256;
    std::string manifest_hash;
    std::string fingerprint;
};

}

// The specializations stand outside the unnamed namespace because a template of tamsi cannot be
// specialized from a namespace nested in it. They must also come before COMMANDS, whose rows read
// FIELDS at compile time to build the argument specs. Only FIELDS is needed here, as that is all
// the specs and run_command_body use.
template <>
struct JsonRecord<PackIdArgs> {
    static constexpr std::tuple FIELDS { json_field("packId", &PackIdArgs::pack_id) };
};

template <>
struct JsonRecord<ThemeIdArgs> {
    static constexpr std::tuple FIELDS { json_field("themeId", &ThemeIdArgs::theme_id) };
};

template <>
struct JsonRecord<PathArgs> {
    static constexpr std::tuple FIELDS { json_field("path", &PathArgs::path) };
};

template <>
struct JsonRecord<SizeArgs> {
    static constexpr std::tuple FIELDS { json_field("size", &SizeArgs::size) };
};

template <>
struct JsonRecord<InstallArgs> {
    static constexpr std::tuple FIELDS {
        json_field("packId", &InstallArgs::pack_id),
        json_field("packageBytes", &InstallArgs::package_bytes),
        json_field("expectedBytes", &InstallArgs::expected_bytes),
        json_field("packageSha256", &InstallArgs::package_sha256),
        json_field("manifestHash", &InstallArgs::manifest_hash),
        json_field("fingerprint", &InstallArgs::fingerprint),
    };
};

// The record of set_smooth_window_position, whose row in COMMANDS needs these fields declared
// before it.
template <>
struct JsonRecord<WindowPositionArgs> {
    static constexpr std::tuple FIELDS {
        json_field("x", &WindowPositionArgs::x),
        json_field("y", &WindowPositionArgs::y),
    };
};

namespace {

// The role previews of an installed theme, in the shape of a pack's roles in the listing, and
// why each role without one could not be read.
struct ThemePreviews {
    std::map<std::string, LocalRole> roles;
    // The name of the theme each role came from, for the roles the theme itself lacks and takes from
    // a theme it inherits.
    std::map<std::string, std::string> inherited_from;
    std::map<std::string, std::string> unreadable;
    // The nominal sizes each readable role's Xcursor file holds, ascending.
    std::map<std::string, std::vector<std::uint32_t>> sizes;
};

}

template <>
struct JsonRecord<ThemePreviews> {
    static constexpr std::string_view EXPECTED = "struct ThemePreviews";
    // A reply reads like
    // {"roles":{...},"inheritedFrom":{"arrow":"Adwaita"},"unreadable":{},"sizes":{"arrow":[24,32]}}.
    // A member added to ThemePreviews has to be named here as well to reach it.
    static constexpr std::tuple FIELDS {
        json_field("roles", &ThemePreviews::roles),
        json_field("inheritedFrom", &ThemePreviews::inherited_from),
        json_field("unreadable", &ThemePreviews::unreadable),
        json_field("sizes", &ThemePreviews::sizes),
    };
};

namespace {

Reply list_cursor_packs(Context const& context)
{
    return list_packs_json(context.platform.files);
}

// The suffix keeps the body's name apart from the function it calls. With one name for both,
// command<...> would be given an overload set and could not tell which function is meant.
Reply apply_cursor_pack_command(Context const& context, PackIdArgs& args)
{
    TAMSI_TRY_VOID(apply_cursor_pack(context.platform.files, context.scheme, args.pack_id));
    // The JSON null, as a text: the reply of a command that succeeds with nothing to tell.
    return "null";
}

Reply list_cursor_themes(Context const& context)
{
    return compact_json(TAMSI_TRY(context.scheme.installed_themes()));
}

Reply apply_cursor_theme_command(Context const& context, ThemeIdArgs& args)
{
    TAMSI_TRY_VOID(apply_cursor_theme(context.platform.files, context.scheme, args.theme_id));
    return "null";
}

Reply get_cursor_size_command(Context const& context)
{
    return compact_json(TAMSI_TRY(context.scheme.cursor_size()));
}

Reply where_cursor_is_set_command(Context const& context)
{
    // The scheme's text becomes the reply as it stands, without passing through compact_json as
    // the size and the themes do.
    return ReplyText(TAMSI_TRY(context.scheme.where_cursor_is_set()));
}

// The places the last successful change of this run wrote, or null.
Reply cursor_change_report_command(Context const& context)
{
    return change_report_json(context.scheme.change_report());
}

Reply set_cursor_size_command(Context const& context, SizeArgs& args)
{
    TAMSI_TRY_VOID(set_cursor_size(context.platform.files, context.scheme, args.size));
    return "null";
}

// Which library pack the desktop's cursors come from, and what a revert brings back.
// The sizes each role's cursor file of an installed pack holds: {"arrow": [32, 48], ...}.
Reply cursor_pack_sizes_command(Context const& context, PackIdArgs& args)
{
    return compact_json(TAMSI_TRY(pack_role_sizes(context.platform.files, args.pack_id)));
}

Reply cursors_in_use_command(Context const& context)
{
    return compact_json(TAMSI_TRY(cursors_in_use(context.platform.files, context.scheme)));
}

// Replies with the catalog the removal returns, so the caller needs no second call to list the
// packs.
Reply remove_cursor_pack_command(Context const& context, PackIdArgs& args)
{
    auto catalog = TAMSI_TRY(remove_cursor_pack(context.platform.files, context.scheme, args.pack_id));
    return write_local_catalog(catalog, JsonStyle::Compact);
}

Reply restore_windows_default_cursors_command(Context const& context)
{
    TAMSI_TRY_VOID(restore_windows_default_cursors(context.scheme));
    return "null";
}

Reply open_cursor_library_command(Context const& context)
{
    TAMSI_TRY_VOID(open_cursor_library(context.platform.files, context.platform.programs, context.platform.desktop, context.opener));
    return "null";
}

Reply open_creator_profile_command(Context const& context, PackIdArgs& args)
{
    TAMSI_TRY_VOID(open_creator_profile(context.platform.files, context.platform.programs, context.platform.desktop, args.pack_id, context.opener));
    return "null";
}

Reply install_remote_cursor_pack_command(Context const& context, InstallArgs& args)
{
    // The strings are moved out, so args no longer holds them after this. The bytes are not moved:
    // args keeps them, and it lives in run_command_body until this body has returned, so they are
    // there for the whole install.
    InstallRequest request {
        .pack_id = std::move(args.pack_id),
        .package_bytes = args.package_bytes,
        .expected_bytes = args.expected_bytes,
        .package_sha256 = std::move(args.package_sha256),
        .manifest_hash = std::move(args.manifest_hash),
        .fingerprint = std::move(args.fingerprint),
    };
    TAMSI_TRY_VOID(install_remote_cursor_pack(context.platform.files, request));
    return "null";
}

// The role previews of an installed theme, drawn from its own cursors.
Reply cursor_theme_previews_command(Context const& context, ThemeIdArgs& args)
{
    // The caller sends only an id; the folder to read comes from the scheme's own record of the
    // theme.
    auto theme = TAMSI_TRY(context.scheme.installed_theme(args.theme_id));
    // Only read, and the same files the desktop reads, wherever the theme's links lead them.
    auto folder = path_from_utf8(theme.folder);
    auto search_folders = cursor_theme_search_folders(context.platform.desktop);
    auto read = TAMSI_TRY(theme_role_previews(context.platform.files, folder, "/", search_folders));
    // The values go by position, in the order of the members. inherited_from and unreadable have
    // the same type, so swapping them would still compile and would put reasons where theme names
    // belong. inherited_from starts empty and is filled below.
    ThemePreviews previews { std::move(read.roles), {}, std::move(read.unreadable), std::move(read.sizes) };
    // Names a source only for a role that comes from another theme. With the folder
    // /usr/share/icons/Neon, a role found in /usr/share/icons/Adwaita is entered as "Adwaita"; one
    // found in Neon itself, or marked as defaulted, gets no entry. The same search folders as for
    // the previews are used, so both look for inherited themes in the same places.
    for (auto const& source : TAMSI_TRY(theme_role_sources(context.platform.files, folder, "/", search_folders))) {
        if (!source.defaulted && source.theme != folder)
            previews.inherited_from.emplace(source.key, utf8_from_path(source.theme.filename()));
    }
    return compact_json(previews);
}

Reply import_cursor_folder_command(Context const& context, PathArgs& args)
{
    FolderImport imported = TAMSI_TRY(import_cursor_folder(context.platform.files, args.path, cursor_theme_search_folders(context.platform.desktop)));
    // The catalog, and what this import did: the names of the packs it added or replaced, and why
    // each scheme it skipped could not be read.
    std::string reply = write_local_catalog(imported.catalog, JsonStyle::Compact);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // Writes one key with an array of strings. An empty range still gives "[]", so both keys are
    // present in each reply. The length is passed along because a string_view need not end in a
    // NUL.
    auto strings = [&](char const* key, auto const& values) {
        writer.Key(key);
        writer.StartArray();
        for (std::string_view value : values)
            writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
        writer.EndArray();
    };
    writer.StartObject();
    strings("imported", imported.imported | std::views::transform(&LocalPack::name));
    strings("skipped", imported.skipped);
    writer.EndObject();
    // {"packs":[...]} and {"imported":[...],"skipped":[...]} as one object.
    reply.pop_back();
    reply += ',';
    // Leaves out the second object's "{", since the first object's is already there and its "}"
    // was dropped above. With nothing imported or skipped the buffer holds the 28 characters
    // {"imported":[],"skipped":[]}, of which 27 are appended, and {"packs":[]} becomes
    // {"packs":[],"imported":[],"skipped":[]}. This holds only while the catalog text ends exactly
    // in "}" and has at least one member: a trailing newline or an empty object would break the
    // JSON.
    reply.append(buffer.GetString() + 1, buffer.GetSize() - 1);
    return reply;
}

// A new command is one row here and a body above it, taking its argument record (see
// command_row.hpp) or only the context.
constexpr std::array COMMANDS {
    command<list_cursor_packs>("list_cursor_packs", CommandThread::Worker),
    command<apply_cursor_pack_command>("apply_cursor_pack", CommandThread::Ui),
    command<restore_windows_default_cursors_command>("restore_windows_default_cursors", CommandThread::Ui),
    command<import_cursor_folder_command>("import_cursor_folder", CommandThread::Ui),
    command<install_remote_cursor_pack_command>("install_remote_cursor_pack", CommandThread::Ui),
    command<open_cursor_library_command>("open_cursor_library", CommandThread::Ui),
    command<open_creator_profile_command>("open_creator_profile", CommandThread::Ui),
    command<set_smooth_window_position>("set_smooth_window_position", CommandThread::Ui),
    command<remove_cursor_pack_command>("remove_cursor_pack", CommandThread::Ui),
    command<list_cursor_themes>("list_cursor_themes", CommandThread::Worker),
    command<apply_cursor_theme_command>("apply_cursor_theme", CommandThread::Ui),
    command<cursor_theme_previews_command>("cursor_theme_previews", CommandThread::Worker),
    command<cursor_pack_sizes_command>("cursor_pack_sizes", CommandThread::Worker),
    command<get_cursor_size_command>("get_cursor_size", CommandThread::Worker),
    command<cursors_in_use_command>("cursors_in_use", CommandThread::Worker),
    command<set_cursor_size_command>("set_cursor_size", CommandThread::Ui),
    command<where_cursor_is_set_command>("where_cursor_is_set", CommandThread::Worker),
    command<cursor_change_report_command>("cursor_change_report", CommandThread::Worker),
    command<flatpak_cursor_path_command>("flatpak_cursor_path", CommandThread::Worker),
    command<set_flatpak_cursor_path_command>("set_flatpak_cursor_path", CommandThread::Ui),
    command<undo_flatpak_cursor_path_command>("undo_flatpak_cursor_path", CommandThread::Ui),
};

}

// The span views an array with static storage, so it stays valid for the whole run.
std::span<Command const> command_table()
{
    return COMMANDS;
}

// Compares whole names, case included, and gives the first match, so a second row with the same
// name would never be reached. The pointer leads into the static table and stays valid; an unknown
// name gives null.
Command const* find_command(std::string_view name)
{
    for (auto const& command : COMMANDS) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

// Runs on the thread it is called on: the row's thread is not switched to here, it only decides
// how exceptions are treated.
Reply dispatch_command(Context const& context, std::string_view name, std::string const& args_json)
{
    Command const* command = find_command(name);
    if (!command)
        return failure(fmt::format("Command {} not found", name));
    // The text must be one JSON object even for a command without arguments, so "{}" passes while
    // an empty text or "null" fails. For apply_cursor_pack, {"packId":"neon"} reaches the body as
    // pack_id "neon", and "{}" fails for the missing key before the body runs.
    auto args = TAMSI_TRY(decode_command_args(command->name, command->args, args_json));
    // An exception from a Ui command passes on to the caller. A failure the body returns is a
    // plain reply on either path.
    if (command->thread == CommandThread::Ui)
        return command->body(context, args);
    // An exception from a Worker command ends here and becomes a failure reply, so the caller gets
    // an answer in that case too.
    try {
        return command->body(context, args);
    } catch (std::exception const& error) {
        return failure(fmt::format("Cursor catalog task failed: {}", error.what()));
    } catch (...) {
        return failure("Cursor catalog task failed: unknown error");
    }
}

}
