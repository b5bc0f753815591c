#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "Runtime/Containers/HashMap.h"
#include "Runtime/Containers/String.h"

namespace
{
typedef HashMap<int32_t, int32_t> IntMap;

// Keys whose hash tags select the same home bucket in a 64-bucket map.
void FindKeysWithSameHome(int32_t* out, int count)
{
    const uint32_t home = ((IntHashFunc()(1) & ~3u) >> 3) & 63;
    out[0] = 1;
    int found = 1;
    for (int32_t k = 2; found < count; ++k)
        if ((((IntHashFunc()(k) & ~3u) >> 3) & 63) == home)
            out[found++] = k;
}
}

TEST(HashMap, HashesFollowTheirDefinitions)
{
    // FNV-1a reference values and the integer mix computed by hand.
    EXPECT_EQ(HashMapStringHash(""), 0x811C9DC5u);
    EXPECT_EQ(HashMapStringHash("a"), 0xE40C292Cu);
    EXPECT_EQ(HashMapStringHash("foobar"), 0xBF9CF968u);
    uint32_t a = 0;
    a = (a + 0x7ED55D16u) + (a << 12);
    a = (a ^ 0xC761C23Cu) ^ (a >> 19);
    a = (a + 0x165667B1u) + (a << 5);
    a = (a + 0xD3A2646Cu) ^ (a << 9);
    a = (a + 0xFD7046C5u) + (a << 3);
    a = (a ^ 0xB55A4F09u) ^ (a >> 16);
    EXPECT_EQ(HashMapIntegerHash(0), a);
    EXPECT_EQ(PointerSizedHashFunc()(1), static_cast<uint32_t>(0x106689D45497FDB5ull));
}

TEST(HashMap, FirstInsertAllocatesSixtyFourBucketsAndDoublesAfterFortyTwo)
{
    IntMap map(kMemHashMap);
    EXPECT_EQ(map.capacity(), 1u);
    EXPECT_EQ(map.allocated_bytes(), 0u);
    EXPECT_FALSE(map.contains(5));

    EXPECT_TRUE(map.insert(0, 100).second);
    EXPECT_EQ(map.capacity(), 64u);
    EXPECT_EQ(map.inserts_left(), 41);
    for (int32_t k = 1; k < 42; ++k)
        map.insert(k, 100 + k);
    EXPECT_EQ(map.capacity(), 64u);
    EXPECT_EQ(map.inserts_left(), 0);

    map.insert(42, 142);
    EXPECT_EQ(map.capacity(), 128u);
    EXPECT_EQ(map.inserts_left(), 42);
    EXPECT_EQ(map.size(), 43);
    for (int32_t k = 0; k < 43; ++k)
    {
        ASSERT_NE(map.find(k), map.end());
        EXPECT_EQ(map.find(k)->value, 100 + k);
    }
}

TEST(HashMap, InsertOfPresentKeyKeepsTheOldValue)
{
    IntMap map;
    map.insert(7, 1);
    auto r = map.insert(7, 2);
    EXPECT_FALSE(r.second);
    EXPECT_EQ(r.first->value, 1);
    EXPECT_EQ(map.size(), 1);
    map[7] = 3;
    EXPECT_EQ(map.find(7)->value, 3);
    EXPECT_EQ(map[8], 0); // value-initialised
    EXPECT_EQ(map.size(), 2);

    IntMap moved(std::move(map));
    EXPECT_EQ(moved.size(), 2);
    EXPECT_EQ(moved.find(7)->value, 3);
    EXPECT_EQ(map.size(), 0);
    EXPECT_EQ(map.allocated_bytes(), 0u);
    map = std::move(moved);
    EXPECT_EQ(map.find(8)->value, 0);
}

TEST(HashMap, DeletedBucketsKeepChainsAndAreReused)
{
    int32_t keys[3];
    FindKeysWithSameHome(keys, 3);
    IntMap map;
    map.insert(keys[0], 0);
    map.insert(keys[1], 1);
    map.insert(keys[2], 2);
    const int32_t left = map.inserts_left();

    EXPECT_TRUE(map.erase(keys[1]));
    EXPECT_FALSE(map.erase(keys[1]));
    EXPECT_EQ(map.inserts_left(), left); // erasing gives nothing back
    // The chain through the deleted bucket still reaches the third key.
    ASSERT_NE(map.find(keys[2]), map.end());
    EXPECT_EQ(map.find(keys[2])->value, 2);
    EXPECT_EQ(map.find(keys[1]), map.end());

    // A new key with the same home reuses the deleted bucket for free.
    int32_t more[4];
    FindKeysWithSameHome(more, 4);
    EXPECT_TRUE(map.insert(more[3], 3).second);
    EXPECT_EQ(map.inserts_left(), left);
    EXPECT_EQ(map.size(), 3);
}

// A key known to be absent lands where insert() would put it: the first
// deleted bucket of its probe, else the empty bucket that ends it, with the
// same insertion accounting. Equal bucket order shows equal buckets.
TEST(HashMap, InsertOfAnAbsentKeyTakesTheBucketInsertWouldTake)
{
    int32_t keys[5];
    FindKeysWithSameHome(keys, 5);
    for (int erased = -1; erased < 3; ++erased)
    {
        IntMap checked, absent;
        for (int i = 0; i < 3; ++i)
        {
            checked.insert(keys[i], i);
            absent.insert(keys[i], i);
        }
        if (erased >= 0)
        {
            checked.erase(keys[erased]);
            absent.erase(keys[erased]);
        }
        EXPECT_TRUE(checked.insert(keys[4], 4).second);
        EXPECT_EQ(absent.insert_absent(keys[4], 4)->value, 4);
        EXPECT_EQ(absent.size(), checked.size());
        EXPECT_EQ(absent.inserts_left(), checked.inserts_left()) << erased;
        std::vector<int32_t> orderChecked, orderAbsent;
        for (auto& b : checked)
            orderChecked.push_back(b.key);
        for (auto& b : absent)
            orderAbsent.push_back(b.key);
        EXPECT_EQ(orderAbsent, orderChecked) << erased;
        EXPECT_EQ(absent.find(keys[4])->value, 4);
    }
}

TEST(HashMap, ChurnRehashesInPlaceInsteadOfGrowing)
{
    // A few long-lived entries and a stream of short-lived ones, as the
    // instance-id map sees under create-and-destroy.
    IntMap map(kMemHashMap);
    for (int32_t k = 0; k < 10; ++k)
        map.insert(-2 * k - 12, k);
    int32_t next = -100;
    for (int i = 0; i < 100000; ++i)
    {
        map.insert(next, i);
        EXPECT_TRUE(map.erase(next));
        next -= 2;
    }
    EXPECT_EQ(map.capacity(), 64u);
    EXPECT_EQ(map.size(), 10);
    for (int32_t k = 0; k < 10; ++k)
        EXPECT_EQ(map.find(-2 * k - 12)->value, k);

    // When the live entries fill the load, growth still doubles.
    for (int32_t k = 0; k < 40; ++k)
        map.insert(k, k);
    EXPECT_EQ(map.capacity(), 128u);
}

TEST(HashMap, GrowthIntoBucketArraysOfMegabytesKeepsEveryEntry)
{
    // Arrays from 4 MB on are placed and advised for large pages: the
    // entries moved into them and the blocks freed after them must be as
    // with any other array.
    HashMap<int32_t, void*> map(131072, kMemHashMap);
    std::vector<int32_t> keys;
    for (int32_t i = 0; i < 180000; ++i)
    {
        keys.push_back(-12 - 2 * i);
        map.insert_absent(keys.back(), &keys);
    }
    EXPECT_EQ(map.capacity(), 524288u);
    EXPECT_EQ(map.allocated_bytes(), 524288u * sizeof(HashMap<int32_t, void*>::Bucket));
    for (int32_t k : keys)
        ASSERT_TRUE(map.contains(k)) << k;
    for (size_t i = 0; i < keys.size(); i += 2)
        EXPECT_TRUE(map.erase(keys[i]));
    EXPECT_EQ(map.size(), 90000);
    EXPECT_FALSE(map.contains(keys[0]));
    EXPECT_TRUE(map.contains(keys[1]));
    map.clear_dealloc();
    EXPECT_EQ(map.allocated_bytes(), 0u);
}

TEST(HashMap, IterationVisitsEveryLiveEntryOnce)
{
    IntMap map(1000, kMemHashMap);
    EXPECT_EQ(map.capacity(), 1024u);
    EXPECT_EQ(map.inserts_left(), 682);
    std::set<int32_t> expected;
    for (int32_t k = 0; k < 300; ++k)
    {
        map.insert(k * 7, k);
        expected.insert(k * 7);
    }
    for (int32_t k = 0; k < 300; k += 3)
    {
        map.erase(k * 7);
        expected.erase(k * 7);
    }
    std::set<int32_t> seen;
    for (auto& b : map)
        EXPECT_TRUE(seen.insert(b.key).second);
    EXPECT_EQ(seen, expected);
}

TEST(HashMap, StringAndNonTrivialKeys)
{
    HashMap<const char*, int, CStringHashFunc, CStringEqualFunc> names;
    char buffer[] = "GameObject";
    names.insert("GameObject", 1);
    names.insert("Transform", 4);
    EXPECT_EQ(names.find(buffer)->value, 1); // equal text, other pointer
    EXPECT_EQ(names.find("Camera"), names.end());

    struct StrHash
    {
        uint32_t operator()(const core::string& s) const { return HashMapStringHash(s.c_str()); }
    };
    HashMap<core::string, core::string, StrHash> strings;
    for (int i = 0; i < 200; ++i)
    {
        char key[48];
        snprintf(key, sizeof(key), "a rather long key number %d", i);
        strings.insert(core::string(key), core::string(key));
    }
    for (int i = 0; i < 200; i += 2)
    {
        char key[48];
        snprintf(key, sizeof(key), "a rather long key number %d", i);
        EXPECT_TRUE(strings.erase(core::string(key)));
    }
    EXPECT_EQ(strings.size(), 100);
    EXPECT_EQ(strings.find(core::string("a rather long key number 7"))->value, "a rather long key number 7");

    // Churn through the in-place rehash moves the owned strings intact.
    const uint32_t capacity = strings.capacity();
    for (int i = 0; i < 2000; ++i)
    {
        char key[40];
        snprintf(key, sizeof(key), "a short-lived key %d", i);
        strings.insert(core::string(key), core::string(key));
        strings.erase(core::string(key));
    }
    EXPECT_EQ(strings.capacity(), capacity);
    EXPECT_EQ(strings.size(), 100);
    for (int i = 1; i < 200; i += 2)
    {
        char key[48];
        snprintf(key, sizeof(key), "a rather long key number %d", i);
        auto it = strings.find(core::string(key));
        ASSERT_NE(it, strings.end());
        EXPECT_EQ(it->value, key);
    }
}
