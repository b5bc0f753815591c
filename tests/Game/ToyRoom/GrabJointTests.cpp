// The joints a slime holds a toy by, in a played scene: positions and spins
// after N fixed 2D steps on the virtual clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/Game/GameBundle.h"
#include "tests/Game/GamePlayer.h"
#include "tests/Game/Helpers/ProbeRun.h"

namespace grab_joint_tests
{

namespace
{
TEST(SlimeGrabJoints, EachJointKindHoldsTheToyAsItsKindSays)
{
    GameHome home;
    GameBundle bundle;
    bundle.AddBehaviour("level1", "SlimeGrabJointProbe", bundle.AddTestScript("SlimeGrabJointProbe"), {});
    const std::string folder = home.Root() + "/bundle";
    ASSERT_TRUE(bundle.Build(folder)) << ReadFileText(folder + "/tool.log");
    GamePlayOptions options;
    options.bundle = folder;
    options.player = GameTestPlayer();
    options.frames = 200;
    const GameRun run = home.Play(options);

    // Kinds 2, 6, 5, 3, 4; a heavy slime's spring and an unknown kind take
    // the plain type; a plain type that is no joint and a missing slime
    // give no joint.
    EXPECT_EQ("SpringJoint2D HingeJoint2D WheelJoint2D SliderJoint2D RelativeJoint2D FrictionJoint2D FrictionJoint2D refused 1 1",
              ProbeText(run, "grabjoints"));
    EXPECT_NE(std::string::npos, run.log.find("the plain grab joint type is not a 2D joint")) << run.log;
    EXPECT_NE(std::string::npos, run.log.find("no slime to make a grab joint on"));

    // The spring caught at 5 swings about its rest length 4 (0.8 of the
    // catch distance), never past where it was caught, and settles there. The
    // hinges turn towards the toy's side (right of the toy, or straight
    // above it, is positive) and keep the toy where it was caught.
    const std::string steps = ProbeText(run, "grabsteps");
    float low = 0, high = 0, x = 0, y = 0, px = 0, py = 0, slideMax = 0, slideEnd = 0;
    int left = 0, right = 0, above = 0, wheel = 0;
    ASSERT_EQ(12, std::sscanf(steps.c_str(), "spring %f %f at %f %f spins %d %d %d %d pinned %f %f slider %f %f", &low, &high, &x, &y, &left,
                              &right, &above, &wheel, &px, &py, &slideMax, &slideEnd))
        << steps;
    EXPECT_LT(low, 3.8f);
    EXPECT_GT(high, 4.2f);
    EXPECT_LE(high, 5.01f);
    EXPECT_NEAR(4.0f, x, 0.2f);
    EXPECT_NEAR(0.0f, y, 0.01f);
    EXPECT_EQ(1, left);
    EXPECT_EQ(-1, right);
    EXPECT_EQ(1, above);
    EXPECT_EQ(1, wheel);
    EXPECT_NEAR(32.0f, px, 0.05f);
    EXPECT_NEAR(1.0f, py, 0.05f);
    // The slider caught at 1 and flung outwards stops at its upper limit
    // 1.2 (1.2 of the catch distance) and stays there.
    EXPECT_LE(slideMax, 1.23f);
    EXPECT_NEAR(1.2f, slideEnd, 0.03f);
}
} // namespace

}  // namespace grab_joint_tests
