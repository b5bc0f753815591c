// The slide mover's output and pulled test, as worked values.
#include <gtest/gtest.h>

#include <cmath>

#include "Managed/Game/Shared/SmallBehaviours.h"
#include "Managed/Game/Touch/TouchSlideMover.h"

namespace
{
using Game::TouchSlideMover;

TEST(TouchSlideMover, PulledBeyondAFifthAndNoDistanceReadsZero)
{
    EXPECT_TRUE(TouchSlideMover::PulledAt(0.5f, 1.0f));
    EXPECT_FALSE(TouchSlideMover::PulledAt(0.2f, 1.0f));
    EXPECT_FLOAT_EQ(1.5f, TouchSlideMover::SlideOutput(3.0f, 2.0f)); // an overshooting curve reads above 1
    // No slide distance: output 0, never pulled (not 0 / 0).
    EXPECT_EQ(0.0f, TouchSlideMover::SlideOutput(0.0f, 0.0f));
    EXPECT_FALSE(std::isnan(TouchSlideMover::SlideOutput(0.0f, 0.0f)));
    EXPECT_FALSE(TouchSlideMover::PulledAt(0.0f, 0.0f));
}

TEST(ValueRangeAttribute, IntegerBoundsBecomeFloatsAndSaySo)
{
    Game::ValueRangeAttribute byInts, byFloats;
    byInts.ConstructInt(0, 10);
    byFloats.ConstructFloat(0.5f, 2.5f);
    EXPECT_EQ((VelmoEngine::Vector2{0.0f, 10.0f}), byInts.range);
    EXPECT_FALSE(byInts.isFloat);
    EXPECT_EQ((VelmoEngine::Vector2{0.5f, 2.5f}), byFloats.range);
    EXPECT_TRUE(byFloats.isFloat);
}
} // namespace
