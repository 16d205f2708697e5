#include "main_window.hpp"

#ifdef _WIN32
#    include <dwmapi.h>
#    include <windows.h>
#endif

namespace tamsi::shell {

void apply_window_frame_attributes([[maybe_unused]] QWidget& window)
{
#ifdef _WIN32
    // The values of the Windows API, spelled out for SDKs that predate them.
    constexpr DWORD WINDOW_CORNER_PREFERENCE = 33;
    constexpr DWORD BORDER_COLOR = 34;
    constexpr DWORD DO_NOT_ROUND = 1;
    constexpr DWORD COLOR_NONE = 0xFFFFFFFE;
    auto handle = reinterpret_cast<HWND>(window.winId());
    DwmSetWindowAttribute(handle, WINDOW_CORNER_PREFERENCE, &DO_NOT_ROUND, sizeof DO_NOT_ROUND);
    DwmSetWindowAttribute(handle, BORDER_COLOR, &COLOR_NONE, sizeof COLOR_NONE);
#endif
}

}
