#include "large_buffer.hpp"

#include <cstdint>
#include <sys/mman.h>

namespace tamsi {

void advise_large_buffer(char* data, std::size_t size)
{
#if defined(MADV_HUGEPAGE)
    // Huge pages only cover whole aligned 2 MiB spans.
    constexpr std::uintptr_t HUGE_PAGE = 2 << 20;
    auto begin = (reinterpret_cast<std::uintptr_t>(data) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(HUGE_PAGE - 1);
    // Only advice: where the system refuses it, the buffer works the same with small pages.
    if (end > begin)
        (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

}
