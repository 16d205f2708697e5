#include "commands.hpp"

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
#include "util/json_record.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <exception>
#include <map>
#include <ranges>
#include <string>
#include <fmt/format.h>

namespace tamsi {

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
    static constexpr std::tuple FIELDS {
        json_field("roles", &ThemePreviews::roles),
        json_field("inheritedFrom", &ThemePreviews::inherited_from),
        json_field("unreadable", &ThemePreviews::unreadable),
        json_field("sizes", &ThemePreviews::sizes),
    };
};

namespace {

// A reply's JSON, written from its declared record.
template <class Value>
std::string json_reply(Value const& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    write_json_value(writer, value);
    return std::string(buffer.GetString(), buffer.GetSize());
}

Reply list_cursor_packs(Context const& context, CommandArgs&)
{
    return list_packs_json(context.platform.files);
}

Reply apply_cursor_pack_command(Context const& context, CommandArgs& args)
{
    TAMSI_TRY_VOID(apply_cursor_pack(context.platform.files, context.scheme, args.string("packId")));
    return "null";
}

Reply list_cursor_themes(Context const& context, CommandArgs&)
{
    return json_reply(TAMSI_TRY(context.scheme.installed_themes()));
}

Reply apply_cursor_theme_command(Context const& context, CommandArgs& args)
{
    TAMSI_TRY_VOID(apply_cursor_theme(context.platform.files, context.scheme, args.string("themeId")));
    return "null";
}

Reply get_cursor_size_command(Context const& context, CommandArgs&)
{
    return json_reply(TAMSI_TRY(context.scheme.cursor_size()));
}

Reply where_cursor_is_set_command(Context const& context, CommandArgs&)
{
    return ReplyText(TAMSI_TRY(context.scheme.where_cursor_is_set()));
}

// The places the last successful change of this run wrote, or null.
Reply cursor_change_report_command(Context const& context, CommandArgs&)
{
    return change_report_json(context.scheme.change_report());
}

Reply set_cursor_size_command(Context const& context, CommandArgs& args)
{
    TAMSI_TRY_VOID(set_cursor_size(context.platform.files, context.scheme, args.int32("size")));
    return "null";
}

// Which library pack the desktop's cursors come from, and what a revert brings back.
// The sizes each role's cursor file of an installed pack holds: {"arrow": [32, 48], ...}.
Reply cursor_pack_sizes_command(Context const& context, CommandArgs& args)
{
    return json_reply(TAMSI_TRY(pack_role_sizes(context.platform.files, args.string("packId"))));
}

Reply cursors_in_use_command(Context const& context, CommandArgs&)
{
    return json_reply(TAMSI_TRY(cursors_in_use(context.platform.files, context.scheme)));
}

Reply remove_cursor_pack_command(Context const& context, CommandArgs& args)
{
    auto catalog = TAMSI_TRY(remove_cursor_pack(context.platform.files, context.scheme, args.string("packId")));
    return write_local_catalog(catalog, JsonStyle::Compact);
}

Reply restore_windows_default_cursors_command(Context const& context, CommandArgs&)
{
    TAMSI_TRY_VOID(restore_windows_default_cursors(context.scheme));
    return "null";
}

Reply open_cursor_library_command(Context const& context, CommandArgs&)
{
    TAMSI_TRY_VOID(open_cursor_library(context.platform.files, context.platform.programs, context.platform.desktop, context.opener));
    return "null";
}

Reply open_creator_profile_command(Context const& context, CommandArgs& args)
{
    TAMSI_TRY_VOID(open_creator_profile(context.platform.files, context.platform.programs, context.platform.desktop, args.string("packId"), context.opener));
    return "null";
}

Reply install_remote_cursor_pack_command(Context const& context, CommandArgs& args)
{
    InstallRequest request {
        .pack_id = args.string("packId"),
        .package_bytes = args.bytes("packageBytes"),
        .expected_bytes = args.uint64("expectedBytes"),
        .package_sha256 = args.string("packageSha256"),
        .manifest_hash = args.string("manifestHash"),
        .fingerprint = args.string("fingerprint"),
    };
    TAMSI_TRY_VOID(install_remote_cursor_pack(context.platform.files, request));
    return "null";
}

// The role previews of an installed theme, drawn from its own cursors.
Reply cursor_theme_previews_command(Context const& context, CommandArgs& args)
{
    auto theme = TAMSI_TRY(context.scheme.installed_theme(args.string("themeId")));
    // Only read, and the same files the desktop reads, wherever the theme's links lead them.
    auto folder = path_from_utf8(theme.folder);
    auto search_folders = cursor_theme_search_folders(context.platform.desktop);
    auto read = TAMSI_TRY(theme_role_previews(context.platform.files, folder, "/", search_folders));
    ThemePreviews previews { std::move(read.roles), {}, std::move(read.unreadable), std::move(read.sizes) };
    for (auto const& source : TAMSI_TRY(theme_role_sources(context.platform.files, folder, "/", search_folders))) {
        if (!source.defaulted && source.theme != folder)
            previews.inherited_from.emplace(source.key, utf8_from_path(source.theme.filename()));
    }
    return json_reply(previews);
}

Reply import_cursor_folder_command(Context const& context, CommandArgs& args)
{
    FolderImport imported = TAMSI_TRY(import_cursor_folder(context.platform.files, args.string("path"), cursor_theme_search_folders(context.platform.desktop)));
    // The catalog, and what this import did: the names of the packs it added or replaced, and why
    // each scheme it skipped could not be read.
    std::string reply = write_local_catalog(imported.catalog, JsonStyle::Compact);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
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
    reply.append(buffer.GetString() + 1, buffer.GetSize() - 1);
    return reply;
}

constexpr std::array<ArgSpec, 1> PACK_ID_ARGS { { { "packId", ArgType::String } } };
constexpr std::array<ArgSpec, 1> THEME_ID_ARGS { { { "themeId", ArgType::String } } };
constexpr std::array<ArgSpec, 1> PATH_ARGS { { { "path", ArgType::String } } };
constexpr std::array<ArgSpec, 1> SIZE_ARGS { { { "size", ArgType::Int32 } } };
constexpr std::array<ArgSpec, 6> INSTALL_ARGS { {
    { "packId", ArgType::String },
    { "packageBytes", ArgType::Bytes },
    { "expectedBytes", ArgType::Uint64 },
    { "packageSha256", ArgType::String },
    { "manifestHash", ArgType::String },
    { "fingerprint", ArgType::String },
} };
constexpr std::array<ArgSpec, 2> POSITION_ARGS { { { "x", ArgType::Int32 }, { "y", ArgType::Int32 } } };

constexpr std::array<Command, 21> COMMANDS { {
    { "list_cursor_packs", {}, CommandThread::Worker, list_cursor_packs },
    { "apply_cursor_pack", PACK_ID_ARGS, CommandThread::Ui, apply_cursor_pack_command },
    { "restore_windows_default_cursors", {}, CommandThread::Ui, restore_windows_default_cursors_command },
    { "import_cursor_folder", PATH_ARGS, CommandThread::Ui, import_cursor_folder_command },
    { "install_remote_cursor_pack", INSTALL_ARGS, CommandThread::Ui, install_remote_cursor_pack_command },
    { "open_cursor_library", {}, CommandThread::Ui, open_cursor_library_command },
    { "open_creator_profile", PACK_ID_ARGS, CommandThread::Ui, open_creator_profile_command },
    { "set_smooth_window_position", POSITION_ARGS, CommandThread::Ui, set_smooth_window_position },
    { "remove_cursor_pack", PACK_ID_ARGS, CommandThread::Ui, remove_cursor_pack_command },
    { "list_cursor_themes", {}, CommandThread::Worker, list_cursor_themes },
    { "apply_cursor_theme", THEME_ID_ARGS, CommandThread::Ui, apply_cursor_theme_command },
    { "cursor_theme_previews", THEME_ID_ARGS, CommandThread::Worker, cursor_theme_previews_command },
    { "cursor_pack_sizes", PACK_ID_ARGS, CommandThread::Worker, cursor_pack_sizes_command },
    { "get_cursor_size", {}, CommandThread::Worker, get_cursor_size_command },
    { "cursors_in_use", {}, CommandThread::Worker, cursors_in_use_command },
    { "set_cursor_size", SIZE_ARGS, CommandThread::Ui, set_cursor_size_command },
    { "where_cursor_is_set", {}, CommandThread::Worker, where_cursor_is_set_command },
    { "cursor_change_report", {}, CommandThread::Worker, cursor_change_report_command },
    { "flatpak_cursor_path", {}, CommandThread::Worker, flatpak_cursor_path_command },
    { "set_flatpak_cursor_path", {}, CommandThread::Ui, set_flatpak_cursor_path_command },
    { "undo_flatpak_cursor_path", {}, CommandThread::Ui, undo_flatpak_cursor_path_command },
} };

}

std::span<Command const> command_table()
{
    return COMMANDS;
}

Command const* find_command(std::string_view name)
{
    for (auto const& command : COMMANDS) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

Reply dispatch_command(Context const& context, std::string_view name, std::string const& args_json)
{
    Command const* command = find_command(name);
    if (!command)
        return failure(fmt::format("Command {} not found", name));
    auto args = TAMSI_TRY(decode_command_args(command->name, command->args, args_json));
    if (command->thread == CommandThread::Ui)
        return command->body(context, args);
    try {
        return command->body(context, args);
    } catch (std::exception const& error) {
        return failure(fmt::format("Cursor catalog task failed: {}", error.what()));
    } catch (...) {
        return failure("Cursor catalog task failed: unknown error");
    }
}

}
