#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "AllocatorTestUtilities.h"
#include "Runtime/Allocator/AllocationBitmap.h"
#include "Runtime/Allocator/DebugAllocator.h"
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/VelmoDefaultAllocator.h"

namespace
{
typedef VelmoDefaultAllocator<LowLevelAllocator> DefaultAllocator;

const void* Address(uint64_t a) { return reinterpret_cast<const void*>(uintptr_t(a)); }

bool Insert(AllocationBitmap& map, uint64_t a)
{
    AllocationBitmap::Held h = map.LockStripe(Address(a));
    bool ok = map.InsertLocked(*h.stripe, Address(a));
    AllocationBitmap::UnlockStripe(h);
    return ok;
}

bool Remove(AllocationBitmap& map, uint64_t a)
{
    AllocationBitmap::Held h = map.LockStripe(Address(a));
    bool ok = map.RemoveLocked(*h.stripe, Address(a));
    AllocationBitmap::UnlockStripe(h);
    return ok;
}

// As the allocator records and frees: the path through the stripe's known
// level-3 node first, the whole way when it does not apply.
bool InsertAsTheAllocator(AllocationBitmap& map, uint64_t a)
{
    AllocationBitmap::Held h = map.LockStripe(Address(a));
    bool ok = map.InsertUnderKnownLevel3(*h.stripe, Address(a)) || map.InsertLocked(*h.stripe, Address(a));
    AllocationBitmap::UnlockStripe(h);
    return ok;
}

bool RemoveAsTheAllocator(AllocationBitmap& map, uint64_t a)
{
    AllocationBitmap::Held h = map.LockStripe(Address(a));
    bool ok = map.RemoveUnderKnownLevel3(*h.stripe, Address(a)) || map.RemoveLocked(*h.stripe, Address(a));
    AllocationBitmap::UnlockStripe(h);
    return ok;
}
} // namespace

// The record never dereferences addresses, so made-up ones show its layout.
TEST(AllocationBitmap, RecordsBlocksInAnyNumberOfRegions)
{
    AllocationBitmap map;
    std::vector<uint64_t> addresses;
    // Far more than five 4 GB regions, and, as every range here names the
    // same stripe, more ranges than there are stripes to claim.
    for (uint64_t region = 0; region < 200; ++region)
        addresses.push_back((region << 32) * 3 + 0x1230);
    for (uint64_t a : addresses)
        ASSERT_TRUE(Insert(map, a));
    EXPECT_EQ(map.GetRegionCount(), addresses.size());
    for (uint64_t a : addresses)
    {
        EXPECT_TRUE(map.Contains(Address(a)));
        EXPECT_FALSE(map.Contains(Address(a + 16))); // only block starts
    }
    for (uint64_t a : addresses)
        EXPECT_TRUE(Remove(map, a));
    for (uint64_t a : addresses)
    {
        EXPECT_FALSE(map.Contains(Address(a)));
        EXPECT_FALSE(Remove(map, a)); // never recorded now: nothing changes
    }
}

TEST(AllocationBitmap, EmptiedNodesAreReleased)
{
    AllocationBitmap map;
    const uint64_t base = (uint64_t(7) << 32) | 0x04000000; // a 2 MB-aligned area
    ASSERT_TRUE(Insert(map, base + 0x40000000)); // same region, another 32 MB range
    size_t before = map.SumOverhead();
    ASSERT_TRUE(Insert(map, base));
    EXPECT_EQ(map.SumOverhead(), before + 1032 + 264 + 136);
    ASSERT_TRUE(Insert(map, base + 16));
    EXPECT_EQ(map.SumOverhead(), before + 1032 + 264 + 136);
    EXPECT_TRUE(Remove(map, base));
    EXPECT_TRUE(Remove(map, base + 16));
    EXPECT_EQ(map.SumOverhead(), before);
}

// Two blocks sharing the upper nodes of their paths: the shared nodes live
// while either block does, and both gone leaves the overhead as before.
TEST(AllocationBitmap, SharedNodesLiveWhileAnyBlockBelowThem)
{
    const uint64_t base = (uint64_t(9) << 32) | 0x06000000;
    struct Case
    {
        uint64_t second; // offset of the second block
        size_t shared;   // node bytes on both paths
        size_t own;      // node bytes on each block's path alone
    } cases[] = {
        {0x2000, 1032 + 264, 136},  // another leaf, one level-3 node
        {0x40000, 1032, 264 + 136}, // another level-3 node, one level-2 node
    };
    for (const Case& c : cases)
    {
        for (int firstOut = 0; firstOut < 2; ++firstOut)
        {
            AllocationBitmap map;
            ASSERT_TRUE(Insert(map, base + 0x40000000)); // keeps the region alive
            const size_t before = map.SumOverhead();
            ASSERT_TRUE(Insert(map, base));
            ASSERT_TRUE(Insert(map, base + c.second));
            EXPECT_EQ(map.SumOverhead(), before + c.shared + 2 * c.own);
            const uint64_t out = firstOut ? base : base + c.second;
            const uint64_t kept = firstOut ? base + c.second : base;
            EXPECT_TRUE(Remove(map, out));
            EXPECT_EQ(map.SumOverhead(), before + c.shared + c.own);
            EXPECT_TRUE(map.Contains(Address(kept)));
            EXPECT_FALSE(map.Contains(Address(out)));
            EXPECT_TRUE(Remove(map, kept));
            EXPECT_EQ(map.SumOverhead(), before);
            ASSERT_TRUE(Insert(map, kept)); // the freed path is made again
            EXPECT_EQ(map.SumOverhead(), before + c.shared + c.own);
            EXPECT_TRUE(Remove(map, kept));
            EXPECT_EQ(map.SumOverhead(), before);
        }
    }
}

// A heap's blocks lie under a few neighbouring level-3 nodes (256 KB each),
// wherever the heap's boundaries fall: up to four used in turns all stay
// known to their stripe, so no walk from the root is taken; a released node
// is forgotten, and its path made again is known again. Contains and the
// overhead stay exact throughout.
TEST(AllocationBitmap, NeighbouringLevel3NodesUsedInTurnsStayKnown)
{
    const uint64_t kNode = 0x40000;
    for (uint64_t start : {uint64_t(0), uint64_t(1), uint64_t(3)}) // where the first node falls among its neighbours
    {
        AllocationBitmap map;
        const uint64_t base = (uint64_t(11) << 32) + 0x02000000 + start * kNode;
        ASSERT_TRUE(Insert(map, base + 0x40000000)); // another stripe, keeps the region alive
        const size_t before = map.SumOverhead();
        std::vector<uint64_t> resident;
        for (uint64_t k = 0; k < 4; ++k)
        {
            resident.push_back(base + k * kNode + 0x100);
            ASSERT_TRUE(InsertAsTheAllocator(map, resident.back()));
        }
        for (int round = 0; round < 3; ++round)
            for (uint64_t k = 0; k < 4; ++k)
            {
                const uint64_t a = base + k * kNode + 0x200 + 16 * uint64_t(round);
                ASSERT_TRUE(InsertAsTheAllocator(map, a));
                EXPECT_TRUE(map.Contains(Address(a)));
                ASSERT_TRUE(RemoveAsTheAllocator(map, a));
                EXPECT_FALSE(map.Contains(Address(a)));
            }
        for (uint64_t a : resident)
            EXPECT_TRUE(map.KnowsLevel3Of(Address(a))) << "start " << start << " block " << std::hex << a;

        // A fifth node takes the first one's entry; releasing the first
        // node forgets nothing it should keep, and its path made again is
        // known again.
        const uint64_t fifth = base + 4 * kNode + 0x100;
        ASSERT_TRUE(InsertAsTheAllocator(map, fifth));
        EXPECT_FALSE(map.KnowsLevel3Of(Address(resident[0])));
        EXPECT_TRUE(map.KnowsLevel3Of(Address(fifth)));
        ASSERT_TRUE(RemoveAsTheAllocator(map, fifth));
        ASSERT_TRUE(RemoveAsTheAllocator(map, resident[1])); // releases the second node
        EXPECT_FALSE(map.KnowsLevel3Of(Address(resident[1])));
        EXPECT_FALSE(map.Contains(Address(resident[1])));
        ASSERT_TRUE(InsertAsTheAllocator(map, resident[1]));
        EXPECT_TRUE(map.KnowsLevel3Of(Address(resident[1])));
        for (uint64_t a : resident)
        {
            EXPECT_TRUE(map.Contains(Address(a)));
            EXPECT_TRUE(RemoveAsTheAllocator(map, a));
            EXPECT_FALSE(RemoveAsTheAllocator(map, a));
        }
        EXPECT_EQ(map.SumOverhead(), before);
        EXPECT_TRUE(Remove(map, base + 0x40000000));
    }
}

// One thread earns the bias of a stripe; another steps into the same leaf
// words in bursts, withdrawing the bias each time while the owner keeps
// going. A lost update would leave a bit or a node count wrong.
TEST(AllocationBitmap, BiasedStripeStaysExactWhenAnotherThreadStepsIn)
{
    AllocationBitmap map;
    const uint64_t base = (uint64_t(5) << 32) | 0x02000000;
    ASSERT_TRUE(Insert(map, base + 0x01000000)); // keeps the region and upper nodes alive
    const size_t overhead = map.SumOverhead();
    std::atomic<bool> warmedUp{false}, done{false};
    std::atomic<int> failures{0};
    auto churn = [&](uint64_t first) {
        for (int k = 0; k < 64; ++k)
            if (!Insert(map, first + 32 * k))
                ++failures;
        for (int k = 0; k < 64; ++k)
            if (!Remove(map, first + 32 * k))
                ++failures;
    };
    std::thread owner([&] {
        for (int i = 0; i < 100; ++i)
            churn(base);
        warmedUp = map.IsBiased(Address(base));
        while (!done)
            churn(base);
    });
    std::thread visitor([&] {
        while (!warmedUp && !done)
            std::this_thread::yield();
        for (int burst = 0; burst < 40; ++burst)
        {
            churn(base + 16);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done = true;
    });
    owner.join();
    visitor.join();
    EXPECT_TRUE(warmedUp);
    EXPECT_EQ(failures, 0);
    for (int k = 0; k < 128; ++k)
        EXPECT_FALSE(map.Contains(Address(base + 16 * k)));
    EXPECT_EQ(map.SumOverhead(), overhead);
    EXPECT_TRUE(Remove(map, base + 0x01000000));
}

// The bias goes to the thread that now uses a stripe: while the first
// holder still lives but has moved on, and after it has ended.
TEST(AllocationBitmap, BiasMovesToTheThreadNowUsingTheStripe)
{
    AllocationBitmap map;
    const uint64_t base = (uint64_t(6) << 32) | 0x02000000;
    auto churnUntilBiased = [&] {
        for (int round = 0; round < 200; ++round)
        {
            for (int k = 0; k < 64; ++k)
            {
                Insert(map, base + 16 * k);
                Remove(map, base + 16 * k);
            }
            if (map.IsBiased(Address(base)))
                return true;
        }
        return false;
    };
    std::atomic<bool> firstReady{false}, secondDone{false};
    bool first = false, second = false;
    std::thread firstThread([&] {
        first = churnUntilBiased();
        firstReady = true;
        while (!secondDone)
            std::this_thread::yield();
    });
    while (!firstReady)
        std::this_thread::yield();
    std::thread secondThread([&] {
        second = churnUntilBiased();
        secondDone = true;
    });
    secondThread.join();
    firstThread.join();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_TRUE(churnUntilBiased());
    for (int k = 0; k < 64; ++k)
        EXPECT_FALSE(map.Contains(Address(base + 16 * k)));
}

// The system heap gives each thread an arena of 64 MB heaps, mapped near
// each other: two threads working in turns on heaps up to 2 GB apart never
// share a stripe, so each gets the bias of its own. The main heap lies at a
// random distance from them: its range gets a stripe of its own as well,
// whichever arena's range names the same one, and its blocks stay exact.
TEST(AllocationBitmap, ThreadsOnDifferentHeapsEachGetTheBias)
{
    const uint64_t pairs[][2] = {
        {0x7f0018000000ull, 0x7f005c000000ull},
        {0x7f0018000000ull, 0x7f001c000000ull},
        {0x7f0000000000ull, 0x7f007c000000ull},
        {0x55efa5b52000ull, 0x7f2aa4000000ull}, // main heap and arena, both naming stripe 18
        {0x7f2aa4000000ull, 0x55efa5b52000ull},
    };
    for (const auto& heaps : pairs)
    {
        AllocationBitmap map;
        std::atomic<int> turn{0};
        bool biased[2] = {false, false};
        auto work = [&](int me) {
            const uint64_t base = heaps[me] + 0x1230;
            for (int step = 0; step < 5000; ++step)
            {
                while (turn.load() != me)
                    std::this_thread::yield();
                Insert(map, base);
                Remove(map, base);
                turn.store(1 - me);
            }
            biased[me] = map.IsBiased(Address(base));
        };
        std::thread a(work, 0), b(work, 1);
        a.join();
        b.join();
        EXPECT_TRUE(biased[0]) << std::hex << heaps[0];
        EXPECT_TRUE(biased[1]) << std::hex << heaps[1];
        for (uint64_t heap : heaps)
        {
            EXPECT_FALSE(map.Contains(Address(heap + 0x1230)));
            ASSERT_TRUE(Insert(map, heap + 0x1240));
        }
        for (uint64_t heap : heaps)
        {
            EXPECT_TRUE(map.Contains(Address(heap + 0x1240)));
            EXPECT_TRUE(Remove(map, heap + 0x1240));
            EXPECT_FALSE(map.Contains(Address(heap + 0x1240)));
        }
    }
}

TEST(VelmoDefaultAllocator, HeadersStatisticsAndExactOwnership)
{
    DefaultAllocator a("TEST_DEFAULT");
    const size_t baseOverhead = a.GetOverheadBytes();
    char* p = static_cast<char*>(a.Allocate(100, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // The system heap's blocks are 16-byte aligned, so the 8-byte header
    // needs 8 bytes of marked padding before it for 16-byte user alignment.
    EXPECT_EQ(Peek<uint64_t>(p - 8), (uint64_t(100) << 1) | 1);
    EXPECT_EQ(Peek<int32_t>(p - 12), 8);
    EXPECT_EQ(Peek<unsigned char>(p - 16), 0xAA);
    EXPECT_EQ(a.GetPtrSize(p), 100u);
    EXPECT_EQ(a.GetAllocatedBytes(), 100u);
    EXPECT_EQ(a.GetReservedBytes(), 123u);
    EXPECT_EQ(a.GetAllocationCount(), 1);
    EXPECT_TRUE(a.Contains(p));
    EXPECT_FALSE(a.Contains(p + 16));

    char* q = static_cast<char*>(a.Allocate(40, 64));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 64, 0u);
    if (Peek<uint64_t>(q - 8) & 1)
    {
        int32_t padding = Peek<int32_t>(q - 12);
        EXPECT_EQ(Peek<unsigned char>(q - 8 - padding), 0xAA);
    }
    int onStack = 0;
    void* fromMalloc = malloc(32);
    EXPECT_FALSE(a.TryDeallocate(&onStack));
    EXPECT_FALSE(a.TryDeallocate(fromMalloc));
    EXPECT_FALSE(a.Contains(fromMalloc));
    free(fromMalloc);

    memset(p, 9, 100);
    p = static_cast<char*>(a.Reallocate(p, 5000, 32));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p[i], 9);
    EXPECT_EQ(a.GetAllocatedBytes(), 5040u);
    EXPECT_EQ(a.GetPeakAllocatedBytes(), 5040u);
    EXPECT_TRUE(a.TryDeallocate(p));
    EXPECT_TRUE(a.TryDeallocate(q));
    EXPECT_EQ(a.GetAllocationCount(), 0);
    EXPECT_EQ(a.GetAllocatedBytes(), 0u);
    // Tree nodes were released again (the region root stays).
    EXPECT_LE(a.GetOverheadBytes(), baseOverhead + 1032u * a.GetRegionCount());
}

// A block with a large alignment keeps its bytes behind a long padding; a
// reallocation to a small alignment must still carry all of them over.
TEST(VelmoDefaultAllocator, ReallocationToASmallerAlignmentKeepsTheBytes)
{
    DefaultAllocator a("TEST_DEFAULT");
    for (int i = 0; i < 16; ++i)
    {
        const size_t size = 150 + size_t(i) * 8;
        unsigned char* p = static_cast<unsigned char*>(a.Allocate(200, 256));
        ASSERT_NE(p, nullptr);
        for (int k = 0; k < 200; ++k)
            p[k] = static_cast<unsigned char>(k * 3 + i);
        p = static_cast<unsigned char*>(a.Reallocate(p, size, 16));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(a.GetPtrSize(p), size);
        for (size_t k = 0; k < size && k < 200; ++k)
            ASSERT_EQ(p[k], static_cast<unsigned char>(k * 3 + i)) << k;
        EXPECT_TRUE(a.TryDeallocate(p));
    }
    EXPECT_EQ(a.GetAllocationCount(), 0);
}

TEST(VelmoDefaultAllocator, ManyThreadsAllocateAndFreeEachOthersBlocks)
{
    DefaultAllocator a("TEST_DEFAULT");
    const int kThreads = 4, kPerThread = 3000;
    std::vector<std::vector<void*>> blocks(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                blocks[t].push_back(a.Allocate(16 + (i % 300), 16));
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(a.GetAllocationCount(), kThreads * kPerThread);
    threads.clear();
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (void* p : blocks[(t + 1) % kThreads])
                EXPECT_TRUE(a.TryDeallocate(p));
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(a.GetAllocationCount(), 0);
    EXPECT_EQ(a.GetAllocatedBytes(), 0u);
}

// Blocks of two default allocators made on another thread, with alignments
// up to the largest the memory manager passes on: each allocator owns
// exactly its own blocks, frees them on any thread and leaves the other's
// alone, and a block freed once is no longer owned.
TEST(VelmoDefaultAllocator, OwnershipIsExactAcrossInstancesThreadsAndAlignments)
{
    DefaultAllocator a("TEST_A"), b("TEST_B");
    const int aligns[] = {16, 32, 64, 256, 4096, 1 << 16, 1 << 20, 1 << 30};
    const size_t sizes[] = {1, 100, 5000};
    struct Block
    {
        char* p;
        char* q; // b's
        size_t size;
        int align;
    };
    std::vector<Block> blocks;
    std::thread maker([&] {
        for (int align : aligns)
            for (size_t size : sizes)
                if (align < (1 << 30) || size == 1) // one block of the largest alignment
                    blocks.push_back({static_cast<char*>(a.Allocate(size, align)), static_cast<char*>(b.Allocate(size, align)), size, align});
    });
    maker.join();
    for (const Block& k : blocks)
    {
        ASSERT_NE(k.p, nullptr);
        ASSERT_NE(k.q, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(k.p) % uintptr_t(k.align), 0u) << k.align;
        EXPECT_EQ(a.GetPtrSize(k.p), k.size);
        memset(k.p, 1, k.size);
        if (Peek<uint64_t>(k.p - 8) & 1)
            EXPECT_EQ(Peek<unsigned char>(k.p - 8 - Peek<int32_t>(k.p - 12)), 0xAA);
        EXPECT_TRUE(a.Contains(k.p));
        EXPECT_FALSE(b.Contains(k.p));
        EXPECT_TRUE(b.Contains(k.q));
        EXPECT_FALSE(a.Contains(k.q));
        EXPECT_FALSE(a.Contains(k.p + 16));
    }
    EXPECT_EQ(a.GetAllocationCount(), int(blocks.size()));
    for (const Block& k : blocks)
    {
        EXPECT_FALSE(b.TryDeallocate(k.p));
        EXPECT_TRUE(a.TryDeallocate(k.p));
        EXPECT_FALSE(a.TryDeallocate(k.p));
        EXPECT_FALSE(a.TryDeallocate(k.q));
        EXPECT_TRUE(b.TryDeallocate(k.q));
    }
    EXPECT_EQ(a.GetAllocationCount(), 0);
    EXPECT_EQ(b.GetAllocationCount(), 0);
    EXPECT_EQ(a.GetAllocatedBytes(), 0u);
    EXPECT_EQ(b.GetReservedBytes(), 0u);
}

TEST(IphoneNewLabelAllocator, OwnsExactlyWhatItHandedOut)
{
    IphoneNewLabelAllocator a;
    void* p = a.Allocate(24, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(a.Contains(p));
    EXPECT_GE(a.GetPtrSize(p), 24u);
    void* foreign = malloc(24);
    int onStack = 0;
    EXPECT_FALSE(a.Contains(foreign));
    EXPECT_FALSE(a.Contains(&onStack));
    EXPECT_FALSE(a.Contains(static_cast<char*>(p) + 16));
    EXPECT_EQ(a.GetPtrSize(foreign), 0u);
    EXPECT_FALSE(a.TryDeallocate(foreign));
    free(foreign);
    memset(p, 4, 24);
    void* q = a.Reallocate(p, 4000, 64);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 64, 0u);
    EXPECT_EQ(static_cast<char*>(q)[23], 4);
    EXPECT_TRUE(a.Contains(q));
    EXPECT_TRUE(a.TryDeallocate(q));
    EXPECT_FALSE(a.Contains(q));
    EXPECT_EQ(a.GetAllocatedBytes(), 0u);
}

TEST(DebugAllocator, BlocksEndBeforeAGuardPage)
{
    DebugAllocator a("ALLOC_DEBUG", DebugAllocator::kProtectNoAccess);
    const size_t page = a.GetPageSize();
    struct Case { size_t size; int align; } cases[] = {{1, 16}, {4096, 16}, {100, 64}, {5000, 32}};
    for (const Case& c : cases)
    {
        char* p = static_cast<char*>(a.Allocate(c.size, c.align));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % size_t(c.align), 0u);
        uintptr_t end = reinterpret_cast<uintptr_t>(p) + c.size;
        uintptr_t guard = (end + page - 1) & ~(page - 1);
        EXPECT_LT(guard - end, size_t(c.align));
        EXPECT_TRUE(a.Contains(p));
        EXPECT_EQ(a.GetPtrSize(p), c.size);
        memset(p, 1, c.size);
        a.Deallocate(p);
        EXPECT_FALSE(a.Contains(p));
    }
    EXPECT_EQ(a.GetAllocationCount(), 0);
    EXPECT_EQ(a.GetReservedBytes(), 0u);
}

TEST(DebugAllocator, ReallocationKeepsTheBytesAndRefusesForeignBlocks)
{
    DebugAllocator a("ALLOC_DEBUG", DebugAllocator::kProtectNoAccess);
    char* p = static_cast<char*>(a.Allocate(100, 16));
    ASSERT_NE(p, nullptr);
    memset(p, 7, 100);
    char* q = static_cast<char*>(a.Reallocate(p, 5000, 64));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 64, 0u);
    EXPECT_EQ(q[0], 7);
    EXPECT_EQ(q[99], 7);
    EXPECT_FALSE(a.Contains(p));

    // A block it never handed out, behind a header that claims a megabyte:
    // no size is read from it and nothing is copied.
    alignas(16) unsigned char foreign[64] = {};
    const uint64_t claimed = 1 << 20;
    memcpy(foreign, &claimed, sizeof(claimed));
    const uint32_t marker = 0xD09F00D;
    memcpy(foreign + 12, &marker, sizeof(marker));
    EXPECT_EQ(a.Reallocate(foreign + 16, 200, 16), nullptr);
    EXPECT_EQ(a.GetAllocationCount(), 1);
    a.Deallocate(q);
    EXPECT_EQ(a.GetAllocationCount(), 0);
}

TEST(DebugAllocatorDeathTest, ReadingPastTheBlockFaults)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DebugAllocator a("ALLOC_DEBUG", DebugAllocator::kProtectNoAccess);
    volatile char* p = static_cast<volatile char*>(a.Allocate(4096, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_DEATH({ (void)p[4096 + 0]; }, "");
    a.Deallocate(const_cast<char*>(p));
}
