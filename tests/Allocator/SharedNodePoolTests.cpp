/*
 * Follows the fixed-size node pools that standard containers share, from registration to shutdown.
 * Sizes 72 and 80 are registered at namespace scope; the start-up steps then create their pools,
 * list and map nodes are taken from them, and the cleanup steps take the pools away again. Both
 * tests work on process-wide state: the first relies on size 48 not being registered yet, the
 * second on no start-up having run.
 */
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <new>

#include "AllocatorTestUtilities.h"
#include "Runtime/Allocator/FixedBlockPool.h"
#include "Runtime/Allocator/SharedNodePool.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"

VELMO_USES_SHARED_NODE_POOL(72)
VELMO_USES_SHARED_NODE_POOL(80)

namespace
{
// A size no engine unit uses, so that its registration starts here.
constexpr uint32_t kFreshSize = 48;

// Takes 56 bytes, 8 for the two integers and 48 for the array; the two 8-byte links of a list node
// bring it to the 72 of its pool.
struct Entry
{
    int32_t frame, id;
    int32_t words[12];
};
typedef std::list<Entry, SharedNodeAllocator<Entry, 72>> EntryList;
// The pair takes 4 + 44 = 48 bytes; a 32-byte tree node header, as in 64-bit libstdc++, makes it
// 80.
typedef std::map<int32_t, int32_t[11], std::less<int32_t>, SharedNodeAllocator<std::pair<const int32_t, int32_t[11]>, 80>> EntryMap;
} // namespace

TEST(SharedNodePool, EachPoolRegistersItsStepsOnce)
{
    EXPECT_TRUE(SharedNodePool<72>::GetCell().registered);
    const int before = RegisterRuntimeInitializeAndCleanup::GetRegistrationCount();
    SharedNodePool<72>::Register();
    EXPECT_EQ(RegisterRuntimeInitializeAndCleanup::GetRegistrationCount(), before);

    EXPECT_FALSE(SharedNodePool<kFreshSize>::GetCell().registered);
    for (int unit = 0; unit < 3; ++unit)
        SharedNodePool<kFreshSize>::Register();
    EXPECT_EQ(RegisterRuntimeInitializeAndCleanup::GetRegistrationCount(), before + 1);
    EXPECT_TRUE(SharedNodePool<kFreshSize>::GetCell().registered);

    // Its shutdown step before any start-up: nothing to free.
    SharedNodePool<kFreshSize>::Free(&SharedNodePool<kFreshSize>::GetCell());
    EXPECT_EQ(SharedNodePool<kFreshSize>::Get(), nullptr);
}

TEST(SharedNodePool, ThePoolsLiveFromStartUpToShutdown)
{
    EXPECT_EQ(SharedNodePool<72>::Get(), nullptr);
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    struct Case
    {
        FixedBlockPool* pool;
        uint32_t blockSize;
    };
    for (const Case& k : {Case{SharedNodePool<72>::Get(), 72}, Case{SharedNodePool<80>::Get(), 80}})
    {
        ASSERT_NE(k.pool, nullptr) << k.blockSize;
        EXPECT_EQ(k.pool->GetBlockSize(), k.blockSize);
        EXPECT_EQ(k.pool->GetBubbleSize(), 32768u);
        EXPECT_EQ(k.pool->GetBubbleCount(), 0u);
    }
    EXPECT_GE(GetRegisteredFixedBlockPoolCount(), 2);

    {
        // Nodes come from the pool of their size and go back to it: the
        // block freed last is the next one handed out.
        EntryList list;
#if defined(__GLIBCXX__)
        static_assert(sizeof(std::_List_node<Entry>) == 72, "a list node of a 56-byte entry fills a block");
#endif
        list.push_back(Entry{1, 2, {}});
        list.push_back(Entry{3, 4, {}});
        EXPECT_EQ(SharedNodePool<72>::Get()->GetBubbleCount(), 1u);
        // Both addresses compared are those of an Entry at the same offset in its node, so equal
        // addresses mean the same block.
        const void* second = &list.back();
        list.pop_back();
        list.push_front(Entry{5, 6, {}});
        EXPECT_EQ(static_cast<const void*>(&list.front()), second);

        EntryMap map;
        // 32768 / 80 gives 409 whole blocks; two bubbles hold 818 nodes, so 1000 need a third.
        for (int32_t key = 0; key < 1000; ++key)
            map[key][0] = key;
        EXPECT_EQ(SharedNodePool<80>::Get()->GetBubbleCount(), 3u); // 409 blocks a bubble
        map.erase(500);
        EXPECT_EQ(map.size(), 999u);
        EXPECT_EQ(map.at(999)[0], 999);
    }

    // The containers had to die in the scope above, so that their nodes return while the pools
    // still exist.
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    EXPECT_EQ(SharedNodePool<72>::Get(), nullptr);
    EXPECT_EQ(SharedNodePool<80>::Get(), nullptr);

    // Outside the runtime's lifetime there are no nodes to take.
    ConsoleText console;
    EXPECT_EQ(SharedNodePool<72>::Allocate(72), nullptr);
    EXPECT_TRUE(console.Has("outside the runtime's lifetime"));
    EntryList late;
    // The allocator turns the pool's null into the exception a standard container expects.
    EXPECT_THROW(late.push_back(Entry{}), std::bad_alloc);
    SharedNodePool<72>::Deallocate(&late); // ignored
}
