#pragma once
// Memory of the 2D solver: a pool of small blocks for long-lived objects, a
// last-in first-out scratch stack for the arrays of one step, and labelled
// 16-byte-aligned allocations for growable arrays. After warm-up a step
// touches none of the engine's allocators.

#include <cstddef>
#include <cstdint>

namespace physics2d
{
void* SolverAlloc(int32_t size);
void SolverFree(void* p);
// Engine allocations made by the solver since start-up (for the allocation counters).
uint64_t GetSolverHeapAllocationCount();

constexpr int kBlockChunkSize = 16384;
constexpr int kMaxBlockSize = 640;
constexpr int kBlockSizeClasses = 14;
constexpr int kChunkTableIncrement = 128;

class SmallBlockAllocator
{
public:
    SmallBlockAllocator();
    ~SmallBlockAllocator();
    SmallBlockAllocator(const SmallBlockAllocator&) = delete;
    SmallBlockAllocator& operator=(const SmallBlockAllocator&) = delete;

    void* AllocateBlock(int32_t size);
    void FreeBlock(void* p, int32_t size);

    int32_t GetChunkCount() const { return m_ChunkCount; }
    static int32_t GetBlockClassSize(int32_t size);

private:
    struct Chunk
    {
        int32_t blockSize;
        void* storage;
    };
    struct FreeBlockLink
    {
        FreeBlockLink* next;
    };
    Chunk* m_Chunks;
    int32_t m_ChunkCount;
    int32_t m_ChunkCapacity;
    FreeBlockLink* m_FreeLists[kBlockSizeClasses];
};

constexpr int kScratchStackSize = 100 * 1024;
constexpr int kMaxScratchEntries = 32;

class ScratchStackAllocator
{
public:
    ScratchStackAllocator();
    ~ScratchStackAllocator();
    ScratchStackAllocator(const ScratchStackAllocator&) = delete;
    ScratchStackAllocator& operator=(const ScratchStackAllocator&) = delete;

    void* PushScratch(int32_t size);
    void PopScratch(void* p);

    int32_t GetIndex() const { return m_Index; }
    int32_t GetMaxAllocation() const { return m_MaxAllocation; }
    int32_t GetEntryCount() const { return m_EntryCount; }
    uint32_t GetHeapFallbackCount() const { return m_HeapFallbacks; }

    // The heap block kept for requests past the inline storage (0 before
    // the first such request).
    int32_t GetSpillCapacity() const { return m_SpillCapacity; }

private:
    enum Source : uint8_t
    {
        kInline,
        kSpill,
        kHeap
    };
    struct Entry
    {
        char* data;
        int32_t size;
        Source source;
    };
    void GrowSpill();

    alignas(16) char m_Data[kScratchStackSize];
    int32_t m_Index;
    int32_t m_Allocation;
    int32_t m_MaxAllocation;
    Entry m_Entries[kMaxScratchEntries];
    int32_t m_EntryCount;
    uint32_t m_HeapFallbacks;
    // Requests past the inline storage come from the heap. So that a world
    // that outgrows the storage does not allocate every step, the heap block
    // of the largest such demand seen is kept (grown once all requests are
    // back) and served as a second stack; only demand beyond it allocates.
    char* m_Spill;
    int32_t m_SpillCapacity;
    int32_t m_SpillIndex;
    int32_t m_SpillDemand;
    int32_t m_SpillPeakDemand;
};

// Wall-clock milliseconds for the step profile.
class StepTimer
{
public:
    StepTimer() { Reset(); }
    void Reset();
    float GetMilliseconds() const;

private:
    int64_t m_StartSeconds;
    int64_t m_StartMicroseconds;
};
} // namespace physics2d
