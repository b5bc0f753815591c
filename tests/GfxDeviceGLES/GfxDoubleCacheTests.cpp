/*
 * Exercises a hash cache that is read without locks while it grows, and the texture record map
 * addressed by texture ID. The cache tests insert keys, then check both the values and the bucket
 * count, since the count shows when a table was replaced. Tests that depend on retired tables run
 * the registered initializations first and then drive end-of-frame callbacks by hand, so the
 * lifetime of an old table is counted in calls to RunEndOfFrameCallbacks. The texture test works
 * through free functions on one shared map, so it destroys that map at the end.
 */
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "Runtime/Callbacks/EndOfFrameCallbacks.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/opengles/GfxDoubleCache.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"

namespace
{
typedef GfxDoubleCache<uint32_t, intptr_t> Cache;

Cache* MakeCache()
{
    return new Cache(kTextureMapEmptyKey, kTextureMapDeletedKey);
}

TEST(GfxDoubleCache, LookupsAndInsertion)
{
    Cache cache(kTextureMapEmptyKey, kTextureMapDeletedKey);
    // Get hands back the fallback pointer itself on a miss, so the checks compare addresses rather
    // than values.
    const intptr_t fallback = -7;
    EXPECT_EQ(&fallback, cache.Get(5, &fallback));
    // A stored empty value reads as absent.
    cache.GetOrInsert(6, 0);
    EXPECT_EQ(&fallback, cache.Get(6, &fallback));
    // An existing entry keeps its value.
    EXPECT_EQ(100, *cache.GetOrInsert(5, 100));
    EXPECT_EQ(100, *cache.GetOrInsert(5, 200));
    EXPECT_EQ(100, *cache.Get(5, &fallback));
    EXPECT_TRUE(cache.Remove(5));
    EXPECT_FALSE(cache.Remove(5));
    EXPECT_EQ(&fallback, cache.Get(5, &fallback));
}

TEST(GfxDoubleCache, GrowingKeepsTheOldTableForReadersUntilTheNextFrameButOne)
{
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    Cache cache(kTextureMapEmptyKey, kTextureMapDeletedKey);
    // Sixteen keys still fit in 32 buckets; the 17th insertion below doubles the table to 64.
    for (uint32_t key = 1; key <= 16; ++key)
        cache.GetOrInsert(key, (intptr_t)key * 10);
    EXPECT_EQ(32u, cache.GetBucketCount());
    const intptr_t* held = cache.Get(3, nullptr);
    ASSERT_NE(nullptr, held);

    cache.GetOrInsert(17, 170);
    EXPECT_EQ(64u, cache.GetBucketCount());
    // The reader's address into the retired table stays readable through the
    // coming end of frame.
    RunEndOfFrameCallbacks();
    // Read after one end of frame only; the pointer must not be used once the second has run.
    EXPECT_EQ(30, *held);
    RunEndOfFrameCallbacks();
    for (uint32_t key = 1; key <= 17; ++key)
        EXPECT_EQ((intptr_t)key * 10, *cache.Get(key, nullptr)) << key;
}

TEST(GfxDoubleCache, RemovalsShrinkAtTheNextInsertion)
{
    Cache cache(kTextureMapEmptyKey, kTextureMapDeletedKey);
    for (uint32_t key = 1; key <= 200; ++key)
        cache.GetOrInsert(key, (intptr_t)key);
    const uint32_t grown = cache.GetBucketCount();
    EXPECT_EQ(512u, grown);
    for (uint32_t key = 1; key <= 195; ++key)
        cache.Remove(key);
    EXPECT_EQ(grown, cache.GetBucketCount());
    // Removing leaves the bucket count alone. This insertion resizes: 200 - 195 leaves 5 entries,
    // plus key 1000 makes 6, and 512 buckets drop to 32.
    cache.GetOrInsert(1000, 1000);
    EXPECT_EQ(32u, cache.GetBucketCount());
    for (uint32_t key = 196; key <= 200; ++key)
        EXPECT_EQ((intptr_t)key, *cache.Get(key, nullptr));
    EXPECT_EQ(6u, cache.GetCount());
}

TEST(GfxDoubleCache, ReadersRunWithoutLocksWhileAWriterGrowsTheTable)
{
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    Cache* cache = MakeCache();
    const uint32_t kKeys = 2000;
    std::atomic<uint32_t> published{0};
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!done.load())
            {
                const uint32_t upTo = published.load();
                // Starts empty while published is 0. The stride of 7 visits keys 1, 8, 15 and so
                // on, and key 8 must read 24.
                for (uint32_t key = 1; key <= upTo; key += 7)
                {
                    const intptr_t* value = cache->Get(key, nullptr);
                    if (value == nullptr || *value != (intptr_t)key * 3)
                        wrong.fetch_add(1);
                }
            }
        });
    for (uint32_t key = 1; key <= kKeys; ++key)
    {
        cache->GetOrInsert(key, (intptr_t)key * 3);
        // Published only after the insertion, so a reader never asks for a key that is not there
        // yet; the other order could count false misses.
        published.store(key);
    }
    // Must precede the joins, because the readers loop until they see it.
    done.store(true);
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(0, wrong.load());
    // Retired tables go at the end of the frame after next.
    RunEndOfFrameCallbacks();
    RunEndOfFrameCallbacks();
    delete cache;
}

TEST(TextureMapGLES, RecordsByTextureID)
{
    EXPECT_EQ(nullptr, FindTextureGLES(41));
    TextureGLES* record = GetOrCreateTextureGLES(41);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(8, record->format);
    EXPECT_EQ(1, record->width);
    EXPECT_EQ(record, GetOrCreateTextureGLES(41));
    record->name = 77;
    // A copy under another id names the same GL texture; an existing record
    // there stays.
    TextureGLES* copy = RegisterTextureCopyGLES(42, *record);
    EXPECT_EQ(77u, copy->name);
    EXPECT_NE(record, copy);
    // Passing a default record for an ID already present returns the existing one.
    EXPECT_EQ(copy, RegisterTextureCopyGLES(42, TextureGLES{}));
    RemoveTextureGLES(41);
    EXPECT_EQ(nullptr, FindTextureGLES(41));
    EXPECT_EQ(copy, FindTextureGLES(42));
    // Reserved keys never enter the map.
    EXPECT_EQ(nullptr, GetOrCreateTextureGLES(0));
    EXPECT_EQ(nullptr, GetOrCreateTextureGLES(kTextureMapDeletedKey));
    DestroyTextureMapGLES();
    EXPECT_EQ(nullptr, FindTextureGLES(42));
}
} // namespace
