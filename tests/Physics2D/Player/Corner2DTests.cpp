// The sample's 2D corner played in the headless player on the virtual
// clock: a bouncy ball, a stack of boxes, a plank turned by a hinge motor and
// a leaf blown sideways by an area effector. The watcher's log shows the
// same lines on every run, and their figures follow the bodies' physics.
#include <cmath>

#include "tests/Dynamics/Player/SamplePlayerRun.h"

namespace
{
class Corner2D : public SamplePlayerRun
{
};
} // namespace

TEST_F(Corner2D, BallStackPlankAndWindPlayTheSameWayOnEveryRun)
{
    ASSERT_EQ(0, Play("first", true)) << Output("first");
    const std::vector<std::string> log = LogLines("first");
    const std::vector<std::string> lines = StartingWith(log, "Corner2D: ");
    EXPECT_TRUE(StartingWith(log, "Script error").empty());
    EXPECT_TRUE(StartingWith(log, "Managed class").empty()) << "a managed physics class names an unregistered type";

    // The ball falls 4.1 units onto the floor, sqrt(2 g 4.1) = 8.97, and its
    // bouncy material throws it up again: each landing slower, by about the
    // bounciness 0.8.
    const std::vector<std::string> ball = StartingWith(lines, "Corner2D: Ball 2D OnCollisionEnter2D with Floor 2D at relative velocity (");
    ASSERT_GE(ball.size(), 3u) << Output("first");
    float previous = 0.0f;
    for (size_t i = 0; i < ball.size(); ++i)
    {
        const float speed = NumberAfter(ball[i], ", ");
        if (i == 0)
            EXPECT_NEAR(8.97f, speed, 0.15f) << ball[i];
        else
        {
            EXPECT_GT(speed, 0.7f * previous) << ball[i];
            EXPECT_LT(speed, 0.9f * previous) << ball[i];
        }
        previous = speed;
    }

    // The leaf falls into the wind, once, and is blown sideways onto the wall.
    ASSERT_EQ(1u, StartingWith(lines, "Corner2D: Leaf 2D OnTriggerEnter2D Wind 2D").size());
    EXPECT_EQ(1u, StartingWith(lines, "Corner2D: Leaf 2D OnCollisionEnter2D with Wall 2D").size());

    // Once a second the ray down meets the top box, which stays where the
    // stack put it; the plank turns 45 degrees a second on its motor.
    const std::vector<std::string> rays = StartingWith(lines, "Corner2D: the ray down hits Box 2D C at (55.00, ");
    ASSERT_EQ(size_t(kSampleFrames / 60), rays.size()) << Output("first");
    for (size_t i = 0; i < rays.size(); ++i)
    {
        EXPECT_NEAR(2.53f, NumberAfter(rays[i], "at (55.00, "), 0.02f) << rays[i];
        EXPECT_NEAR(2.03f, NumberAfter(rays[i], "the top box is at (55.00, "), 0.02f) << rays[i];
        if (i > 0)
        {
            const float turned = std::fabs(NumberAfter(rays[i], "the plank is at ") - NumberAfter(rays[i - 1], "the plank is at "));
            EXPECT_NEAR(45.0f, std::fmin(turned, 360.0f - turned), 1.0f) << rays[i];
        }
    }

    // A second run, drawing no frame, logs the very same lines.
    ASSERT_EQ(0, Play("second", false)) << Output("second");
    EXPECT_EQ(lines, StartingWith(LogLines("second"), "Corner2D: "));
}
