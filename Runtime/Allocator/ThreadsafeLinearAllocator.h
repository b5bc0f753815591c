#pragma once
// Lock-free bump allocator over shared blocks for memory that one thread
// allocates and another frees within a few frames ("TempJobAlloc",
// "TempBackgroundJobAlloc"). Requests that do not fit go to "TempOverflow".

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    ThreadsafeLinearAllocator(int blockSize, int maxBlocks, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override
    {
        Deallocate(p);
        return true;
    }
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    size_t GetAllocatedBytes() const override;
    size_t GetReservedBytes() const override;
    void OnFrameEnd(bool cleanup) override;

    int GetBlockCount() const { return m_BlockCount.load(std::memory_order_acquire); }
    int GetCurrentBlockIndex() const { return m_CurrentBlockIndex.load(std::memory_order_acquire); }
    int GetOverflowCount() const { return m_OverflowCount.load(std::memory_order_relaxed); }

private:
    // Used bytes (low 32 bits) and live allocations (high 32 bits) share one
    // word so that a block is only ever reset while it is truly empty: the
    // reset is a compare-and-swap that fails when an allocation slipped in.
    struct Block
    {
        char* memory;
        std::atomic<uint64_t> usage;
    };
    static uint32_t UsedOf(uint64_t usage) { return uint32_t(usage); }
    static uint32_t LiveOf(uint64_t usage) { return uint32_t(usage >> 32); }
    static bool TryResetBlock(Block& block);

    bool SwitchBlockLocked(int current);
    void* AllocateOverflow(size_t size, int align, size_t needed);
    void* Place(char* raw, size_t size, int align, uint64_t blockOrOverflow);

    Block* m_Blocks;
    std::atomic<int> m_CurrentBlockIndex;
    std::atomic<int> m_BlockCount;
    std::atomic<int> m_OverflowCount;
    int m_BlockSize;
    int m_MaxBlocks;
    Mutex m_Mutex;
    std::atomic<int> m_FrameIndex;
    std::atomic<int> m_FrameAllocationCounts[4];
};
