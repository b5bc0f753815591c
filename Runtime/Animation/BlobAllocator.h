#pragma once
// The allocator interface owners of compiled animation data give their
// builders: Allocate (size, alignment), then Deallocate.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"

namespace kinetra
{
namespace memory
{
class Allocator
{
public:
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* p) = 0;
    virtual ~Allocator() {}
};

// An allocator over the engine's heap under one memory label.
class LabelAllocator : public Allocator
{
public:
    explicit LabelAllocator(MemLabelId label) : m_Label(label) {}
    void* Allocate(size_t size, size_t alignment) override { return VELMO_MALLOC_ALIGNED(m_Label, size, alignment); }
    void Deallocate(void* p) override { VELMO_FREE(m_Label, p); }

private:
    MemLabelId m_Label;
};

// A value-initialised record of the allocator's; null without memory.
template<class T>
T* NewRecord(Allocator& allocator, size_t alignment)
{
    void* p = allocator.Allocate(sizeof(T), alignment);
    return p ? new (p) T() : nullptr;
}

// `count` zero-filled elements; null for none or without memory.
template<class T>
T* AllocateZeroed(Allocator& allocator, uint32_t count, size_t alignment = 8)
{
    if (count == 0)
        return nullptr;
    T* p = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignment));
    if (p)
        memset(static_cast<void*>(p), 0, sizeof(T) * count);
    return p;
}

inline void Release(void* p, Allocator& allocator)
{
    if (p)
        allocator.Deallocate(p);
}
} // namespace memory
} // namespace kinetra
