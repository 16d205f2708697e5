#include "scheme/cursor_scheme.hpp"
#include "scheme/registry_scheme.hpp"

namespace tamsi {

// Windows keeps the user's cursors in the registry.
std::unique_ptr<CursorScheme> make_native_cursor_scheme(Platform const& platform)
{
    return std::make_unique<RegistryCursorScheme>(platform.files, platform.registry, platform.desktop);
}

}
