// The drag controllers' smoothing, as worked values of its two steps.
#include <gtest/gtest.h>

#include "Managed/Game/Touch/TouchDragControllers.h"

namespace
{
using Game::TouchDragController;
using VelmoEngine::Vector3;

TEST(TouchDragController, TheProxyClosesAThirdAFrameAndTheOffsetFadesASixth)
{
    const Vector3 goal{3, 0, 0};
    // At 60 fps: a third of the way, the offset down by a sixth.
    EXPECT_NEAR(1.0f, TouchDragController::FollowGoal(Vector3{}, goal, 1.0f / 60.0f).x, 1e-5f);
    EXPECT_NEAR(5.0f, TouchDragController::FadeGrabOffset(Vector3{6, 0, 0}, 1.0f / 60.0f).x, 1e-5f);
    // A frame of 0.05 s or more reaches the goal at once.
    EXPECT_EQ(goal, TouchDragController::FollowGoal(Vector3{}, goal, 0.05f));
    EXPECT_EQ(goal, TouchDragController::FollowGoal(Vector3{}, goal, 0.5f));
}
} // namespace
