/*
 * Exercises the building blocks that sit on top of the labelled allocators: pools of equal blocks,
 * slots with columns that grow along with them, several arrays packed into one allocation, and
 * pages that feed linear buffers. The tests drive an object over a point where it must grow or
 * refuse, then compare exact counts, sizes or addresses. Several capture console text to see that
 * a refusal is reported. The page tests draw on the process-wide manager, two of them from several
 * threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "AllocatorTestUtilities.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/FixedBlockPool.h"
#include "Runtime/Allocator/GroupedAllocation.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Allocator/SlotAllocator.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"

TEST(FixedBlockPool, SizesAreRaisedAndBubblesHoldAtLeastOneBlock)
{
    // In the first case a block of 4 becomes 8 and a bubble of 5000 becomes 8192, which holds 8192
    // / 8 = 1024 blocks. In the third, 4096 / 352 gives 11 blocks and leaves 224 bytes over.
    struct Case { uint32_t block, bubble, expectedBlock, expectedBubble, perBubble; } cases[] = {
        {4, 5000, 8, 8192, 1024},
        {32, 4096, 32, 4096, 128},
        {352, 4096, 352, 4096, 11},
        {6000, 1000, 6000, 8192, 1}, // a bubble smaller than a block is raised to hold one
    };
    for (const Case& c : cases)
    {
        FixedBlockPool pool(kMemPoolAlloc, false, "test", c.block, c.bubble, 16);
        EXPECT_EQ(pool.GetBlockSize(), c.expectedBlock);
        EXPECT_EQ(pool.GetBubbleSize(), c.expectedBubble);
        EXPECT_EQ(pool.GetBlocksPerBubble(), c.perBubble);
        void* p = pool.Allocate();
        ASSERT_NE(p, nullptr);
        // Writes the raised block size, not the requested one, since the whole block belongs to
        // the caller.
        memset(p, 1, c.expectedBlock);
        EXPECT_EQ(pool.GetBubbleCount(), 1u);
    }
}

TEST(FixedBlockPool, BubblesAreTakenOnlyWhenTheFreeListRunsDry)
{
    FixedBlockPool pool(kMemPoolAlloc, false, "test", 1024, 4096, 16);
    std::vector<void*> blocks;
    // A bubble of 4096 bytes holds four blocks of 1024, so these four use it up and the fifth
    // needs a second bubble.
    for (int i = 0; i < 4; ++i)
        blocks.push_back(pool.Allocate());
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
    EXPECT_EQ(static_cast<char*>(blocks[1]) - static_cast<char*>(blocks[0]), 1024);
    blocks.push_back(pool.Allocate());
    EXPECT_EQ(pool.GetBubbleCount(), 2u);
    // A freed block is handed out again before anything else, so the next Allocate returns the
    // same address.
    pool.Deallocate(blocks[2]);
    EXPECT_EQ(pool.Allocate(), blocks[2]);
    pool.Deallocate(nullptr);

    ConsoleText console;
    EXPECT_EQ(pool.Allocate(1025), nullptr);
    EXPECT_TRUE(console.Has("requested larger amount than block size! requested: 1025, blocksize: 1024"));

    // Gives up the bubbles although blocks are still out; the pointers in the vector are dead from
    // here on.
    pool.Clear();
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
    // With no bubble left and growth forbidden there is nothing to hand out, so Allocate returns
    // nullptr until growth is allowed again.
    pool.SetMayGrow(false);
    EXPECT_EQ(pool.Allocate(), nullptr);
    pool.SetMayGrow(true);
    EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
}

TEST(FixedBlockPool, ThePoolListExistsWhileTheRuntimeIsInitialised)
{
    FixedBlockPool pool(kMemPoolAlloc, false, "mempoolalloc", 32, 32768, 16);
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    // Read after the initialisations, because other code may have registered pools by then.
    int before = GetRegisteredFixedBlockPoolCount();
    EXPECT_TRUE(RegisterFixedBlockPool(&pool));
    EXPECT_EQ(GetRegisteredFixedBlockPoolCount(), before + 1);
    // Cleanup takes the list away along with its entries, so the count is 0 and a later
    // registration is refused.
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    EXPECT_EQ(GetRegisteredFixedBlockPoolCount(), 0);
    ConsoleText console;
    EXPECT_FALSE(RegisterFixedBlockPool(&pool));
}

TEST(SlotAllocator, GrowsByDoublingAndResetsColumns)
{
    SlotAllocator slots;
    // The columns are declared after slots and are therefore destroyed before it. The second
    // argument is the value a slot starts with each time it is handed out.
    SlotBitColumn visible(slots, 1);
    SlotBitColumn dirty(slots, 0);
    SlotBitColumn shared(slots, 1, true);
    SlotDataColumn<int64_t> bounds(slots, 0);
    SlotDataColumn<int32_t> index(slots, -1);

    // Capacity doubles only when the slots are used up: slot 3 still fits in 4, and slot 4 raises
    // it to 8.
    struct Step { int slot, capacity; } steps[] = {{0, 1}, {1, 2}, {2, 4}, {3, 4}, {4, 8}};
    for (const Step& s : steps)
    {
        EXPECT_EQ(slots.Allocate(), s.slot);
        EXPECT_EQ(slots.GetCapacity(), s.capacity);
        EXPECT_TRUE(visible.Get(s.slot));
        EXPECT_FALSE(dirty.Get(s.slot));
        EXPECT_EQ(bounds[s.slot], 0);
        EXPECT_EQ(index[s.slot], -1);
    }
    EXPECT_EQ(visible.GetCount(), 5);
    EXPECT_EQ(slots.GetSharedCount(), 5);

    index[1] = 42;
    dirty.Set(1, true);
    visible.Set(1, false); // cleared meanwhile: freeing leaves the count alone
    EXPECT_EQ(visible.GetCount(), 4);
    // Freeing lowers a column's count only if the slot's bit is set: dirty goes from 1 to 0, while
    // visible stays at 4.
    slots.Free(1);
    EXPECT_EQ(visible.GetCount(), 4);
    EXPECT_EQ(dirty.GetCount(), 0);
    EXPECT_EQ(slots.GetSharedCount(), 4);
    EXPECT_EQ(slots.Allocate(), 1); // reused first
    // The 42 written by the slot's former owner must not reach the new one.
    EXPECT_EQ(index[1], -1);
    EXPECT_TRUE(visible.Get(1));
    EXPECT_FALSE(dirty.Get(1));

    for (int i = 5; i < 70; ++i)
        EXPECT_EQ(slots.Allocate(), i);
    // Slots 0 to 69 need room for 70, which is more than 64, so doubling ends at 128.
    EXPECT_EQ(slots.GetCapacity(), 128);
    EXPECT_EQ(visible.GetCount(), 70);
    EXPECT_EQ(index[69], -1);

    int32_t table[1024];
    FillWithMinusOne(table, 1024);
    EXPECT_EQ(table[0], -1);
    EXPECT_EQ(table[1023], -1);
}

TEST(SlotAllocator, AColumnThatCannotGrowRefusesTheSlot)
{
    SlotAllocator slots;
    SlotDataColumn<int32_t> index(slots, -1);
    // An element no allocation can hold: the memory manager refuses the
    // column's array outright.
    void* huge = nullptr;
    const char fill = 0;
    slots.RegisterDataColumn(SIZE_MAX - 64, &huge, &fill, nullptr);
    {
        ConsoleText console;
        // One column that cannot grow makes the whole request fail. The capacity stays 0, even
        // though the index column could have grown.
        EXPECT_EQ(slots.Allocate(), -1);
        EXPECT_TRUE(console.Has("SlotAllocator: the columns could not grow to 1 slots."));
    }
    EXPECT_EQ(slots.GetCapacity(), 0);
    EXPECT_EQ(huge, nullptr);

    // Once the column is gone the same request succeeds and gives slot 0, so the failed attempt
    // used up no slot.
    slots.UnregisterDataColumn(&huge);
    EXPECT_EQ(slots.Allocate(), 0);
    EXPECT_EQ(slots.GetCapacity(), 1);
    EXPECT_EQ(index[0], -1);
}

TEST(SlotAllocator, ASlotGivenBackTwiceGoesToOneOwnerOnly)
{
    SlotAllocator slots;
    SlotBitColumn visible(slots, 1);
    SlotDataColumn<int32_t> index(slots, -1);
    EXPECT_EQ(slots.Allocate(), 0);
    EXPECT_EQ(slots.Allocate(), 1);
    slots.Free(1);
    {
        ConsoleText console;
        slots.Free(1);
        EXPECT_TRUE(console.Has("SlotAllocator::Free: the slot was already given back."));
    }
    EXPECT_EQ(visible.GetCount(), 1);
    // The second free left the free list alone: the next two slots differ.
    const int first = slots.Allocate();
    const int second = slots.Allocate();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    index[first] = 7;
    EXPECT_EQ(index[second], -1);
    EXPECT_EQ(visible.GetCount(), 3);
}

TEST(GroupedAllocation, LaysOutArraysAndLinksThem)
{
    struct Header
    {
        float* values;
        int count;
    };
    GroupedAllocation::Builder b;
    GroupedAllocation::Init(b);
    char* bytes = nullptr;
    int* ints = nullptr;
    Header* headers = nullptr;
    char* empty = nullptr;
    EXPECT_EQ(GroupedAllocation::AddArray(b, &bytes, -1, 1, 12, 4), 0);
    // The first array fills bytes 0 to 11. This one needs 16-byte alignment, so its offset goes
    // from 12 to 16 and the whole block's alignment rises with it.
    EXPECT_EQ(GroupedAllocation::AddArray(b, &ints, -1, 4, 3, 16), 1);
    EXPECT_EQ(b.entries[1].offset, 16u);
    EXPECT_EQ(b.alignment, 16u);
    int headerIndex = GroupedAllocation::AddArray(b, &headers, -1, sizeof(Header), 1, 8);
    GroupedAllocation::AlignNextTo64(b);
    EXPECT_EQ(b.totalSize % 64, 0u);
    EXPECT_EQ(b.alignment, 64u);
    // With a parent index, the pointer argument is an offset inside the parent's element.
    // AllocateAll writes the array's address there, so headers->values is set once the header has
    // its place.
    GroupedAllocation::AddArray(b, reinterpret_cast<void*>(offsetof(Header, values)), headerIndex, sizeof(float), 8, 16);
    GroupedAllocation::AddArray(b, &empty, -1, 4, 0, 4);

    // Fills in the registered pointers and makes a single allocation for all the arrays, so one
    // FreeWithLabel on the block releases them together.
    char* block = static_cast<char*>(GroupedAllocation::AllocateAll(b, kMemTempJobAlloc));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    EXPECT_EQ(bytes, block);
    EXPECT_EQ(reinterpret_cast<char*>(ints), block + 16);
    EXPECT_EQ(reinterpret_cast<char*>(headers->values), block + b.entries[3].offset);
    // The array asked for 16 only; it starts on 64 because AlignNextTo64 was called just before it
    // was added.
    EXPECT_EQ(b.entries[3].offset % 64, 0u);
    EXPECT_EQ(empty, block + b.totalSize); // the end of the previous data
    headers->values[7] = 1.0f;
    FreeWithLabel(block, kMemTempJobAlloc);

    // No entry 99 exists to serve as parent, so the array is refused with -1.
    EXPECT_EQ(GroupedAllocation::AddArray(b, &empty, 99, 4, 1, 4), -1);
}

TEST(PageAllocator, CountStaysExactWhenPagesAreRefused)
{
    PageAllocator pages("Test", kMemDefault);
    std::atomic<int> got{0};
    ConsoleText console;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Four threads ask for 8400 pages in total, which has to stay above kMaxPages for
            // refusals to happen. A refused request must not leave the count raised.
            for (int i = 0; i < 2100; ++i)
                if (pages.AllocatePage(64))
                    ++got;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(got.load(), PageAllocator::kMaxPages);
    EXPECT_EQ(pages.GetPageCount(), PageAllocator::kMaxPages);
    EXPECT_TRUE(console.Has("Test Page Allocator out of memory. Maximum allowed memory: 256.0 MB"));
    BaseAllocator* def = MemoryManager::GetAllocatorForLabel(kMemDefault);
    // Read while the pages are held, so freeing them must lower it by exactly one default block
    // per page.
    int before = def->GetAllocationCount();
    pages.FreeAllPages();
    EXPECT_EQ(pages.GetPageCount(), 0);
    EXPECT_EQ(def->GetAllocationCount(), before - PageAllocator::kMaxPages);
}

// A queue's extraction jobs take pages on worker threads (each with its own
// temporary stack) and the camera frees them all on its thread.
TEST(PageAllocator, TempPagesTakenOnAWorkerAreFreedOnAnotherThread)
{
    PageAllocator pages("Test", kMemTempAlloc);
    ConsoleText console;
    // Hands control back and forth: 1 means the worker has taken its pages, 2 means they have been
    // freed here. The wait keeps the worker attached during that free.
    std::atomic<int> step{0};
    // Starts at 1, so the 0 expected at the end can only come from the worker.
    size_t workerBytesAfterFree = 1;
    std::thread worker([&] {
        MemoryManager::AttachThread(64 * 1024);
        LinearPageBuffer buffer(pages);
        EXPECT_NE(buffer.Append(1000), nullptr);
        // 40000 bytes do not fit a standard page of 32768, so this takes a second page and the
        // count below is 2.
        EXPECT_NE(buffer.Append(40000), nullptr);
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
        workerBytesAfterFree = MemoryManager::GetAllocatorForLabel(kMemTempAlloc)->GetAllocatedBytes();
        MemoryManager::DetachThread();
    });
    while (step.load() != 1)
        std::this_thread::yield();
    EXPECT_EQ(pages.GetPageCount(), 2);
    pages.FreeAllPages();
    step = 2;
    worker.join();
    EXPECT_EQ(workerBytesAfterFree, 0u);
    EXPECT_FALSE(console.Has("Invalid memory pointer")) << console.Text();
}

TEST(LinearPageBuffer, StartsWithAPageAndMovesOnWhenFull)
{
    PageAllocator pages("Test", kMemDefault);
    LinearPageBuffer buffer(pages);
    EXPECT_EQ(pages.GetPageCount(), 1);
    EXPECT_EQ(buffer.pageSize, 32768);
    char* first = buffer.page;
    // 32000 of 32768 bytes leave 768, too few for the next 1000, which therefore start a new page.
    EXPECT_EQ(buffer.Append(32000), first);
    char* next = static_cast<char*>(buffer.Append(1000));
    EXPECT_NE(buffer.page, first);
    EXPECT_EQ(next, buffer.page);
    // A request above the standard page size gets a page of exactly its own size.
    buffer.Append(100000);
    EXPECT_EQ(buffer.pageSize, 100000);
    EXPECT_EQ(pages.GetPageCount(), 3);
    pages.Destroy();
    LinearPageBuffer cleared;
    EXPECT_EQ(cleared.page, nullptr);
}
