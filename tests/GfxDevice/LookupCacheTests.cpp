// The texture id map (lock-free reads over copy-on-resize tables) and the
// vertex declaration cache (lock-free published map, pending map under a lock).

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Callbacks/EndOfFrameCallbacks.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

namespace
{
class LookupCacheTest : public ::testing::Test
{
protected:
    // The end-of-frame queues exist between the runtime's initialisation and
    // clean-up.
    void SetUp() override { RegisterRuntimeInitializeAndCleanup::ExecuteInitializations(); }
    void TearDown() override
    {
        RunEndOfFrameCallbacks();
        RunEndOfFrameCallbacks();
        RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    }
};

TextureID Id(int i) { return TextureID(i); }
}

TEST_F(LookupCacheTest, TextureMapGetAndDefaults)
{
    TextureIdMap map;
    const intptr_t fallback = -5;
    EXPECT_EQ(&fallback, map.Get(Id(11), &fallback));
    map.Register(Id(11), 0);
    EXPECT_EQ(&fallback, map.Get(Id(11), &fallback)); // a null record reads as absent
    map.Register(Id(11), 77);
    EXPECT_EQ(77, *map.Get(Id(11), &fallback));
    EXPECT_FALSE(map.Unregister(Id(12)));
    EXPECT_EQ(1u, map.GetCount());
    EXPECT_TRUE(map.Unregister(Id(11)));
    EXPECT_EQ(0, map.Find(Id(11)));
    EXPECT_FALSE(map.Unregister(Id(11)));
    // Reserved key values are refused, not stored.
    map.Register(Id(TextureIdMap::kEmptyKey), 1);
    map.Register(Id(TextureIdMap::kDeletedKey), 1);
    EXPECT_EQ(0u, map.GetCount());
}

TEST_F(LookupCacheTest, TextureMapGrowsByCopyAndFreesTheOldTableAFrameLater)
{
    TextureIdMap map;
    for (int i = 1; i <= 16; ++i)
        map.Register(Id(i), i * 10);
    EXPECT_EQ(32u, map.GetBucketCount());
    const intptr_t* before = map.Get(Id(3), nullptr);
    map.Register(Id(17), 170);
    EXPECT_EQ(64u, map.GetBucketCount());
    // A reader that held the old table still reads it until the end of the next frame.
    EXPECT_EQ(30, *before);
    RunEndOfFrameCallbacks();
    EXPECT_EQ(30, *before);
    RunEndOfFrameCallbacks();
    for (int i = 1; i <= 17; ++i)
        EXPECT_EQ(i * 10, map.Find(Id(i)));
}

TEST_F(LookupCacheTest, TextureMapShrinksAfterRemovalsButNotBelowMinimum)
{
    TextureIdMap map;
    for (int i = 1; i <= 200; ++i)
        map.Register(Id(i), i);
    EXPECT_EQ(512u, map.GetBucketCount());
    for (int i = 1; i <= 195; ++i)
        map.Unregister(Id(i));
    EXPECT_EQ(512u, map.GetBucketCount());
    map.Register(Id(1000), 1000);
    EXPECT_EQ(32u, map.GetBucketCount());
    for (int i = 196; i <= 200; ++i)
        EXPECT_EQ(i, map.Find(Id(i)));
    EXPECT_EQ(1000, map.Find(Id(1000)));
}

TEST_F(LookupCacheTest, TextureMapReadersRunWhileWritersGrowIt)
{
    TextureIdMap map;
    for (int i = 1; i <= 8; ++i)
        map.Register(Id(i), i);
    std::atomic<bool> stop(false);
    std::atomic<int> wrong(0);
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!stop.load())
                for (int i = 1; i <= 8; ++i)
                    if (map.Find(Id(i)) != i)
                        ++wrong;
        });
    for (int i = 100; i < 2100; ++i)
        map.Register(Id(i), i);
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ(2008u, map.GetCount());
}

namespace
{
class CountingDeclaration : public VertexDeclaration
{
};

class CountingDeclarationCache : public VertexDeclarationCache
{
public:
    ~CountingDeclarationCache() override { ClearVertexDeclarations(); }
    std::atomic<int> created{0};
    std::atomic<int> destroyed{0};

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout&) override
    {
        ++created;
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
    std::memset(&layout, 0, sizeof(layout));
    layout.channels[0] = ChannelInfo{0, offset, 0, 3};
    layout.channels[7] = ChannelInfo{0, 0, 0, lastDimension};
    return layout;
}
}

TEST(VertexDeclarationCache, KeysCompareFromTheLastWord)
{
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
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] { seen[t] = cache.GetVertexDeclaration(Layout(12, 4)); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(1, cache.created.load());
    for (VertexDeclaration* d : seen)
        EXPECT_EQ(seen[0], d);
    EXPECT_EQ(1u, cache.GetPendingCount());
    EXPECT_EQ(0u, cache.GetPublishedCount());

    VertexDeclaration* other = cache.GetVertexDeclaration(Layout(16, 4));
    cache.PublishPendingDeclarations();
    EXPECT_EQ(0u, cache.GetPendingCount());
    EXPECT_EQ(2u, cache.GetPublishedCount());
    EXPECT_EQ(seen[0], cache.GetVertexDeclaration(Layout(12, 4)));
    EXPECT_EQ(other, cache.GetVertexDeclaration(Layout(16, 4)));
    EXPECT_EQ(2, cache.created.load());

    cache.ClearVertexDeclarations();
    EXPECT_EQ(2, cache.destroyed.load());
    EXPECT_EQ(0u, cache.GetPublishedCount());
}
