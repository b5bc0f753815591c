/*
 * Covers a linear allocator that serves several threads from a limited number of fixed-size
 * blocks. Requests are placed one after another in the current block; a block is used again only
 * when its allocations are all freed, and what finds no room goes to an overflow allocator and is
 * counted. OnFrameEnd ages the allocations over four frames so that leaks get reported.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "AllocatorTestUtilities.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"

namespace
{
const int kBlock = 4096;
}

TEST(ThreadsafeLinearAllocator, ExactFitStaysInTheBlockOneByteMoreOverflows)
{
    ThreadsafeLinearAllocator linear(kBlock, 4, "TEST_LINEAR");
    // A request needs 31 bytes on top of its size at alignment 16. Here that is 4064 + 31 = 4095,
    // just below 4096; one byte more needs 4096 and overflows.
    const size_t fits = kBlock - (16 + 15) - 1; // needed must stay below the block size
    void* a = linear.Allocate(fits, 16);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(linear.Contains(a));
    EXPECT_EQ(linear.GetOverflowCount(), 0);
    EXPECT_EQ(linear.GetPtrSize(a), fits);
    linear.Deallocate(a);

    void* b = linear.Allocate(fits + 1, 16);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(linear.GetOverflowCount(), 1);
    memset(b, 3, fits + 1);
    linear.Deallocate(b);
    EXPECT_EQ(linear.GetOverflowCount(), 0);
}

TEST(ThreadsafeLinearAllocator, BlocksAreReusedOnlyOnceEmpty)
{
    ThreadsafeLinearAllocator linear(kBlock, 2, "TEST_LINEAR");
    std::vector<void*> first;
    for (int i = 0; i < 3; ++i)
        first.push_back(linear.Allocate(1000, 16)); // 1031 bytes each: three fit
    EXPECT_EQ(linear.GetBlockCount(), 1);
    // Three allocations use 3093 bytes and a fourth would need 4124, past the 4096 of block 0.
    void* second = linear.Allocate(1000, 16); // opens block 1
    EXPECT_EQ(linear.GetBlockCount(), 2);
    EXPECT_EQ(linear.GetCurrentBlockIndex(), 1);
    EXPECT_EQ(linear.GetReservedBytes(), size_t(2 * kBlock));
    void* more[2] = {linear.Allocate(1000, 16), linear.Allocate(1000, 16)};
    // Both blocks hold live allocations: the next request overflows.
    void* overflow = linear.Allocate(1000, 16);
    EXPECT_EQ(linear.GetOverflowCount(), 1);
    EXPECT_EQ(linear.GetCurrentBlockIndex(), -1);

    // A block that empties while there is no current block becomes current.
    for (void* p : first)
        linear.Deallocate(p);
    EXPECT_EQ(linear.GetCurrentBlockIndex(), 0);
    // An emptied block starts over at its beginning, which gives the first address again.
    void* reused = linear.Allocate(1000, 16);
    EXPECT_EQ(reused, first[0]);
    for (void* p : {second, more[0], more[1], overflow, reused})
        linear.Deallocate(p);
    EXPECT_EQ(linear.GetAllocatedBytes(), 0u);
}

TEST(ThreadsafeLinearAllocator, FreesFromOtherThreadsAndConcurrentUse)
{
    ThreadsafeLinearAllocator linear(64 * 1024, 8, "TEST_LINEAR");
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t] {
            std::vector<unsigned char*> mine;
            for (int i = 0; i < 2000; ++i)
            {
                // Sizes run from 16 to 515 bytes and a thread holds at most 21 blocks, so the four
                // together need at most 84 * 546 = 45864 bytes. That is less than one 65536-byte
                // block, and no overflow is expected.
                size_t size = 16 + (i * 7 + t) % 500;
                unsigned char* p = static_cast<unsigned char*>(linear.Allocate(size, 16));
                // Each thread writes its own value, never 0, so memory given to two threads at
                // once can show up in the first byte.
                memset(p, t + 1, size);
                mine.push_back(p);
                if (mine.size() > 20)
                {
                    unsigned char* q = mine.front();
                    if (q[0] != t + 1)
                        ++bad;
                    linear.Deallocate(q);
                    mine.erase(mine.begin());
                }
            }
            for (unsigned char* q : mine)
                if (q[0] != t + 1)
                    ++bad;
            // Handed to another thread for freeing.
            std::thread([&] {
                // The vector is borrowed by reference; the join keeps it alive until the last
                // free.
                for (unsigned char* q : mine)
                    linear.Deallocate(q);
            }).join();
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(linear.GetAllocatedBytes(), 0u);
    EXPECT_EQ(linear.GetOverflowCount(), 0);
}

TEST(ThreadsafeLinearAllocator, OldAllocationsWarnOnceAndDoubleFreesAreReported)
{
    ThreadsafeLinearAllocator linear(kBlock, 2, "TEST_LINEAR");
    ConsoleText console;
    void* old = linear.Allocate(64, 16);
    for (int frame = 0; frame < 3; ++frame)
        linear.OnFrameEnd(false);
    EXPECT_FALSE(console.Has("more than 4 frames old"));
    linear.OnFrameEnd(false); // the allocation's frame slot comes round again
    EXPECT_EQ(console.Count("Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak"), 1u);
    // Eight frame ends in all: the slot comes round a second time without another warning.
    for (int frame = 0; frame < 4; ++frame)
        linear.OnFrameEnd(false);
    EXPECT_EQ(console.Count("more than 4 frames old"), 1u);

    // This call reports the leak but leaves the block valid, so the first free below logs nothing.
    linear.OnFrameEnd(true);
    EXPECT_EQ(console.Count("Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance"), 1u);

    linear.Deallocate(old);
    EXPECT_FALSE(console.Has("Invalid memory pointer"));
    linear.Deallocate(old);
    EXPECT_TRUE(console.Has("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!"));
}
