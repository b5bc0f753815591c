#pragma once
// Labelled allocation: every allocation and every free in the engine names
// the memory label of its owner. This header is what the rest of the engine
// includes; the manager and the allocators behind it live beside it.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

struct MemLabelId
{
    int32_t identifier;

    constexpr bool operator==(const MemLabelId& o) const { return identifier == o.identifier; }
    constexpr bool operator!=(const MemLabelId& o) const { return identifier != o.identifier; }
};

enum MemLabelIdentifier : int32_t
{
#define VELMO_MEM_LABEL(id, name) kMem##name##Id = id,
#include "Runtime/Allocator/MemLabels.def"
#undef VELMO_MEM_LABEL
    kMemLabelCount = 144
};

#define VELMO_MEM_LABEL(id, name) inline constexpr MemLabelId kMem##name{id};
#include "Runtime/Allocator/MemLabels.def"
#undef VELMO_MEM_LABEL

// Display name of a label as used in reports ("Custom" above the built-ins).
const char* GetMemLabelName(MemLabelId label);

inline constexpr bool IsTempLabel(MemLabelId label) { return label.identifier >= 0 && label.identifier <= 4; }

enum AllocateOptions : int
{
    kAllocateOptionNone = 0,
    kAllocateOptionReturnNullIfOutOfMemory = 1 // may fail: null instead of an out-of-memory report
};

void* AllocateWithLabel(size_t size, size_t align, MemLabelId label, int options, const char* file, int line);
void* AllocateObjectWithLabel(size_t size, MemLabelId label, size_t align, const char* file, int line);
void* ReallocateWithLabel(void* ptr, size_t size, size_t align, MemLabelId label, int options, const char* file, int line);
void FreeWithLabel(void* ptr, MemLabelId label);
void FreeWithLabelNoThrow(void* ptr, MemLabelId label) noexcept;
void* AllocateZeroedArray(size_t count, size_t elementSize);

// Engine call sites pass an empty file name and their line number.
#define VELMO_MALLOC(label, size) AllocateWithLabel((size), 16, (label), kAllocateOptionNone, "", __LINE__)
#define VELMO_MALLOC_ALIGNED(label, size, align) AllocateWithLabel((size), (align), (label), kAllocateOptionNone, "", __LINE__)
#define VELMO_MALLOC_NULL(label, size) AllocateWithLabel((size), 16, (label), kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__)
#define VELMO_REALLOC_ALIGNED(label, ptr, size, align) ReallocateWithLabel((ptr), (size), (align), (label), kAllocateOptionNone, "", __LINE__)
#define VELMO_FREE(label, ptr) FreeWithLabel((ptr), (label))

// Objects constructed in labelled memory.
template<class T, class... Args>
T* VelmoNew(MemLabelId label, int line, Args&&... args)
{
    void* p = AllocateObjectWithLabel(sizeof(T), label, alignof(T) < 16 ? 16 : alignof(T), "", line);
    return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
}

template<class T>
void VelmoDelete(T* p, MemLabelId label)
{
    if (!p)
        return;
    p->~T();
    FreeWithLabel(const_cast<void*>(static_cast<const void*>(p)), label);
}

#define VELMO_NEW(type, label, ...) VelmoNew<type>((label), __LINE__, ##__VA_ARGS__)
#define VELMO_DELETE(ptr, label) VelmoDelete((ptr), (label))
