/*
 * Checks the sorted hash containers through their results: a key set, a map that carries a value
 * per key, and a queue of unique keys. Elements go in out of order and with repeats, then sizes,
 * lookups and content hashes are compared. The content hash ties the cases together, since equal
 * key sets must hash alike whatever the push order or values. ComputeDifference is checked as the
 * step that turns one container's keys into another's.
 */
#include <gtest/gtest.h>

#include "Runtime/GI/Enlighten/SortedHashSet.h"

TEST(SortedHashSet, ContentHashDependsOnTheKeysOnly)
{
    SortedHashSet empty;
    // An empty set hashes to the default Hash128, so that value can stand for "no keys".
    EXPECT_EQ(Hash128(), empty.GetContentHash());
    SortedHashSet a, b;
    a.push(Hash128(1, 2));
    a.push(Hash128(3, 4));
    b.push(Hash128(3, 4));
    b.push(Hash128(1, 2));
    b.push(Hash128(1, 2)); // a duplicate collapses on the next read
    EXPECT_EQ(2u, b.size());
    EXPECT_EQ(a.GetContentHash(), b.GetContentHash());
    EXPECT_NE(Hash128(), a.GetContentHash());
    // The values 7 and 9 must not enter the hash, or a map could not be compared with a plain set.
    SortedHashMap<int> withValues;
    withValues.push(Hash128(3, 4), 7);
    withValues.push(Hash128(1, 2), 9);
    EXPECT_EQ(a.GetContentHash(), withValues.GetContentHash());
}

TEST(SortedHashSet, FindEraseAndDifference)
{
    SortedHashMap<int> have;
    have.push(Hash128(5, 0), 50);
    have.push(Hash128(1, 0), 10);
    have.push(Hash128(3, 0), 30);
    ASSERT_NE(nullptr, have.find(Hash128(3, 0)));
    EXPECT_EQ(30, have.find(Hash128(3, 0))->value);
    EXPECT_EQ(nullptr, have.find(Hash128(4, 0)));
    EXPECT_FALSE(have.erase(Hash128(4, 0)));
    const Hash128 before = have.GetContentHash();
    EXPECT_EQ(before, have.GetContentHash());

    SortedHashSet want;
    want.assign({Hash128(3, 0), Hash128(4, 0), Hash128(5, 0)});
    std::vector<Hash128> toAdd;
    std::vector<SortedHashMap<int>::Element> toRemove;
    // Have holds 1, 3, 5 and want holds 3, 4, 5: add 4, remove 1, so two changes.
    EXPECT_EQ(2u, have.ComputeDifference(want, toAdd, toRemove));
    ASSERT_EQ(1u, toAdd.size());
    EXPECT_EQ(Hash128(4, 0), toAdd[0]);
    ASSERT_EQ(1u, toRemove.size());
    EXPECT_EQ(10, toRemove[0].value);

    EXPECT_TRUE(have.erase(Hash128(1, 0)));
    have.push(Hash128(4, 0), 40);
    // Both vectors still hold the previous results, so the call must empty them itself.
    EXPECT_EQ(0u, have.ComputeDifference(want, toAdd, toRemove)) << "the same keys: nothing to do";
    EXPECT_TRUE(toAdd.empty() && toRemove.empty());
}

TEST(SortedHashSet, EraseManyTakesThePresentKeysInOnePass)
{
    SortedHashMap<int> lights;
    for (int i = 1; i <= 6; ++i)
        lights.push(Hash128(i, 0), i * 10);
    const Hash128 before = lights.GetContentHash();
    EXPECT_EQ(0u, lights.erase_many({Hash128(9, 0)})) << "absent keys are skipped";
    EXPECT_EQ(before, lights.GetContentHash());
    // The last element and two inner ones, one of them named twice.
    EXPECT_EQ(3u, lights.erase_many({Hash128(6, 0), Hash128(2, 0), Hash128(9, 0), Hash128(4, 0), Hash128(2, 0)}));
    // Five keys were passed, but 9 is absent and 2 repeats, so 6 - 3 = 3 remain.
    ASSERT_EQ(3u, lights.size());
    for (int kept : {1, 3, 5})
    {
        ASSERT_NE(nullptr, lights.find(Hash128(kept, 0))) << kept;
        EXPECT_EQ(kept * 10, lights.find(Hash128(kept, 0))->value);
    }
    SortedHashSet same;
    same.assign({Hash128(5, 0), Hash128(1, 0), Hash128(3, 0)});
    EXPECT_EQ(same.GetContentHash(), lights.GetContentHash());

    // The difference can hand over the desired elements whole.
    SortedHashMap<int> desired;
    desired.push(Hash128(3, 0), 31);
    desired.push(Hash128(7, 0), 70);
    std::vector<SortedHashMap<int>::Element> toAdd, toRemove;
    // Key 3 is on both sides with values 30 and 31 and is not reported: a changed value alone is
    // no difference.
    EXPECT_EQ(3u, lights.ComputeDifference(desired, toAdd, toRemove));
    ASSERT_EQ(1u, toAdd.size());
    EXPECT_EQ(70, toAdd[0].value);
    ASSERT_EQ(2u, toRemove.size());
    // Removals come in ascending key order, 1 before 5.
    EXPECT_EQ(10, toRemove[0].value);
    EXPECT_EQ(50, toRemove[1].value);
}

TEST(SortedKeyQueue, KeepsItsKeysSortedAndUnique)
{
    SortedKeyQueue<Hash128> queue;
    EXPECT_TRUE(queue.insert(Hash128(5, 0)));
    EXPECT_TRUE(queue.insert(Hash128(1, 9)));
    // Differs from the key before it in the second half alone, yet counts as a separate key.
    EXPECT_TRUE(queue.insert(Hash128(1, 2)));
    EXPECT_FALSE(queue.insert(Hash128(5, 0))) << "a key queued twice is queued once";
    EXPECT_EQ(3u, queue.size());
    EXPECT_FALSE(queue.erase(Hash128(4, 0)));
    EXPECT_TRUE(queue.erase(Hash128(1, 9)));
    EXPECT_EQ(Hash128(1, 2), queue.front());
    queue.pop_front();
    EXPECT_EQ(Hash128(5, 0), queue.front());
}
