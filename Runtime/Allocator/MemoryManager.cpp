// INTERIM: plain system-heap routing until the memory manager lands.
#include "Runtime/Allocator/MemoryMacros.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

static const char* const kLabelNames[kMemLabelCount] = {
#define VELMO_MEM_LABEL(id, name) #name,
#include "Runtime/Allocator/MemLabels.def"
#undef VELMO_MEM_LABEL
};

const char* GetMemLabelName(MemLabelId label)
{
    if (label.identifier >= 0 && label.identifier < kMemLabelCount)
        return kLabelNames[label.identifier];
    return "Custom";
}

void* AllocateWithLabel(size_t size, size_t align, MemLabelId, int, const char*, int)
{
    void* p = nullptr;
    if (align < 16) align = 16;
    if (posix_memalign(&p, align, size ? size : 1) != 0) return nullptr;
    return p;
}

void* AllocateObjectWithLabel(size_t size, MemLabelId label, size_t align, const char* file, int line)
{
    return AllocateWithLabel(size, align, label, 0, file, line);
}

void* ReallocateWithLabel(void* ptr, size_t size, size_t align, MemLabelId label, int options, const char* file, int line)
{
    if (!ptr) return AllocateWithLabel(size, align, label, options, file, line);
    if (size == 0) { free(ptr); return nullptr; }
    void* n = AllocateWithLabel(size, align, label, options, file, line);
    if (!n) return nullptr;
    size_t old = malloc_usable_size(ptr);
    memcpy(n, ptr, old < size ? old : size);
    free(ptr);
    return n;
}

void FreeWithLabel(void* ptr, MemLabelId) { free(ptr); }
void FreeWithLabelNoThrow(void* ptr, MemLabelId) noexcept { free(ptr); }

void* AllocateZeroedArray(size_t count, size_t elementSize) { return calloc(count, elementSize); }
