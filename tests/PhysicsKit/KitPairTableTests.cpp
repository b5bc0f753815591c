#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>

#include "Platform/PhysicsKit/KitPairTable.h"

namespace physkit
{
namespace
{
typedef std::pair<uint64_t, uint64_t> Key;
typedef KitPairTable<Key, int, std::allocator> Table;

// Every key of the model is found with its state and no other key is.
void ExpectSame(Table& table, const std::map<Key, int>& model, uint64_t keyRange)
{
    ASSERT_EQ(table.Size(), model.size());
    for (uint64_t a = 0; a < keyRange; ++a)
        for (uint64_t b = 0; b < 4; ++b)
        {
            const auto it = model.find(Key(a, b));
            const int* found = table.Find(Key(a, b));
            if (it == model.end())
                EXPECT_EQ(found, nullptr) << a << "," << b;
            else
            {
                ASSERT_NE(found, nullptr) << a << "," << b;
                EXPECT_EQ(*found, it->second);
            }
        }
}

// Inserts, erasures (of present and absent keys, growing and shrinking the
// table through its rehashes) checked against an ordered map after every
// step: erasing by backward shift must leave every other key reachable.
TEST(KitPairTable, AgreesWithAnOrderedMapThroughInsertsAndErasures)
{
    const uint64_t keyRange = 96;
    std::mt19937 random(7);
    Table table;
    std::map<Key, int> model;
    for (int step = 0; step < 6000; ++step)
    {
        const Key key(random() % keyRange, random() % 4);
        // Grow for the first half, shrink for the second.
        const bool insert = (random() % 100) < (step < 3000 ? 70u : 30u);
        if (insert && !model.count(key))
        {
            table.Insert(key, step);
            model[key] = step;
        }
        else if (!insert)
        {
            table.Erase(key);
            model.erase(key);
        }
        if (step % 97 == 0)
            ExpectSame(table, model, keyRange);
    }
    ExpectSame(table, model, keyRange);
    for (const auto& entry : std::map<Key, int>(model))
    {
        table.Erase(entry.first);
        model.erase(entry.first);
    }
    ExpectSame(table, model, keyRange);
    EXPECT_TRUE(table.Empty());
}

TEST(KitPairTable, SortedByKeyChoosesByStateInKeyOrder)
{
    Table table;
    const Key keys[] = {{9, 1}, {2, 7}, {2, 3}, {40, 0}, {0, 5}, {9, 0}};
    for (int i = 0; i < 6; ++i)
        table.Insert(keys[i], i);
    table.Erase(Key(2, 7));
    const auto chosen = KitSortedByKey(table, [](int state) { return state != 3; });
    const Key expected[] = {{0, 5}, {2, 3}, {9, 0}, {9, 1}};
    ASSERT_EQ(chosen.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(chosen[i].key, expected[i]) << i;
    // A copy: erasing while walking it leaves it whole.
    for (const auto& entry : chosen)
        table.Erase(entry.key);
    ASSERT_EQ(table.Size(), 1u);
    EXPECT_NE(table.Find(Key(40, 0)), nullptr);
}
} // namespace
} // namespace physkit
