#pragma once
// An owner's allocations cut one after another from runs of memory of its
// own, so that what one animator makes (its bindings, its pose buffers, its
// controller's records) lies together in the order it was made, wherever
// the heap put what earlier animators freed. Unlike the chained allocator,
// each allocation is freed on its own: a run goes once the allocator has
// moved past it and its last allocation is freed. One thread at a time.

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/BlobAllocator.h"

namespace orvane
{
namespace memory
{
class RunAllocator : public Allocator
{
public:
    struct Run
    {
        size_t used;
        size_t capacity;
        // The allocator's while it fills the run, and one per allocation.
        int32_t references;
    };

    RunAllocator(MemLabelId label, size_t runBytes) : m_Label(label), m_RunBytes(runBytes) {}
    // Lets go of the run being filled; the allocations still out keep theirs.
    ~RunAllocator() override;
    RunAllocator(const RunAllocator&) = delete;
    RunAllocator& operator=(const RunAllocator&) = delete;

    // Null when the engine allocator gives no memory. A request larger than
    // a quarter of a run gets a block of the heap's own.
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* p) override;

    // The run an allocation of a run allocator was cut from, null for a
    // block of its own.
    static const Run* RunOf(const void* p);
    const Run* GetCurrentRun() const { return m_Current; }

private:
    void ReleaseRun(Run* run);

    MemLabelId m_Label;
    size_t m_RunBytes;
    Run* m_Current = nullptr;
};
} // namespace memory
} // namespace orvane
