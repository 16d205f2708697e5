/*
 * Moves the context's window and answers with JSON null; without a window it fails before using
 * the arguments.
 */
#include "window_operations.hpp"

#include "commands.hpp"

namespace tamsi {

Result<ReplyText> set_smooth_window_position(Context const& context, WindowPositionArgs& args)
{
    if (!context.window)
        return failure("Main window is unavailable");
    TAMSI_TRY_VOID(context.window->move_to_physical_position(args.x, args.y));
    return std::string("null");
}

}
