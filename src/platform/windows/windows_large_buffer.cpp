#include "large_buffer.hpp"

namespace tamsi {

// Large pages need the "lock pages in memory" privilege, which a desktop user does not hold: the
// buffer keeps the system's ordinary pages.
void advise_large_buffer(char*, std::size_t)
{
}

}
