#pragma once

#include "cursor_animation.hpp"

#include <string>

namespace tamsi {

// The bytes of an Xcursor file holding `animation` at every size any of its frames carries. Each
// size plays every step in order, the step's frame at that size (or, where a frame lacks it, at
// the nearest size it has), for the step's rate in milliseconds (one jiffy is 1/60 s); a single
// step is a still cursor. The error is a short reason.
Result<std::string> encode_xcursor_file(CursorAnimation const& animation);

}
