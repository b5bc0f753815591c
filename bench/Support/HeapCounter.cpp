/*
 * Replaces the C allocation entry points with versions that add one to a shared counter and then
 * call glibc's internal allocator. A benchmark reads HeapAllocationCalls before and after its loop
 * and takes the difference. free needs no replacement, because the blocks still come from glibc.
 */
#include "bench/Support/HeapCounter.h"

#include <atomic>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace
{
// Relaxed order is enough: no other memory is published through this count.
std::atomic<uint64_t> s_Calls{0};
void Count() { s_Calls.fetch_add(1, std::memory_order_relaxed); }
} // namespace

// The executable's definitions come before the C library's; each counts
// and hands the call on.
extern "C" {
void* malloc(size_t size)
{
    Count();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size)
{
    Count();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size)
{
    Count();
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size)
{
    Count();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size)
{
    Count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size)
{
    Count();
    void* p = __libc_memalign(alignment, size);
    // Failure is reported through the return value, and *out stays untouched.
    if (!p)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
}

uint64_t HeapAllocationCalls() { return s_Calls.load(std::memory_order_relaxed); }

