// The mixing room's colour groups and bubble row placed in the first room by
// probes, played headless on the virtual clock.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/Game/MixingRoom/RoomProbePlay.h"

namespace
{
using RoomProbes::Probed;

// Two groups of one key flash together on their own copies (two renderers
// of one material share a copy; the asset keeps its colour); the flash adds
// the colour weighted by the curve, keeps the alpha and ends on the start
// colour; the copies are destroyed with the set.
TEST(ColorGroupSet, GroupsOfAKeyFlashOnPrivateCopiesAndReleaseThem)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 200;
    const GameRun run = RoomProbes::PlayWithProbe(home, "ColorGroupProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("shared 1 distinct 1 start 0.20 0.20 0.20 0.50", Probed(run, "groups copies")) << run.output;
    const std::string rising = Probed(run, "groups rising");
    EXPECT_EQ("0.45 0.20 0.20 0.50 0.45 0.20 0.20 0.50 0.45 0.20 0.20 0.50 shared 0.20 0.20 0.20 0.50", rising) << run.output;
    EXPECT_EQ("0.20 0.20 0.20 0.50 idle 1", Probed(run, "groups after")) << run.output;
    EXPECT_EQ("1", Probed(run, "groups released")) << run.output;
}

// Six bubbles at once: the fifth is committed, the oldest shrinks away
// (overlay on) and the next one's connector pops; alpha overshoots stay
// opaque; the eleventh reuses pool slot 0; a fly drain staggers by 0.08 of
// the leave, a shrink drain starts all together.
TEST(BubbleQueue, TheRowKeepsFiveReusesItsPoolAndDrainsInBothModes)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 450;
    const GameRun run = RoomProbes::PlayWithProbe(home, "BubbleQueueProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    // Bubbles and connectors under the queue (each overlay under its bubble), and the row.
    EXPECT_EQ("10 children 21 hint 0 incoming 0", Probed(run, "bubbles pool")) << run.output;
    EXPECT_EQ("1:2o 2:0c 3:0c 4:0c 5:0c incoming 6 alpha 255", Probed(run, "bubbles sixth row")) << run.output;
    EXPECT_EQ("255", Probed(run, "bubbles opaque")) << run.output;
    EXPECT_EQ("2:1 3:1c 4:1c 5:1c 6:1c next 6", Probed(run, "bubbles settled")) << run.output;
    EXPECT_EQ("1 next 1", Probed(run, "bubbles eleventh in slot 0")) << run.output;
    EXPECT_EQ("0 -8 -16 -24 -32", Probed(run, "bubbles fly")) << run.output;
    EXPECT_EQ("0", Probed(run, "bubbles flown")) << run.output;
    EXPECT_EQ("0o 0o 0o", Probed(run, "bubbles shrink")) << run.output;
    EXPECT_EQ("0", Probed(run, "bubbles shrunk")) << run.output;
}
} // namespace

namespace
{
// The garland flattened under its root; after the anchor jumps the first
// bead (rigid parent) follows at once, the others trail and then settle a
// rest length apart, unsquashed (1.0).
TEST(WobblyChain, AGarlandTrailsItsAnchorAndSettlesAtRest)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 260;
    const GameRun run = RoomProbes::PlayWithProbe(home, "WobblyChainProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("3 segments 3 rigid 1", Probed(run, "chain flat")) << run.output;
    EXPECT_EQ("1.00 last behind", Probed(run, "chain moving first")) << run.output;
    EXPECT_EQ("1.00 1.00 1.00 squash 1.00", Probed(run, "chain settled")) << run.output;
}
} // namespace

namespace
{
// Pours of kinds 4, 8, 4 into a vessel of a stand-in mixing room: a bubble
// each (two in the row, the third incoming), the splash systems of kinds 4
// and 8 (not 16), group 1 flashing in the last colour, three events; the
// code 2 + 3·5 + 2·25. Clearing drains every bubble in fly mode.
TEST(MixRecipe, PoursShowABubbleSplashAndFlashAndAClearDrainsTheRow)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 60;
    // The icon: a sprite of the built-in splash picture, copied beside the descriptions.
    const std::filesystem::path description = home.Root() + "/bundle/description";
    std::filesystem::create_directories(description);
    std::filesystem::copy_file(std::string(VELMO_BUILTIN_SOURCE) + "/textures/VelmoSplash-cube.png", description / "bubble-icon.png",
                               std::filesystem::copy_options::overwrite_existing);
    const GameRun run = RoomProbes::PlayWithProbe(home, "PourProbe", options, [](GameBundle& bundle) {
        const int texture = bundle.AddObject("sharedassets1.assets", "Texture2D", {{"m_Name", "Bubble Icon"}});
        bundle.Object("sharedassets1.assets", texture)["texture"] = {{"png", "bubble-icon.png"}, {"format", "RGBA32"}};
        const int sprite = bundle.AddObject("sharedassets1.assets", "Sprite",
                                            {{"m_Name", "Bubble Icon"}, {"m_RD", {{"texture", {{"pathID", texture}}}}}, {"m_Pivot", {{"x", 0.5}, {"y", 0.5}}}});
        return nlohmann::json{{"icon", {{"file", "sharedassets1.assets"}, {"pathID", sprite}}}};
    });
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("2 incoming 4 splashes 110 group 0.20 0.20 0.90 1.00 flashing 1 heard 3 last 4 code 67", Probed(run, "pour bubbles"))
        << run.output;
    EXPECT_EQ("3 drained 3 incoming 0 count 0", Probed(run, "pour cleared bubbles")) << run.output;
}
} // namespace

namespace
{
// A throw does not stop the line's squeak wave; a finger on a balloon does.
TEST(BalloonPool, AWaveRunsOnPastABalloonInFlightAndEndsWhenOneIsDragged)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 20;
    const GameRun run = RoomProbes::PlayWithProbe(home, "BalloonWaveProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("1 squeaked 1 dragged running 0", Probed(run, "wave in flight running")) << run.output;
}
} // namespace

namespace
{
TEST(LookTargetPicker, PointsStayWithinTwoUnitsAndADestroyedTargetIsPickedAnew)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 40;
    const GameRun run = RoomProbes::PlayWithProbe(home, "LookTargetProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("2.0 10.0 near 1.0 10.0 cleared kind 0 still 1.0 10.0", Probed(run, "look far")) << run.output;
    // The destroyed default target is replaced; the picks reach both candidates and the default slot.
    EXPECT_EQ("1 picks 1 1 1", Probed(run, "look repicked")) << run.output;
}
} // namespace

namespace
{
// Copies on three of six vertices: not on the red-0 one nor inside the two
// exclusions (the squashed one reaches 0.3 along x). Index 5 clamps to the
// last variant (a quad, 4 vertices a copy), -3 to the first (a triangle);
// a base without colours takes a copy on every vertex; weight 0 hides the
// bake; the copies and the replaced bake are destroyed.
TEST(MeshBaker, CopiesOnTheVerticesOutsideTheExclusionsAndNoMeshLeftBehind)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 60;
    const GameRun run = RoomProbes::PlayWithProbe(home, "MeshBakerProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("copies 3 vertices 12 variant 1 shown 1 uv 0.00", Probed(run, "baker first")) << run.log;
    EXPECT_EQ("copies 3 vertices 9 variant 0 shown 1 uv 0.00", Probed(run, "baker second")) << run.log;
    EXPECT_EQ("copies 6 vertices 18 variant 0 shown 1 uv 0.00", Probed(run, "baker plain")) << run.log;
    EXPECT_EQ("after the first bake +1, after the second +0", Probed(run, "baker meshes")) << run.log;
    EXPECT_EQ("0", Probed(run, "baker weight 0 shown")) << run.log;
}
} // namespace

namespace
{
// A pose of two offsets on "Ear" reaches both ears and accumulates:
// positions add (0.5 s pulse, weight 1 at its end), rotations multiply
// (90 degrees), scales multiply (2 x 1.5 = 3); the squash of the pulse is
// under way in the middle; the tail shown by scale (additive from its rest
// scale 0) keeps its rotation; a reset puts every part back. A shape layer
// bakes the tufts with one seed's draws; without sources the tufts hide.
// The creature stands in a scene of its own, outside the mixing room.
TEST(MixCreature, PoseOffsetsReachEveryNamedBoneAndTheShapeDrivesTheBakers)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 70;
    const GameRun run = RoomProbes::PlayWithProbe(home, "MixCreatureProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("0.50 s, 3 parts", Probed(run, "creature pulse")) << run.log;
    EXPECT_NE("2.00", Probed(run, "creature mid-pulse ear scale")) << run.log;
    EXPECT_EQ("at -0.50 2.00 0.00 scale 3.00 2.00 2.00 turn 90 | at 0.50 2.00 0.00 scale 3.00 2.00 2.00 turn 90", Probed(run, "creature ears"))
        << run.log;
    EXPECT_EQ("at 0.00 0.00 -1.00 scale 0.50 0.50 0.50 turn 0 rotation w 1.00", Probed(run, "creature tail")) << run.log;
    EXPECT_EQ("1.000", Probed(run, "creature faces the camera")) << run.log;
    EXPECT_EQ("ears at -0.50 0.00 0.00 scale 1.00 1.00 1.00 turn 0 | tail at 0.00 0.00 -1.00 scale 0.00 0.00 0.00 turn 0, 0 parts",
              Probed(run, "creature reset")) << run.log;
    EXPECT_EQ("bakers 1 same draws 1 weight in range 1 copies 5 shown 1", Probed(run, "creature tufts")) << run.log;
    EXPECT_EQ("0.00 shown 0", Probed(run, "creature tufts without sources weight")) << run.log;
    // Away from the room its modules begin and step without raising.
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}
} // namespace

namespace
{
// A pool of no marks stamps nothing (the turn would be modulo 0); a pool of
// three stepped on the background jobs: the stamped mark appears, rests
// after its 0.3-0.5 s, fades when its surface's marks fade and is recycled,
// parked out of view at y -1000.
TEST(SplatDecalPool, AnEmptyPoolStampsNothingAndAMarkLivesAndIsRecycled)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 200;
    const GameRun run = RoomProbes::PlayWithProbe(home, "SplatPoolProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("0, three-pool states 100", Probed(run, "splat empty pool marks")) << run.output;
    EXPECT_EQ("100", Probed(run, "splat appearing")) << run.output;
    EXPECT_EQ("200 alive 1", Probed(run, "splat resting")) << run.output;
    EXPECT_EQ("000 free 1 mark y -1000", Probed(run, "splat faded")) << run.output;
    // A pickup point of radius 1: the mark 0.4 away is attached and fades,
    // the one 0.8 away wobbles by 0.2, the one 1.2 away is left alone.
    EXPECT_EQ("state 3 attached 1 wobble 0 0.00, state 2 attached 0 wobble 1 0.20, state 2 attached 0 wobble 0 0.00",
              Probed(run, "splat pickup")) << run.output;
    // The wobbling one's quad: its size lerped by 0.2 toward the wobble
    // curves' (1.25, 0.5) at phase 0, each curve read for its own axis.
    EXPECT_EQ("to the bit, scale 1.050 0.900 of its size", Probed(run, "splat wobbling quad")) << run.output;
    // A hundred marks with ten spare: a stamp with 90 alive fades nothing;
    // with 91 alive each stamp fades the oldest resting mark in turn.
    EXPECT_EQ("90, the 91st fades none", Probed(run, "splat crowd alive")) << run.output;
    EXPECT_EQ("alive 91 fading before 0, the oldest resting fades 1, fading 1", Probed(run, "splat crowd frame 62")) << run.output;
    EXPECT_EQ("alive 92 fading before 1, the oldest resting fades 1, fading 2", Probed(run, "splat crowd frame 64")) << run.output;
}
} // namespace

namespace
{
// A step that raises on the worker is reported on the main thread at the
// next frame step, and the game quits there.
TEST(SplatDecalPool, AStepThatRaisesIsReportedOnTheMainThreadAndQuits)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 200;
    const GameRun run = RoomProbes::PlayWithProbe(home, "SplatFailureProbe", options);
    EXPECT_TRUE(run.Logged("PROBE splat failing step queued")) << run.output;
    EXPECT_TRUE(run.Logged("SplatDecalPool: the splash marks' step failed; quitting")) << run.log;
    EXPECT_TRUE(run.Logged("NullReferenceException")) << run.log;
    EXPECT_LE(run.Count("PROBE splat still running"), 2) << run.log;
}
} // namespace

namespace
{
// The balloons' shader draws a balloon out toward its string: pulled down
// by 0.6, it covers a point 0.7 below its centre (0.2 outside its round
// silhouette) and still not one 1.4 below.
TEST(BalloonShader, APullDrawsTheBalloonOutTowardItsString)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 90;
    options.screenshotEvery = 30;
    const GameRun run = RoomProbes::PlayWithProbe(home, "BalloonShaderProbe", options, [](GameBundle& bundle) {
        const std::string file = "sharedassets1.assets";
        const int shader = bundle.AddObject(file, "Shader", nlohmann::json::object());
        nlohmann::json& shaderObject = bundle.Object(file, shader);
        shaderObject.erase("fields");
        shaderObject["shader"] = "shaders/Balloon.json";
        const int material = bundle.AddObject(file, "Material",
                                              {{"m_Name", "Probe Balloon"}, {"m_Shader", {{"file", file}, {"pathID", shader}}},
                                               {"m_SavedProperties", {{"m_Colors", {{{"first", "_Color"}, {"second", {{"r", 1}, {"g", 1}, {"b", 1}, {"a", 1}}}}}}}}});
        return nlohmann::json{{"material", {{"file", file}, {"pathID", material}}}};
    });
    ASSERT_EQ(0, run.status) << run.output;
    int centre[2], below[2], far[2];
    ASSERT_EQ(6, sscanf(Probed(run, "balloon shader centre").c_str(), "%d %d below %d %d far %d %d", &centre[0], &centre[1], &below[0], &below[1],
                        &far[0], &far[1]))
        << run.log;
    const auto red = [](const std::vector<int>& p) { return p.size() == 3 && p[0] > p[1] + 60 && p[0] > p[2] + 40; };
    const std::vector<int> restBelow = ReadRunPixel(run, 30, below[0], below[1]);
    const std::vector<int> pulledBelow = ReadRunPixel(run, 60, below[0], below[1]);
    ASSERT_EQ(3u, restBelow.size());
    ASSERT_EQ(3u, pulledBelow.size());
    EXPECT_TRUE(red(ReadRunPixel(run, 30, centre[0], centre[1]))) << run.log;
    EXPECT_FALSE(red(restBelow)) << restBelow[0] << " " << restBelow[1] << " " << restBelow[2];
    EXPECT_TRUE(red(pulledBelow)) << pulledBelow[0] << " " << pulledBelow[1] << " " << pulledBelow[2];
    EXPECT_FALSE(red(ReadRunPixel(run, 60, far[0], far[1])));
    EXPECT_EQ(0, run.Count("raised System")) << run.log;
}
} // namespace

namespace
{
// A bottle flies by its curves unclamped: 1.5 of the way at the follow
// curve's peak, then on the pour point; stopped and poured again on its way
// home, it flies on from where it is, not from home.
TEST(PouringBottle, CurvesOvershootAndAPourStartedOnTheWayHomeStartsWhereTheBottleIs)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 240;
    const GameRun run = RoomProbes::PlayWithProbe(home, "PouringBottleProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("x 3.00", Probed(run, "bottle at 0.5 s")) << run.log;
    EXPECT_EQ("x 2.00 at the point 1", Probed(run, "bottle at 1.5 s")) << run.log;
    // Home is x 0; a tenth of a second into the 0.2 s return it is halfway,
    // and the new pour's first frame moves it 1.5 x (1/60) / 0.5 of the rest.
    EXPECT_EQ("x 1.00, next frame 1.05", Probed(run, "bottle poured again from")) << run.log;
    EXPECT_EQ("x 0.00 pouring 0", Probed(run, "bottle home")) << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}
} // namespace

namespace
{
// The look-at module's angles by its rules (1 is 90 degrees): ahead far,
// ahead nearer than a unit (the facing axis subtracted from the direction
// points back), a target 3 across and 5 ahead, and the same target switched
// off, looked at where it was while the hold runs down despite keep; the
// weight blends the joint's turn.
TEST(LookAtModule, AnglesFollowTheirRulesASwitchedOffTargetIsHeldAndTheWeightBlends)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 20;
    const GameRun run = RoomProbes::PlayWithProbe(home, "LookAtProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("0.00 0.00 looking 0", Probed(run, "look without hold")) << run.log;
    EXPECT_EQ("0.00 0.00 looking 1", Probed(run, "look far ahead")) << run.log;
    EXPECT_EQ("2.00 -2.00 looking 1", Probed(run, "look near ahead")) << run.log;
    // atan2(3, 5 - 1) is 36.87 degrees.
    EXPECT_EQ("0.41 0.00 looking 1, switched off 0.41 0.00 looking 1, hold runs down 1", Probed(run, "look target")) << run.log;
    EXPECT_EQ("0.0, weight 0.5 turns 45.0", Probed(run, "look weight 0 turns")) << run.log;
}
} // namespace
