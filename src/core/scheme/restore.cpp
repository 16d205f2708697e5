/*
 * Hands the reset to the given scheme, whose error passes through unchanged.
 */
#include "restore.hpp"

namespace tamsi {

Result<void> restore_windows_default_cursors(CursorScheme const& scheme)
{
    return scheme.restore_default();
}

}
