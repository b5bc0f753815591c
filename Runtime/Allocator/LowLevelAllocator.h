#pragma once
// The system heap as the allocators' source of raw memory.

#include <cstddef>
#include <cstdlib>

struct LowLevelAllocator
{
    static void* Malloc(size_t size) { return malloc(size); }
    static void* Realloc(void* p, size_t size) { return realloc(p, size); }
    static void Free(void* p) { free(p); }
};
