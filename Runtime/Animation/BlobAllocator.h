#pragma once
// The allocator interface owners of compiled animation data give their
// builders: Allocate (size, alignment), then Deallocate.

#include <cstddef>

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
} // namespace memory
} // namespace kinetra
