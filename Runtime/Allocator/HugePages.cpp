/*
 * Trims a block to the whole large pages inside it and passes that range to madvise on Linux.
 */
#include "Runtime/Allocator/HugePages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void AdviseHugePages(void* p, size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (!p || size < kHugePageAdviceMinBytes)
        return;
    // A 5 MB block starting at 1 MB gives 2 to 6 MB, two large pages.
    const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + size) & ~(kHugePageBytes - 1);
    if (end <= start)
        return;
    // Advice only: a refusal (large pages switched off) changes nothing.
    (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)p;
    (void)size;
#endif
}
