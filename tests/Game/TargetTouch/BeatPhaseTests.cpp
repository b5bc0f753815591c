// The target-touch level's beat phase, in process: one cycle is two beats.
#include <gtest/gtest.h>

#include "Managed/Game/TargetTouch/TargetTouchLevelContent.h"

namespace
{
// Frames of 1/60 s until the phase wraps.
int FramesToWrap(float tempo)
{
    float phase = 0.0f;
    for (int frame = 1; frame < 1000; ++frame)
    {
        const float next = Game::TargetTouchLevelContent::AdvanceBeat(phase, 1.0f / 60.0f, tempo);
        if (next < phase)
            return frame;
        phase = next;
    }
    return -1;
}

TEST(TargetTouchBeat, APhaseWrapsEverySecondAt120AndEveryFourThirdsAt90)
{
    EXPECT_NEAR(60, FramesToWrap(120.0f), 1);
    EXPECT_NEAR(80, FramesToWrap(90.0f), 1);
    EXPECT_FLOAT_EQ(0.5f, Game::TargetTouchLevelContent::AdvanceBeat(0.0f, 0.5f, 120.0f));
    EXPECT_FLOAT_EQ(0.25f, Game::TargetTouchLevelContent::AdvanceBeat(0.75f, 0.5f, 120.0f));
}
} // namespace
