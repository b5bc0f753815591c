#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "AllocatorTestUtilities.h"
#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/TLSF.h"

namespace
{
typedef DynamicHeapAllocator<LowLevelAllocator> Heap;
const size_t kPool = 1024 * 1024;
}

TEST(DynamicHeapAllocator, RoundsToTheClassGranularityAndCountsBlocks)
{
    Heap heap(kPool, 0, true, nullptr, "TEST_HEAP");
    struct Case { size_t size; size_t block; } cases[] = {{1, 24}, {32, 32}, {1000, 1008}, {5000, 5120}};
    for (const Case& c : cases)
    {
        void* p = heap.Allocate(c.size, 16);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(heap.GetPtrSize(p), c.block) << c.size;
        EXPECT_EQ(heap.GetAllocatedBytes(), c.block);
        EXPECT_EQ(heap.GetAllocationCount(), 1);
        heap.Deallocate(p);
        EXPECT_EQ(heap.GetAllocatedBytes(), 0u);
    }
    EXPECT_EQ(heap.GetPeakAllocatedBytes(), 5120u);
}

TEST(DynamicHeapAllocator, LastFreeReleasesThePool)
{
    Heap heap(kPool, 0, true, nullptr, "TEST_HEAP");
    void* a = heap.Allocate(100, 16);
    void* b = heap.Allocate(200, 16);
    EXPECT_EQ(heap.GetPoolCount(), 1);
    EXPECT_EQ(heap.GetReservedBytes(), kPool);
    heap.Deallocate(a);
    EXPECT_EQ(heap.GetPoolCount(), 1);
    heap.Deallocate(b);
    EXPECT_EQ(heap.GetPoolCount(), 0);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
}

TEST(DynamicHeapAllocator, PoolsAndLargeBlocksBySize)
{
    Heap heap(kPool, 0, true, nullptr, "TEST_HEAP");
    void* a = heap.Allocate(400 * 1024, 16);
    void* b = heap.Allocate(400 * 1024, 16);
    EXPECT_EQ(heap.GetPoolCount(), 1);
    // A quarter of the pool or more that misses the first pool: no scan; it
    // still fits a fresh pool (twice its size is below the pool size).
    void* c = heap.Allocate(300 * 1024, 16);
    EXPECT_EQ(heap.GetPoolCount(), 2);
    EXPECT_EQ(heap.GetLargeAllocationCount(), 0);
    // Half the pool or more that misses the first pool: its own system block.
    void* d = heap.Allocate(800 * 1024, 16);
    EXPECT_EQ(heap.GetPoolCount(), 2);
    EXPECT_EQ(heap.GetLargeAllocationCount(), 1);
    EXPECT_EQ(heap.GetPtrSize(d), size_t(800 * 1024));
    EXPECT_TRUE(heap.Contains(d));
    // Below a quarter: the pools are scanned; the older pool has room.
    void* e = heap.Allocate(150 * 1024, 16);
    EXPECT_EQ(heap.GetPoolCount(), 2);
    for (void* p : {a, b, c, d, e})
        heap.Deallocate(p);
    EXPECT_EQ(heap.GetLargeAllocationCount(), 0);
    EXPECT_EQ(heap.GetPoolCount(), 0);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
    EXPECT_EQ(heap.GetOverheadBytes(), 0u);
}

TEST(DynamicHeapAllocator, LargeBlockPaddingIsMarked)
{
    Heap heap(kPool, 0, true, nullptr, "TEST_HEAP");
    const size_t size = 600 * 1024;
    char* p = static_cast<char*>(heap.Allocate(size, 4096));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4096, 0u);
    EXPECT_EQ(heap.GetPtrSize(p), size);
    EXPECT_EQ(heap.GetOverheadBytes(), 4096u + 7);
    EXPECT_EQ(Peek<uint64_t>(p - 8), (uint64_t(size) << 1) | 1);
    int32_t padding = Peek<int32_t>(p - 12);
    ASSERT_GT(padding, 4);
    EXPECT_EQ(Peek<unsigned char>(p - 8 - padding), 0xAA);
    heap.Deallocate(p);
}

TEST(DynamicHeapAllocator, ForeignPointersAreLeftAlone)
{
    Heap heap(kPool, 0, true, nullptr, "TEST_HEAP");
    void* mine = heap.Allocate(64, 16);
    int local = 0;
    EXPECT_FALSE(heap.TryDeallocate(&local));
    EXPECT_FALSE(heap.Contains(&local));
    EXPECT_EQ(heap.GetAllocationCount(), 1);
    EXPECT_TRUE(heap.TryDeallocate(nullptr));

    // Reallocating it cannot move its bytes (their number is unknown): it
    // fails instead of answering a block that lost them.
    alignas(16) char foreign[64];
    memset(foreign, 5, sizeof(foreign));
    EXPECT_EQ(heap.Reallocate(foreign, 128, 16), nullptr);
    EXPECT_EQ(foreign[63], 5);
    EXPECT_EQ(heap.GetAllocationCount(), 1);
    EXPECT_TRUE(heap.TryDeallocate(mine));
}

// A size whose rounding to the alignment and class granularity would wrap
// is refused with the overflow message, before any pool or system block.
TEST(DynamicHeapAllocator, ASizeWhoseRoundingOverflowsIsRefused)
{
    Heap heap(kPool, 0, true, nullptr, "TEST_HEAP");
    ConsoleText console;
    EXPECT_EQ(heap.Allocate(SIZE_MAX - 8, 16), nullptr);
    EXPECT_EQ(console.Count("Size overflow in allocator."), 1u);
    EXPECT_EQ(heap.GetAllocationCount(), 0);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
    EXPECT_EQ(heap.GetPoolCount(), 0);
    // The lock was given back: the heap still serves.
    void* p = heap.Allocate(64, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(heap.TryDeallocate(p));
}

TEST(DynamicHeapAllocator, ReallocateKeepsContentsAcrossPoolAndLargeBlocks)
{
    Heap heap(kPool, 0, true, nullptr, "TEST_HEAP");
    char* p = static_cast<char*>(heap.Allocate(50, 16));
    for (int i = 0; i < 50; ++i)
        p[i] = char(i + 1);
    for (size_t size : {size_t(4000), size_t(300 * 1024), size_t(700 * 1024), size_t(60)})
    {
        p = static_cast<char*>(heap.Reallocate(p, size, 16));
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(p[i], char(i + 1)) << size;
    }
    EXPECT_TRUE(heap.CheckIntegrity());
    EXPECT_EQ(heap.Reallocate(p, 0, 16), nullptr);
    EXPECT_EQ(heap.GetAllocationCount(), 0);
    EXPECT_EQ(heap.GetAllocatedBytes(), 0u);
}
