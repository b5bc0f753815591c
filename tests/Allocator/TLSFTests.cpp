/*
 * Checks the TLSF heap inside malloc'd buffers: the smallest pool it accepts, alignment and block
 * sizes under a long mix of allocations and frees, and resizing in place or by moving. Create puts
 * its bookkeeping into the buffer itself and returns the handle that the other calls take. Check
 * returns 0 for a consistent heap, and WalkPool visits the blocks to show that freed neighbours
 * have merged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "AllocatorTestUtilities.h"
#include "Runtime/Allocator/TLSF.h"

namespace
{
// Owns the raw memory of a heap. The control structure lies inside it, so the handle from Create
// is dead once the Pool goes out of scope.
struct Pool
{
    explicit Pool(size_t n) : memory(static_cast<char*>(malloc(n))), size(n) {}
    ~Pool() { free(memory); }
    char* memory;
    size_t size;
};
}

TEST(TLSF, RefusesPoolsBelowTheFloor)
{
    EXPECT_EQ(tlsf::MinimumPoolSize(), 6576u);
    Pool pool(8192);
    ConsoleText console;
    EXPECT_EQ(tlsf::Create(pool.memory, 6575), nullptr);
    EXPECT_TRUE(console.Has("tlsf_create: Pool size must be at least 6576 bytes.\n"));
    void* control = tlsf::Create(pool.memory, 6576);
    ASSERT_NE(control, nullptr);
    void* p = tlsf::Memalign(control, 8, 24);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(tlsf::Memalign(control, 8, 24), nullptr); // the one minimum block is taken
}

TEST(TLSF, AlignedBlocksStayConsistentThroughMixedUse)
{
    Pool pool(1 << 20);
    void* control = tlsf::Create(pool.memory, pool.size);
    ASSERT_NE(control, nullptr);
    std::vector<void*> live;
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (int i = 0; i < 4000; ++i)
    {
        seed = seed * 1103515245u + 12345u;
        if (live.empty() || (seed >> 16) % 3 != 0)
        {
            size_t align = size_t(8) << ((seed >> 8) % 5); // 8 .. 128
            size_t size = 1 + (seed >> 4) % 3000;
            void* p = tlsf::Memalign(control, align, size);
            // About two steps in three allocate, some 1500 bytes on average, which outgrows the 1
            // MiB pool within 4000 steps; a null is then a valid answer and is not recorded.
            if (!p)
                continue;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
            EXPECT_GE(tlsf::BlockSize(p), size);
            memset(p, 0x5C, size);
            live.push_back(p);
        }
        else
        {
            size_t k = (seed >> 3) % live.size();
            tlsf::Free(control, live[k]);
            // The order of live blocks does not matter, so the last entry fills the gap.
            live[k] = live.back();
            live.pop_back();
        }
    }
    EXPECT_EQ(tlsf::Check(control), 0);
    size_t usedBlocks = 0;
    tlsf::WalkPool(control, [](void*, size_t, int used, void* user) { *static_cast<size_t*>(user) += used ? 1 : 0; }, &usedBlocks);
    EXPECT_EQ(usedBlocks, live.size());
    for (void* p : live)
        tlsf::Free(control, p);
    EXPECT_EQ(tlsf::Check(control), 0);
    // Everything merged back into one free block spanning the pool.
    size_t blocks = 0;
    tlsf::WalkPool(control, [](void*, size_t, int, void* user) { ++*static_cast<size_t*>(user); }, &blocks);
    EXPECT_EQ(blocks, 1u);
}

TEST(TLSF, ReallocGrowsInPlaceIntoFreeSpaceAndMovesForAlignment)
{
    Pool pool(64 * 1024);
    void* control = tlsf::Create(pool.memory, pool.size);
    char* p = static_cast<char*>(tlsf::Memalign(control, 16, 100));
    for (int i = 0; i < 100; ++i)
        p[i] = char(i);
    char* grown = static_cast<char*>(tlsf::ReallocAligned(control, p, 16, 2000));
    EXPECT_EQ(grown, p); // the following free block was taken in
    char* moved = static_cast<char*>(tlsf::ReallocAligned(control, grown, 4096, 2000));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(moved) % 4096, 0u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(moved[i], char(i));
    EXPECT_EQ(tlsf::ReallocAligned(control, moved, 16, 0), nullptr); // size 0 frees
    EXPECT_EQ(tlsf::Check(control), 0);
    // A null block makes this a plain allocation, and 1 MiB cannot fit into 64 KiB.
    EXPECT_EQ(tlsf::ReallocAligned(control, nullptr, 16, 1 << 20), nullptr); // does not fit
}
