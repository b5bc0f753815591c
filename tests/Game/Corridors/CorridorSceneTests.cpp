// The rail camera riding a rail in the first room, played by a touch script
// on the virtual clock (the probe lays the rail and runs the camera's steps).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tests/Game/GameBundle.h"
#include "tests/Game/MixingRoom/RoomProbePlay.h"
#include "tests/Game/GamePlayer.h"

namespace
{
using RoomProbes::Probed;

// The first room with the probe, played with the options' frames and input.
GameRun PlayWithProbe(GameHome& home, const std::string& probeClass, GamePlayOptions options,
                      const nlohmann::json& fields = nlohmann::json::object())
{
    GameBundle bundle;
    bundle.AddBehaviour("level1", probeClass, bundle.AddTestScript(probeClass), fields);
    options.bundle = home.Root() + "/bundle";
    EXPECT_TRUE(bundle.Build(options.bundle)) << ReadFileText(options.bundle + "/tool.log");
    options.player = GameTestPlayer();
    return home.Play(options);
}

TEST(RailCamera, ADragTravelsAReverseStopsAtOnceAndALiftLeavesACappedFling)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 330;
    options.input = home.Root() + "/touches.txt";
    // After the intro movie (which a touch would skip): a leftward drag of 6
    // pixels a frame for half a second, then back at the same pace, then the lift.
    std::ofstream script(options.input);
    float x = 700.0f;
    script << "3.5000 began 0 700 300\n";
    for (int frame = 1; frame <= 42; ++frame)
    {
        x += frame <= 30 ? -6.0f : 6.0f;
        script << std::fixed << std::setprecision(4) << 3.5 + frame / 60.0 << " moved 0 " << x << " 300\n";
    }
    script << 3.5 + 43 / 60.0 << " ended 0 " << x << " 300\n";
    script.close();
    const GameRun run = PlayWithProbe(home, "RailCameraProbe", options);
    ASSERT_EQ(0, run.status) << run.output;

    EXPECT_EQ("at an end time of 0: 0.50; drive per pixel positive", Probed(run, "rail factor")) << run.output;
    EXPECT_EQ("one draw", Probed(run, "rail move sound while slow:")) << run.output;
    EXPECT_EQ("touches 0", Probed(run, "rail before").substr(6));
    EXPECT_EQ("rises speed up", Probed(run, "rail dragging")) << run.output;
    EXPECT_EQ("speed 0.000 fling 0.0", Probed(run, "rail reversed")) << run.output;
    EXPECT_EQ("touches 0 fling capped", Probed(run, "rail after")) << run.output;
}

// A plate dragged by the 2-D spring drag for 40 frames: its listener hears
// the begin, every update and the end, its filter every point; the body's
// target joint pulls it along and is switched off after. Without listeners
// Begin answers none but the drag runs. A filter with a typed call answers
// a thousand updates without managed garbage, where the reflected call's
// boxed answers show.
TEST(TouchDragController, TheSpringDragPullsThePlateAndTellsItsListener)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 90;
    const GameRun run = PlayWithProbe(home, "SpringDragProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("returned none dragging 1 proxy 1", Probed(run, "spring silent")) << run.output;
    EXPECT_EQ("plain 1001 grows yes, typed 1001 heap growth none, slime typed 1", Probed(run, "spring filters")) << run.output;
    EXPECT_EQ("returned itself joint 1", Probed(run, "spring begin")) << run.output;
    EXPECT_EQ("frames 40 calls 1 40 1 filtered each proxy z 0.00 plate followed joint off 1 proxy off 1 dragging 0", Probed(run, "spring end"))
        << run.output;
}

// The 3-D spring drag: without a listener Begin answers none but the drag
// runs; a box whose listener is also its filter is held through the proxy
// at the filtered centre, the anchor marker giving the joint's connected
// anchor; the proxy follows at the frame-time rates, and a cancel ends the
// drag at the next update though the finger is still down.
TEST(TouchDragController, TheThreeDimensionalSpringDragFollowsAndACancelEndsIt)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 60;
    const GameRun run = PlayWithProbe(home, "SpringDrag3DProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("returned none dragging 1 proxy 1", Probed(run, "spring3d silent")) << run.output;
    EXPECT_EQ("returned itself begun 1 filtered 1 proxy 1.00 -1.00 0.00 anchor 0.00 0.50 0.00 body box", Probed(run, "spring3d begin"))
        << run.output;
    EXPECT_EQ("frames 10 calls 1 10 1 smoothed 1 body none joint free proxy off 1 dragging 0", Probed(run, "spring3d end")) << run.output;
}

// Leaving a level: the content hears that it is asked before the loader
// holds the level, that it has started before the save and with touch
// dispatch still on, and that it is committed after both; a second call in
// the same frame does nothing.
TEST(LevelLoader, StartTransitionTellsTheContentAroundTheSaveAndDispatchOnce)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 200;
    const GameRun run = PlayWithProbe(home, "LeaveOrderProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("requested pending 0 dispatch 1 saved 0, started pending 1 dispatch 1 saved 0, committed pending 1 dispatch 0 saved 1",
              Probed(run, "leave order"))
        << run.output;
}

// Without the transition screen in the resources a level change still
// loads its level, without a screen: each level's loader says once that the
// screen is missing, and nothing raises.
TEST(TransitionScreen, AMissingScreenLeavesTheLevelChangeWithoutOne)
{
    GameHome home;
    GameBundle bundle;
    for (nlohmann::json& o : bundle.File("globalgamemanagers")["objects"])
        if (o["class"] == "ResourceManager")
        {
            nlohmann::json kept = nlohmann::json::array();
            for (const nlohmann::json& entry : o["fields"]["m_Container"])
                if (entry["first"] != "transitionscreen")
                    kept.push_back(entry);
            o["fields"]["m_Container"] = kept;
        }
    bundle.AddBehaviour("level1", "LeaveOrderProbe", bundle.AddTestScript("LeaveOrderProbe"), nlohmann::json::object());
    GamePlayOptions options;
    options.frames = 360;
    options.bundle = home.Root() + "/bundle";
    ASSERT_TRUE(bundle.Build(options.bundle)) << ReadFileText(options.bundle + "/tool.log");
    options.player = GameTestPlayer();
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    ASSERT_FALSE(Probed(run, "leave order").empty()) << run.output;
    EXPECT_EQ(2, run.Count("Level Entered level=FirstRoom")) << run.output;
    EXPECT_EQ(2, run.Count("TransitionScreen: the resource \"TransitionScreen\" is missing")) << run.output;
    EXPECT_EQ(0, run.Count("Exception")) << run.output;
}

// The pooled sources on a 2.0 s clip: a loop with a resumed position let go
// after 2.5 s of play starts again at 0.5 s; a one-shot at 0.8 faded out
// over a second plays at 0.4 half way; a one-shot 600 units from the
// listener (500 at most) is not played, one at 400 is; a self-destroying
// play of the 0.25 s clip removes itself once the clip has ended.
// A bag of three clips gives each once in three plays, twice over; a single
// clip always comes and needs no bag; an asset without clips leaves the
// source without one; a volume drawn from (0.5, 1) of 0.8 lies in 0.4 to
// 0.8, and the variation is the bare draw, or the volume when not drawn. A
// source never played is finished; a delayed one started at once plays on
// from then, its wait cancelled.
TEST(SoundAsset, TheBagGivesEachClipOnceAndVolumesStayInTheirRange)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 200;
    const GameRun run = RoomProbes::PlayWithProbe(home, "SoundAssetProbe", options, [](GameBundle& bundle) {
        nlohmann::json clips = nlohmann::json::array();
        for (int hz : {220, 330, 440})
        {
            const int clip = bundle.AddObject("sharedassets1.assets", "AudioClip", {{"m_Name", "Tone " + std::to_string(hz)}});
            bundle.Object("sharedassets1.assets", clip)["audio"] = {{"sine", {{"hz", hz}, {"seconds", 2.0}, {"amplitude", 0.2}}},
                                                                    {"loadType", 0}};
            clips.push_back({{"file", "sharedassets1.assets"}, {"pathID", clip}});
        }
        return nlohmann::json{{"clips", clips}};
    });
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("each each; single 5 of 5 bag 0; no clips cleared; volume within 0.4 0.8; variation within 0.5 1, off 0.80",
              Probed(run, "asset bag"))
        << run.output;
    EXPECT_EQ("played finished 1; delayed waits 1 then plays 1", Probed(run, "asset never")) << run.output;
    float at = 0.0f;
    ASSERT_EQ(1, std::sscanf(Probed(run, "asset started").c_str(), "early at %f", &at)) << run.output;
    EXPECT_NEAR(1.2f, at, 0.05f);
}

TEST(PooledSoundSource, ALoopResumesWhereItWasLetGoAndAFadeOutHalvesHalfWay)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 420;
    const GameRun run = RoomProbes::PlayWithProbe(home, "PooledPlayProbe", options, [](GameBundle& bundle) {
        const int clip = bundle.AddObject("sharedassets1.assets", "AudioClip", {{"m_Name", "Two Seconds"}});
        bundle.Object("sharedassets1.assets", clip)["audio"] = {{"sine", {{"hz", 440}, {"seconds", 2.0}, {"amplitude", 0.4}}}, {"loadType", 0}};
        auto asset = [&](int script, nlohmann::json fields) {
            fields["m_GameObject"] = nullptr;
            fields["m_Enabled"] = 1;
            fields["m_Script"] = {{"file", "globalgamemanagers.assets"}, {"pathID", script}};
            fields["clips"] = {{{"pathID", clip}}};
            return nlohmann::json{{"file", "sharedassets1.assets"}, {"pathID", bundle.AddObject("sharedassets1.assets", "MonoBehaviour", fields)}};
        };
        return nlohmann::json{{"loop", asset(111, {{"m_Name", "Resumed"}, {"volume", 1.0}, {"keepAliveTime", 0.2}, {"resumePosition", true}})},
                              {"shot", asset(110, {{"m_Name", "Faded"}, {"volume", 0.8}})},
                              {"shortShot", {{"file", "sharedassets1.assets"}, {"pathID", 40}}}};
    });
    ASSERT_EQ(0, run.status) << run.output;
    float playedTo = 0.0f, resumedAt = 0.0f;
    ASSERT_EQ(2, std::sscanf(Probed(run, "pooled loop").c_str(), "played to %f resumed same at %f", &playedTo, &resumedAt)) << run.output;
    EXPECT_NEAR(0.5f, std::fmod(playedTo, 2.0f), 0.02f);
    EXPECT_NEAR(0.5f, resumedAt, 0.02f);
    EXPECT_EQ("volume 0.80", Probed(run, "pooled shot")) << run.output;
    float fadedAt = 0.0f, volume = 0.0f;
    ASSERT_EQ(2, std::sscanf(Probed(run, "pooled fade").c_str(), "at %f volume %f", &fadedAt, &volume)) << run.output;
    EXPECT_NEAR(0.5f, fadedAt, 0.01f);
    EXPECT_NEAR(0.4f, volume, 0.015f);
    EXPECT_EQ("600 plays 0, 400 plays 1", Probed(run, "pooled at distance")) << run.output;
    // Its clip's 0.25 s by the game's wall clock, which moves with the
    // virtual clock: the same frames on a busy machine as on a quiet one.
    float gone = 0.0f;
    ASSERT_EQ(1, std::sscanf(Probed(run, "pooled self-destroying").c_str(), "gone after %f", &gone)) << run.output;
    EXPECT_NEAR(0.27f, gone, 0.015f);
    EXPECT_EQ(0, run.Count("Exception")) << run.output;
}

// A door in front of the camera behind a gate that refuses: a tap asks the
// gate once and enters nothing; a touch dragged 10 % of the screen goes to
// the root's drag receiver and never asks the gate, though it ends on the door.
TEST(EntranceDoor, ATapAsksItsGateAndADragGoesToTheDragReceiver)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 300;
    options.input = home.Root() + "/touches.txt";
    std::ofstream(options.input) << "3.50 began 0 512 384\n3.60 ended 0 512 384\n"
                                    "4.00 began 0 512 384\n4.05 moved 0 560 384\n4.10 moved 0 620 384\n4.15 moved 0 560 384\n"
                                    "4.20 moved 0 512 384\n4.30 ended 0 512 384\n";
    const GameRun run = PlayWithProbe(home, "EntranceDoorProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("asked 1 entered 0 adopted 0 held 0", Probed(run, "door tap")) << run.output;
    EXPECT_EQ("asked 1 entered 0 adopted 1 held 0", Probed(run, "door drag")) << run.output;
}

// The way back is the door naming the level left, else one leading to its
// scene (a room that carries its own record of itself); none for a scene no
// door leads to.
TEST(EntranceDoor, TheDoorBackNamesTheLevelLeftOrItsScene)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 30;
    const GameRun run = PlayWithProbe(home, "DoorBackProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("toy 1 own 0 elsewhere 0 route 2 activity -1 none -1", Probed(run, "door back")) << run.output;
}

// A door handle: a finger resting on it leans it 0.15 down; dragged and
// brought back there and released it stays shut and springs back; pulled
// on past 0.8 it opens while still held and enters its door once; tapped
// it opens at once.
TEST(DoorHandle, OpensPulledFarOrTappedAndStaysShutReleasedEarly)
{
    // The pull: a slow start (the drag takes over past 5 % of the screen),
    // then 30 pixels every 0.06 s (slower than the value follows) down to
    // 648, which with the resting lean is 0.85; the finger then trembles
    // there, as a held finger does (a still touch is not dispatched).
    std::string pull = "4.50 began 1 512 200\n4.60 moved 1 512 230\n";
    char line[64];
    for (int i = 0; i <= 13; ++i)
    {
        std::snprintf(line, sizeof line, "%.2f moved 1 512 %d\n", 4.70 + 0.06 * i, std::min(260 + 30 * i, 648));
        pull += line;
    }
    for (int i = 0; i < 10; ++i)
    {
        std::snprintf(line, sizeof line, "%.2f moved 1 512 %d\n", 5.55 + 0.04 * i, 648 + (i % 2) * 2);
        pull += line;
    }
    pull += "6.00 ended 1 512 648\n";
    struct Case
    {
        std::string touches, first;
        float openFrom, openTo, leastValue;
    };
    // The pull opens before its lift at 6.00; the tap at its lift at 3.10.
    const Case cases[] = {
        {"3.00 began 0 512 200\n3.10 moved 0 512 250\n3.20 moved 0 512 200\n3.60 ended 0 512 200\n" + pull, "opened 0 value 0.00",
         5.0f, 5.95f, 0.8f},
        {"3.00 began 0 512 200\n3.10 ended 0 512 200\n", "", 3.09f, 3.15f, 0.0f},
    };
    for (const Case& c : cases)
    {
        GameHome home;
        GamePlayOptions options;
        options.frames = 400;
        options.input = home.Root() + "/touches.txt";
        std::ofstream(options.input) << c.touches;
        const GameRun run = PlayWithProbe(home, "DoorHandleProbe", options);
        ASSERT_EQ(0, run.status) << run.output;
        if (!c.first.empty())
        {
            EXPECT_EQ("value 0.15", Probed(run, "handle held")) << run.output;
            EXPECT_EQ(c.first, Probed(run, "handle first")) << run.output;
        }
        float at = 0.0f, value = 0.0f;
        ASSERT_EQ(2, std::sscanf(Probed(run, "handle opened").c_str(), "at %f value %f", &at, &value)) << run.output;
        EXPECT_GE(at, c.openFrom);
        EXPECT_LE(at, c.openTo);
        EXPECT_GE(value, c.leastValue);
        EXPECT_EQ(1, run.Count("EntranceDoor: entering FirstRoom")) << run.output;
    }
}

// A spawn point moves the player's rig to its target and leaves its
// rotation; one without a target does nothing (and raises nothing).
TEST(RigSpawnPoint, MovesTheRigToItsTargetAndKeepsItsRotation)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 150;
    const GameRun run = PlayWithProbe(home, "RigSpawnProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("at 3.00 4.00 5.00 yaw 30.0", Probed(run, "rig")) << run.output;
    EXPECT_EQ(0, run.Count("Exception")) << run.output;
}

// The quality settings halve the render resolution when their resolution
// flag is set; a flag never evaluated reads false (and is evaluated now),
// leaving the screen at its size.
TEST(QualityTierSettings, ASetResolutionFlagHalvesTheScreen)
{
    const struct
    {
        const char* probe;
        const char* expected;
    } cases[] = {
        {"QualityHalfProbe", "screen 512 x 384 flag evaluated 1 set 1"},
        {"QualityFullProbe", "screen 1024 x 768 flag evaluated 1 set 0"},
    };
    for (const auto& c : cases)
    {
        GameHome home;
        GamePlayOptions options;
        options.frames = 150;
        const GameRun run = PlayWithProbe(home, c.probe, options);
        ASSERT_EQ(0, run.status) << run.output;
        EXPECT_EQ(c.expected, Probed(run, "quality")) << c.probe << "\n" << run.output;
    }
}

// The engine's own settings after each apply: every device in both sets,
// then outside the full-frame-rate set, then outside the antialiasing set.
TEST(QualityTierSettings, ADeviceOutsideTheFullFrameRateSetRunsAt30WithoutVerticalSync)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 120;
    const GameRun run = PlayWithProbe(home, "QualityTierProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("full frame rate 60 vsync 1 samples 4", Probed(run, "quality tier")) << run.output;
    EXPECT_EQ(1, run.Count("PROBE quality tier slow frame rate 30 vsync 0 samples 4")) << run.output;
    EXPECT_EQ(1, run.Count("PROBE quality tier plain frame rate 30 vsync 0 samples 0")) << run.output;
}

// A two-state control: a resting finger leans an off control to 0.15 at
// 1 / 1.5 a second (and an on one to 0.85), the lift toggles it and the
// value rises at the same pace; a drag counts
// 1.2 a screen height from the frame it passes 5 % of the height, on top of
// the 0.15 the finger leaned it to first, and its release decides by the
// value plus the last step: 0.45 + 0.08 turns it on, 0.45 + 0.01 leaves it
// off, coasting either way.
TEST(TouchValueBehaviour, ATapTogglesAndADragsReleaseDecidesByWhereItCoasts)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 700;
    options.input = home.Root() + "/touches.txt";
    // A finger resting 0.4 s (the lean reaches 0.15 in 0.225 s), then 192
    // pixels of a 768-pixel height upward, counted from the first move past
    // 5 % (45 pixels): 0.30 over the lean's 0.15; then a last step of 61 or
    // 7 pixels.
    std::ofstream(options.input) << "3.50 began 0 512 384\n4.00 ended 0 512 384\n"
                                 << "6.70 began 1 512 500\n7.10 moved 1 512 455\n7.20 moved 1 512 308\n7.30 ended 1 512 247\n"
                                 << "8.70 began 2 512 500\n9.10 moved 2 512 455\n9.20 moved 2 512 308\n9.30 ended 2 512 301\n"
                                 << "10.50 began 3 512 384\n11.00 ended 3 512 384\n";
    const GameRun run = PlayWithProbe(home, "TouchValueProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("0.15 on 0", Probed(run, "value resting")) << run.output;
    EXPECT_EQ("on 1", Probed(run, "value tapped")) << run.output;
    // Six frames of rest lean by 6 / 60 / 1.5, up from off and down from on.
    const std::vector<std::string> leaning = run.Lines("PROBE value leaning");
    ASSERT_EQ(2u, leaning.size()) << run.output;
    for (size_t i = 0; i < 2; ++i)
    {
        float from = 0.0f, to = 0.0f;
        ASSERT_EQ(2, std::sscanf(leaning[i].c_str() + leaning[i].find("from"), "from %f to %f", &from, &to)) << leaning[i];
        EXPECT_NEAR(i == 0 ? 6.0f / 90.0f : -6.0f / 90.0f, to - from, 0.001f) << leaning[i];
        EXPECT_TRUE(i == 0 ? to < 0.15f : to > 0.85f) << leaning[i];
    }
    EXPECT_EQ("0.85 on 1", Probed(run, "value held on")) << run.output;
    EXPECT_EQ("on 0", Probed(run, "value untapped")) << run.output;
    float rising = 0.0f;
    ASSERT_EQ(1, std::sscanf(Probed(run, "value rising").c_str(), "%f", &rising)) << run.output;
    // Input lands a few frames after its time: some 0.7 s of rise by 4.75 s.
    EXPECT_NEAR(0.15f + 0.7f / 1.5f, rising, 0.03f);
    EXPECT_EQ("1.00", Probed(run, "value settled")) << run.output;
    const std::vector<std::string> dragging = run.Lines("PROBE value dragging"), released = run.Lines("PROBE value released");
    ASSERT_EQ(2u, dragging.size()) << run.output;
    ASSERT_EQ(2u, released.size()) << run.output;
    const struct
    {
        int on;
        float step;
    } strokes[] = {{1, 61.0f / 768.0f}, {0, 7.0f / 768.0f}};
    for (size_t i = 0; i < 2; ++i)
    {
        int isDragging = 0, on = 0, coasting = 0;
        float drag = 0.0f, coast = 0.0f;
        ASSERT_EQ(2, std::sscanf(dragging[i].c_str() + dragging[i].find("dragging"), "dragging %d at %f", &isDragging, &drag)) << dragging[i];
        EXPECT_EQ(1, isDragging) << i;
        EXPECT_NEAR(0.45f, drag, 0.005f) << i;
        ASSERT_EQ(3, std::sscanf(released[i].c_str() + released[i].find("released"), "released on %d coasting %d by %f", &on, &coasting, &coast))
            << released[i];
        EXPECT_EQ(strokes[i].on, on) << i;
        EXPECT_EQ(1, coasting) << i;
        // The coast eases by 0.1 a second over the frames since the lift.
        EXPECT_NEAR(strokes[i].step, coast, 0.008f) << i;
    }
}

// The cuckoo clock from a --clock start: the bird calls the hour (12 at
// midnight, once at 13:00, four times at 16:00), touchable while out and
// shut after; a start within a full hour's minute does not chime for that
// hour. The hands show the time from the start. At 64 frames a second the
// call timer runs out at exactly 0 and the chime goes on all the same.
TEST(CuckooClock, CallsTheHourFromTheClockOptionAndNotTheHourItStartedIn)
{
    // The chime starts half a second after the hour, calls once a second
    // (three seconds after a single call) and closes a second later.
    const struct
    {
        const char* start;
        float reportAt;
        const char* calls;
        double fps;
    } cases[] = {
        {"15:59:57", 8.5f, "4 chimed yes touchable seen 1 now 0 left -1", 60.0},
        {"15:00:30", 4.0f, "0 chimed never touchable seen 0 now 0 left 0", 60.0},
        {"12:59:58", 7.5f, "1 chimed yes touchable seen 1 now 0 left -1", 60.0},
        {"23:59:58", 16.5f, "12 chimed yes touchable seen 1 now 0 left -1", 60.0},
        {"15:59:58", 7.5f, "4 chimed yes touchable seen 1 now 0 left -1", 64.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.start) + " at " + std::to_string(c.fps));
        GameHome home;
        GamePlayOptions options;
        if (c.fps != 60.0)
            options.fixedDt = 1.0 / c.fps;
        options.frames = static_cast<int>(c.reportAt * c.fps) + 30;
        options.extra = {"--clock", c.start};
        const GameRun run = RoomProbes::PlayWithProbe(home, "ClockProbe", options, [&](GameBundle& bundle) {
            return nlohmann::json{{"clips", RoomProbes::AddLegacyClips(bundle, {0.5f, 0.5f, 0.5f, 0.5f})}, {"reportAt", c.reportAt}};
        });
        ASSERT_EQ(0, run.status) << run.output;
        EXPECT_EQ(0u, Probed(run, "clock calls").find(c.calls)) << run.output;
        EXPECT_EQ(0, run.Count("Exception")) << run.output;
        if (std::string(c.start) == "15:59:57")
        {
            // About 2 s in the clock reads 15:59:59: the hour hand at 16 x 30 degrees
            // less a little (120 past the turn), the minute hand just short of 360.
            float hour = 0, minute = 0, gear = 0, later = 0;
            ASSERT_EQ(3, std::sscanf(Probed(run, "clock start").c_str(), "hour hand %f minute hand %f gear %f", &hour, &minute, &gear));
            ASSERT_EQ(1, std::sscanf(Probed(run, "clock later").c_str(), "gear %f", &later));
            EXPECT_NEAR(119.98f, hour, 0.02f);
            EXPECT_GT(minute, 358.0f);
            // The gear turns 90 degrees a second.
            EXPECT_NEAR(90.0f, later - gear, 1.6f);
        }
    }
}

// A level change during a chime holds the chime (no call while the fade
// runs) and the hands keep moving.
TEST(CuckooClock, ALevelChangeHoldsTheChimeAndTheHandsMoveOn)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 400;
    options.extra = {"--clock", "15:59:57"};
    // The chime begins at 3 s and calls at 3.52, 4.53 and 5.55 s: two calls
    // are left at 5.2 s, and the third would fall within the 0.4 s read.
    const GameRun run = RoomProbes::PlayWithProbe(home, "ClockProbe", options, [](GameBundle& bundle) {
        return nlohmann::json{{"clips", RoomProbes::AddLegacyClips(bundle, {0.5f, 0.5f, 0.5f, 0.5f})}, {"transitionAt", 5.2f}};
    });
    ASSERT_EQ(0, run.status) << run.output;
    int left = -9, then = -9;
    float moved = 0.0f;
    ASSERT_EQ(3, std::sscanf(Probed(run, "clock in transition").c_str(), "calls left %d then %d minute hand moved %f", &left, &then, &moved))
        << run.output;
    EXPECT_EQ(2, left);
    EXPECT_EQ(left, then);
    // 0.4 s is 0.04 degrees of the minute hand.
    EXPECT_NEAR(0.04f, moved, 0.005f);
}

// A tap on the bell: press with the touch, a stay each frame it is held
// (drags are tracked), release without the touch. Then a press slid off
// (exit) and lifted outside.
TEST(ColliderTouchButton, ATapPressesAndReleasesAndASlideOffReleasesOutside)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 300;
    options.input = home.Root() + "/touches.txt";
    std::ofstream(options.input) << "3.50 began 0 512 384\n3.60 ended 0 512 384\n"
                                    "4.00 began 0 512 384\n4.10 moved 0 514 384\n4.20 moved 0 900 384\n4.30 ended 0 900 384\n";
    const GameRun run = PlayWithProbe(home, "BellProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    // Removing no listener raises the null reference and keeps the others.
    EXPECT_NE(std::string::npos, Probed(run, "bell removing no listener").find("NullReferenceException")) << run.output;
    const std::string tap = Probed(run, "bell tap");
    EXPECT_EQ(0u, tap.find("press+touch stay+touch")) << tap;
    EXPECT_EQ(tap.size() - 8, tap.rfind(" release")) << tap;
    EXPECT_EQ(std::string::npos, tap.find("exit")) << tap;
    const std::string slide = Probed(run, "bell slide");
    EXPECT_EQ(0u, slide.find("press+touch stay+touch")) << slide;
    EXPECT_NE(std::string::npos, slide.find("exit+touch outside held 0")) << slide;
}

// Teapot taps at 3.50, 3.65 (within its 0.3 s hop: ignored) and 4.20;
// launcher taps at 4.61, 4.72, 4.77, 4.87 and 4.99: hops at most every
// 0.1 s (four), launches at most every 0.2 s (two), spin capped at 1000 and
// gone two seconds later, every ball landed.
TEST(TouchToys, TheTeapotIgnoresATapWithinItsHopAndTheLauncherKeepsItsPace)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 460;
    options.input = home.Root() + "/touches.txt";
    std::ofstream script(options.input);
    for (const char* when : {"3.50", "3.65", "4.20"})
        script << when << " began 0 300 384\n" << std::stod(when) + 0.02 << " ended 0 300 384\n";
    for (const char* when : {"4.61", "4.72", "4.77", "4.87", "4.99"})
        script << when << " began 0 724 384\n" << std::stod(when) + 0.02 << " ended 0 724 384\n";
    script.close();
    const GameRun run = PlayWithProbe(home, "ToyProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("hops 2 back 1", Probed(run, "toys teapot")) << run.output;
    EXPECT_EQ("pool 3 launches 2 bounces 4 spin capped 1 still 1 flying 0", Probed(run, "toys launcher")) << run.output;
}

// A kick of 150 against a friction of 100 stops after 1.5 s; a tap while it
// turns does nothing until kicks while spinning are allowed; a hard spin
// backwards is capped at the top speed and heard at |speed| / max x 0.6.
// A kick stops the last kick sound only while its source still plays it.
TEST(TouchSpinner, AKickBrakesToRestAndABackwardSpinIsCappedAndHeard)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 470;
    options.input = home.Root() + "/touches.txt";
    std::ofstream script(options.input);
    for (const char* when : {"3.50", "3.80", "7.00", "7.10"})
        script << when << " began 0 512 384\n" << std::stod(when) + 0.02 << " ended 0 512 384\n";
    script.close();
    const GameRun run =
        PlayWithProbe(home, "CorridorSpinnerProbe", options, {{"loopSound", {{"pathID", 41}, {"file", "sharedassets1.assets"}}}});
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("1 kicks 1", Probed(run, "spinner turning")) << run.output;
    EXPECT_EQ("1", Probed(run, "spinner rest")) << run.output;
    EXPECT_EQ("-990 loop volume 0.594", Probed(run, "spinner backwards")) << run.output;
    EXPECT_EQ("1 capped 1 angle within 1", Probed(run, "spinner braked")) << run.output;
    EXPECT_EQ("3 speed 263", Probed(run, "spinner kicks")) << run.output;
    // A kick stops its own last kick sound, never another sound that its
    // pooled source has been handed to since.
    EXPECT_EQ("1 plays on 1, own kick stopped 1", Probed(run, "spinner kick source reused")) << run.output;
}

// The level door button: a press that slides off and lifts away cancels
// the hold; a touch that begins beside it and moves on is never taken; a
// press lifted over it completes the hold and enters the level.
TEST(LevelDoorButton, APressLiftedOverItEntersAndOneLiftedAwayCancels)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 480;
    options.input = home.Root() + "/touches.txt";
    std::ofstream(options.input) << "5.00 began 0 512 384\n5.10 moved 0 900 384\n5.20 ended 0 900 384\n"
                                 << "6.00 began 1 900 384\n6.10 moved 1 512 384\n6.20 ended 1 512 384\n"
                                 << "7.00 began 2 512 384\n7.20 ended 2 512 384\n";
    const GameRun run = PlayWithProbe(home, "DoorButtonProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("held 0, free 2, free 2, free 2, held 0, free 1 shown 1", Probed(run, "door button")) << run.output;
    EXPECT_EQ(1, run.Count("LevelDoorButton: entering FirstRoom")) << run.output;
}

// A tap on five touchable behaviours under one point: priority -1 gets
// nothing; one whose own collider is missing gets nothing though its
// collider root has one; one that does not claim the touch leaves it to the
// next, which claims it, so the last gets nothing. The lift comes once to
// each that took the touch.
TEST(TouchHandlerBehaviour, OnlyHandlersWithTheirOwnColliderAndAPriorityTakeATouchUntilOneClaimsIt)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 260;
    options.input = home.Root() + "/touches.txt";
    std::ofstream(options.input) << "3.50 began 0 512 384\n3.60 ended 0 512 384\n";
    const GameRun run = PlayWithProbe(home, "TouchHandlerProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("0/0 0/0 1/1 1/1 0/0", Probed(run, "handlers")) << run.output;
}

// A level's music: with an empty track list its single clip plays; the
// tracks fade to the level's volume at 1 a second in a level of kind 1 and
// 10 in the others; listed tracks start silent. Of two entrances leading
// back to the level left, the first is taken; mode 3 walks in backwards
// or forwards about half the time each.
TEST(LevelContent, TheMusicFadesByKindTheFirstEntranceBackIsTakenAndMode3DrawsAWay)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 40;
    const GameRun run = RoomProbes::PlayWithProbe(home, "LevelContentProbe", options, [](GameBundle& bundle) {
        nlohmann::json clips = nlohmann::json::array();
        for (const char* name : {"Single Song", "Listed Song"})
        {
            const int clip = bundle.AddObject("sharedassets1.assets", "AudioClip", {{"m_Name", name}});
            bundle.Object("sharedassets1.assets", clip)["audio"] = {{"sine", {{"hz", 330}, {"seconds", 1.0}, {"amplitude", 0.2}}},
                                                                    {"loadType", 0}};
            clips.push_back({{"file", "sharedassets1.assets"}, {"pathID", clip}});
        }
        return nlohmann::json{{"clips", clips}};
    });
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("clip playing, kind 1 fades 1 kind 0 fades 10 kind 2 fades 10 kind 3 fades 10; track silent at 0.6",
              Probed(run, "content music"))
        << run.output;
    int zero = -1, backwards = 0, forwards = 0;
    const std::string entrance = Probed(run, "content entrance");
    ASSERT_EQ(3, std::sscanf(entrance.c_str(), "First Back; modes 0 1 2; mode 3 gives 0 %d, 1 %d, 2 %d", &zero, &backwards, &forwards))
        << run.output;
    EXPECT_EQ(0, zero);
    EXPECT_EQ(400, backwards + forwards);
    EXPECT_GT(backwards, 150);
    EXPECT_GT(forwards, 150);
}

// Touch animation triggers on a 0.5 s clip, each triggered at 0 s, 0.2 s
// and 0.6 s: the second comes within the clip and is refused (no clip, no
// particles, no sound) unless the clip restarts; a sound that goes with the
// clip plays exactly when the clip starts; without a clip the particles
// and the sound come every time. Particles and the plain sound wait out the
// clip that has just started. A trigger on lifted fingers plays for a tap
// and never for a finger dragged away sideways.
TEST(TouchAnimationTrigger, TheClipRefusesTriggersWhileItPlaysAndADraggedFingerNeverTriggers)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 400;
    options.input = home.Root() + "/touches.txt";
    std::ofstream(options.input) << "4.50 began 0 512 384\n4.60 ended 0 512 384\n"
                                    "5.40 began 0 512 384\n5.45 moved 0 560 384\n5.50 moved 0 620 384\n5.60 ended 0 620 384\n";
    const GameRun run = RoomProbes::PlayWithProbe(home, "TriggerProbe", options, [](GameBundle& bundle) {
        return nlohmann::json{{"clips", RoomProbes::AddLegacyClips(bundle, {0.5f})},
                              {"sound", {{"file", "sharedassets1.assets"}, {"pathID", 40}}}};
    });
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("plain a - a, restart a a a, with clip as - as, no clip sp sp sp", Probed(run, "trigger")) << run.output;
    const std::vector<std::string> lifted = run.Lines("PROBE trigger lifted");
    ASSERT_EQ(2u, lifted.size()) << run.output;
    EXPECT_NE(std::string::npos, lifted[0].find("lifted played handed over 0")) << run.output;
    EXPECT_NE(std::string::npos, lifted[1].find("lifted still handed over 1")) << run.output;
    EXPECT_EQ(0, run.Count("Exception")) << run.output;
}

// A new touch 0.21 viewport units from an out creature leaves it out; one
// at 0.19 startles it: it retreats and is at its hiding point after; its
// pupil never left a circle of 0.18 around its rest. The manager's pools,
// moving flag and view test by their rules.
TEST(PeekingCreature, ATouchWithinTheRadiusStartlesItAndOneBeyondDoesNot)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 310;
    options.input = home.Root() + "/touches.txt";
    // 0.21 and 0.19 of the 1024-pixel width to the right of the centre.
    std::ofstream(options.input) << "3.50 began 0 727 384\n3.55 ended 0 727 384\n4.00 began 0 706 384\n4.05 ended 0 706 384\n";
    const GameRun run = PlayWithProbe(home, "PeekProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("state 3", Probed(run, "peek far")) << run.output;
    EXPECT_EQ("state 2", Probed(run, "peek near")) << run.output;
    EXPECT_EQ("state 4 at hiding point 1 pupil within 1", Probed(run, "peek hidden")) << run.output;
    // The pools give the first and second curve in turn, a pool of one the
    // same; a camera at 0.2 is not moving, at 0.25 it is; a point on the
    // view's edge or behind the camera is not in view, so no touch near it
    // startles.
    EXPECT_EQ("pools 1 1 moving at 0.2 and 0.25: 0 1 in view 1000", Probed(run, "peek rules")) << run.output;
}

// The vane takes its rest rotation when it first follows (its target came
// after its start) and keeps it on the left of the pendulum's; the slats
// read the globe's -10 degrees as 350 and sit at their full offset; the
// curve driver with only a ground range writes the ground probe and leaves
// the speed multiplier alone, and one over a whole looped rail keeps the
// speed past the seam; a row spawner sets its posts one unit apart.
// A rotator turns about its own up axis; a bob without intervals replays
// every frame. A curve range reads its stretch of an open and a looped
// path; the level's fade quad is drawn only while its amount is not about
// 0 (0.000001 is).
TEST(SmallMotion, FollowerRowAndCurveDriver)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 100;
    const GameRun run = PlayWithProbe(home, "MotionProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("matches reference 350 slat 2.00 ground 0.80 speed 0.70", Probed(run, "motion follower")) << run.output;
    // A speed range over all of a looped rail, flat at 1, leaves the travel
    // speed as it is, just past the seam too.
    EXPECT_EQ("1.00 1.00 1.00", Probed(run, "motion loop speeds")) << run.output;
    // Along the first half of a path from x 1 to 4, one unit apart: at x 2
    // and 3, under the spawner; its start message adds a second row.
    EXPECT_EQ("2 children 4", Probed(run, "motion posts")) << run.output;
    // A second of a rotator at (0, 90, 0): a quarter turn about its own up
    // axis; a bob with both intervals 0 replays its animation every frame.
    EXPECT_EQ("turned 90.0 about 0.00 1.00 0.00; bob replayed 60 of 60 frames", Probed(run, "motion spinner")) << run.output;
    // Read every frame: a curve range over a path and a slide mover's level
    // make no managed garbage.
    EXPECT_EQ("0.80, levels 0.00, heap growth none", Probed(run, "range reads")) << run.output;
    EXPECT_EQ("playing 0, heap growth none", Probed(run, "getter reads")) << run.output;
    EXPECT_EQ("open 0.50 0.00 looped 0.50 0.50 0.00 empty 0.00 default 0.00 0.00 0.00", Probed(run, "range values")) << run.output;
    // Level and loop-flag reads of classes beyond the game's own: boxed
    // answers through reflection, none through the typed calls.
    EXPECT_EQ("plain 0.25 0.50 grows, typed 0.75 0.50 none", Probed(run, "other classes")) << run.output;
    // 0.000001 is about 0 and hides the quad too; the amount reads back
    // from the material.
    EXPECT_EQ("hidden, shown, hidden, hidden, reads 0.40", Probed(run, "fader amounts")) << run.output;
    EXPECT_EQ(1, run.Count("CurveRange: the range starts and ends at 0.5")) << run.output;
    // The pointer source: pressed twice, released twice at (-10, 5000) on
    // the 1024 x 768 screen: began, held, ended queued, then nothing; the
    // position clamped to the screen; its poll reads nothing.
    EXPECT_EQ("0q 1q 2q 2- start 0 768 queued 3 poll 0", Probed(run, "pointer")) << run.output;
    // The shelf's room item: the first object's name; an index past either
    // end and an empty slot raise, and no name comes back.
    EXPECT_EQ("Shelf Book state 1 time 0.2; index 2 IndexOutOfRangeException; slot 1 NullReferenceException; index -1 IndexOutOfRangeException",
              Probed(run, "room item"))
        << run.output;
}

// Whether every pixel of a row below the screenshot's middle (through the
// dots' centres) is within 4 of one of the two colours (sawBoth: both were
// seen).
bool RowIsOnly(const GameRun& run, int frame, const std::vector<int>& a, const std::vector<int>& b, bool& sawBoth)
{
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    if (!ReadRunScreenshot(run, frame, pixels, width, height))
        return false;
    bool sawA = false, sawB = false;
    for (int x = 0; x < width; ++x)
    {
        const uint8_t* p = &pixels[(static_cast<size_t>(height / 2 + 32) * width + x) * 4];
        auto near = [&](const std::vector<int>& c) {
            return std::abs(p[0] - c[0]) <= 4 && std::abs(p[1] - c[1]) <= 4 && std::abs(p[2] - c[2]) <= 4;
        };
        sawA = sawA || near(a);
        sawB = sawB || near(b);
        if (!near(a) && !near(b))
            return false;
    }
    sawBoth = sawA && sawB;
    return true;
}

// The first screenshot frame (every 30) at least 6 frames inside the range.
int ShotWithin(int from, int to)
{
    const int f = (from + 6 + 29) / 30 * 30;
    return f <= to - 6 ? f : -1;
}

// The transition screen: released before its show delay it never shows;
// released once fully shown it stays 2 s from its show and fades out in
// 0.2 s; a drawn record that is already loaded is kept; begun while the
// next screen loads it shows once that arrives. Shown, it covers the view
// with its style colour and its pattern's tone (black style, then white).
TEST(TransitionScreen, ShowsAfterItsDelayStaysTwoSecondsAndKeepsTheNextScreenReady)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 870;
    options.screenshotEvery = 30;
    const GameRun run = PlayWithProbe(home, "TransitionScreenProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    float early = 0, shown = 0, fadeOut = 0, finished = 0, next = 0;
    int shownFrame = 0, fadeFrame = 0, nextFrame = 0, heldFrame = 0, pattern = 0;
    EXPECT_EQ("max fade 0.00 anchor 0", Probed(run, "screen early")) << run.log;
    EXPECT_EQ(1, std::sscanf(Probed(run, "screen finished phase 1").c_str(), "after %f", &early)) << run.log;
    EXPECT_GE(early, 0.3f);
    EXPECT_LT(early, 0.36f);
    EXPECT_EQ(2, std::sscanf(Probed(run, "screen shown").c_str(), "after %f frame %d", &shown, &shownFrame)) << run.log;
    EXPECT_NEAR(0.7f, shown, 0.04f);
    EXPECT_EQ(2, std::sscanf(Probed(run, "screen fades out").c_str(), "after %f frame %d", &fadeOut, &fadeFrame)) << run.log;
    EXPECT_NEAR(2.52f, fadeOut, 0.04f);
    EXPECT_EQ(1, std::sscanf(Probed(run, "screen finished phase 2").c_str(), "after %f", &finished)) << run.log;
    EXPECT_NEAR(0.2f, finished - fadeOut, 0.04f);
    EXPECT_EQ("kept 1 pending 0", Probed(run, "screen same record")) << run.log;
    EXPECT_EQ("1 instance 0", Probed(run, "screen next loading")) << run.log;
    EXPECT_EQ("0", Probed(run, "screen next arrived")) << run.log;
    EXPECT_EQ(3, std::sscanf(Probed(run, "screen next shows").c_str(), "after %f frame %d pattern %d", &next, &nextFrame, &pattern)) << run.log;
    EXPECT_NEAR(0.52f, next, 0.04f);
    EXPECT_EQ(1, std::sscanf(Probed(run, "screen held").c_str(), "frame %d", &heldFrame)) << run.log;

    bool both = false;
    const int black = ShotWithin(shownFrame, fadeFrame), white = ShotWithin(nextFrame + 12, heldFrame);
    ASSERT_GT(black, 0);
    ASSERT_GT(white, 0);
    EXPECT_TRUE(RowIsOnly(run, black, {0, 0, 0}, {46, 71, 140}, both)) << black;
    EXPECT_TRUE(both) << black;
    EXPECT_TRUE(RowIsOnly(run, white, {255, 255, 255}, {140, 199, 255}, both)) << white;
    EXPECT_TRUE(both) << white;
}

// Before a change the mix holds the mixer level at 0 (the cutoff is the
// music's own); during a pending change the curves set the mixer level
// and the first cutoff.
TEST(TransitionMusicMix, APendingChangeDrivesTheMixerFromItsCurves)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 230;
    const GameRun run = PlayWithProbe(home, "MusicMixProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(0u, Probed(run, "mix before").find("level 0.00")) << run.output;
    EXPECT_EQ("1 level 0.25 cutoff 0.30", Probed(run, "mix pending")) << run.output;
}
} // namespace

// The mesh bender in a scene: three 1-unit pieces along (1..4, 0, 0), the
// source's near corners at a piece's start and far ones at its end (local x
// across the path, z 0.1 for x -0.1), its normals unbent, U running 0 to 1
// along the path and V by the cross-section; switched off in play, and
// rebuilt only once the path changed.
TEST(SplineMeshBender, BendsPiecesOntoThePathAndRebuildsOnlyWhenChanged)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 20;
    const GameRun run = PlayWithProbe(home, "SplineBenderProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("vertices 12; start 1.00 0.00 0.10; first end 2.00 0.20 0.10; last end 4.00; normal 0 0 1; u 0.00 1.00; v 0.25 0.75",
              Probed(run, "bender vertices").insert(0, "vertices "))
        << run.output;
    EXPECT_EQ("1 rebuilt 1", Probed(run, "bender kept")) << run.output;
    EXPECT_EQ("0", Probed(run, "bender enabled in play")) << run.output;
}

// The error reporter forwards errors, assertions and exceptions (message,
// stack trace, context) to the crash-report breadcrumbs and nothing of a
// log or a warning; an error logged while it builds its context gets an
// empty one.
TEST(ErrorReporter, ForwardsErrorsAssertsAndExceptionsWithTheirContext)
{
    GameHome home;
    GamePlayOptions options;
    options.frames = 20;
    const GameRun run = PlayWithProbe(home, "ErrorReporterProbe", options);
    ASSERT_EQ(0, run.status) << run.output;
    ASSERT_TRUE(run.Logged("PROBE reporter done")) << run.output;
    std::vector<std::string> crumbs;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home.Root()))
        if (e.path().filename() == "crash-reports.jsonl")
        {
            std::istringstream lines(ReadFileText(e.path().string()));
            for (std::string line; std::getline(lines, line);)
            {
                const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
                const std::string crumb = j.is_object() && j.contains("breadcrumb") ? j["breadcrumb"].get<std::string>() : "";
                if (crumb.find("reporter ") != std::string::npos)
                {
                    crumbs.push_back(crumb.substr(crumb.find("reporter ")));
                    // The two breadcrumbs after the message: its stack trace and its context.
                    std::getline(lines, line);
                    std::string context;
                    if (std::getline(lines, line))
                    {
                        const nlohmann::json c = nlohmann::json::parse(line, nullptr, false);
                        context = c.is_object() && c.contains("breadcrumb") ? c["breadcrumb"].get<std::string>() : "?";
                    }
                    crumbs.push_back(context.empty() ? "empty" : context.substr(0, context.find('\n')));
                }
            }
        }
    const std::vector<std::string> expected = {"reporter error",     "Scene: FirstRoom", "reporter assert", "Scene: FirstRoom",
                                               "reporter exception", "Scene: FirstRoom", "reporter nested", "empty"};
    EXPECT_EQ(expected, crumbs) << run.output;
}
