#pragma once

#include "util/reply_text.hpp"
#include "util/result.hpp"

#include <cstdint>

namespace tamsi {

struct Context;

// The desktop window as the commands that move it see it. The desktop shell supplies its real
// window; fronts without one (the command-line tool, most tests) supply none, and the commands that
// need a window answer that it is unavailable.
class WindowOperations {
public:
    virtual ~WindowOperations() = default;

    // Moves the window's outer top-left corner to (x, y) in physical screen pixels, without
    // resizing, raising or activating it. Returns only after the move has been made; the error is
    // one finished text.
    virtual Result<void> move_to_physical_position(std::int32_t x, std::int32_t y) = 0;
};

// The arguments of `set_smooth_window_position`: where the window goes, in physical pixels.
struct WindowPositionArgs {
    std::int32_t x { 0 };
    std::int32_t y { 0 };
};

// The body of `set_smooth_window_position`: moves the context's window to the arguments `x` and `y`.
Result<ReplyText> set_smooth_window_position(Context const& context, WindowPositionArgs& args);

}
