// The toy room's audio set lookups, in process: kind entries with their
// running serials per kind, and keyed entries with the first entry as the
// fallback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/Game/ToyRoom/ToyRoomAudio.h"
#include "tests/Game/GameRuntime.h"

namespace
{
// Builds a set whose entries carry only a kind or a key, in the order given, so a test can name an
// entry by its index. An empty vector still gets an array, of length zero.
Game::ToyRoomAudioSet* NewSet(const std::vector<int32_t>& kinds, const std::vector<int32_t>& keys)
{
    Game::ToyRoomAudioSet* set = xentra_new<Game::ToyRoomAudioSet>();
    set->kindEntries.array = xentra_array_new(XentraClassBinding<Game::ToyRoomKindEntry>::klass, static_cast<uint32_t>(kinds.size()));
    for (size_t i = 0; i < kinds.size(); ++i)
    {
        Game::ToyRoomKindEntry* e = xentra_new<Game::ToyRoomKindEntry>();
        e->kind = kinds[i];
        set->kindEntries.At(static_cast<int32_t>(i)) = e;
    }
    set->keyedEntries.array = xentra_array_new(XentraClassBinding<Game::ToyRoomKeyedEntry>::klass, static_cast<uint32_t>(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i)
    {
        Game::ToyRoomKeyedEntry* e = xentra_new<Game::ToyRoomKeyedEntry>();
        e->key = keys[i];
        set->keyedEntries.At(static_cast<int32_t>(i)) = e;
    }
    return set;
}

TEST(ToyRoomAudio, KindEntriesCountPerKindAndKeyedEntriesFallBackToTheFirst)
{
    std::string serials;
    std::string keyed;
    ASSERT_EQ("", RaisedBy([&] {
                  Game::ToyRoomAudioSet* set = NewSet({2, 1, 4, 2}, {7, 3, 7});
                  // Kinds 1 to 3 count on their first entry; kind 4 gets -1; an
                  // absent kind gets null and counts nothing.
                  for (int32_t kind : {2, 2, 1, 4, 5, 2, 3})
                  {
                      Game::ToyRoomKindEntry* e = set->TakeKindEntry(kind);
                      // The serial is read right after each take because repeated takes of a kind
                      // return the same entry object. Kind 2 must come from index 0, kind 1 from 1
                      // and kind 4 from 2; the second kind 2 entry, at index 3, would add a "!".
                      serials += e ? std::to_string(e->serial) + (e == set->kindEntries.At(kind == 2 ? 0 : kind == 1 ? 1 : 2) ? "" : "!") : "null";
                      serials += " ";
                  }
                  // The counters follow without separators: one take of kind 1, three of kind 2
                  // and none of the absent kind 3 give "130".
                  serials += std::to_string(set->kindCount1) + std::to_string(set->kindCount2) + std::to_string(set->kindCount3);
                  for (int32_t key : {3, 7, 9})
                  {
                      Game::ToyRoomKeyedEntry* e = set->GetEntryByKey(key);
                      // Compares objects, not keys, so the two entries with key 7 stay distinct:
                      // key 3 gives 1, key 7 gives 0, and the unknown 9 falls back to 0.
                      for (int32_t i = 0; i < 3; ++i)
                          if (e == set->keyedEntries.At(i))
                              keyed += std::to_string(i);
                  }
              }));
    EXPECT_EQ("1 2 1 -1 null 3 null 130", serials);
    EXPECT_EQ("100", keyed);
    // With no keyed entries there is no first one to fall back to, so the lookup raises instead of
    // returning null.
    EXPECT_EQ("IndexOutOfRangeException", RaisedBy([] { NewSet({}, {})->GetEntryByKey(1); }));
}
} // namespace
