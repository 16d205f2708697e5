#include "commands.hpp"

#include "catalog/library.hpp"

#include <array>
#include <exception>
#include <fmt/format.h>

namespace tamsi {

namespace {

Reply list_cursor_packs(Context const& context, CommandArgs&)
{
    auto catalog = TAMSI_TRY(list_packs(context.platform));
    return write_local_catalog(catalog, JsonStyle::Compact);
}

// Bodies that arrive with later work answer honestly that they cannot run yet.
template <char const* Text>
Reply not_available(Context const&, CommandArgs&)
{
    return failure(Text);
}

constexpr char APPLY_NOT_AVAILABLE[] = "Applying cursor packs is not available in this version yet";
constexpr char RESTORE_NOT_AVAILABLE[] = "Restoring the default cursors is not available in this version yet";
constexpr char IMPORT_NOT_AVAILABLE[] = "Importing cursor folders is not available in this version yet";
constexpr char INSTALL_NOT_AVAILABLE[] = "Installing downloaded cursor packs is not available in this version yet";
constexpr char OPEN_LIBRARY_NOT_AVAILABLE[] = "Opening the cursor library is not available in this version yet";
constexpr char OPEN_PROFILE_NOT_AVAILABLE[] = "Opening creator profiles is not available in this version yet";

constexpr std::array<ArgSpec, 1> PACK_ID_ARGS { { { "packId", ArgType::String } } };
constexpr std::array<ArgSpec, 1> PATH_ARGS { { { "path", ArgType::String } } };
constexpr std::array<ArgSpec, 6> INSTALL_ARGS { {
    { "packId", ArgType::String },
    { "packageBytes", ArgType::Bytes },
    { "expectedBytes", ArgType::Uint64 },
    { "packageSha256", ArgType::String },
    { "manifestHash", ArgType::String },
    { "fingerprint", ArgType::String },
} };
constexpr std::array<ArgSpec, 2> POSITION_ARGS { { { "x", ArgType::Int32 }, { "y", ArgType::Int32 } } };

constexpr std::array<Command, 8> COMMANDS { {
    { "list_cursor_packs", {}, CommandThread::Worker, list_cursor_packs },
    { "apply_cursor_pack", PACK_ID_ARGS, CommandThread::Ui, not_available<APPLY_NOT_AVAILABLE> },
    { "restore_windows_default_cursors", {}, CommandThread::Ui, not_available<RESTORE_NOT_AVAILABLE> },
    { "import_cursor_folder", PATH_ARGS, CommandThread::Ui, not_available<IMPORT_NOT_AVAILABLE> },
    { "install_remote_cursor_pack", INSTALL_ARGS, CommandThread::Ui, not_available<INSTALL_NOT_AVAILABLE> },
    { "open_cursor_library", {}, CommandThread::Ui, not_available<OPEN_LIBRARY_NOT_AVAILABLE> },
    { "open_creator_profile", PACK_ID_ARGS, CommandThread::Ui, not_available<OPEN_PROFILE_NOT_AVAILABLE> },
    { "set_smooth_window_position", POSITION_ARGS, CommandThread::Ui, set_smooth_window_position },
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
