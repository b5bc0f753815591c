// The gameplay helpers that work on scene objects, by a probe placed in the
// first room: the transform helpers' searches, the trail pools' ring and a
// stretchy part.
#include <gtest/gtest.h>

#include "tests/Game/Helpers/ProbeRun.h"

namespace
{
TEST(GameplayHelpers, PatternSearchesResetsTrailPoolsAndAStretchWithoutLength)
{
    GameHome home;
    GameBundle bundle;
    const GameRun run = PlayProbe(home, bundle, "GameplayHelpersProbe", 10);
    ASSERT_EQ(0, run.status) << run.output;

    // Pre-order, unanchored, case-sensitive; the parent is tested only when
    // asked; the child search stays one level down; a malformed pattern is
    // the argument error.
    EXPECT_EQ("Arm_L Hand_L Arm_R Body null null null | child Arm_R null | all Arm_L Hand_L Arm_R | name Hand_L null Body | null pattern null"
              " | malformed ArgumentException ArgumentException",
              ProbeText(run, "transform"));
    EXPECT_EQ("same 1 again 1 malformed ArgumentException ArgumentException", ProbeText(run, "repeat"));
    // On the holder's origin with its scale.
    EXPECT_EQ("parent 1 at 1.0 2.0 3.0 scale 2.0", ProbeText(run, "attach"));
    // Found without regard to case, letters beyond ASCII too; the sixth
    // hand-out is the first clone, moved and shown; the restored time is the
    // one the clone was built with.
    EXPECT_EQ("found 1 1 1 beyond ascii 1 1 unknown 0 clones 5 sixth is first 1 parent 1 active 1 hidden 0.00 restored 0.75", ProbeText(run, "trails"));
    // An end that starts on the base gives the part no rest length: it keeps
    // its own scale rather than a division by zero.
    EXPECT_EQ("scale 1.00 2.00 1.00 end finite 1", ProbeText(run, "stretch"));
    EXPECT_TRUE(run.Logged("StretchBetween: Stem Base's end starts on its base")) << run.log;
}

// One finger at a time (the desktop pointer): a free 3D box, the 2D plate,
// the other free box (the first tracker again), the kinematic box and the
// 2D box without a body, which nothing drags.
TEST(GameplayHelpers, TheDragServicesGrabFreeBodiesAndLetGo)
{
    GameHome home;
    GameBundle bundle;
    const GameRun run = PlayProbe(home, bundle, "DragServicesProbe", 240,
                                  "1.00 began 0 150 150\n1.10 moved 0 150 120\n1.30 moved 0 120 80\n1.60 ended 0 120 80\n"
                                  "1.80 began 0 850 150\n1.90 moved 0 850 120\n2.00 moved 0 820 80\n2.20 ended 0 820 80\n"
                                  "2.40 began 0 400 150\n2.50 moved 0 400 120\n2.60 moved 0 370 80\n2.70 ended 0 370 80\n"
                                  "2.90 began 0 150 300\n3.00 moved 0 150 250\n3.05 ended 0 150 250\n"
                                  "3.10 began 0 850 320\n3.20 moved 0 850 280\n3.30 ended 0 850 280\n");
    ASSERT_EQ(0, run.status) << run.output;

    const std::vector<std::string> lines = run.Lines("PROBE drag");
    ASSERT_EQ(3u, lines.size()) << run.output;
    EXPECT_NE(std::string::npos, lines[0].find("drag 3d held 1 active 1 current Box A")) << lines[0];
    EXPECT_NE(std::string::npos, lines[1].find("drag 2d held 1 active 1 current Plate, 3d held 0")) << lines[1];
    // After: nothing dragged, one tracker each (the free one is taken again);
    // the free bodies moved, the kinematic box and the body-less plate did
    // not; the activity time is the last delivery's.
    EXPECT_NE(std::string::npos, lines[2].find("drag after 3d 0 2d 0 trackers 1 1 bodies moved moved still moved still activity 3.3")) << lines[2];
}

// A finger grabs a character, carries it and lets go; a second finger
// lands on the character whose input mode takes no grab, which does not
// count as held; a third on empty space. Without the layer's name nothing
// is grabbable and the handler says so.
TEST(GameplayHelpers, TheGrabHandlerHoldsOnlyCharactersThatTookTheTouch)
{
    const std::string script = "1.00 began 0 200 200\n1.10 moved 0 200 150\n1.30 moved 0 250 100\n1.60 ended 0 250 100\n"
                               "2.00 began 0 800 200\n2.20 moved 0 800 150\n2.60 ended 0 800 150\n"
                               "3.00 began 0 600 600\n3.10 ended 0 600 600\n";
    for (const bool named : {true, false})
    {
        GameHome home;
        GameBundle bundle;
        if (named)
        {
            // The built-in layers, then ours on 12.
            nlohmann::json layers = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};
            for (int i = 6; i < 32; ++i)
                layers.push_back(i == 12 ? "Characters" : "");
            for (nlohmann::json& o : bundle.File("globalgamemanagers")["objects"])
                if (o["class"] == "TagManager")
                    o["fields"] = {{"tags", nlohmann::json::array()}, {"layers", layers}, {"m_SortingLayers", nlohmann::json::array({{{"name", "Default"}, {"uniqueID", 0}}})}};
        }
        const GameRun run = PlayProbe(home, bundle, "GrabServicesProbe", 240, script);
        ASSERT_EQ(0, run.status) << run.output;
        if (named)
        {
            EXPECT_EQ("held 1 last Hopper", ProbeText(run, "grab")) << run.output;
            EXPECT_EQ("held 0 last Hopper", ProbeText(run, "grab refused"));
            // Carried, released at its own scale, and still the last grabbed.
            EXPECT_EQ("held 0 last Hopper at hopper 1 mask 4096 characters moved still still scale 1.00", ProbeText(run, "grab after"));
        }
        else
        {
            EXPECT_TRUE(run.Logged("CharacterGrabHandler: no layer named \"Characters\"; nothing can be grabbed"));
            EXPECT_NE(std::string::npos, ProbeText(run, "grab after").find("mask 0 characters still still still"));
        }
    }
}
} // namespace
