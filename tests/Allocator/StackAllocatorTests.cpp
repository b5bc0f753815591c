#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <atomic>
#include <thread>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "tests/Allocator/AllocatorTestUtilities.h"

TEST(StackAllocator, OutOfOrderFreesReturnSpaceWithTheLastBlock)
{
    StackAllocator stack(4096, kMemTempOverflow, "TEST_STACK");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    char* b = static_cast<char*>(stack.Allocate(100, 16));
    char* c = static_cast<char*>(stack.Allocate(100, 16));
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(stack.Contains(b));
    EXPECT_EQ(stack.GetAllocationCount(), 3);
    EXPECT_EQ(stack.GetOverheadBytes(), 48u);

    stack.Deallocate(b); // marked only
    char* d = static_cast<char*>(stack.Allocate(10, 16));
    EXPECT_GT(d, c);
    stack.Deallocate(d);
    stack.Deallocate(c); // pops c and the freed b beneath it
    char* e = static_cast<char*>(stack.Allocate(10, 16));
    EXPECT_EQ(e, b);
    stack.Deallocate(e);
    stack.Deallocate(a);
    EXPECT_EQ(stack.GetAllocatedBytes(), 0u);
    EXPECT_EQ(stack.GetAllocationCount(), 0);
    EXPECT_EQ(stack.Allocate(10, 16), a); // empty again
    EXPECT_EQ(stack.GetReservedBytes(), 4096u);
}

TEST(StackAllocator, ASecondFreeOfTheLastBlockChangesNothing)
{
    StackAllocator stack(4096, kMemTempOverflow, "TEST_STACK");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    char* b = static_cast<char*>(stack.Allocate(64, 16));
    ASSERT_TRUE(a && b);
    stack.Deallocate(b);
    stack.Deallocate(b);
    EXPECT_EQ(stack.GetAllocatedBytes(), 100u);
    EXPECT_EQ(stack.GetAllocationCount(), 1);
    EXPECT_TRUE(stack.Contains(a));
    stack.Deallocate(a);
    EXPECT_EQ(stack.GetAllocatedBytes(), 0u);
    EXPECT_EQ(stack.Allocate(10, 16), a);
}

TEST(StackAllocator, RequestsThatDoNotFitOverflowAndFreeThroughTheStack)
{
    StackAllocator stack(1024, kMemTempOverflow, "TEST_STACK");
    void* inside = stack.Allocate(64, 16);
    char* big = static_cast<char*>(stack.Allocate(4000, 16));
    ASSERT_NE(big, nullptr);
    EXPECT_FALSE(stack.InBlock(big));
    memset(big, 1, 4000);
    EXPECT_TRUE(stack.Contains(big)); // the overflow allocator owns it
    EXPECT_EQ(stack.GetPtrSize(big), 4000u);
    EXPECT_TRUE(stack.TryDeallocate(big));
    stack.Deallocate(inside);
    EXPECT_EQ(stack.GetAllocationCount(), 0);
}

TEST(StackAllocator, ReallocateStaysInPlaceOnlyWhenItFits)
{
    StackAllocator stack(4096, kMemTempOverflow, "TEST_STACK");
    char* a = static_cast<char*>(stack.Allocate(64, 16));
    memset(a, 7, 64);
    EXPECT_EQ(stack.Reallocate(a, 1000, 16), a); // last allocation grows in place
    char* b = static_cast<char*>(stack.Allocate(32, 16));
    EXPECT_EQ(stack.Reallocate(a, 500, 16), a); // shrinks in place below b
    char* moved = static_cast<char*>(stack.Reallocate(a, 2000, 16)); // not last: moves
    ASSERT_NE(moved, a);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(moved[i], 7);
    EXPECT_EQ(stack.GetPtrSize(moved), 2000u);
    stack.Deallocate(moved);
    stack.Deallocate(b);
    EXPECT_EQ(stack.GetAllocatedBytes(), 0u);
}

TEST(TLSAllocator, ForwardsToTheCallingThreadsStackOnly)
{
    ConsoleText console;
    const char* kSecondInstance = "Only one instance of the TLS allocator is allowed because of TLS implementation";
    TLSAllocator<StackAllocator> tls("TEST_TLS");
    // Whether the process-wide one lives depends on the tests run before;
    // one more instance beside this one is reported either way.
    const size_t before = console.Count(kSecondInstance);
    {
        TLSAllocator<StackAllocator> second("TEST_TLS_SECOND");
        EXPECT_EQ(console.Count(kSecondInstance), before + 1);
    }
    EXPECT_FALSE(tls.IsAvailable());
    EXPECT_EQ(tls.Allocate(16, 16), nullptr);
    EXPECT_FALSE(tls.TryDeallocate(reinterpret_cast<void*>(16)));

    void* storage = AllocateObjectWithLabel(sizeof(StackAllocator), kMemManager, 16, "", __LINE__);
    tls.RegisterThread(new (storage) StackAllocator(8192, kMemTempOverflow, "ALLOC_TEMP_THREAD"));
    EXPECT_TRUE(tls.IsAvailable());
    void* p = tls.Allocate(100, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(tls.GetAllocatedBytes(), 100u);
    EXPECT_EQ(tls.GetReservedBytes(), 8192u);

    bool otherAvailable = true;
    std::thread([&] { otherAvailable = tls.IsAvailable(); }).join();
    EXPECT_FALSE(otherAvailable);

    EXPECT_TRUE(tls.TryDeallocate(p));
    tls.UnregisterThread();
    EXPECT_FALSE(tls.IsAvailable());
    EXPECT_EQ(tls.GetReservedBytes(), 0u);
}

// A worker's temporary blocks freed on the main thread: the one its stack
// spilled into the overflow allocator goes back there; the one inside the
// worker's stack cannot, is reported and stays for the worker to free. Before,
// the main thread's stack handed both to its own overflow allocator, which
// took neither and logged an invalid pointer.
TEST(StackAllocator, AWorkersTemporaryBlocksFreedOnTheMainThread)
{
    BaseAllocator* overflow = MemoryManager::GetAllocatorForLabel(kMemTempOverflow);
    ASSERT_NE(overflow, nullptr);
    ConsoleText console;
    std::atomic<int> step{0};
    void* spilled = nullptr;
    void* inStack = nullptr;
    int overflowCountWhileHeld = 0;
    std::thread worker([&] {
        MemoryManager::AttachThread(4096);
        inStack = AllocateWithLabel(100, 16, kMemTempAlloc, kAllocateOptionNone, "", __LINE__);
        spilled = AllocateWithLabel(16384, 16, kMemTempAlloc, kAllocateOptionNone, "", __LINE__);
        overflowCountWhileHeld = overflow->GetAllocationCount();
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
        FreeWithLabel(inStack, kMemTempAlloc);
        MemoryManager::DetachThread();
    });
    while (step.load() != 1)
        std::this_thread::yield();
    ASSERT_NE(spilled, nullptr);
    ASSERT_NE(inStack, nullptr);
    FreeWithLabel(spilled, kMemTempAlloc);
    EXPECT_EQ(overflow->GetAllocationCount(), overflowCountWhileHeld - 1);
    FreeWithLabel(inStack, kMemTempAlloc);
    step = 2;
    worker.join();
    EXPECT_FALSE(console.Has("Invalid memory pointer")) << console.Text();
    EXPECT_EQ(console.Count("freed on another thread than the one whose stack holds it"), 1u) << console.Text();
}

// A block resized as temporary memory on a thread whose stack does not hold
// it: a worker's spilled block is resized by the overflow allocator, a block
// of another allocator moves into this thread's temporary memory, both with
// their bytes; a block inside the worker's stack is reported and left as it
// was. Before, the stack handed every such block to its overflow allocator,
// which did not hold the last two.
TEST(StackAllocator, AForeignBlockReallocatedAsTemporaryMemory)
{
    ConsoleText console;
    std::atomic<int> step{0};
    void* spilled = nullptr;
    void* inStack = nullptr;
    std::thread worker([&] {
        MemoryManager::AttachThread(4096);
        inStack = AllocateWithLabel(100, 16, kMemTempAlloc, kAllocateOptionNone, "", __LINE__);
        spilled = AllocateWithLabel(16384, 16, kMemTempAlloc, kAllocateOptionNone, "", __LINE__);
        memset(inStack, 0x5a, 100);
        memset(spilled, 0x3c, 16384);
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
        FreeWithLabel(inStack, kMemTempAlloc);
        MemoryManager::DetachThread();
    });
    while (step.load() != 1)
        std::this_thread::yield();
    ASSERT_TRUE(spilled && inStack);
    void* regular = AllocateWithLabel(64, 16, kMemDefault, kAllocateOptionNone, "", __LINE__);
    ASSERT_NE(regular, nullptr);
    memset(regular, 0x77, 64);

    struct Case { void** block; size_t oldSize, newSize; unsigned char fill; };
    const Case moved[] = {{&spilled, 16384, 20000, 0x3c}, {&regular, 64, 128, 0x77}};
    for (const Case& c : moved)
    {
        void* n = ReallocateWithLabel(*c.block, c.newSize, 16, kMemTempAlloc, kAllocateOptionNone, "", __LINE__);
        ASSERT_NE(n, nullptr) << c.oldSize;
        const unsigned char* bytes = static_cast<const unsigned char*>(n);
        EXPECT_EQ(bytes[0], c.fill) << c.oldSize;
        EXPECT_EQ(bytes[c.oldSize - 1], c.fill) << c.oldSize;
        *c.block = n;
    }
    EXPECT_EQ(ReallocateWithLabel(inStack, 200, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__), nullptr);
    EXPECT_EQ(static_cast<const unsigned char*>(inStack)[99], 0x5a);
    FreeWithLabel(regular, kMemTempAlloc);
    FreeWithLabel(spilled, kMemTempAlloc);
    step = 2;
    worker.join();
    EXPECT_FALSE(console.Has("Invalid memory pointer")) << console.Text();
    EXPECT_EQ(console.Count("reallocated on another thread than the one whose stack holds it"), 1u) << console.Text();
}
