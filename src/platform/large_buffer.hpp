#pragma once

#include <cstddef>

namespace tamsi {

// Asks the system to back a buffer of many megabytes (a whole catalog, or a reply built from one)
// with large pages, which saves most of the page faults of filling it. Only advice: where the
// system has no such thing (Windows gives large pages only to a privilege that a desktop user does
// not hold), nothing happens. Each system's build has its own (posix/, windows/); it needs nothing
// else of the platform, so the core's lowest library (util/) links it alone.
void advise_large_buffer(char* data, std::size_t size);

}
