#pragma once
// The engine's main allocator: the system heap with an 8-byte size header per
// block, statistics, and an exact record of every live block so that it can
// answer Contains for any pointer. Small blocks come from runs of slots of
// one size class instead of one heap chunk each (SmallBlockRuns below).

#include <atomic>

#include "Runtime/Allocator/AllocationBitmap.h"
#include "Runtime/Allocator/BaseAllocator.h"

// Small blocks (at most kMaxBlockSize bytes, alignment at most 16) live in
// runs: 64 KB pieces of the system heap, each cut into slots of one size
// class. A slot is the block's 8-byte header followed by its bytes, rounded
// up to a multiple of 16, so a small block costs its size plus 8 (rounded)
// instead of a heap chunk with the chunk's own header, the block header and
// the alignment padding; and taking or returning a slot is a few pointer
// moves instead of a trip through the system heap.
// Freed slots wait, linked through their header words, for the next block of
// their class. Each class has its own list, under a lock that is one of the
// bitmap's biased stripe locks (the thread that keeps allocating from the
// class enters it without an atomic read-modify-write), and a remote list: a
// free on a thread the lock is not biased to pushes the slot there with one
// compare-and-swap instead of taking the lock, and an allocation that finds
// the class's own list empty takes the remote list over whole. So a thread
// that frees what another one allocates (the batch-delete thread) never
// withdraws the allocating thread's bias.
// Runs are handed back to the system heap with the allocator; when blocks
// outlive it (objects freed after the memory manager has shut its
// allocators down), the runs stay, so that those blocks remain valid as heap
// chunks would. Slots are never handed back one by one: a class keeps the
// most slots it ever had out for its next blocks.
class SmallBlockRuns
{
public:
    enum
    {
        kRunSize = 64 * 1024,
        kMaxBlockSize = 248,
        kClassCount = (kMaxBlockSize + 8) / 16
    };

    explicit SmallBlockRuns(AllocationBitmap& locks);
    ~SmallBlockRuns();
    SmallBlockRuns(const SmallBlockRuns&) = delete;
    SmallBlockRuns& operator=(const SmallBlockRuns&) = delete;

    static bool Serves(size_t size, int align) { return size - 1 < size_t(kMaxBlockSize) && align <= 16; }
    // Bytes of a slot for a block of that size: header and block, rounded to 16.
    static size_t SlotSize(size_t size) { return (size + 8 + 15) & ~size_t(15); }

    // The user pointer of a free slot for a block of that size (its header
    // word is the caller's to write); null when the system heap is exhausted.
    char* Allocate(size_t size);
    // Returns the slot of a block of that size to its class.
    void Free(char* user, size_t size);

private:
    struct alignas(64) SizeClass
    {
        AllocationBitmap::Stripe lock;
        char* freeList = nullptr; // user pointers, linked through the header words
        char* cursor = nullptr;   // next never-used slot's user pointer in the newest run
        char* end = nullptr;      // end of the newest run
        size_t carved = 0;        // slots ever taken from runs
        std::atomic<char*> remote{nullptr}; // slots freed by other threads
    };
    static size_t ListLength(const char* head);
    static size_t ClassOf(size_t size) { return (size + 7) / 16; }
    bool AddRun(SizeClass& c, size_t stride);

    AllocationBitmap& m_Locks;
    SizeClass m_Classes[kClassCount];
    std::atomic<char*> m_Runs; // every run, linked through its first word
};

template<class LLAlloc>
class VelmoDefaultAllocator : public BaseAllocator
{
public:
    explicit VelmoDefaultAllocator(const char* name);

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    // Each block costs kBlockOverhead bytes of overhead and reserves its size
    // plus that; the tree nodes add to the overhead.
    size_t GetAllocatedBytes() const override { return m_Bitmap.SumAllocated(); }
    size_t GetReservedBytes() const override { return m_Bitmap.SumAllocated() + BlockOverheads(); }
    size_t GetOverheadBytes() const override { return m_Bitmap.SumOverhead() + BlockOverheads(); }
    int GetAllocationCount() const override { return m_Bitmap.SumCount(); }
    size_t GetPeakAllocatedBytes() const override;

    size_t GetRegionCount() const { return m_Bitmap.GetRegionCount(); }

    // Per-block cost added to the overhead and reserved statistics.
    enum { kBlockOverhead = 23 };

    // The bytes a block of that size and alignment really occupies: its slot
    // for a small block; otherwise the system heap's chunk for the request
    // (size plus alignment, plus the chunk's 8-byte size word, rounded up to
    // 16, at least 32).
    static size_t GetBlockFootprint(size_t size, int align);
    // Whether a live block of this allocator lies in a run slot.
    static bool IsRunBlock(const void* p);

private:
    bool Record(void* user, size_t size);
    bool Unrecord(void* user, size_t* sizeOut, size_t* paddingOut, bool* runOut);
    void* AllocateFromHeap(size_t size, int align);
    void* ReallocateRunBlock(void* p, size_t size, int align);
    void SamplePeak(AllocationBitmap::Stripe& s);
    size_t BlockOverheads() const
    {
        int count = m_Bitmap.SumCount();
        return count > 0 ? size_t(count) * kBlockOverhead : 0;
    }

    mutable AllocationBitmap m_Bitmap;
    SmallBlockRuns m_Runs; // after the bitmap, whose locks it uses
};

struct LowLevelAllocator;
extern template class VelmoDefaultAllocator<LowLevelAllocator>;
