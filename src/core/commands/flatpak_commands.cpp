/*
 * Turns the Flatpak override calls into command replies: each body hands on only the context's
 * platform, stops at the first error, and otherwise answers with JSON text.
 */
#include "flatpak_commands.hpp"

#include "xcursor/flatpak_override.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace tamsi {

Reply flatpak_cursor_path_command(Context const& context)
{
    auto state = TAMSI_TRY(flatpak_cursor_path(context.platform));
    // An empty optional is a success, answered differently from an override that is merely not
    // set.
    if (!state)
        return "null";
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("set");
    writer.Bool(state->set);
    writer.Key("path");
    // The writer escapes quotes and backslashes in the path.
    writer.String(state->path.data(), static_cast<rapidjson::SizeType>(state->path.size()));
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

Reply set_flatpak_cursor_path_command(Context const& context)
{
    TAMSI_TRY_VOID(set_flatpak_cursor_path(context.platform));
    return "null";
}

Reply undo_flatpak_cursor_path_command(Context const& context)
{
    TAMSI_TRY_VOID(undo_flatpak_cursor_path(context.platform));
    return "null";
}

}
