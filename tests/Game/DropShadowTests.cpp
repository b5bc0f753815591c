// The drop shadows' sizes and places worked from their rules, by a probe in
// the first room: the footprint over the heights around the floor, a pinned
// shadow shrinking away where it was pinned, and the mesh-draw mode, which
// takes no floor height from the manager.
#include <gtest/gtest.h>

#include "tests/Game/Helpers/ProbeRun.h"

namespace
{
TEST(DropShadows, SizesOverTheFloorPinnedShadowsAndTheMeshDrawMode)
{
    GameHome home;
    GameBundle bundle;
    const GameRun run = PlayProbe(home, bundle, "DropShadowProbe", 8);
    ASSERT_EQ(0, run.status) << run.output;
    // Full size up to 1 unit above the floor, 55% at 2 (Lerp(1, 0.1, 0.5)),
    // 10% from 3 on; half size 0.05 below it, none from 0.1 below. The
    // shadow lies on the floor.
    EXPECT_EQ("0.50:1.000 1.00:1.000 2.00:0.550 3.00:0.100 4.00:0.100 -0.05:0.500 -0.10:0.000 -0.20:0.000 floor y 0.00",
              ProbeText(run, "heights"))
        << run.output;
    // It stays where it was pinned, shrinks by 20 frame times' share a step
    // and, once its squared size is 0, is released and pooled.
    const std::string pinned = ProbeText(run, "pinned");
    const size_t share = pinned.find("share "), expected = pinned.find(" expected ");
    ASSERT_NE(std::string::npos, expected) << pinned;
    EXPECT_EQ(pinned.substr(share + 6, expected - share - 6), pinned.substr(expected + 10, 5)) << pinned;
    EXPECT_EQ(0u, pinned.find("x 0.00 share ")) << pinned;
    EXPECT_NE(std::string::npos, pinned.find(" squared 0 target 0 shown 0 pooled 1")) << pinned;
    // A part scaled to nothing does not stretch the footprint to the origin.
    EXPECT_EQ("width 1.00 at x 5.00", ProbeText(run, "hidden part")) << run.output;
    // 0.4 of its fourfold height (2) below the target at 2, the manager's
    // floor height not taken, nor one without override; one with override is.
    EXPECT_EQ("floor 0 y 1.20 refused 0 y 1.20 override y 0.25", ProbeText(run, "draw mesh")) << run.output;
}
} // namespace
