/*
 * Tests a cache that files two vectors and two integers under a grid cell and one of six direction
 * classes, and a hash map from 64-bit keys to 64-bit values. Store and Lookup must get the same
 * scale, because it sets the cell size that turns a position into a key.
 */
#include <gtest/gtest.h>

#include "Runtime/Utilities/CellDirectionCache.h"

#include <cmath>

TEST(CellDirectionCache, SameCellAndDirectionClassFindsValues)
{
    CellDirectionCache cache(kMemParticles);
    const float s = 2.0f;
    EXPECT_TRUE(cache.Store(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(0.0f, 1.0f, 0.2f), Vector3f(1, 2, 3), Vector3f(4, 5, 6), 7, 8, s));

    Vector3f a, b;
    int32_t c = 0, d = 0;
    // Same cell (y cells are 4s tall), same class (+y).
    EXPECT_TRUE(cache.Lookup(Vector3f(1.9f, 7.9f, 0.1f), Vector3f(0.1f, 0.5f, 0.0f), a, b, c, d, s));
    EXPECT_EQ(a, Vector3f(1, 2, 3));
    EXPECT_EQ(b, Vector3f(4, 5, 6));
    EXPECT_EQ(c, 7);
    EXPECT_EQ(d, 8);
    EXPECT_FALSE(cache.Lookup(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(0.0f, -1.0f, 0.0f), a, b, c, d, s));
    // Cells are s = 2 wide in x: 1.9 falls in cell 0 as 1.0 does, but 2.1 falls in cell 1 and
    // misses.
    EXPECT_FALSE(cache.Lookup(Vector3f(2.1f, 1.0f, 1.0f), Vector3f(0.0f, 1.0f, 0.0f), a, b, c, d, s));

    // Overwrite in place.
    cache.Store(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(), Vector3f(), 9, 9, s);
    EXPECT_EQ(cache.size(), 1);
    EXPECT_TRUE(cache.Lookup(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(0.0f, 1.0f, 0.0f), a, b, c, d, s));
    EXPECT_EQ(c, 9);

    // Positions far outside the int32 range or NaN still give a cell.
    EXPECT_TRUE(cache.Store(Vector3f(1e30f, NAN, -1e30f), Vector3f(1, 0, 0), a, b, 1, 2, s));
    EXPECT_TRUE(cache.Lookup(Vector3f(1e30f, NAN, -1e30f), Vector3f(1, 0, 0), a, b, c, d, s));
}

TEST(CellDirectionCache, DirectionClasses)
{
    struct Case { Vector3f dir; int cls; };
    // The axis with the largest magnitude decides, and ties go to x, then y: (0, 1, -1) gives 2.
    // The zero vector isn't positive in x and so gets class 1.
    const Case cases[] = {
        {Vector3f(1, 0, 0), 0}, {Vector3f(-1, 0, 0), 1}, {Vector3f(0, 1, 0), 2}, {Vector3f(0, -1, 0), 3},
        {Vector3f(0, 0, 1), 4}, {Vector3f(0, 0, -1), 5}, {Vector3f(1, 1, 1), 0}, {Vector3f(0, 1, -1), 2},
        {Vector3f(0, 0, 0), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CellDirectionCache::DirectionClass(c.dir), c.cls) << c.dir.x << "," << c.dir.y << "," << c.dir.z;
}

TEST(CellDirectionCache, TypeRegistryKeyMap)
{
    UInt64ToUInt64Map map(kMemHashMap);
    for (uint64_t k = 0; k < 200; ++k)
        map.insert(k << 32 | k, k * 3);
    EXPECT_EQ(map.size(), 200);
    auto it = map.find(uint64_t(77) << 32 | 77);
    ASSERT_NE(it, map.end());
    // Each key repeats k in both halves; for k = 77 the value is 77 * 3 = 231.
    EXPECT_EQ(it->value, 231u);
    EXPECT_EQ(UInt64MultiplyHashFunc()(2), static_cast<uint32_t>(2ull * 1419247029ull));
}
