#pragma once
// The allocator interface owners of compiled animation data give their
// builders: Allocate (size, alignment), then Deallocate.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"

namespace orvane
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
class OrvaneAllocator : public Allocator
{
public:
    explicit OrvaneAllocator(MemLabelId label) : m_Label(label) {}
    void* Allocate(size_t size, size_t alignment) override { return VELMO_MALLOC_ALIGNED(m_Label, size, alignment); }
    void Deallocate(void* p) override { VELMO_FREE(m_Label, p); }

private:
    MemLabelId m_Label;
};

// Bump allocation inside one buffer whose size was worked out beforehand:
// a request that does not fit gives null and moves nothing, so a wrong size
// shows as a null result, never as an overrun. Nothing is given back.
class InPlaceAllocator : public Allocator
{
public:
    InPlaceAllocator(void* buffer, size_t capacity) : m_Position(reinterpret_cast<uintptr_t>(buffer)), m_Start(m_Position), m_Capacity(capacity) {}
    void* Allocate(size_t size, size_t alignment) override
    {
        const uintptr_t r = m_Position + ((0 - m_Position) & (alignment - 1));
        if (r < m_Position || r - m_Start > m_Capacity || size > m_Capacity - (r - m_Start))
            return nullptr;
        m_Position = r + size;
        return reinterpret_cast<void*>(r);
    }
    void Deallocate(void*) override {}

private:
    uintptr_t m_Position;
    uintptr_t m_Start;
    size_t m_Capacity;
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

// Gives back the elements of a blob array allocated on their own and leaves
// it empty.
template<class Array>
void ReleaseArray(Array& array, Allocator& allocator)
{
    Release(array.data.Get(), allocator);
    array.count = 0;
    array.data.Set(nullptr);
}
} // namespace memory
} // namespace orvane

namespace kinetra
{
namespace memory = ::orvane::memory;
} // namespace kinetra
