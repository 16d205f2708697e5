#pragma once

#include <QSize>
#include <QString>

namespace tamsi::shell {

// The application's fixed configuration, read once at start.
inline constexpr char PRODUCT_NAME[] = "Tamsi Cursors";
inline constexpr char WINDOW_LABEL[] = "main";
inline constexpr char DEEP_LINK_SCHEME[] = "tamsicursors";

// The embedded front end is served from app://tamsi/.
inline constexpr char APP_SCHEME[] = "app";
inline constexpr char APP_HOST[] = "tamsi";
inline constexpr char ENTRY_URL[] = "app://tamsi/index.html";

// Launch sizes in logical pixels: the main view, and the small card of an apply-link start.
inline constexpr QSize MAIN_LAUNCH_SIZE { 800, 560 };
inline constexpr QSize APPLY_LINK_LAUNCH_SIZE { 320, 220 };

// Events the shell sends to the page.
inline constexpr char NEW_URL_EVENT[] = "deep-link://new-url";
inline constexpr char CLOSE_REQUESTED_EVENT[] = "window://close-requested";
// A link that asked for a new window could not be handed to the desktop; the payload names the
// link ("url") and why ("error").
inline constexpr char LINK_NOT_OPENED_EVENT[] = "shell://link-not-opened";
// Files or folders from another program were dropped onto the window; the payload lists each local
// one as { "path", "folder" } (MainWindow::itemsDropped).
inline constexpr char ITEMS_DROPPED_EVENT[] = "window://items-dropped";

}
