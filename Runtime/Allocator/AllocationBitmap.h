#pragma once
// Exact record of the live block starts of an allocator: one bit per 16-byte
// granule of address space, in sparse four-level trees, one tree per 4 GB
// region. The region table grows as needed, so every block is recorded.
//
// Each 32 MB range of address space (one child of a region's root) belongs to
// one of 64 stripes; a stripe's spin lock guards every tree node below its
// ranges and the per-stripe statistics, so threads whose heaps lie in
// different ranges never contend.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Threads/Mutex.h"

class AllocationBitmap
{
public:
    enum { kStripeCount = 64 };

    struct alignas(64) Stripe
    {
        std::atomic<int> lock{0};
        // Statistics of the blocks recorded in this stripe, owned by the
        // allocator; written under the lock, readable at any time.
        std::atomic<size_t> allocated{0};
        std::atomic<size_t> overhead{0};
        std::atomic<size_t> reserved{0};
        std::atomic<int> count{0};
        size_t highMark = 0; // allocated bytes when the peak was last sampled

        void Add(std::atomic<size_t>& stat, ptrdiff_t delta) { stat.store(stat.load(std::memory_order_relaxed) + size_t(delta), std::memory_order_relaxed); }
    };

    AllocationBitmap();
    ~AllocationBitmap();
    AllocationBitmap(const AllocationBitmap&) = delete;
    AllocationBitmap& operator=(const AllocationBitmap&) = delete;

    // The stripe of an address, locked. Insert/Remove/Contains below need it.
    Stripe& LockStripe(const void* p);
    static void UnlockStripe(Stripe& s) { s.lock.store(0, std::memory_order_release); }

    // False when the tree nodes could not be allocated (the block then stays
    // unrecorded).
    bool InsertLocked(Stripe& s, const void* p);
    // Answers whether p was recorded (and clears it).
    bool RemoveLocked(Stripe& s, const void* p);
    bool ContainsLocked(const void* p) const;

    bool Contains(const void* p);

    // Sums over the stripes; the overhead includes the tree nodes.
    size_t SumAllocated() const;
    size_t SumOverhead() const;
    size_t SumReserved() const;
    int SumCount() const;
    // 4 GB regions with a tree.
    size_t GetRegionCount() const;

private:
    struct Node;
    struct Leaf;
    struct Region
    {
        std::atomic<uint64_t> key; // upper 32 address bits | kRegionUsed
        std::atomic<Node*> root;
    };
    enum { kRegionsPerChunk = 16 };
    struct RegionChunk
    {
        Region regions[kRegionsPerChunk];
        std::atomic<RegionChunk*> next;
    };

    Node* FindRoot(uint64_t high) const;
    Node* FindOrCreateRoot(uint64_t high, Stripe& s);
    static size_t StripeIndex(uintptr_t address);

    Stripe m_Stripes[kStripeCount];
    RegionChunk m_FirstChunk;
    Mutex m_RegionMutex;
    std::atomic<size_t> m_RegionOverhead;
};
