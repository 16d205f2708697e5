#pragma once

namespace tamsi::shell {

// The whole life of the desktop program: the single-instance guard, the apply-link scheme, the
// window "main" with the embedded front end and the bridge, then the event loop until the window is
// destroyed. Returns the process's exit status.
int run(int argc, char** argv);

}
