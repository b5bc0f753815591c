// The collectibles service over a fresh store: finds reported by number, by
// choices and by the three-part puzzle, the one analytics event per find,
// and the set completed once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/Game/Core/Collectibles.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Helpers/Analytics.h"
#include "tests/Game/GameRuntime.h"

namespace
{
// Shared by the whole fixture: KeepEvent, installed as the analytics sink in SetUp, appends one
// line per event, and the tests read the lines back. KeepEvent gets no context argument, so the
// list sits at file level and has to be emptied before each test.
std::vector<std::string> s_Events;

void KeepEvent(const char* name, const Game::AnalyticsProperties& properties)
{
    std::string line = name;
    // Properties follow the name as " key=value" in iteration order, so an event with a single
    // property can be compared as one string.
    for (const auto& kv : properties)
        line += " " + kv.first + "=" + kv.second;
    s_Events.push_back(line);
}

// A store as a new game has it: every item there, nothing found.
class Collectibles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartGameRuntime();
        previousSink = Game::GetAnalyticsSink();
        Game::SetAnalyticsSink(&KeepEvent);
        // Emptied before the store is made, so an event sent by New or the reset would show in a
        // test's count.
        s_Events.clear();
        ASSERT_EQ("", RaisedBy([] {
            Game::CollectionStore::New();
            Game::CollectibleReset();
        }));
    }

    // Without this, later tests in the same process would keep reporting into s_Events.
    void TearDown() override { Game::SetAnalyticsSink(previousSink); }

    static std::string Found()
    {
        // Ids come out ascending whatever order they were found in; nothing found gives "".
        std::string ids;
        for (int32_t id = 0; id < Game::CollectibleCounts::itemCount; ++id)
            if (Game::CollectibleIsFound(id))
                ids += (ids.empty() ? "" : " ") + std::to_string(id);
        return ids;
    }

    Game::AnalyticsSink previousSink = nullptr;
};
} // namespace

TEST_F(Collectibles, AFindSendsOneEventAndTheLastOneCompletesTheSet)
{
    Game::CollectibleMarkFound(7);
    Game::CollectibleMarkFound(7);
    Game::CollectibleMarkFound(40);
    EXPECT_EQ("7", Found());
    ASSERT_EQ(1u, s_Events.size());
    EXPECT_EQ(std::string(Game::kCollectibleFoundEvent) + " " + Game::kCollectibleFoundKey + "=Teapot", s_Events[0]);
    EXPECT_FALSE(Game::CollectionStore::Instance->allFound);
    // Id 7 is already found, so the loop adds itemCount - 1 events to the first one.
    for (int32_t id = 0; id < Game::CollectibleCounts::itemCount; ++id)
        Game::CollectibleMarkFound(id);
    EXPECT_TRUE(Game::CollectionStore::Instance->allFound);
    EXPECT_EQ(static_cast<size_t>(Game::CollectibleCounts::itemCount), s_Events.size());
}

TEST_F(Collectibles, ChoicesFindTheirThreeCollectibles)
{
    const struct
    {
        int32_t kind, choice;
        const char* found;
    } cases[] = {{1, 6, ""}, {2, 6, ""}, {2, 5, "1"}, {3, 6, "1 2"}, {1, 5, "0 1 2"}, {2, 5, "0 1 2"}};
    // The store is not reset between rows, so finds add up: (2, 5) gives 1, (3, 6) adds 2 and (1,
    // 5) adds 0. The last row repeats a find and sends no fourth event.
    for (const auto& c : cases)
    {
        Game::CollectibleCheckChoice(c.kind, c.choice);
        EXPECT_EQ(c.found, Found()) << "kind " << c.kind << ", choice " << c.choice;
    }
    EXPECT_EQ(3u, s_Events.size());
}

// A fresh game state (or the debug toggle) loses the finds: the choices
// find them again.
TEST_F(Collectibles, ChoicesFindAgainWhatAFreshGameLost)
{
    Game::CollectibleCheckChoice(1, 5);
    Game::CollectibleCheckChoice(2, 5);
    Game::CollectibleCheckChoice(3, 6);
    ASSERT_EQ("0 1 2", Found());
    Game::CollectibleReset();
    ASSERT_EQ("", Found());
    Game::CollectibleCheckChoice(2, 5);
    EXPECT_EQ("1", Found());
    // Clears the flag on the item itself, without a reset; the next choice must go by that flag
    // alone.
    Game::CollectionFindItem(1)->found = false;
    Game::CollectibleCheckChoice(2, 5);
    EXPECT_EQ("1", Found());
}

TEST_F(Collectibles, ThePuzzleFindsItsCollectibleWhenEveryPartIsDone)
{
    for (int32_t part : {0, 2, 1})
        Game::CollectibleRecordPartProgress(part, true, false);
    // These reports pass false for the first flag, yet the puzzle still completes below: a flag
    // once reported true stays true. Part 0 still lacks its second flag here.
    for (int32_t part : {2, 1})
        Game::CollectibleRecordPartProgress(part, false, true);
    EXPECT_EQ("", Found());
    Game::CollectibleRecordPartProgress(0, false, true);
    EXPECT_EQ("9", Found());
    // Six reports leave three records, one per part.
    ASSERT_EQ(3, Game::CollectionStore::Instance->parts.Count());
    EXPECT_EQ("Left", std::string(Game::CollectiblePartIdName(Game::CollectionStore::Instance->parts.At(0)->id)));
    // Once found, reports make no records.
    Game::ListClear(Game::CollectionStore::Instance->parts);
    Game::CollectibleRecordPartProgress(1, true, true);
    EXPECT_EQ(0, Game::CollectionStore::Instance->parts.Count());
}
