// The lock-free double cache (copy-on-resize tables read without a lock),
// the texture id map built on it, and the vertex declaration cache (lock-free published map, pending map under a lock).

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Callbacks/EndOfFrameCallbacks.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

namespace
{
// Supplies the runtime state that a resizing cache relies on to free its old tables later. Tests
// that use the double cache or the texture id map run on it; the vertex declaration tests do not.
class LookupCacheTest : public ::testing::Test
{
protected:
    // The end-of-frame queues exist between the runtime's initialisation and
    // clean-up.
    void SetUp() override { RegisterRuntimeInitializeAndCleanup::ExecuteInitializations(); }
    void TearDown() override
    {
        // A table retired by a resize survives one end of frame and goes at the next. Two runs
        // therefore empty both queues before the clean-up takes them away.
        RunEndOfFrameCallbacks();
        RunEndOfFrameCallbacks();
        RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    }
};

TextureID Id(int i) { return TextureID(i); }

// The texture id map's form: 32-bit ids, empty key 0xFEFEFEFE, deleted -1.
typedef GfxDoubleCache<int32_t, intptr_t> Cache;
const int32_t kEmpty = TextureIdMap::kEmptyKey;
const int32_t kDeleted = TextureIdMap::kDeletedKey;
}

TEST_F(LookupCacheTest, CacheLookupsInsertionAndReservedKeys)
{
    Cache cache(kEmpty, kDeleted);
    // Get hands back the caller's default pointer when nothing is found. Comparing addresses, not
    // values, tells a miss from an entry that happens to hold the same number.
    const intptr_t fallback = -7;
    EXPECT_EQ(&fallback, cache.Get(5, &fallback));
    // A stored empty value reads as absent.
    cache.GetOrInsert(6, 0);
    EXPECT_EQ(&fallback, cache.Get(6, &fallback));
    // GetOrInsert keeps an existing entry's value; Set replaces it.
    EXPECT_EQ(100, *cache.GetOrInsert(5, 100));
    // The existing 100 is returned and the 200 is dropped, so callers must use the returned value
    // and not assume their own was stored.
    EXPECT_EQ(100, *cache.GetOrInsert(5, 200));
    EXPECT_EQ(100, *cache.Get(5, &fallback));
    EXPECT_EQ(300, *cache.Set(5, 300));
    EXPECT_EQ(300, *cache.Get(5, &fallback));
    EXPECT_TRUE(cache.Remove(5));
    EXPECT_FALSE(cache.Remove(5));
    EXPECT_EQ(&fallback, cache.Get(5, &fallback));
    // Reserved keys are refused, never stored, never found.
    EXPECT_EQ(nullptr, cache.GetOrInsert(kEmpty, 1));
    EXPECT_EQ(nullptr, cache.Set(kDeleted, 1));
    EXPECT_EQ(&fallback, cache.Get(kEmpty, &fallback));
    EXPECT_FALSE(cache.Remove(kDeleted));
    // Key 5 was removed and the reserved keys were refused, so the one entry left is key 6. It
    // counts although its value 0 makes Get treat it as absent.
    EXPECT_EQ(1u, cache.GetCount());
}

TEST_F(LookupCacheTest, CacheGrowsByCopyAndFreesTheOldTableAtTheEndOfTheNextFrame)
{
    Cache cache(kEmpty, kDeleted);
    // Sixteen entries still fit in 32 buckets; the seventeenth doubles the table to 64.
    for (int32_t key = 1; key <= 16; ++key)
        cache.GetOrInsert(key, key * 10);
    EXPECT_EQ(32u, cache.GetBucketCount());
    // Points into the table itself and not to a copy, so it shows how long a replaced table stays
    // readable.
    const intptr_t* held = cache.Get(3, nullptr);
    ASSERT_NE(nullptr, held);
    cache.GetOrInsert(17, 170);
    EXPECT_EQ(64u, cache.GetBucketCount());
    // A reader that held the old table still reads it through the coming
    // end of frame (the sanitizer catches a read of freed memory).
    EXPECT_EQ(30, *held);
    RunEndOfFrameCallbacks();
    EXPECT_EQ(30, *held);
    // This run ends the old table's life, so held must not be read after it. The loop below looks
    // the values up again in the new table.
    RunEndOfFrameCallbacks();
    for (int32_t key = 1; key <= 17; ++key)
        EXPECT_EQ(key * 10, *cache.Get(key, nullptr)) << key;
}

TEST_F(LookupCacheTest, CacheShrinksAfterRemovalsButNotBelowTheMinimum)
{
    Cache cache(kEmpty, kDeleted);
    for (int32_t key = 1; key <= 200; ++key)
        cache.GetOrInsert(key, key);
    EXPECT_EQ(512u, cache.GetBucketCount());
    for (int32_t key = 1; key <= 195; ++key)
        cache.Remove(key);
    EXPECT_EQ(512u, cache.GetBucketCount()) << "removals never copy";
    cache.GetOrInsert(1000, 1000);
    EXPECT_EQ(32u, cache.GetBucketCount());
    for (int32_t key = 196; key <= 200; ++key)
        EXPECT_EQ(key, *cache.Get(key, nullptr));
    EXPECT_EQ(1000, *cache.Get(1000, nullptr));
    // Keys 196 to 200 and key 1000 remain.
    EXPECT_EQ(6u, cache.GetCount());
}

TEST_F(LookupCacheTest, CacheReadersRunWithoutLocksWhileAWriterGrowsIt)
{
    Cache cache(kEmpty, kDeleted);
    const int32_t kKeys = 2000;
    // The highest key whose insertion has finished. Readers look up nothing beyond it, so each
    // miss or wrong value is a real failure of the cache and not a matter of timing.
    std::atomic<int32_t> published{0};
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!done.load())
            {
                const int32_t upTo = published.load();
                // A step of 7 samples keys 1, 8, 15 and so on, which keeps each pass short while
                // the table grows. Key 8 must hold 24.
                for (int32_t key = 1; key <= upTo; key += 7)
                {
                    const intptr_t* value = cache.Get(key, nullptr);
                    if (value == nullptr || *value != (intptr_t)key * 3)
                        wrong.fetch_add(1);
                }
            }
        });
    for (int32_t key = 1; key <= kKeys; ++key)
    {
        // Insertion comes before publication; in the other order a reader could look for a key
        // that is not there yet. No end of frame runs during the test, so retired tables stay
        // allocated until the readers have been joined.
        cache.GetOrInsert(key, (intptr_t)key * 3);
        published.store(key);
    }
    done.store(true);
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ((uint32_t)kKeys, cache.GetCount());
}

TEST_F(LookupCacheTest, TextureIdMapRegisterReplacesAndUnregisterAnswersPresence)
{
    TextureIdMap map;
    // Find answers 0 for an unknown id, so 0 cannot serve as a registered value that callers can
    // tell from absence.
    EXPECT_EQ(0, map.Find(Id(11)));
    map.Register(Id(11), 77);
    map.Register(Id(11), 78);
    EXPECT_EQ(78, map.Find(Id(11)));
    // Removing an unknown id reports false and leaves the other entry in place. Registering id 11
    // twice made one entry, not two, hence the count of 1.
    EXPECT_FALSE(map.Unregister(Id(12)));
    EXPECT_EQ(1u, map.GetCount());
    EXPECT_TRUE(map.Unregister(Id(11)));
    EXPECT_EQ(0, map.Find(Id(11)));
    EXPECT_FALSE(map.Unregister(Id(11)));
}

namespace
{
class CountingDeclaration : public VertexDeclaration
{
};

class CountingDeclarationCache : public VertexDeclarationCache
{
public:
    // Clearing has to happen in this destructor. Once the base destructor runs, virtual calls no
    // longer reach the override here, and the counters are already gone.
    ~CountingDeclarationCache() override { ClearVertexDeclarations(); }
    std::atomic<int> created{0};
    std::atomic<int> destroyed{0};

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout&) override
    {
        ++created;
        // Gives other threads a chance to ask for the same layout while it is still being created,
        // which is when a duplicate would appear.
        std::this_thread::yield();
        return new CountingDeclaration();
    }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override
    {
        ++destroyed;
        delete declaration;
    }
};

VertexChannelsLayout Layout(uint8_t offset, uint8_t lastDimension)
{
    VertexChannelsLayout layout;
    // Keys compare whole words of the layout, so unused channels must hold the same bytes in each
    // layout built here.
    std::memset(&layout, 0, sizeof(layout));
    layout.channels[0] = ChannelInfo{0, offset, 0, 3};
    layout.channels[7] = ChannelInfo{0, 0, 0, lastDimension};
    return layout;
}
}

TEST(VertexDeclarationCache, KeysCompareFromTheLastWord)
{
    // The first channel alone would order these the other way, since 200 is greater than 0. The
    // later channel decides first, and 1 is below 2.
    const VertexDeclarationKey low(Layout(200, 1));
    const VertexDeclarationKey high(Layout(0, 2));
    EXPECT_TRUE(low < high);
    EXPECT_FALSE(high < low);
    EXPECT_FALSE(low < low);
    EXPECT_TRUE(low == VertexDeclarationKey(Layout(200, 1)));
}

TEST(VertexDeclarationCache, ConcurrentRequestsShareOneDeclaration)
{
    CountingDeclarationCache cache;
    std::vector<VertexDeclaration*> seen(6, nullptr);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it. Each thread writes only its own
    // element, so the vector needs no lock.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] { seen[t] = cache.GetVertexDeclaration(Layout(12, 4)); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(1, cache.created.load());
    for (VertexDeclaration* d : seen)
        EXPECT_EQ(seen[0], d);
    // A new declaration waits in the pending map, where repeated requests find it. It is moved to
    // the published map only by PublishPendingDeclarations.
    EXPECT_EQ(1u, cache.GetPendingCount());
    EXPECT_EQ(0u, cache.GetPublishedCount());

    VertexDeclaration* other = cache.GetVertexDeclaration(Layout(16, 4));
    cache.PublishPendingDeclarations();
    EXPECT_EQ(0u, cache.GetPendingCount());
    EXPECT_EQ(2u, cache.GetPublishedCount());
    // Publishing moves the pointers without creating anything, so callers may keep a declaration
    // across it. They may not keep it across ClearVertexDeclarations, which destroys both.
    EXPECT_EQ(seen[0], cache.GetVertexDeclaration(Layout(12, 4)));
    EXPECT_EQ(other, cache.GetVertexDeclaration(Layout(16, 4)));
    EXPECT_EQ(2, cache.created.load());

    cache.ClearVertexDeclarations();
    EXPECT_EQ(2, cache.destroyed.load());
    EXPECT_EQ(0u, cache.GetPublishedCount());
}
