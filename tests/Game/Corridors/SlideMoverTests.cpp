// The slide mover's output and pulled test, as worked values.
#include <gtest/gtest.h>

#include <cmath>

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
} // namespace
