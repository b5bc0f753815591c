/*
 * Checks how a memory manager picks an allocator from a label and how a block finds its way back
 * to that allocator when freed. Most tests run on a manager built afresh in its own arena. It
 * starts with only the fallback heap, gains its other allocators when Init attaches the calling
 * thread, and drops back to the fallback heap when that thread detaches. Exact counts can
 * therefore be expected there. The last two tests use the process-wide manager instead, and the
 * final one measures against values read at its start.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AllocatorTestUtilities.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"

namespace
{
// The process-wide manager is set up as the engine does it at start-up.
class ProcessManagerEnvironment : public ::testing::Environment
{
public:
    // Runs before the first test, so the static entry points used by the process-wide tests find
    // their allocators already in place.
    void SetUp() override { MemoryManager::InitializeMainThread(); }
};
// GoogleTest takes ownership of the environment and deletes it, so nothing here frees it.
// Registration happens during static initialisation, ahead of RUN_ALL_TESTS, which calls SetUp.
const ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new ProcessManagerEnvironment);

// A manager of the test's own, with its own arena.
struct LocalManager
{
    // Must stay declared before manager: members are built in order and destroyed in reverse, so
    // the memory exists before the manager receives it and outlives the manager's destructor.
    alignas(64) char arena[96 * 1024];
    MemoryManager manager{arena, sizeof(arena)};
};

// Gives each test a manager that has not been started. A test that needs the real allocators calls
// Init; one that does not sees only the fallback heap.
class MemoryManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The arena and manager live on the heap, and m is a borrowed pointer into them that is
        // valid until TearDown resets local.
        local.reset(new LocalManager);
        m = &local->manager;
    }
    // Attaches the calling thread with a 64 KB temporary stack, which also brings up the
    // allocators. Passing true selects the configuration in which one debug allocator serves the
    // labels.
    void Init(bool debug = false)
    {
        MemoryManagerOptions options;
        options.debugAllocator = debug;
        // Kept alive only across the attach, so a test that later makes its own ConsoleText does
        // not have two at once.
        console.reset(new ConsoleText); // the second TLS allocator instance says so
        m->AttachCurrentThread(64 * 1024, options);
        console.reset();
    }
    void TearDown() override
    {
        // The allocators are not ready when a test never called Init or has already detached, and
        // the detach is then skipped. It has to come before local.reset(), while the manager still
        // exists.
        if (m->AreAllocatorsReady())
            m->DetachCurrentThread();
        local.reset();
    }
    // Passes no options and an empty file name. __LINE__ expands inside this helper, so the blocks
    // carry the helper's line and not the calling test's.
    void* Alloc(size_t size, MemLabelId label, size_t align = 16) { return m->Allocate(size, align, label, 0, "", __LINE__); }
    // Dereferences the result, so it can be used only with labels that have an allocator.
    std::string NameFor(MemLabelId label) { return m->AllocatorForLabel(label)->GetName(); }

    std::unique_ptr<LocalManager> local;
    std::unique_ptr<ConsoleText> console;
    MemoryManager* m = nullptr;
};
} // namespace

// Without Init even a temporary label is served by the fallback heap. Temporary blocks are counted
// on their own as well: with both t and d alive the early count is 1, because d has an ordinary
// label.
TEST_F(MemoryManagerTest, BeforeStartUpEverythingUsesTheFallbackHeap)
{
    EXPECT_FALSE(m->AreAllocatorsReady());
    EXPECT_STREQ(m->AllocatorForLabel(kMemTexture)->GetName(), "ALLOC_FALLBACK");
    void* t = Alloc(64, kMemTempAlloc);
    void* d = Alloc(64, kMemDefault);
    EXPECT_TRUE(m->GetFallbackAllocator()->Contains(t));
    EXPECT_EQ(m->GetEarlyTempAllocationCount(), 1);
    m->Deallocate(t, kMemTempAlloc);
    m->Deallocate(d, kMemDefault);
    EXPECT_EQ(m->GetEarlyTempAllocationCount(), 0);
    EXPECT_EQ(m->GetFallbackAllocator()->GetAllocationCount(), 0);
}

TEST_F(MemoryManagerTest, OrdinaryConfigurationRoutesLabels)
{
    Init();
    EXPECT_FALSE(m->IsSingleAllocatorMode());
    // The table below names eight allocators besides ALLOC_FALLBACK, so the fallback heap is not
    // part of this count. Adding an allocator to the ordinary configuration changes the number.
    EXPECT_EQ(m->GetAllocatorCount(), 8);
    struct Case { MemLabelId label; const char* allocator; } cases[] = {
        {kMemTempAlloc, "ALLOC_TEMP_THREAD"}, {kMemTempJobAlloc, "ALLOC_TEMP_JOB"},
        {kMemTempBackgroundJobAlloc, "ALLOC_TEMP_BACKGROUND_JOB"}, {kMemTempOverflow, "ALLOC_DEFAULT"},
        {kMemDefault, "ALLOC_DEFAULT"}, {kMemString, "ALLOC_DEFAULT"}, {kMemNewDelete, "IOS new_delete"},
        {kMemBaseObject, "ALLOC_GAMEOBJECT"}, {kMemTexture, "ALLOC_GFX"}, {kMemVertexData, "ALLOC_GFX"},
        {kMemBatchedGeometry, "ALLOC_GFX"}, {kMemMemoryProfilerString, "ALLOC_PROFILER"}, {kMemBootstrap, "ALLOC_FALLBACK"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameFor(c.label), c.allocator) << GetMemLabelName(c.label);
    // A TempAlloc block is tied to one thread's stack, so for use across threads the label is
    // exchanged for TempJobAlloc. The two labels tried next come back unchanged.
    EXPECT_EQ(m->CrossThreadLabel(kMemTempAlloc), kMemTempJobAlloc);
    EXPECT_EQ(m->CrossThreadLabel(kMemDefault), kMemDefault);
    EXPECT_EQ(m->CrossThreadLabel(MemLabelId{200}), MemLabelId{200});
    // A label without an allocator gives nullptr and not the fallback heap, so the result needs a
    // check before use.
    EXPECT_EQ(m->AllocatorForLabel(MemLabelId{144}), nullptr); // free custom slot
    EXPECT_EQ(m->AllocatorForLabel(MemLabelId{-3}), nullptr);
    EXPECT_STREQ(GetMemLabelName(MemLabelId{300}), "Custom");
    EXPECT_STREQ(GetMemLabelName(kMemCachingManager), "CachingManager");
}

TEST_F(MemoryManagerTest, SizesAndAlignments)
{
    Init();
    // Zero-size requests still give two live blocks with different addresses, and the default
    // allocator records such a block as 1 byte.
    void* a = Alloc(0, kMemDefault);
    void* b = Alloc(0, kMemDefault);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(m->AllocatorForLabel(kMemDefault)->GetPtrSize(a), 1u);
    // Alignments below 16 are raised to 16, and larger ones are honoured as asked: a request for 4
    // is checked against 16, one for 256 against 256.
    struct Case { size_t align; size_t expected; } cases[] = {{1, 16}, {4, 16}, {8, 16}, {16, 16}, {32, 32}, {256, 256}};
    for (MemLabelId label : {kMemDefault, kMemTempAlloc, kMemTempJobAlloc, kMemNewDelete})
        for (const Case& c : cases)
        {
            void* p = Alloc(24, label, c.align);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.expected, 0u) << GetMemLabelName(label) << " " << c.align;
            m->Deallocate(p, label);
        }
    m->Deallocate(a, kMemDefault);
    m->Deallocate(b, kMemDefault);
    // Freeing null does nothing under either kind of label; the count of 0 below would be off if
    // it were recorded as a free.
    m->Deallocate(nullptr, kMemDefault);
    m->Deallocate(nullptr, kMemTempAlloc);
    EXPECT_EQ(m->AllocatorForLabel(kMemDefault)->GetAllocationCount(), 0);
}

TEST_F(MemoryManagerTest, OversizedRequestsAreRefusedBeforeAnyAllocator)
{
    Init();
    ConsoleText console;
    // One byte above this value is already refused. The bound sits below SIZE_MAX, which leaves
    // room to add bookkeeping and alignment to a size without wrapping around.
    const size_t limit = SIZE_MAX - 65552;
    EXPECT_EQ(Alloc(limit + 1, kMemDefault), nullptr);
    // The option that asks for null on out of memory does not silence this message: two refused
    // calls give a count of 2.
    EXPECT_EQ(m->Allocate(SIZE_MAX, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory, "", 1), nullptr);
    EXPECT_EQ(console.Count("Overflow in memory allocator."), 2u);
    void* p = Alloc(8, kMemDefault);
    // A refused Reallocate returns nullptr without freeing p, so the caller still owns the block
    // and has to free it.
    EXPECT_EQ(m->Reallocate(p, SIZE_MAX - 10, 16, kMemDefault, 0, "", 1), nullptr);
    EXPECT_EQ(console.Count("Overflow in memory allocator."), 3u);
    m->Deallocate(p, kMemDefault); // the old block stayed valid
    // A size overflow is reported by its own message and does not go through the out of memory
    // report.
    EXPECT_FALSE(console.Has("out of memory"));
}

TEST_F(MemoryManagerTest, TempAllocUsesTheThreadStackOrOverflows)
{
    Init();
    // One allocator object stands for the stacks of all attached threads. IsAvailable answers for
    // the calling thread, which is why the same pointer says false in the worker and true here
    // afterwards.
    BaseAllocator* tls = m->AllocatorForLabel(kMemTempAlloc);
    BaseAllocator* def = m->AllocatorForLabel(kMemDefault);
    void* mine = Alloc(128, kMemTempAlloc);
    EXPECT_TRUE(tls->Contains(mine));
    EXPECT_EQ(def->GetAllocationCount(), 0);
    // Larger than the 64 KB stack: the main thread overflows to TempJobAlloc.
    void* big = Alloc(100 * 1024, kMemTempAlloc);
    // 100 KB cannot fit the 64 KB stack. Either landing place is accepted: a block owned by the
    // overflow label's allocator, or memory reserved by the job allocator.
    EXPECT_TRUE(m->AllocatorForLabel(kMemTempOverflow)->Contains(big) || m->AllocatorForLabel(kMemTempJobAlloc)->GetReservedBytes() > 0);
    // Freed under the label it was requested with, although it does not lie on the stack, so the
    // manager has to find the real owner. The blocks go back in reverse order, as a stack expects.
    m->Deallocate(big, kMemTempAlloc);
    m->Deallocate(mine, kMemTempAlloc);
    EXPECT_EQ(tls->GetAllocatedBytes(), 0u);

    std::thread([&] {
        // Never attached: "TempAlloc" becomes "TempOverflow".
        void* p = Alloc(64, kMemTempAlloc);
        // A failed ASSERT leaves only this lambda; the thread then ends and the outer test carries
        // on after join().
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(def->Contains(p));
        m->Deallocate(p, kMemTempAlloc);
        EXPECT_EQ(def->GetAllocationCount(), 0);
        // On an unattached thread both labels lead to the default allocator, so a block taken as
        // TempAlloc can be freed as TempOverflow.
        void* q = Alloc(64, kMemTempAlloc);
        m->Deallocate(q, kMemTempOverflow);
        EXPECT_EQ(def->GetAllocationCount(), 0);
        // Attached: its own stack, with "TempOverflow" behind it.
        m->AttachCurrentThread(16 * 1024);
        void* r = Alloc(64, kMemTempAlloc);
        EXPECT_TRUE(tls->Contains(r));
        EXPECT_FALSE(def->Contains(r));
        m->Deallocate(r, kMemTempAlloc);
        m->FrameEndForCurrentThread();
        // The detach takes this thread's stack away, so r had to be freed first. It ends only the
        // worker's part: the manager and the main thread's stack stay up.
        m->DetachCurrentThread();
        EXPECT_FALSE(tls->IsAvailable());
    }).join();
    EXPECT_TRUE(tls->IsAvailable()); // the main thread keeps its stack
}

// The label given to Deallocate need not be the one the block was made with. The manager must then
// find the owner from the address, and that owner's record has to drop.
TEST_F(MemoryManagerTest, WrongLabelFreesFindTheOwner)
{
    Init();
    struct Case { MemLabelId allocated; MemLabelId freed; } cases[] = {
        {kMemTexture, kMemString}, {kMemNewDelete, kMemDefault}, {kMemDefault, kMemNewDelete},
        {kMemBaseObject, kMemTempOverflow}, {kMemTempJobAlloc, kMemDefault}, {kMemTempAlloc, kMemDefault}, {kMemBootstrap, kMemTexture},
    };
    // A "TempJobAlloc" block too large for its blocks lives in "TempOverflow".
    BaseAllocator* job = m->AllocatorForLabel(kMemTempJobAlloc);
    void* jobOverflow = Alloc(300 * 1024, kMemTempJobAlloc);
    // For a block handed on to another allocator, the job allocator knows only its exact start:
    // the start is found, while an address 16 bytes further in is not.
    EXPECT_TRUE(job->Contains(jobOverflow));
    EXPECT_FALSE(job->Contains(static_cast<char*>(jobOverflow) + 16));
    m->Deallocate(jobOverflow, kMemString);
    EXPECT_EQ(m->AllocatorForLabel(kMemTempOverflow)->GetAllocationCount(), 0);

    for (const Case& c : cases)
    {
        void* p = Alloc(200, c.allocated);
        ASSERT_NE(p, nullptr);
        BaseAllocator* owner = m->AllocatorForLabel(c.allocated);
        // Read while p is alive, so a correct free lowers the count by exactly one and the bytes
        // by some amount.
        int before = owner->GetAllocationCount();
        size_t bytes = owner->GetAllocatedBytes();
        m->Deallocate(p, c.freed);
        // The exact drop is not required of these two allocators. For new_delete the test asks
        // whether the address is still known; for TempJobAlloc it only runs the free.
        if (c.allocated != kMemTempJobAlloc && c.allocated != kMemNewDelete)
        {
            EXPECT_EQ(owner->GetAllocationCount(), before - 1) << GetMemLabelName(c.allocated);
            EXPECT_LT(owner->GetAllocatedBytes(), bytes);
        }
        else if (c.allocated == kMemNewDelete)
        {
            EXPECT_FALSE(owner->Contains(p));
        }
    }
}

// The label entry points' path: every label reaches its own allocator, which
// counts the block, at any alignment; a block freed under another label
// reaches its owner; peaks hold; after shut-down every label is the fallback
// heap's again.
TEST_F(MemoryManagerTest, LabelEntryPointsReachEachLabelsAllocator)
{
    Init();
    // Where counted is false, the test does not ask for the count to rise with a live block. Count
    // and bytes must still be back at their starting values after the free.
    struct Case { MemLabelId label; const char* allocator; bool counted; } cases[] = {
        {kMemDefault, "ALLOC_DEFAULT", true}, {kMemString, "ALLOC_DEFAULT", true}, {kMemTempOverflow, "ALLOC_DEFAULT", true},
        {kMemBaseObject, "ALLOC_GAMEOBJECT", true}, {kMemTexture, "ALLOC_GFX", true}, {kMemProfiler, "ALLOC_PROFILER", true},
        {kMemNewDelete, "IOS new_delete", false}, {kMemBootstrap, "ALLOC_FALLBACK", true}, {kMemTempJobAlloc, "ALLOC_TEMP_JOB", false},
        {kMemTempAlloc, "ALLOC_TEMP_THREAD", false},
    };
    for (const Case& c : cases)
    {
        BaseAllocator* a = m->AllocatorForLabel(c.label);
        ASSERT_STREQ(a->GetName(), c.allocator);
        const int count = a->GetAllocationCount();
        const size_t bytes = a->GetAllocatedBytes();
        // An alignment of 0 states no wish and still gives 16. The check below uses 16 for both 0
        // and 16, which also avoids a modulo by zero, and 64 for 64.
        for (size_t align : {size_t(0), size_t(16), size_t(64)})
        {
            char* p = static_cast<char*>(m->AllocateForLabel(40, align, c.label, 0, "", __LINE__));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (align > 16 ? align : 16), 0u);
            EXPECT_TRUE(a->Contains(p)) << GetMemLabelName(c.label) << " " << align;
            if (c.counted)
            {
                EXPECT_EQ(a->GetAllocationCount(), count + 1) << GetMemLabelName(c.label);
                // At least 40 more and not exactly 40, which leaves room for an allocator that
                // counts more than was asked for.
                EXPECT_GE(a->GetAllocatedBytes(), bytes + 40);
            }
            m->FreeForLabel(p, c.label);
            EXPECT_EQ(a->GetAllocationCount(), count);
            EXPECT_EQ(a->GetAllocatedBytes(), bytes);
            if (c.counted)
                EXPECT_FALSE(a->Contains(p));
        }
    }

    BaseAllocator* gfx = m->AllocatorForLabel(kMemTexture);
    BaseAllocator* def = m->AllocatorForLabel(kMemDefault);
    void* texture = m->AllocateForLabel(200, 16, kMemTexture, 0, "", __LINE__);
    void* string = m->AllocateForLabel(200, 16, kMemString, 0, "", __LINE__);
    m->FreeForLabel(texture, kMemDefault);
    m->FreeForLabel(string, kMemNewDelete);
    // Both counts must be zero. A free charged to the label's allocator instead of the owner would
    // leave the owner at 1.
    EXPECT_EQ(gfx->GetAllocationCount(), 0);
    EXPECT_EQ(def->GetAllocationCount(), 0);

    // The second round finds the regions' roots the first one made, which
    // stay; every other tree node is released again.
    BaseAllocator* profiler = m->AllocatorForLabel(kMemProfiler);
    // Carries the first round's overhead into the second, which is the only round that compares
    // it.
    size_t overhead = 0;
    for (int round = 0; round < 2; ++round)
    {
        void* blocks[3];
        // Sizes 1000, 2000 and 3000 are alive together, which gives the peak of 6000. The second
        // round reaches the same sum, so the peak must not move.
        for (int i = 0; i < 3; ++i)
            blocks[i] = m->AllocateForLabel(size_t(1000 * (i + 1)), 16, kMemProfiler, 0, "", __LINE__);
        for (void* b : blocks)
            m->FreeForLabel(b, kMemProfiler);
        EXPECT_EQ(profiler->GetPeakAllocatedBytes(), 6000u);
        EXPECT_EQ(profiler->GetAllocatedBytes(), 0u);
        if (round == 1)
            EXPECT_EQ(profiler->GetOverheadBytes(), overhead);
        overhead = profiler->GetOverheadBytes();
    }

    // TearDown finds the allocators no longer ready after this and does not detach a second time.
    m->DetachCurrentThread();
    void* late = m->AllocateForLabel(32, 16, kMemTexture, 0, "", __LINE__);
    EXPECT_TRUE(m->GetFallbackAllocator()->Contains(late));
    m->FreeForLabel(late, kMemTexture);
    EXPECT_FALSE(m->GetFallbackAllocator()->Contains(late));
}

TEST_F(MemoryManagerTest, ReallocateMovesBetweenAllocatorsAndKeepsData)
{
    Init();
    char* p = static_cast<char*>(Alloc(100, kMemDefault));
    for (int i = 0; i < 100; ++i)
        p[i] = char(i);
    // The label names the home of the new block, not the old one: p came from kMemDefault, and the
    // manager finds and empties that owner itself.
    char* q = static_cast<char*>(m->Reallocate(p, 300, 16, kMemTexture, 0, "", 1));
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(m->AllocatorForLabel(kMemTexture)->Contains(q));
    EXPECT_EQ(m->AllocatorForLabel(kMemDefault)->GetAllocationCount(), 0);
    q = static_cast<char*>(m->Reallocate(q, 50, 16, kMemTexture, 0, "", 1));
    char* t = static_cast<char*>(Alloc(50, kMemTempAlloc));
    memcpy(t, q, 50);
    m->Deallocate(q, kMemTexture);
    EXPECT_EQ(m->AllocatorForLabel(kMemTexture)->GetAllocationCount(), 0);
    // 2000 bytes fit the 64 KB stack and 200 KB do not. The 10-byte step then starts from a block
    // that already lies elsewhere.
    for (size_t size : {size_t(2000), size_t(200 * 1024), size_t(10)}) // the last two leave the stack
    {
        t = static_cast<char*>(m->Reallocate(t, size, 64, kMemTempAlloc, 0, "", 1));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(t) % 64, 0u);
        // Only ten bytes are compared because the last size is 10, and no more than that survives
        // the final step.
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(t[i], char(i));
    }
    // A size of 0 frees the block and returns nullptr, so t must not be freed again.
    EXPECT_EQ(m->Reallocate(t, 0, 16, kMemTempAlloc, 0, "", 1), nullptr);
    // With no old block, Reallocate acts as a plain allocation under the given label.
    void* fresh = m->Reallocate(nullptr, 10, 16, kMemString, 0, "", 1);
    EXPECT_TRUE(m->AllocatorForLabel(kMemString)->Contains(fresh));
    m->Deallocate(fresh, kMemString);
}

// Runs both pairs of entry points, Allocate with Deallocate and AllocateForLabel with
// FreeForLabel. Even temporary and bootstrap labels must reach allocator 0 in this mode.
TEST_F(MemoryManagerTest, DebugConfigurationServesEveryLabel)
{
    Init(true);
    EXPECT_TRUE(m->IsSingleAllocatorMode());
    for (MemLabelId label : {kMemTempAlloc, kMemTempJobAlloc, kMemDefault, kMemNewDelete, kMemTexture, kMemBootstrap})
    {
        EXPECT_EQ(NameFor(label), "ALLOC_DEBUG");
        void* p = Alloc(40, label);
        EXPECT_TRUE(m->GetAllocator(0)->Contains(p)) << GetMemLabelName(label);
        m->Deallocate(p, label);
        p = m->AllocateForLabel(40, 16, label, 0, "", __LINE__);
        EXPECT_TRUE(m->GetAllocator(0)->Contains(p)) << GetMemLabelName(label);
        m->FreeForLabel(p, label);
    }
    EXPECT_EQ(m->GetAllocator(0)->GetAllocationCount(), 0);
}

TEST_F(MemoryManagerTest, CustomLabelsWithoutAnAllocatorFail)
{
    Init();
    ConsoleText console;
    // The request fails with a message and does not fall back to another allocator.
    EXPECT_EQ(Alloc(16, MemLabelId{150}), nullptr);
    EXPECT_TRUE(console.Has("no allocator"));
    // Null is accepted even under a label that has no allocator to ask.
    m->Deallocate(nullptr, MemLabelId{150});
}

TEST_F(MemoryManagerTest, ShutDownReturnsLabelsToTheFallbackHeap)
{
    Init();
    m->FrameEnd(false);
    m->FrameEnd(true);
    // Detaching the thread that brought the allocators up also takes them down, unlike the detach
    // of a worker. The fallback heap remains and answers for kMemTexture.
    m->DetachCurrentThread();
    EXPECT_FALSE(m->AreAllocatorsReady());
    EXPECT_EQ(m->GetAllocatorCount(), 0);
    EXPECT_STREQ(m->AllocatorForLabel(kMemTexture)->GetName(), "ALLOC_FALLBACK");
    void* p = Alloc(32, kMemTexture);
    EXPECT_TRUE(m->GetFallbackAllocator()->Contains(p));
    m->Deallocate(p, kMemTexture);
}

TEST_F(MemoryManagerTest, OutOfMemoryReportListsTheAllocators)
{
    Init();
    ConsoleText console;
    // Writes the report without a failed allocation behind it and returns, so the text can be
    // examined.
    m->ReportOutOfMemory(12345, 32, kMemTexture, 77, "Somewhere.cpp");
    // Matched character for character, so a change to the report's wording or line breaks has to
    // be repeated here.
    EXPECT_TRUE(console.Has("Could not allocate memory: System out of memory!\nTrying to allocate: 12345B with 32 alignment. MemoryLabel: Texture\nAllocation happend at: Line:77 in Somewhere.cpp\n"));
    EXPECT_TRUE(console.Has("Memory overview\n\n"));
    EXPECT_TRUE(console.Has("[ ALLOC_DEFAULT ] used: "));
    EXPECT_TRUE(console.Has("[ ALLOC_TEMP_THREAD ] used: "));
    EXPECT_EQ(m->AllocatorForLabel(kMemTempAlloc)->GetAllocatedBytes(), 0u); // buffer freed
}

TEST(ProcessMemoryManager, GlobalNewAndDeleteUseTheNewDeleteLabel)
{
    BaseAllocator* newDelete = MemoryManager::GetAllocatorForLabel(kMemNewDelete);
    ASSERT_STREQ(newDelete->GetName(), "IOS new_delete");
    // C++ requires two live zero-length arrays to have different addresses, so an empty request
    // still needs a block of its own.
    char* a = new char[0];
    char* b = new char[0];
    EXPECT_NE(a, b);
    EXPECT_TRUE(newDelete->Contains(a));
    EXPECT_GE(newDelete->GetPtrSize(a), 4u);
    delete[] a;
    delete[] b;
    // Only looks the address up; the freed memory is not read.
    EXPECT_FALSE(newDelete->Contains(a));
    // An alignment above the default for new makes the compiler call the aligned forms of operator
    // new and delete, so this covers those overloads.
    struct alignas(64) Wide { char c[64]; };
    Wide* w = new Wide;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % 64, 0u);
    delete w;
    int* n = new (std::nothrow) int(5);
    EXPECT_EQ(*n, 5);
    delete n;
    EXPECT_EQ(MemoryManager::GetCrossThreadLabel(kMemTempAlloc), kMemTempJobAlloc);
    void* t = AllocateWithLabel(100, 16, kMemTempAlloc, 0, "", __LINE__);
    EXPECT_TRUE(MemoryManager::GetAllocatorForLabel(kMemTempAlloc)->Contains(t));
    FreeWithLabel(t, kMemTempAlloc);
    // The product does not fit size_t; wrapped around it would be SIZE_MAX - 3. The call returns
    // nullptr and not a block shorter than asked for.
    void* z = AllocateZeroedArray(SIZE_MAX / 2, 4);
    EXPECT_EQ(z, nullptr);
    MemoryManager::OnFrameEnd(false);
    MemoryManager::OnFrameEndForThread();
}

// The process-wide label entry points, the path every engine allocation
// takes: blocks made on one thread (which has its stripe's bias) and freed
// on either, small and aligned ones, one freed under another label; the default allocator's count,
// bytes and peak follow exactly, and its overhead returns to its value.
TEST(ProcessMemoryManager, LabelEntryPointsKeepTheDefaultAllocatorsRecordExact)
{
    BaseAllocator* def = MemoryManager::GetAllocatorForLabel(kMemDefault);
    BaseAllocator* gfx = MemoryManager::GetAllocatorForLabel(kMemTexture);
    ASSERT_STREQ(def->GetName(), "ALLOC_DEFAULT");
    // This allocator is shared with the whole process and may already hold blocks, so the checks
    // below are relative to these values.
    const int count = def->GetAllocationCount();
    const size_t bytes = def->GetAllocatedBytes();
    const int gfxCount = gfx->GetAllocationCount();
    size_t overhead = 0;
    for (int round = 0; round < 2; ++round)
    {
        // The vector takes its memory through global new and so from the new_delete allocator. It
        // does not disturb the counts of def.
        std::vector<char*> blocks(300);
        // Written by the maker and read here only after join(), which orders the accesses without
        // a lock. kept sums the odd-numbered blocks, which outlive the maker.
        size_t sum = 0, kept = 0;
        std::thread maker([&] {
            // Enough steps for its heap's stripe to take the bias, so that
            // what follows takes the inline paths.
            for (int i = 0; i < 5000; ++i)
                FreeWithLabel(AllocateWithLabel(size_t(1 + i % 300), 16, kMemDefault, 0, "", __LINE__), kMemDefault);
            for (size_t i = 0; i < blocks.size(); ++i)
            {
                // Spreads the sizes over 1 to 700: i = 0 gives 1, and i = 19 gives 1 + 703 % 700 =
                // 4.
                const size_t size = 1 + (i * 37) % 700;
                // Cycles through 64, 16 and 0 for i = 0, 1 and 2, so aligned and plain blocks are
                // mixed.
                const size_t align = i % 3 == 0 ? 64 : i % 3 == 1 ? 16 : 0;
                blocks[i] = static_cast<char*>(AllocateWithLabel(size, align, kMemDefault, 0, "", __LINE__));
                ASSERT_NE(blocks[i], nullptr);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % (align > 16 ? align : 16), 0u) << i;
                // Fills the block with the low byte of i, so block 257 holds 1. The main thread
                // compares the first byte later to see that the data outlived the maker.
                memset(blocks[i], int(i), size);
                sum += size;
                if (i % 2)
                    kept += size;
            }
            // Exact only because the main thread is waiting in join() and makes no default blocks
            // meanwhile.
            EXPECT_EQ(def->GetAllocationCount(), count + int(blocks.size()));
            EXPECT_EQ(def->GetAllocatedBytes(), bytes + sum);
            EXPECT_GE(def->GetPeakAllocatedBytes(), bytes + sum);
            for (size_t i = 0; i < blocks.size(); i += 2)
                FreeWithLabel(blocks[i], kMemDefault);
        });
        maker.join();
        EXPECT_EQ(def->GetAllocationCount(), count + int(blocks.size() / 2));
        EXPECT_EQ(def->GetAllocatedBytes(), bytes + kept);
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            // Even-numbered blocks were freed by the maker and must be unknown by now. No default
            // block is made in between, so their addresses cannot have been reused.
            EXPECT_EQ(def->Contains(blocks[i]), i % 2 == 1) << i;
            if (i % 2)
            {
                EXPECT_EQ(blocks[i][0], char(i));
                FreeWithLabel(blocks[i], kMemDefault);
                EXPECT_FALSE(def->Contains(blocks[i])) << i;
            }
        }
        void* texture = AllocateWithLabel(200, 16, kMemTexture, 0, "", __LINE__);
        EXPECT_EQ(gfx->GetAllocationCount(), gfxCount + 1);
        FreeWithLabel(texture, kMemDefault); // reaches its owner
        EXPECT_EQ(gfx->GetAllocationCount(), gfxCount);
        EXPECT_EQ(def->GetAllocationCount(), count);
        EXPECT_EQ(def->GetAllocatedBytes(), bytes);
        // The first round may leave lasting structures behind, so only the second round has to end
        // where the first one did.
        if (round == 1)
            EXPECT_EQ(def->GetOverheadBytes(), overhead);
        overhead = def->GetOverheadBytes();
    }
}
