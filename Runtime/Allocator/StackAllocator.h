/*
 * Hands out memory by bumping upwards: a request is placed after the newest block on the stack,
 * behind a small header that links back to the block below. m_LastAllocation heads that chain, and
 * the top of the stack is worked out from its header, so no separate offset is kept. Freeing the
 * newest block unwinds the chain past blocks already marked freed; other pointers take the slow
 * path. The inline paths take no lock, so one thread has to own the object.
 */
#pragma once
// Per-thread last-in-first-out allocator inside one preallocated block: the
// "TempAlloc" memory of one thread. Requests that do not fit go to the
// overflow label's allocator.

#include "Runtime/Allocator/AllocatorSanitizer.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"

class StackAllocator final : public BaseAllocator
{
public:
    StackAllocator(size_t blockSize, MemLabelId overflowLabel, const char* name);
    ~StackAllocator() override;

    // The hot paths are inline: temporary allocation is a few arithmetic
    // steps and a header write.
    VELMO_NO_SANITIZE_ADDRESS void* Allocate(size_t size, int align) override
    {
        if (align < 1)
            align = 1;
        uintptr_t a = uintptr_t(align);
        uintptr_t start = (reinterpret_cast<uintptr_t>(Top()) + a - 1) & ~(a - 1);
        // The header sits directly before the result, so its 16 bytes are rounded up to the
        // alignment, which must be a power of two. With align 16, 100 bytes at offset 0 of an
        // aligned block return offset 16 and need 128 free bytes; the next request starts from
        // 116, rounded to 128, and returns 144.
        uintptr_t headerSpace = (sizeof(Header) + a - 1) & ~(a - 1);
        uintptr_t blockEnd = reinterpret_cast<uintptr_t>(m_Block) + m_BlockSize;
        // start < blockEnd is tested first because the unsigned subtraction would wrap otherwise.
        // Sizes stay below 2^31 since the header stores them shifted left by one in 32 bits.
        if (start < blockEnd && size < (size_t(1) << 31) && blockEnd - start >= ((size + headerSpace + a - 1) & ~(a - 1)) && m_Block)
        {
            char* result = reinterpret_cast<char*>(start + headerSpace);
            Header* h = HeaderOf(result);
            h->previous = m_LastAllocation;
            h->sizeAndFreed = uint32_t(size) << 1;
            m_LastAllocation = result;
            AddAllocation(size, sizeof(Header), 0);
            UnpoisonAllocatorMemory(result, size);
            return result;
        }
        return AllocateOverflow(size, align);
    }
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override { TryDeallocate(p); }
    VELMO_NO_SANITIZE_ADDRESS bool TryDeallocate(void* p) override
    {
        char* c = static_cast<char*>(p);
        // An empty stack has a null m_LastAllocation, which a null p would match without the first
        // test.
        if (c && c == m_LastAllocation)
        {
            // The common case: the most recent block, freed first.
            Header* h = HeaderOf(c);
            size_t size = h->sizeAndFreed >> 1;
            RemoveAllocation(size, sizeof(Header), 0);
            // Marked freed too: a second free of it then changes nothing.
            h->sizeAndFreed |= 1;
            PoisonAllocatorMemory(c, size);
            m_LastAllocation = h->previous;
            // A block marked freed while others lay above it gives its space back here.
            while (m_LastAllocation && (HeaderOf(m_LastAllocation)->sizeAndFreed & 1))
                m_LastAllocation = HeaderOf(m_LastAllocation)->previous;
            return true;
        }
        return TryDeallocateSlow(p);
    }
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    void OnFrameEnd(bool cleanup) override;

    size_t GetBlockSize() const { return m_BlockSize; }
    MemLabelId GetOverflowLabel() const { return m_OverflowLabel; }
    bool InBlock(const void* p) const { return static_cast<const char*>(p) >= m_Block && static_cast<const char*>(p) < m_Block + m_BlockSize; }

private:
    struct Header
    {
        char* previous;
        uint32_t sizeAndFreed; // size << 1, bit 0 = freed
        uint32_t unused;
    };
    static Header* HeaderOf(const void* p) { return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(Header)); }
    VELMO_NO_SANITIZE_ADDRESS char* Top() const { return m_LastAllocation ? m_LastAllocation + (HeaderOf(m_LastAllocation)->sizeAndFreed >> 1) : m_Block; }
    BaseAllocator* OverflowAllocator() const;
    void* AllocateOverflow(size_t size, int align);
    bool TryDeallocateSlow(void* p);

    char* m_Block;
    size_t m_BlockSize;
    size_t m_InitialBlockSize;
    MemLabelId m_OverflowLabel;
    char* m_LastAllocation;
};
