// The touch handlers' shared search, on hand-made records in the test
// process.

#include <gtest/gtest.h>

#include <vector>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Touch/TouchFinder.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"

namespace
{
Game::TouchRecord* Record(XentraListRef<Game::TouchRecord*> list, int32_t phase, bool claimed)
{
    Game::TouchRecord* t = Game::TouchRecord::New();
    t->phase = phase;
    t->claimed = claimed;
    Game::ListAdd(list, t);
    return t;
}

// Only began, unclaimed touches reach the test, in list order; a search
// without a cursor gives the first accepted one, a cursor walks each once
// (for the handlers that take all of them), and a touch the handler has
// claimed since is passed over. A missing collider is hit by none.
TEST(TouchFinder, GivesBeganUnclaimedTouchesTheTestAcceptsInListOrder)
{
    ASSERT_EQ("", RaisedBy([] {
        XentraListRef<Game::TouchRecord*> touches = Game::NewList<Game::TouchRecord*>();
        Record(touches, Game::TouchRecord::kHeld, false);
        Record(touches, Game::TouchRecord::kBegan, true);
        Game::TouchRecord* missed = Record(touches, Game::TouchRecord::kBegan, false);
        Game::TouchRecord* a = Record(touches, Game::TouchRecord::kBegan, false);
        Record(touches, Game::TouchRecord::kEnded, false);
        Game::TouchRecord* b = Record(touches, Game::TouchRecord::kBegan, false);
        std::vector<Game::TouchRecord*> asked;
        const auto accepts = [&](Game::TouchRecord* t) {
            asked.push_back(t);
            return t != missed;
        };
        EXPECT_EQ(a, Game::FindBeganTouch(touches, accepts));
        int32_t from = 0;
        EXPECT_EQ(a, Game::FindBeganTouch(touches, accepts, &from));
        EXPECT_EQ(4, from);
        EXPECT_EQ(b, Game::FindBeganTouch(touches, accepts, &from));
        EXPECT_EQ(6, from);
        EXPECT_EQ(nullptr, Game::FindBeganTouch(touches, accepts, &from));
        EXPECT_EQ(6, from);
        EXPECT_EQ((std::vector<Game::TouchRecord*>{missed, a, missed, a, b}), asked);
        a->claimed = true;
        EXPECT_EQ(b, Game::FindBeganTouch(touches, accepts));
        EXPECT_EQ(nullptr, Game::FindBeganTouchOn(touches, nullptr));
    }));
}
} // namespace
