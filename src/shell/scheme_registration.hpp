#pragma once

#include "platform.hpp"

#include <QString>

namespace tamsi::shell {

// Makes the system start `exe` with the link as its argument when an apply link is opened. Runs at
// every start, so a moved executable is registered again. On Linux an installed program, which a
// desktop entry in the system's data folders starts, leaves that to the system's entry and writes
// nothing.
Result<void> register_apply_link_scheme(FileSystem const& files, Desktop const& desktop, QString const& exe);

}
