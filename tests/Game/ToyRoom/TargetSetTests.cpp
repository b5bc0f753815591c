// The vacuum puppet's target sets, in process: entries handed out in order
// until all are taken, then by weight; an entry of weight 0 is never drawn
// and all weights 0 fall back to a uniform pick.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Managed/Game/ToyRoom/Vacuum/TargetSets.h"
#include "tests/Game/GameRuntime.h"

namespace
{
Game::WeightedTargetSets* NewSets(int32_t groupId, const std::vector<float>& weights)
{
    Game::TargetGroup* group = xentra_new<Game::TargetGroup>();
    group->groupId = groupId;
    group->entries.array = xentra_array_new(XentraClassBinding<Game::TargetEntry>::klass, static_cast<uint32_t>(weights.size()));
    for (size_t i = 0; i < weights.size(); ++i)
    {
        Game::TargetEntry* e = xentra_new<Game::TargetEntry>();
        e->Ctor();
        e->weight = weights[i];
        e->kind = static_cast<int32_t>(i);
        group->entries.At(static_cast<int32_t>(i)) = e;
    }
    Game::WeightedTargetSets* sets = xentra_new<Game::WeightedTargetSets>();
    sets->groups.array = xentra_array_new(XentraClassBinding<Game::TargetGroup>::klass, 1);
    sets->groups.At(0) = group;
    return sets;
}

TEST(TargetSets, UntakenEntriesComeFirstThenWeightsDecide)
{
    std::string untaken;
    std::map<int32_t, int> weighted;
    std::map<int32_t, int> flat;
    bool unknownIsNull = false;
    ASSERT_EQ("", RaisedBy([&] {
                  Game::WeightedTargetSets* sets = NewSets(7, {1.0f, 0.0f, 3.0f});
                  for (int i = 0; i < 4; ++i)
                  {
                      Game::TargetEntry* e = sets->GetEntry(7, true);
                      untaken += std::to_string(e->kind);
                      e->taken = true;
                  }
                  for (int i = 0; i < 400; ++i)
                      ++weighted[sets->GetEntry(7, false)->kind];
                  Game::WeightedTargetSets* zero = NewSets(2, {0.0f, 0.0f, 0.0f});
                  for (int i = 0; i < 300; ++i)
                      ++flat[zero->GetEntry(2, false)->kind];
                  unknownIsNull = sets->GetEntry(8, true) == nullptr;
              }));
    // In order, then (all taken) the weighted pick, which never draws entry 1.
    EXPECT_EQ('0', untaken[0]);
    EXPECT_EQ('1', untaken[1]);
    EXPECT_EQ('2', untaken[2]);
    EXPECT_NE('1', untaken[3]);
    EXPECT_EQ(0, weighted[1]);
    EXPECT_GT(weighted[2], weighted[0]); // 3 : 1
    EXPECT_EQ(3u, flat.size());          // the uniform fallback reaches every entry
    EXPECT_TRUE(unknownIsNull);
    EXPECT_EQ("IndexOutOfRangeException", RaisedBy([] { NewSets(1, {})->GetEntry(1, false); }));
}
} // namespace
