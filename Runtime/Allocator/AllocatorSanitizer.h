#pragma once
// In the sanitizer build the engine's allocators poison the bytes around each
// block they hand out (headers, padding, slack, free space), so that a read
// past a block or after its free is reported exactly as it would be for a
// system allocation. Code that reads or writes allocator bookkeeping inside
// poisoned memory is marked VELMO_NO_SANITIZE_ADDRESS. In other builds the
// helpers compile to nothing.

#include <cstddef>

#if defined(VELMO_SANITIZE) && VELMO_SANITIZE
#include <sanitizer/asan_interface.h>
#define VELMO_ALLOCATOR_POISONING 1
#define VELMO_NO_SANITIZE_ADDRESS __attribute__((no_sanitize_address))
inline void PoisonAllocatorMemory(const void* p, size_t n)
{
    if (p && n)
        ASAN_POISON_MEMORY_REGION(p, n);
}
inline void UnpoisonAllocatorMemory(const void* p, size_t n)
{
    if (p && n)
        ASAN_UNPOISON_MEMORY_REGION(p, n);
}
#else
#define VELMO_ALLOCATOR_POISONING 0
#define VELMO_NO_SANITIZE_ADDRESS
inline void PoisonAllocatorMemory(const void*, size_t) {}
inline void UnpoisonAllocatorMemory(const void*, size_t) {}
#endif

// Copies bookkeeping-owned bytes without the sanitizer's range checks (the
// source or destination may hold poisoned slack).
VELMO_NO_SANITIZE_ADDRESS inline void CopyAllocatorBytes(void* dst, const void* src, size_t n)
{
    volatile unsigned char* d = static_cast<volatile unsigned char*>(dst);
    const volatile unsigned char* s = static_cast<const volatile unsigned char*>(src);
    for (size_t i = 0; i < n; ++i)
        d[i] = s[i];
}
