#pragma once

#include "settings_store.hpp"

namespace tamsi {

// GSettings through GIO, in this process, or nothing where GIO's library cannot be loaded. It holds
// no state of its own and lives as long as the program.
SettingsStore const* gio_settings_store();

}
