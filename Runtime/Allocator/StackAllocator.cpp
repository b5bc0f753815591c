#include "Runtime/Allocator/StackAllocator.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Allocator/AllocatorSanitizer.h"
#include "Runtime/Allocator/MemoryManager.h"

static_assert(sizeof(StackAllocator*) == 8 && 16 == 2 * sizeof(void*), "16-byte headers");

namespace
{
namespace stack_allocator_local
{
inline uintptr_t AlignUp(uintptr_t x, uintptr_t align) { return (x + align - 1) & ~(align - 1); }
} // namespace stack_allocator_local
inline int AlignTo16(int align) { return (align + 15) & ~15; }
}

StackAllocator::StackAllocator(size_t blockSize, MemLabelId overflowLabel, const char* name)
    : BaseAllocator(name)
    , m_Block(static_cast<char*>(malloc(blockSize)))
    , m_BlockSize(m_Block ? blockSize : 0)
    , m_InitialBlockSize(m_BlockSize)
    , m_OverflowLabel(overflowLabel)
    , m_LastAllocation(nullptr)
{
    PoisonAllocatorMemory(m_Block, m_BlockSize);
    AddToStat(m_ReservedBytes, ptrdiff_t(m_BlockSize));
}

StackAllocator::~StackAllocator()
{
    UnpoisonAllocatorMemory(m_Block, m_BlockSize);
    free(m_Block);
}

BaseAllocator* StackAllocator::OverflowAllocator() const
{
    return MemoryManager::GetAllocatorForLabel(m_OverflowLabel);
}

void* StackAllocator::AllocateOverflow(size_t size, int align)
{
    BaseAllocator* overflow = OverflowAllocator();
    return overflow ? overflow->Allocate(size, AlignTo16(align)) : nullptr;
}

VELMO_NO_SANITIZE_ADDRESS bool StackAllocator::TryDeallocateSlow(void* p)
{
    if (!p)
        return true;
    char* c = static_cast<char*>(p);
    if (InBlock(c))
    {
        // With nothing live, or with its freed bit already set, the pointer
        // was freed before: nothing to do.
        Header* h = HeaderOf(c);
        if (!m_LastAllocation || (h->sizeAndFreed & 1))
            return true;
        size_t size = h->sizeAndFreed >> 1;
        RemoveAllocation(size, sizeof(Header), 0);
        h->sizeAndFreed |= 1;
        PoisonAllocatorMemory(c, size);
        // Space returns once everything above it is freed too.
        while (m_LastAllocation && (HeaderOf(m_LastAllocation)->sizeAndFreed & 1))
            m_LastAllocation = HeaderOf(m_LastAllocation)->previous;
        return true;
    }
    // Only what this stack spilled into its overflow goes there: a block
    // another thread's stack made (or spilled elsewhere) is not the
    // overflow's to free, and the caller finds its owner.
    BaseAllocator* overflow = OverflowAllocator();
    if (!overflow || !overflow->Contains(p))
        return false;
    overflow->Deallocate(p);
    return true;
}

VELMO_NO_SANITIZE_ADDRESS void* StackAllocator::Reallocate(void* p, size_t size, int align)
{
    if (!p)
        return Allocate(size, align);
    if (align < 1)
        align = 1;
    char* c = static_cast<char*>(p);
    if (!(c == m_LastAllocation || (m_LastAllocation && InBlock(c))))
    {
        // As with freeing: only what this stack spilled is its overflow's to
        // resize; the caller finds the owner of any other block.
        BaseAllocator* overflow = OverflowAllocator();
        return overflow && overflow->Contains(p) ? overflow->Reallocate(p, size, AlignTo16(align)) : nullptr;
    }
    Header* h = HeaderOf(c);
    size_t oldSize = h->sizeAndFreed >> 1;
    uintptr_t alignedTop = stack_allocator_local::AlignUp(reinterpret_cast<uintptr_t>(Top()), uintptr_t(align));
    uintptr_t blockEnd = reinterpret_cast<uintptr_t>(m_Block) + m_BlockSize;
    size_t freeSpace = alignedTop < blockEnd ? blockEnd - alignedTop : 0;
    bool aligned = (reinterpret_cast<uintptr_t>(c) & uintptr_t(align - 1)) == 0;
    if (aligned && (c == m_LastAllocation || size <= oldSize) && size < oldSize + freeSpace && size < (size_t(1) << 31))
    {
        h->sizeAndFreed = (uint32_t(size) << 1) | (h->sizeAndFreed & 1);
        AddToStat(m_AllocatedBytes, ptrdiff_t(size) - ptrdiff_t(oldSize));
        UpdatePeak();
        PoisonAllocatorMemory(c, oldSize > size ? oldSize : size);
        UnpoisonAllocatorMemory(c, size);
        return c;
    }
    void* n = Allocate(size, align);
    if (!n)
        return nullptr;
    memcpy(n, c, oldSize < size ? oldSize : size);
    TryDeallocate(c);
    return n;
}

bool StackAllocator::Contains(const void* p) const
{
    if (p && (p == m_LastAllocation || (m_LastAllocation && InBlock(p))))
        return true;
    BaseAllocator* overflow = OverflowAllocator();
    return overflow && overflow->Contains(p);
}

VELMO_NO_SANITIZE_ADDRESS size_t StackAllocator::GetPtrSize(const void* p) const
{
    if (p && InBlock(p))
        return HeaderOf(p)->sizeAndFreed >> 1;
    BaseAllocator* overflow = OverflowAllocator();
    return overflow ? overflow->GetPtrSize(p) : 0;
}

void StackAllocator::OnFrameEnd(bool)
{
    // The block never grows; should it ever differ from its initial size,
    // it goes back to it while nothing lives in it.
    if (m_LastAllocation || m_BlockSize == m_InitialBlockSize)
        return;
    UnpoisonAllocatorMemory(m_Block, m_BlockSize);
    char* block = static_cast<char*>(realloc(m_Block, m_InitialBlockSize));
    if (!block)
        return;
    AddToStat(m_ReservedBytes, ptrdiff_t(m_InitialBlockSize) - ptrdiff_t(m_BlockSize));
    m_Block = block;
    m_BlockSize = m_InitialBlockSize;
    PoisonAllocatorMemory(m_Block, m_BlockSize);
}
