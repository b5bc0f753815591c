#include "Runtime/Animation/RunAllocator.h"

#include <new>

#include "Runtime/Allocator/AllocatorSanitizer.h"

namespace orvane
{
namespace memory
{
namespace
{
// Each allocation follows a header with its run and its size, or for a
// block of its own no run and the header's distance from the block's
// start; in a run the headers and the free space stay poisoned in the
// sanitizer build, so a use past or after an allocation is reported.
struct Header
{
    RunAllocator::Run* run;
    size_t size;
};
constexpr size_t kRunStart = 64;

inline size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

VELMO_NO_SANITIZE_ADDRESS Header ReadHeader(const void* p)
{
    const Header* h = static_cast<const Header*>(p) - 1;
    return Header{h->run, h->size};
}

VELMO_NO_SANITIZE_ADDRESS void WriteHeader(void* p, RunAllocator::Run* run, size_t size)
{
    Header* h = static_cast<Header*>(p) - 1;
    h->run = run;
    h->size = size;
}

char* RunData(RunAllocator::Run* run) { return reinterpret_cast<char*>(run) + kRunStart; }
} // namespace

RunAllocator::~RunAllocator()
{
    ReleaseRun(m_Current);
    m_Current = nullptr;
}

void* RunAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment < alignof(Header))
        alignment = alignof(Header);
    if (alignment > kRunStart || size > m_RunBytes / 4)
    {
        // A block of its own: the header sits in the alignment's room before it.
        const size_t before = AlignUp(sizeof(Header), alignment);
        char* block = static_cast<char*>(AllocateWithLabel(before + size, alignment, m_Label, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
        if (!block)
            return nullptr;
        WriteHeader(block + before, nullptr, before);
        return block + before;
    }
    size_t at = m_Current ? AlignUp(m_Current->used + sizeof(Header), alignment) : 0;
    if (!m_Current || at + size > m_Current->capacity)
    {
        void* memory = AllocateWithLabel(kRunStart + m_RunBytes, kRunStart, m_Label, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
        if (!memory)
            return nullptr;
        ReleaseRun(m_Current);
        m_Current = new (memory) Run{0, m_RunBytes, 1};
        PoisonAllocatorMemory(RunData(m_Current), m_RunBytes);
        at = AlignUp(sizeof(Header), alignment);
    }
    char* p = RunData(m_Current) + at;
    m_Current->used = at + size;
    ++m_Current->references;
    WriteHeader(p, m_Current, size);
    UnpoisonAllocatorMemory(p, size);
    return p;
}

void RunAllocator::Deallocate(void* p)
{
    if (!p)
        return;
    const Header h = ReadHeader(p);
    if (!h.run)
    {
        FreeWithLabel(static_cast<char*>(p) - h.size, m_Label);
        return;
    }
    PoisonAllocatorMemory(p, h.size);
    ReleaseRun(h.run);
}

const RunAllocator::Run* RunAllocator::RunOf(const void* p)
{
    return p ? ReadHeader(p).run : nullptr;
}

void RunAllocator::ReleaseRun(Run* run)
{
    if (run && --run->references == 0)
    {
        UnpoisonAllocatorMemory(RunData(run), run->capacity);
        FreeWithLabel(run, m_Label);
    }
}
} // namespace memory
} // namespace orvane
