#pragma once
// Per-thread last-in-first-out allocator inside one preallocated block: the
// "TempAlloc" memory of one thread. Requests that do not fit go to the
// overflow label's allocator.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"

class StackAllocator final : public BaseAllocator
{
public:
    StackAllocator(size_t blockSize, MemLabelId overflowLabel, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override { TryDeallocate(p); }
    bool TryDeallocate(void* p) override;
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
    char* Top() const;
    BaseAllocator* OverflowAllocator() const;

    char* m_Block;
    size_t m_BlockSize;
    size_t m_InitialBlockSize;
    MemLabelId m_OverflowLabel;
    char* m_LastAllocation;
};
