// The toy room played as a child plays it, from a bundle whose boot scene
// loads the room: the toys drop into the room, the green ball is dragged
// onto the shelf, the camera pages to the second screen, where the orange
// block goes onto the mechanism's shelf, and back, and the tethered ball
// is pulled and let go. A probe in the room
// reports the 2D world and, every 60 frames, the toys, the camera and the
// mechanism. Its frames are the room's own: the room begins at the play's
// frame 120, so probe frame N is screenshot frame N + 120.
#include <gtest/gtest.h>


#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/Game/Core/RunCompare.h"
#include "tests/Game/GameBundle.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"
#include "tests/Game/ProbePlay.h"
#include "tests/Game/Corridors/RunSound.h"

namespace toy_room_play_tests
{

namespace
{
// The script to its end and on past the crank's trip, until the landing
// is on screen: one play, with its screenshots every 60 frames, serves the
// room's tests that read the script's play.
const int kFrames = 1800;

GamePlayOptions ToyRoomOptions(std::string& error)
{
    GamePlayOptions options;
    options.bundle = GameBundleStartingInWithProbe("ToyRoom", "level8", "ToyRoomSceneProbe", error);
    options.player = GameTestPlayer();
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/toy-room.txt";
    options.frames = kFrames;
    options.screenshotEvery = 60;
    return options;
}

struct Point
{
    float x = 0.0f, y = 0.0f;
    int dragged = 0;
    float squash = 0.0f;
};

// The probe's toy positions of one frame, by name.
std::map<std::string, Point> ToysAt(const GameRun& run, int frame)
{
    std::map<std::string, Point> toys;
    const std::string prefix = "PROBE frame " + std::to_string(frame) + " toy ";
    for (const std::string& line : run.Lines(prefix))
    {
        const std::string rest = line.substr(line.find(prefix) + prefix.size());
        size_t numbers = rest.find(" dragged ");
        for (int i = 0; i < 2 && numbers != std::string::npos; ++i)
            numbers = rest.find_last_of(' ', numbers - 1);
        Point p;
        if (numbers != std::string::npos &&
            std::sscanf(rest.c_str() + numbers, "%f %f dragged %d squash %f", &p.x, &p.y, &p.dragged, &p.squash) == 4)
            toys[rest.substr(0, numbers)] = p;
    }
    return toys;
}

// The camera's x and the mechanism's stop of one frame.
bool CameraAt(const GameRun& run, int frame, float& x, int& stop)
{
    const std::string prefix = "PROBE frame " + std::to_string(frame) + " camera ";
    const std::vector<std::string> lines = run.Lines(prefix);
    return lines.size() == 1 && std::sscanf(lines[0].c_str() + lines[0].find(prefix) + prefix.size(), "%f mechanism %d", &x, &stop) == 2;
}

} // namespace

TEST(ToyRoom, RunsRepeatExactly)
{
    std::string error;
    GamePlayOptions options = ToyRoomOptions(error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    GameHome home, other;
    const GameRun first = home.Play(options);
    const GameRun second = other.Play(options);
    ASSERT_EQ(0, first.status) << first.output;
    ASSERT_EQ(0, second.status) << second.output;
    for (const std::string& difference : RunDifferences(first, home.PersistentData(), second, other.PersistentData()))
        ADD_FAILURE() << difference;
}

// The room sets its 2D world as it begins; the toys drop and settle; the
// green ball lifted at the first screen rests on the left shelf against the
// red block; the camera pages to the second screen and back on swipes; the
// orange block set down there rests on the mechanism's shelf (at its middle
// stop, whose lamp is lit); the tethered ball pulled down springs back
// under its post. The toys are the room's drag handler's: the dragged one
// squashes. The world is mirrored (the camera looks down
// -z), so the screen's right is the world's -x.
TEST(ToyRoom, ToysAreDraggedOntoTheShelvesOnBothScreens)
{
    std::string error;
    GamePlayOptions options = ToyRoomOptions(error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    GameHome home;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_TRUE(run.Logged("StartupLoader: loading ToyRoom"));
    EXPECT_EQ(1, run.Count("PROBE world gravity 0.00 -49.05 threshold 2.0 rotation 15.0 step 0.008333 toys 30 shadows 1")) << run.log;
    // Settled before the first drag: every toy on the floor or the shelf.
    std::map<std::string, Point> toys = ToysAt(run, 60);
    ASSERT_EQ(9u, toys.size()) << run.log;
    EXPECT_NEAR(5.7f, toys["Red Block"].y, 0.05f);
    EXPECT_NEAR(0.45f, toys["Green Ball"].y, 0.05f);
    EXPECT_NEAR(-3.0f, toys["Green Ball"].x, 0.05f);
    EXPECT_NEAR(0.65f, toys["Orange Block"].y, 0.05f);
    for (const auto& [name, toy] : toys)
    {
        EXPECT_EQ(0, toy.dragged) << name;
        EXPECT_FLOAT_EQ(1.0f, toy.squash) << name;
    }
    // Mid-drag the green ball is the dragged toy and its visual squashed
    // by the drag curve; set down, it has bounced back to its rest width.
    toys = ToysAt(run, 120);
    EXPECT_EQ(1, toys["Green Ball"].dragged) << run.log;
    EXPECT_GT(toys["Green Ball"].squash, 1.05f);
    EXPECT_EQ(0, toys["Blue Ball"].dragged);
    toys = ToysAt(run, 360);
    EXPECT_EQ(0, toys["Green Ball"].dragged);
    EXPECT_FLOAT_EQ(1.0f, toys["Green Ball"].squash);
    // The end: the green ball on the left shelf (top 5.2, radius 0.45)
    // beside the red block, the orange block (half size 0.65) on the
    // mechanism's shelf (top 4.7, x 18 to 22 on the screen), the others
    // where they fell.
    toys = ToysAt(run, 960);
    ASSERT_EQ(9u, toys.size()) << run.log;
    EXPECT_NEAR(5.65f, toys["Green Ball"].y, 0.05f);
    EXPECT_GT(toys["Green Ball"].x, 4.0f);
    EXPECT_LT(toys["Green Ball"].x, 6.55f);
    EXPECT_NEAR(5.35f, toys["Orange Block"].y, 0.05f);
    EXPECT_GT(toys["Orange Block"].x, -22.0f);
    EXPECT_LT(toys["Orange Block"].x, -18.0f);
    EXPECT_NEAR(0.71f, toys["Yellow Block"].y, 0.05f);
    // A resting toy casts its soft shadow: the floor just under the blue
    // ball is darker than the bare floor beside the yellow block.
    const std::vector<int> shaded = ReadRunPixel(run, 300, 357, 592), bare = ReadRunPixel(run, 300, 600, 592);
    ASSERT_EQ(3u, shaded.size());
    ASSERT_EQ(3u, bare.size());
    for (int c = 0; c < 3; ++c)
        EXPECT_LT(shaded[c] + 20, bare[c]) << c << ": " << shaded[c] << " against " << bare[c];
    // The tethered ball: pulled down on a slack tether, then back under
    // its post once let go.
    EXPECT_NEAR(7.8f, ToysAt(run, 780)["Tethered Ball"].y, 0.05f);
    const Point pulled = ToysAt(run, 840)["Tethered Ball"];
    EXPECT_EQ(1, pulled.dragged);
    EXPECT_LT(pulled.y, 7.0f);
    const Point back = ToysAt(run, 1140)["Tethered Ball"];
    EXPECT_EQ(0, back.dragged);
    EXPECT_NEAR(7.8f, back.y, 0.1f);
    EXPECT_NEAR(-1.5f, back.x, 0.1f);
    // The camera: the first station, the second after the left swipe, the
    // first again after the right swipe; the mechanism stays at its stop.
    float x = 1.0f;
    int stop = -1;
    ASSERT_TRUE(CameraAt(run, 300, x, stop)) << run.log;
    EXPECT_NEAR(0.0f, x, 0.01f);
    EXPECT_EQ(1, stop);
    ASSERT_TRUE(CameraAt(run, 600, x, stop));
    EXPECT_NEAR(-16.0f, x, 0.01f);
    ASSERT_TRUE(CameraAt(run, 960, x, stop));
    EXPECT_NEAR(0.0f, x, 0.01f);
    EXPECT_EQ(1, stop);
    // Pixels: the orange block on the mechanism's shelf with the middle
    // lamp lit beside it, the wall there before; the green ball on the
    // left shelf at the end, the wall there at the start. The cream wall
    // has red over green over blue too, but by less than the block and the
    // lamp.
    const auto orange = [](const std::vector<int>& p) { return p.size() == 3 && p[0] > p[1] + 50 && p[1] > p[2] + 30; };
    const auto green = [](const std::vector<int>& p) { return p.size() == 3 && p[1] > p[0] + 20 && p[1] > p[2] + 10; };
    const auto lit = [](const std::vector<int>& p) { return p.size() == 3 && p[0] > p[2] + 80 && p[1] > p[2] + 80; };
    EXPECT_FALSE(orange(ReadRunPixel(run, 600, 705, 312)));
    EXPECT_TRUE(orange(ReadRunPixel(run, 840, 705, 312)));
    EXPECT_TRUE(lit(ReadRunPixel(run, 840, 893, 206)));
    EXPECT_FALSE(lit(ReadRunPixel(run, 840, 893, 257)));
    EXPECT_FALSE(green(ReadRunPixel(run, 120, 199, 299)));
    EXPECT_TRUE(green(ReadRunPixel(run, 1020, 199, 299)));
    // The slime let go lands and leaves impact marks on the floor: each a
    // thin disc 0.6 or 0.8 across in the world, not stretched by the
    // floor's own scale across the room.
    const std::vector<std::string> marks = run.Lines("PROBE frame ");
    int shown = 0;
    for (const std::string& line : marks)
    {
        const size_t at = line.find(" mark ");
        float x = 0, y = 0, z = 0;
        unsigned index = 0;
        if (at == std::string::npos || std::sscanf(line.c_str() + at, " mark %u scale %f %f %f", &index, &x, &y, &z) != 4)
            continue;
        ++shown;
        EXPECT_LE(x, 0.81f) << line;
        EXPECT_LE(z, 0.81f) << line;
        EXPECT_LE(y, 0.05f) << line;
    }
    EXPECT_GT(shown, 0) << run.log;
    // The bomb goes off beside the toys (frame 1147); the slimes' impact
    // sparks fly out of the surfaces they hit: nothing is drawn in the dark
    // under the floor's front edge after the blast.
    {
        const std::vector<int> dark = ReadRunPixel(run, 1200, 512, 740);
        ASSERT_EQ(3u, dark.size());
        for (const int frame : {1260, 1320})
        {
            std::vector<uint8_t> pixels;
            int width = 0, height = 0;
            ASSERT_TRUE(ReadRunScreenshot(run, frame, pixels, width, height)) << frame;
            int drawn = 0;
            for (int y = 702; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
                    drawn += std::abs(p[0] - dark[0]) + std::abs(p[1] - dark[1]) + std::abs(p[2] - dark[2]) > 36;
                }
            EXPECT_EQ(0, drawn) << "pixels drawn under the floor in frame " << frame;
        }
    }
    // Last the crank at the first screen's left, dragged open and tapped,
    // travels (saving) to the landing.
    ASSERT_TRUE(run.Logged("TravelTarget: travelling to Landing")) << run.log;
    const std::vector<std::string> arrivals = run.Lines("LevelArrival: ");
    ASSERT_EQ(2u, arrivals.size()) << run.log;
    // The landing places the child by the door it came through: that door's
    // part is hidden at once, the landing's six others pop in.
    EXPECT_NE(std::string::npos, arrivals[1].find("arriving from ToyRoom")) << arrivals[1];
    EXPECT_EQ(1, run.Count("EntrancePart: the part of ToyRoom Door hidden on the arrival through its entrance")) << run.log;
    EXPECT_EQ(0, run.Count("EntrancePart: the part of ToyRoom Door pops in")) << run.log;
    for (const char* door : {"Corridor Door", "Target Door", "RouteRoom Door", "ActivityRoom Door", "MusicMachineRoom Door", "RailRoom Door"})
        EXPECT_EQ(1, run.Count(std::string("EntrancePart: the part of ") + door + " pops in")) << door << "\n" << run.log;
    EXPECT_EQ(1, run.Count("WorldRoot: saved at 20.98 s")) << run.log;
    // On screen: the toy room's warm back wall before, the landing's cool
    // one after.
    const auto warm = [](const std::vector<int>& p) { return p.size() == 3 && p[0] > p[2] + 20; };
    const auto cool = [](const std::vector<int>& p) { return p.size() == 3 && p[2] > p[0] + 10; };
    EXPECT_TRUE(warm(ReadRunPixel(run, 1200, 300, 150)));
    EXPECT_TRUE(cool(ReadRunPixel(run, 1440, 300, 150)));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// A weak device (an iPhone 6s, left out of the room's full-step devices)
// gets the coarse step, half the toys and no toy shadows, and still plays.
TEST(ToyRoom, AWeakDeviceRunsTheCoarseWorld)
{
    std::string error;
    GamePlayOptions options = ToyRoomOptions(error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.frames = 400;
    options.screenshotEvery = 0;
    options.extra = {"--device-model", "iPhone8,1"};
    GameHome home;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(1, run.Count("PROBE world gravity 0.00 -49.05 threshold 2.0 rotation 15.0 step 0.033333 toys 15 shadows 0")) << run.log;
    const std::map<std::string, Point> toys = ToysAt(run, 60);
    ASSERT_EQ(9u, toys.size());
    EXPECT_NEAR(5.7f, toys.at("Red Block").y, 0.1f);
    EXPECT_NEAR(1.2f, toys.at("Rocket").y, 0.1f);
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// A page turn switches touches off until its move ends; when a level fade
// has begun meanwhile, its end leaves them off for the loader to bring
// back (a child's touches went to the room being left).
TEST(ToyRoom, APageTurnEndingUnderALevelFadeLeavesTouchesOff)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ToyRoom", "level8", "CarouselFadeProbe", 200, run));
    EXPECT_TRUE(run.Logged("PROBE carousel paged: settled 0 touches 0 fading 1")) << run.log;
    EXPECT_TRUE(run.Logged("PROBE carousel page over: settled 1 touches 0 fading 1")) << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The toys' feel driven from code in the room (no input): release
// counters by analytics kind, the whoosh latch, and a toy held twice by one
// holder (the three hold lists stay parallel), whose first release toggles
// the hinge motors and whose quick second release breaks it free: the
// joints go, the kick points from the holder through the toy (straight
// down), and it cannot be grabbed again for 0.2 s; the drag handler's
// choice between a toy and a slime beside it; and the machine's throws at
// the ends of their range.
TEST(ToyRoom, ToyFeelReleasesWhooshesAndBreaksFree)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomWithProbe(home, "ToyRoom", "level8", "ToyFeelProbe", 360, run));
    EXPECT_EQ(1, run.Count("PROBE feel release keys 0:- 1:15 2:17 3:18 4:19 5:20 6:21 7:22 8:23 9:24 10:16 11:25 12:29 13:37 14:26 "
                           "15:27 16:28 17:30 18:32 19:33 20:31 21:34 22:35 23:36 24:-")) << run.log;
    const std::vector<std::string> whoosh = run.Lines("PROBE feel whoosh ");
    ASSERT_EQ(4u, whoosh.size()) << run.log;
    EXPECT_NE(std::string::npos, whoosh[0].find("speed 25.0 fast 1 plays 1")) << whoosh[0];
    EXPECT_NE(std::string::npos, whoosh[1].find("speed 5.0 fast 1 plays 0")) << whoosh[1];
    EXPECT_NE(std::string::npos, whoosh[2].find("speed 0.5 fast 0 plays 0")) << whoosh[2];
    EXPECT_NE(std::string::npos, whoosh[3].find("speed -25.0 fast 1 plays 1")) << whoosh[3];
    // Shadows take 1 / the visual's depth, and 1 for a flat visual (whose
    // depth of 0 gave an infinite factor).
    EXPECT_EQ(1, run.Count("PROBE feel shadow Yellow Block 1 depth 0.714")) << run.log;
    EXPECT_EQ(1, run.Count("PROBE feel shadow Paper Card 1 depth 1.000")) << run.log;
    // The rocket: refused while burning or cooling, lit again in the rattle,
    // idle once stored; the nose ray's own collider does not count.
    EXPECT_EQ(1, run.Count("PROBE feel rocket lit 1 kept 0.50 during thrust 0 cooling 0 rattle 1 burn 0.50 stored idle 1 ray own 0 other 1"))
        << run.log;
    EXPECT_EQ(1, run.Count("PROBE feel held joints 2 slimes 2 tentacles 2 connected 1")) << run.log;
    const std::vector<std::string> freed = run.Lines("PROBE feel first release ");
    ASSERT_EQ(1u, freed.size()) << run.log;
    EXPECT_NE(std::string::npos, freed[0].find("motors 1 second release joints 0 slimes 0 tentacles 0 grabbable 0 kick ")) << freed[0];
    const size_t kick = freed[0].find("kick ");
    ASSERT_NE(std::string::npos, kick) << freed[0];
    float across = 1.0f, down = 0.0f;
    ASSERT_EQ(2, std::sscanf(freed[0].c_str() + kick + 5, "%f %f", &across, &down)) << freed[0];
    EXPECT_NEAR(0.0f, across, 0.005f) << freed[0];
    EXPECT_LE(down, -10.0f);
    EXPECT_GE(down, -20.0f);
    EXPECT_EQ(1, run.Count("PROBE feel hinges gone 1"));
    // A finger on a toy beside a slime, within the slime's reach, takes the
    // toy; one on the slime the slime.
    EXPECT_EQ(1, run.Count("PROBE feel pick beside toy 1 slime 0 on slime 1 1")) << run.log;
    // Thrown out of the machine at either end of the throw's range, a toy
    // comes down on the floor (its top at 0), not through it, and is back
    // among the room's toys.
    const std::vector<std::string> thrown = run.Lines("PROBE feel thrown ");
    ASSERT_EQ(1u, thrown.size()) << run.log;
    float steepY = -1.0f, steepZ = 1.0f, flatY = -1.0f, flatZ = 1.0f;
    int steepActive = 0, flatActive = 0;
    ASSERT_EQ(6, std::sscanf(thrown[0].c_str() + thrown[0].find("thrown "), "thrown steep y %f z %f active %d flat y %f z %f active %d", &steepY, &steepZ,
                             &steepActive, &flatY, &flatZ, &flatActive))
        << thrown[0];
    for (float y : {steepY, flatY})
    {
        EXPECT_GT(y, 0.0f) << thrown[0];
        EXPECT_LT(y, 2.0f) << thrown[0];
    }
    EXPECT_EQ(0.0f, steepZ);
    EXPECT_EQ(0.0f, flatZ);
    EXPECT_EQ(1, steepActive);
    EXPECT_EQ(1, flatActive);
    const std::vector<std::string> again = run.Lines("PROBE feel grabbable again after ");
    ASSERT_EQ(1u, again.size());
    float after = 0.0f;
    ASSERT_EQ(1, std::sscanf(again[0].c_str() + again[0].find("after ") + 6, "%f", &after));
    EXPECT_NEAR(0.2f, after, 1.0f / 60.0f + 0.001f);
    // A landing on a collider with the impact-silencing marker is silent,
    // though the marker sits on the collider's object, not its body's.
    EXPECT_EQ(1, run.Count("PROBE feel impact marked 0 plain 1")) << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The rocket on the second screen, tapped (toy-room-rocket.txt): its fuse
// burns 1 s, it thrusts 8 s (lifting off on its orange flames, its glow
// the thrust time x 0.125), cools 8 s with the glow kept, and rattles 0.2 s
// with the glow back at about 0. Its nose meets the ceiling, where the
// righting torque acts on it; it stays nose up all along and comes down
// standing.
TEST(ToyRoom, TheTappedRocketBurnsFliesCoolsAndRattles)
{
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingInWithProbe("ToyRoom", "level8", "ToyRoomSceneProbe", error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.player = GameTestPlayer();
    GameHome home;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/toy-room-rocket.txt";
    options.frames = 1320;
    options.screenshotEvery = 30;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output.substr(run.output.size() > 4000 ? run.output.size() - 4000 : 0);
    int frames[5] = {-1, -1, -1, -1, -1};
    float glows[5] = {0, 0, 0, 0, 0}, heights[5] = {0, 0, 0, 0, 0};
    const std::vector<std::string> phases = run.Lines("PROBE rocket phase");
    ASSERT_EQ(5u, phases.size()) << run.log;
    const int order[] = {1, 2, 3, 4, 0};
    for (size_t i = 0; i < phases.size(); ++i)
    {
        int phase = -1, frame = -1;
        float glow = 0, y = 0;
        ASSERT_EQ(4, std::sscanf(phases[i].c_str() + phases[i].find("phase"), "phase %d frame %d glow %f y %f", &phase, &frame, &glow, &y))
            << phases[i];
        EXPECT_EQ(order[i], phase) << phases[i];
        frames[i] = frame;
        glows[i] = glow;
        heights[i] = y;
    }
    EXPECT_NEAR(60, frames[1] - frames[0], 1);   // the fuse
    EXPECT_NEAR(480, frames[2] - frames[1], 1);  // the burn
    EXPECT_NEAR(480, frames[3] - frames[2], 1);  // the cooling
    EXPECT_NEAR(12, frames[4] - frames[3], 1);   // the rattle
    EXPECT_NEAR(1.2f, heights[0], 0.05f);        // lit standing on the floor
    EXPECT_NEAR(0.125f / 60.0f, glows[1], 0.001f);
    EXPECT_NEAR(1.0f, glows[2], 0.005f);
    EXPECT_NEAR(0.0f, glows[3], 0.005f); // the rattle runs in the cooling's last frame
    EXPECT_NEAR(0.0f, glows[4], 0.005f);
    // Mid-burn the glow follows the thrust time and the rocket flies.
    bool flew = false;
    int reported = 0;
    for (const std::string& line : run.Lines("PROBE rocket frame"))
    {
        int frame = 0, phase = 0;
        float glow = 0, thrust = 0, y = 0, upX = 0, upY = 0;
        if (std::sscanf(line.c_str() + line.find("frame"), "frame %d phase %d glow %f thrust %f y %f up %f %f", &frame, &phase, &glow, &thrust, &y,
                        &upX, &upY) != 7)
            continue;
        ++reported;
        EXPECT_GT(upY, 0.99f) << line;
        if (phase == 2)
        {
            EXPECT_NEAR(thrust * 0.125f, glow, 0.001f) << line;
            flew = flew || y > 4.0f;
        }
        if (phase == 3)
        {
            EXPECT_NEAR(1.0f, glow, 0.005f) << line; // kept while cooling
        }
    }
    EXPECT_TRUE(flew) << run.log;
    EXPECT_EQ(20, reported) << run.log; // every 60 of its 1,200 frames
    // The nose ray sees the ceiling while the rocket thrusts against it:
    // the torque starts there, nose up.
    const std::vector<std::string> tilt = run.Lines("PROBE rocket tilt on ");
    ASSERT_FALSE(tilt.empty()) << run.log;
    int tiltFrame = 0;
    float upX = 0, upY = 0, atX = 0, atY = 0;
    ASSERT_EQ(5, std::sscanf(tilt[0].c_str() + tilt[0].find("frame"), "frame %d after %*f up %f %f at %f %f", &tiltFrame, &upX, &upY, &atX, &atY))
        << tilt[0];
    EXPECT_GT(tiltFrame, frames[1]);
    EXPECT_LT(tiltFrame, frames[2]);
    EXPECT_GT(atY, 10.0f) << tilt[0];
    EXPECT_GT(upY, 0.99f) << tilt[0];
    // On screen (screenshots 120 frames ahead of the probe): its flames,
    // orange over the wall under it as it lifts off, none while the fuse
    // burns.
    const auto flame = [&](int probeFrame) {
        std::vector<uint8_t> rgba;
        int width = 0, height = 0, count = 0;
        if (!ReadRunScreenshot(run, probeFrame + 120, rgba, width, height) || width < 1024 || height < 600)
            return -1;
        for (int y = 440; y < 600; ++y)
            for (int x = 880; x < 1024; ++x)
            {
                const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
                count += p[0] > 200 && p[1] > 110 && p[1] < 200 && p[2] < 120;
            }
        return count;
    };
    EXPECT_EQ(0, flame(180));
    EXPECT_GT(flame(240), 50);
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The rocket's lift, torque and exhaust push act in every physics step, from
// where it and the bodies behind it are then, so it climbs to the ceiling as
// it does at sixty frames a second when frames are long (a busy device,
// thirty a second; a window drawn by the software rasteriser, eighteen; a
// loaded one, ten) and on a weak device's coarse step, instead of staying on
// the floor or shooting up, and the toys beside it stay where they stood
// rather than being flung across the room (7 to 14 units) by a long frame's
// push in one step. The climb is timed from ignition to the nose ray's first sight of
// the ceiling, in seconds.
// The tap that lights it pulls it on its soft drag joint too little to tip
// it, however long the tap's frame: it stays nose up.
TEST(ToyRoom, TheRocketClimbsAlikeAtAnyFrameRateAndStep)
{
    struct Case
    {
        const char* name;
        double dt;
        std::vector<std::string> extra;
    };
    const Case cases[] = {{"sixty frames", 0.016667, {}},
                          {"thirty frames", 0.033333, {}},
                          {"eighteen frames", 0.0546, {}},
                          {"ten frames", 0.1, {}},
                          {"coarse step", 0.016667, {"--device-model", "iPhone8,1"}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string error;
        GamePlayOptions options;
        options.bundle = GameBundleStartingInWithProbe("ToyRoom", "level8", "ToyRoomSceneProbe", error);
        ASSERT_FALSE(options.bundle.empty()) << error;
        options.player = GameTestPlayer();
        options.input = std::string(VELMO_GAME_SOURCE) + "/input/toy-room-rocket.txt";
        options.fixedDt = c.dt;
        options.frames = static_cast<int>(11.0 / c.dt);
        options.extra = c.extra;
        GameHome home;
        const GameRun run = home.Play(options);
        ASSERT_EQ(0, run.status) << run.output.substr(run.output.size() > 4000 ? run.output.size() - 4000 : 0);
        int thrustFrame = -1;
        for (const std::string& line : run.Lines("PROBE rocket phase 2 "))
            std::sscanf(line.c_str() + line.find("frame"), "frame %d", &thrustFrame);
        ASSERT_GE(thrustFrame, 0) << run.log;
        const std::vector<std::string> tilt = run.Lines("PROBE rocket tilt on ");
        ASSERT_FALSE(tilt.empty()) << run.log;
        int tiltFrame = 0;
        float atY = 0;
        ASSERT_EQ(2, std::sscanf(tilt[0].c_str() + tilt[0].find("frame"), "frame %d after %*f up %*f %*f at %*f %f", &tiltFrame, &atY))
            << tilt[0];
        EXPECT_GT(atY, 10.0f) << tilt[0];
        EXPECT_NEAR(1.2, (tiltFrame - thrustFrame) * c.dt, 0.15) << tilt[0];
        const std::vector<std::string> pushed = run.Lines("PROBE rocket neighbours moved at most ");
        ASSERT_EQ(1u, pushed.size()) << run.log;
        float moved = -1.0f;
        ASSERT_EQ(1, std::sscanf(pushed[0].c_str() + pushed[0].find("most"), "most %f", &moved)) << pushed[0];
        // (A slime there shuffles a little at the slowest rates, as slimes do.)
        EXPECT_LT(moved, 1.0f) << pushed[0];
        const std::vector<std::string> frames = run.Lines("PROBE rocket frame ");
        EXPECT_GE(frames.size(), 2u) << run.log;
        for (const std::string& line : frames)
        {
            float upY = 0;
            ASSERT_EQ(1, std::sscanf(line.c_str() + line.find(" up "), " up %*f %f", &upY)) << line;
            EXPECT_GT(upY, 0.99f) << line;
        }
        EXPECT_EQ(0, run.Count("Exception")) << run.log;
    }
}

namespace
{
struct SlimeState
{
    int frame = -1;
    float x = 0, y = 0, skinX = 0, skinY = 0, expression = 0, reaction = 0;
    int touches = 0, held = 0, cluster = 0, holds = 0;
    std::string arms;
};

struct ModelState
{
    int frame = -1, state = 0, eyes = 0, hidden = 0, routineKept = 0;
    float pupilX = 0, pupilY = 0, faceY = 0, faceScale = 0;
};

std::vector<ModelState> ModelStates(const GameRun& run)
{
    std::vector<ModelState> states;
    for (const std::string& line : run.Lines("PROBE slime model frame "))
    {
        ModelState m;
        if (std::sscanf(line.c_str() + line.find("frame "), "frame %d state %d eyes %d pupil %f %f face %f %f hidden %d routine %d", &m.frame,
                        &m.state, &m.eyes, &m.pupilX, &m.pupilY, &m.faceY, &m.faceScale, &m.hidden, &m.routineKept) == 9)
            states.push_back(m);
    }
    return states;
}

std::vector<SlimeState> SlimeStates(const GameRun& run)
{
    std::vector<SlimeState> states;
    for (const std::string& line : run.Lines("PROBE slime frame "))
    {
        SlimeState s;
        int used = 0;
        if (std::sscanf(line.c_str() + line.find("frame "), "frame %d at %f %f skin %f %f touches %d held %d expression %f reaction %f cluster %d holds %d arms%n",
                        &s.frame, &s.x, &s.y, &s.skinX, &s.skinY, &s.touches, &s.held, &s.expression, &s.reaction, &s.cluster, &s.holds, &used) != 11)
            continue;
        s.arms = line.substr(line.find("frame ") + used);
        states.push_back(s);
    }
    return states;
}
} // namespace

// The slime on the first screen, as the room's script plays it (the
// finger takes it at 17.5 s, lifts it beside the blue ball and lets go at
// 19.4 s): it rests on the floor with its skin at rest and its first arm
// drawn in; picked up, its skin trails behind its body and swings back,
// its face plays the touch reaction, it says hello (the touch sound a
// minor third up, then its voice) and is held long; its arm reaches out for
// the ball, and let go, the arm takes the ball on a spring joint (the
// ball's three hold lists line up), a new free arm waits, and the face's
// reaction fades. Positions are the world's (mirrored: screen x -1.5 is
// world 1.5).
TEST(ToyRoom, TheSlimeIsPickedUpWobblesAndTakesAToyWhenLetGo)
{
    std::string error;
    GamePlayOptions options = ToyRoomOptions(error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    GameHome home;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    const std::vector<SlimeState> states = SlimeStates(run);
    ASSERT_GT(states.size(), 100u) << run.log;
    const auto at = [&](int frame) -> const SlimeState& {
        for (const SlimeState& s : states)
            if (s.frame >= frame)
                return s;
        return states.back();
    };
    std::string trace;
    for (const SlimeState& s : states)
        trace += "frame " + std::to_string(s.frame) + " y " + std::to_string(s.y) + " skin " + std::to_string(s.skinY) + " touches " +
                 std::to_string(s.touches) + " react " + std::to_string(s.reaction) + s.arms + "\n";
    // At rest before the finger: on the floor (radius 0.6), the skin's pivot
    // on the body, one arm drawn in, a cluster of its own.
    // On screen at rest: its teal skin on the floor and, above its middle,
    // its character's eyes: the white of an eye (lit, so grey-white; the
    // face keeps the eyes' own colour) with a dark pupil on it.
    const std::vector<int> skin = ReadRunPixel(run, 960, 435, 572);
    ASSERT_EQ(3u, skin.size());
    EXPECT_TRUE(skin[1] > 2 * skin[0] && skin[2] > 2 * skin[0] && skin[1] > 40) << skin[0] << " " << skin[1] << " " << skin[2];
    // Lit by the room's sun (its colour 0.85 green), not by the ambient
    // light alone (about 50).
    EXPECT_GT(skin[1], 150);
    // The room's opening arrangement puts its slimes in place through the
    // creature box: out of it, a slime's skin hangs slack (its stretch
    // relaxes toward a tenth of down) until an impact, a stick or a release
    // sets it again, so its skin and its eyes rest 0.225 lower than a slime
    // that never rested.
    const float slack = -0.225f;
    int whites = 0, pupils = 0;
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadRunScreenshot(run, 960, rgba, width, height) && width > 456 && height > 567);
    for (int y = 549; y <= 567; ++y)
        for (int x = 410; x <= 456; ++x)
        {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            whites += p[0] > 100 && p[2] > 100 && std::abs(p[0] - p[1]) < 20;
            pupils += p[0] < 30 && p[1] < 30 && p[2] < 40;
        }
    EXPECT_GT(whites, 40);
    EXPECT_GT(pupils, 10);
    const SlimeState& rest = at(900);
    EXPECT_NEAR(1.5f, rest.x, 0.05f) << trace;
    EXPECT_NEAR(0.6f, rest.y, 0.05f);
    EXPECT_NEAR(slack, rest.skinY, 0.01f);
    EXPECT_EQ(0, rest.touches);
    EXPECT_EQ(" 0:in:-:-", rest.arms);
    EXPECT_EQ(1, rest.cluster);
    // Held: lifted, held long, and the skin swings about the body (it lags
    // the lift and overshoots) before it settles.
    int touchedAt = -1, releasedAt = -1;
    float lowest = 1.0f, highest = -1.0f;
    for (const SlimeState& s : states)
    {
        if (touchedAt < 0 && s.touches == 1)
            touchedAt = s.frame;
        if (touchedAt >= 0 && releasedAt < 0 && s.touches == 0)
            releasedAt = s.frame;
        if (touchedAt >= 0 && releasedAt < 0)
        {
            lowest = std::min(lowest, s.skinY);
            highest = std::max(highest, s.skinY);
        }
    }
    ASSERT_GT(touchedAt, 0) << trace;
    ASSERT_GT(releasedAt, touchedAt + 60) << trace;
    EXPECT_LT(lowest, slack - 0.15f) << trace;
    EXPECT_GT(highest, slack + 0.1f) << trace;
    const SlimeState& held = at(releasedAt - 10);
    EXPECT_EQ(1, held.held) << trace;
    EXPECT_GT(held.y, 1.5f);
    EXPECT_NEAR(slack, held.skinY, 0.03f) << trace;
    EXPECT_GT(at(touchedAt + 10).reaction, 0.5f) << trace;
    EXPECT_EQ(" 0:out:-:-", held.arms) << trace;
    // Let go: the arm holds the ball on a spring, a second arm is free, and
    // the reaction has faded half a second later.
    const SlimeState& after = at(releasedAt + 10);
    EXPECT_EQ(0u, after.arms.find(" 0:out:Blue Ball:")) << trace;
    EXPECT_NE(std::string::npos, after.arms.find(":1/1/1:spring 1:in:-:-")) << trace;
    EXPECT_NEAR(0.0f, at(releasedAt + 40).reaction, 0.01f) << trace;
    EXPECT_EQ(1, at(releasedAt + 40).cluster);
    // The sounds, from the mix (the room's part of it starts 2 s after the
    // script's clock, after the intro movie's): nothing of the slime before
    // the touch; the touch sound (392 Hz three semitones up: 466 Hz) and the
    // voice (262 Hz, kind 1's entry) as the finger lands, the untouch sound
    // (330 Hz a semitone up: 349 Hz) as it lifts.
    const RunSound::Recording sound = RunSound::Read(run);
    const double landed = 17.5 - 2.0 + kIntroMovieSeconds, lifted = 19.4 - 2.0 + kIntroMovieSeconds;
    EXPECT_LT(RunSound::ToneLevel(sound, landed - 0.4, 466.2), 0.01);
    EXPECT_LT(RunSound::ToneLevel(sound, landed - 0.4, 261.6), 0.01);
    EXPECT_GT(RunSound::ToneLevel(sound, landed, 466.2), 0.05);
    EXPECT_GT(RunSound::ToneLevel(sound, landed, 261.6), 0.05);
    EXPECT_LT(RunSound::ToneLevel(sound, lifted - 0.6, 349.2), 0.01);
    EXPECT_GT(RunSound::ToneLevel(sound, lifted, 349.2), 0.02);

    // Its character: idle from the start with its face moving (the idle
    // clip and fidgets), its pupils following the green ball dragged past
    // it and back at rest afterwards; held beside the ball, it hovers over
    // it; let go, it lands with a greeting (its voice again) and idles. No
    // part of the face passes behind it.
    std::vector<ModelState> model = ModelStates(run);
    ASSERT_GT(model.size(), 100u) << run.log;
    float faceLow = 1, faceHigh = -1, lookedAway = 0;
    std::string routines;
    for (const ModelState& m : model)
    {
        EXPECT_EQ(2, m.eyes);
        EXPECT_EQ(0, m.hidden);
        // Until the bomb goes off beside the room's other toys (frame 1147).
        if (m.frame < 1140 && (routines.empty() || routines.back() != static_cast<char>('0' + m.state)))
            routines += static_cast<char>('0' + m.state);
        if (m.frame < 900)
        {
            faceLow = std::min(faceLow, m.faceY);
            faceHigh = std::max(faceHigh, m.faceY);
        }
        if (m.frame > 60 && m.frame < 400)
            lookedAway = std::max(lookedAway, std::hypot(m.pupilX, m.pupilY));
    }
    EXPECT_EQ("1821", routines);
    // Every restart of the routines reused the one routine object (the
    // probe's mark stays 1 only while each report finds the first).
    EXPECT_EQ(1, model.back().routineKept);
    EXPECT_GT(faceHigh - faceLow, 0.01f);
    EXPECT_GT(lookedAway, 0.03f);
    EXPECT_LT(std::hypot(model[80].pupilX, model[80].pupilY), 0.005f) << model[80].frame;
    int greetedAt = -1;
    for (const ModelState& m : model)
        if (greetedAt < 0 && m.state == 2)
            greetedAt = m.frame;
    EXPECT_GT(greetedAt, releasedAt);
    EXPECT_GT(RunSound::ToneLevel(sound, greetedAt / 60.0 + kIntroMovieSeconds + 0.1, 261.6), 0.05) << greetedAt;

    // The room's six slimes of the four kinds, each in its colour and
    // mass, idle on the floor where the run's opening arrangement put them
    // (the preset picked for this run has the second screen's two slimes in
    // each other's places).
    // The two that began in the creature box rest around it (checked with
    // the box).
    const std::vector<std::string> slimes = run.Lines("PROBE slimes ");
    ASSERT_EQ(8u, slimes.size()) << run.log;
    const char* expected[] = {"Slime kind 0 colour 0.35 0.85 0.75 mass 1.5 state 1 at 1.50 0.60",
                              "Slime 2 kind 1 colour 0.95 0.50 0.70 mass 1.2 state 1 at 5.50 0.55",
                              "Slime 3 kind 2 colour 0.55 0.40 0.90 mass 3.0 state 1 at -4.60 0.65",
                              "Slime 4 kind 3 colour 0.95 0.85 0.35 mass 1.0 state 1 at -14.30 0.50",
                              "Slime 5 kind 0 colour 0.35 0.85 0.75 mass 1.5 state 1 at -12.80 0.60",
                              "Slime 6 kind 1 colour 0.95 0.50 0.70 mass 1.2 state 1 at -22.60 0.55",
                              "Box Slime 1 kind 1 colour 0.95 0.50 0.70 mass 1.2",
                              "Box Slime 2 kind 3 colour 0.95 0.85 0.35 mass 1.0"};
    for (size_t i = 0; i < slimes.size(); ++i)
        EXPECT_NE(std::string::npos, slimes[i].find(expected[i])) << slimes[i];
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// A toy dragged to a slime (toy-room-tentacles.txt): the blue ball is
// lifted at 4 s and held up beside the slime from 4.4 s to 6.2 s (probe
// frames 120 to 252). The slime's free arm reaches out for it while it is
// dragged, drawn between the two; let go, the arm takes it on a spring
// joint (the ball's three hold lists line up) and pulls it in against the
// slime, where it stays held.
TEST(ToyRoom, ADraggedToyIsReachedForAndHeldOnTheSlimesTentacle)
{
    std::string error;
    GamePlayOptions options = ToyRoomOptions(error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/toy-room-tentacles.txt";
    options.frames = 720;
    options.screenshotEvery = 30;
    GameHome home;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    const std::vector<SlimeState> states = SlimeStates(run);
    const auto arms = [&](int frame) {
        for (const SlimeState& s : states)
            if (s.frame == frame)
                return s.arms;
        return std::string("(no frame)");
    };
    EXPECT_EQ(" 0:in:-:-", arms(100)) << run.log;
    EXPECT_EQ(1, ToysAt(run, 180)["Blue Ball"].dragged) << run.log;
    EXPECT_EQ(" 0:out:-:-", arms(200));
    for (int frame : {300, 450, 590})
        EXPECT_EQ(0u, arms(frame).find(" 0:out:Blue Ball:at:1/1/1:spring 1:in:-:-")) << frame << ": " << arms(frame);
    // Pulled in from where it lay (3.0) to the slime's side (the slime at
    // 1.5, each of radius about 0.6).
    EXPECT_NEAR(3.0f, ToysAt(run, 60)["Blue Ball"].x, 0.05f);
    const Point held = ToysAt(run, 540)["Blue Ball"];
    EXPECT_EQ(0, held.dragged);
    EXPECT_GT(held.x, 2.2f);
    EXPECT_LT(held.x, 2.75f);
    // On screen: the slime's teal arm between the slime and the lifted
    // ball while it reaches, nothing there before; at the end the ball's
    // blue where the wall showed between the two at the start.
    const auto arm = [&](int shot) {
        std::vector<uint8_t> rgba;
        int width = 0, height = 0, count = 0;
        if (!ReadRunScreenshot(run, shot, rgba, width, height) || width < 422 || height < 538)
            return -1;
        for (int y = 520; y < 538; ++y)
            for (int x = 396; x < 422; ++x)
            {
                const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
                count += p[1] > p[0] + 60 && p[2] > p[0] + 50 && p[1] > 120;
            }
        return count;
    };
    EXPECT_EQ(0, arm(180));
    for (int shot : {300, 330, 360})
        EXPECT_GT(arm(shot), 30) << shot;
    const auto blue = [](const std::vector<int>& p) { return p.size() == 3 && p[2] > 200 && p[2] > p[0] + 120; };
    EXPECT_FALSE(blue(ReadRunPixel(run, 180, 398, 548)));
    EXPECT_TRUE(blue(ReadRunPixel(run, 720, 398, 548)));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// A slime tethered to a stuck one: the pink slime (kind 1) is pushed up
// under the left shelf, where it sticks; the blue ball is held up to it and
// let go, and it takes the ball; the teal slime is held up beside the ball
// and let go, and takes it too, hanging from it. The teal one picked up
// again (17.0 s, probe frame 780) and dragged a short way is held back on
// the two springs: no tug of war plays, since nothing else of the player
// pulls at the ball, and the pink slime's stick outlasts the drag's pull.
// Dragged on, farther (19.0 s to 19.6 s), the pink slime's arm stretches
// past three and lets go: the teal slime carries the ball off, the pink
// one stays stuck. World x is mirrored (screen x 720 is world -4.1).
TEST(ToyRoom, ASlimeHeldBackByAStuckSlimesHoldComesFreeDraggedFarther)
{
    GameHome home;
    GameRun run;
    ASSERT_TRUE(PlayRoomScriptWithProbe(home, "ToyRoom", "level8", "ToyRoomSceneProbe",
                                        "4.00 began 0 228 578\n4.20 moved 0 225 540\n4.40 moved 0 220 500\n4.60 moved 0 215 460\n"
                                        "4.80 moved 0 210 420\n5.00 moved 0 205 390\n5.20 moved 0 200 370\n5.40 moved 0 200 355\n"
                                        "5.60 moved 0 200 345\n6.00 moved 0 200 345\n6.20 ended 0 200 345\n"
                                        "7.00 began 0 358 556\n7.20 moved 0 330 530\n7.40 moved 0 290 490\n7.60 moved 0 250 450\n"
                                        "7.80 moved 0 225 425\n8.00 moved 0 215 415\n9.50 moved 0 215 415\n9.70 ended 0 215 415\n"
                                        "11.00 began 0 435 565\n11.20 moved 0 400 540\n11.40 moved 0 350 520\n11.60 moved 0 300 500\n"
                                        "11.80 moved 0 270 480\n12.00 moved 0 260 470\n13.50 moved 0 260 470\n13.70 ended 0 260 470\n"
                                        "17.00 began 0 156 490\n17.20 moved 0 200 480\n17.40 moved 0 300 470\n17.60 moved 0 400 460\n"
                                        "17.80 moved 0 480 460\n19.00 moved 0 480 460\n19.20 moved 0 560 440\n19.40 moved 0 640 420\n"
                                        "19.60 moved 0 720 400\n21.00 moved 0 720 400\n21.20 ended 0 720 400\n",
                                        1320, run));
    const std::vector<SlimeState> states = SlimeStates(run);
    const auto at = [&](int frame) {
        for (const SlimeState& s : states)
            if (s.frame >= frame)
                return s;
        return SlimeState{};
    };
    const auto pink = [&](int frame) {
        const std::vector<std::string> lines = run.Lines("PROBE frame " + std::to_string(frame) + " slime Slime 2 ");
        return lines.size() == 1 ? lines[0].substr(lines[0].find(" at ")) : std::string();
    };
    // Hanging from the ball before the finger: the ball held by both.
    EXPECT_EQ(0u, at(770).arms.find(" 0:out:Blue Ball:at:2/2/2:spring")) << at(770).arms;
    EXPECT_EQ(" at 6.01 4.24 kind 1 box 0 holds Red Block Blue Ball", pink(720)) << run.log;
    // Held and dragged a short way: held long, a finger's width and more
    // short of the finger (world x 0.6), still on the ball with the pink one.
    const SlimeState held = at(1010);
    EXPECT_EQ(1, held.touches) << run.log;
    EXPECT_EQ(1, held.held);
    EXPECT_GT(held.x, 1.2f);
    EXPECT_LT(held.x, 2.0f);
    EXPECT_EQ(2, held.cluster);
    EXPECT_EQ(0u, held.arms.find(" 0:out:Blue Ball:at:2/2/2:spring")) << held.arms;
    EXPECT_EQ(" at 6.01 4.24 kind 1 box 0 holds Red Block Blue Ball", pink(1020));
    // Dragged farther: free of the pink slime, carrying the ball, at the
    // finger; the pink one has not moved and keeps the red block.
    const SlimeState free = at(1140);
    EXPECT_EQ(1, free.touches);
    EXPECT_LT(free.x, -3.5f);
    EXPECT_EQ(1, free.cluster);
    EXPECT_EQ(0u, free.arms.find(" 0:out:Blue Ball:at:1/1/1:spring")) << free.arms;
    EXPECT_EQ(" at 6.00 4.24 kind 1 box 0 holds Red Block", pink(1140));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The floor fills the bottom of the view on both screens: the camera looked
// down past the floor's underside and showed a band of the background.
TEST(ToyRoom, TheFloorReachesTheBottomOfTheView)
{
    std::string error;
    GamePlayOptions options = ToyRoomOptions(error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    GameHome home;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    // From the room's opening after the intro movie to the crank's travel
    // to the landing.
    for (int frame = 360; frame <= 1320; frame += 240)
        EXPECT_EQ(0, CountBluishBottomPixels(run, frame, 24)) << "frame " << frame;
}

// The toy machine at the top right of the second screen, in the same play:
// as the room opens it stores its eleven stock toys (the star block stays
// on the floor); tapped (at 13.0 s), its lid flies open to 140 and a toy is
// thrown out onto the floor, which reports collectible 10, and, short of
// eleven, it gulps the idle star block back in along its flight; the lid
// shuts. On the first screen the tapped bomb toy (20.0 s) burns its fuse
// for a second, blasts and flies into the machine: twelve stored.
TEST(ToyRoom, TheMachineThrowsAToyOutGulpsTheIdleOneAndTheBombFliesIn)
{
    std::string error;
    GamePlayOptions options = ToyRoomOptions(error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    GameHome home;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    struct Machine
    {
        int frame = -1, stored = 0, active = 0, landing = 0, flights = 0, state = 0;
        float lid = 0;
    };
    std::vector<Machine> machine;
    for (const std::string& line : run.Lines("PROBE recycler frame "))
    {
        Machine m;
        if (std::sscanf(line.c_str() + line.find("frame "), "frame %d stored %d active %d landing %d flights %d lid %f state %d", &m.frame,
                        &m.stored, &m.active, &m.landing, &m.flights, &m.lid, &m.state) == 7)
            machine.push_back(m);
    }
    ASSERT_GT(machine.size(), 40u) << run.log;
    const auto at = [&](int frame) -> const Machine& {
        for (const Machine& m : machine)
            if (m.frame >= frame)
                return m;
        return machine.back();
    };
    std::string trace;
    for (const Machine& m : machine)
        trace += std::to_string(m.frame) + ": " + std::to_string(m.stored) + "/" + std::to_string(m.active) + "/" + std::to_string(m.landing) +
                 "/" + std::to_string(m.flights) + " lid " + std::to_string(m.lid) + " " + std::to_string(m.state) + "\n";
    // Stocked and shut before the tap (13.0 s of the script is frame 660).
    for (int frame : {90, 300, 630})
    {
        EXPECT_EQ(11, at(frame).stored) << trace;
        EXPECT_EQ(1, at(frame).active) << trace;
        EXPECT_EQ(0, at(frame).flights) << trace;
        EXPECT_NEAR(0.0f, at(frame).lid, 0.5f) << trace;
    }
    // The tap: wide open, one toy out, the star block on its way in.
    float widest = 0;
    for (const Machine& m : machine)
        if (m.frame > 630 && m.frame < 780)
            widest = std::max(widest, m.lid);
    EXPECT_NEAR(140.0f, widest, 0.5f) << trace;
    EXPECT_EQ(10, at(690).stored) << trace;
    EXPECT_EQ(1, at(690).flights) << trace;
    EXPECT_EQ(1, run.Count("PROBE analytics Collectible Found")) << run.log;
    // Back to eleven with the thrown toy in the room, the lid shut again.
    EXPECT_EQ(11, at(780).stored) << trace;
    EXPECT_EQ(1, at(780).active) << trace;
    EXPECT_EQ(0, at(780).landing) << trace;
    EXPECT_NEAR(0.0f, at(780).lid, 0.5f) << trace;
    // The bomb: lit by the tap, a second's fuse, then into the machine.
    const std::vector<std::string> bomb = run.Lines("PROBE bomb frame ");
    ASSERT_EQ(3u, bomb.size()) << run.log;
    int lit = 0, blasted = 0, armed = -1;
    ASSERT_EQ(2, std::sscanf(bomb[1].c_str() + bomb[1].find("frame "), "frame %d armed %d", &lit, &armed));
    EXPECT_EQ(1, armed);
    ASSERT_EQ(2, std::sscanf(bomb[2].c_str() + bomb[2].find("frame "), "frame %d armed %d", &blasted, &armed));
    EXPECT_EQ(0, armed);
    EXPECT_NEAR(60, blasted - lit, 1);
    EXPECT_EQ(1, at(blasted + 20).flights) << trace;
    EXPECT_EQ(12, at(blasted + 80).stored) << trace;
    // Heard: the machine's touch and its dispense as the finger taps, the
    // bang of the bomb (the room's part of the mix starts 2 s after the
    // script's clock, after the intro movie's).
    const RunSound::Recording sound = RunSound::Read(run);
    EXPECT_LT(RunSound::ToneLevel(sound, 10.8 + kIntroMovieSeconds, 784.0), 0.01);
    EXPECT_GT(RunSound::ToneLevel(sound, 11.1 + kIntroMovieSeconds, 784.0), 0.05);
    // The bang stands well over the room's own level at its pitch half a
    // second before it.
    const double bang = blasted / 60.0 + kIntroMovieSeconds;
    EXPECT_GT(RunSound::ToneLevel(sound, bang + 0.1, 82.4), 0.02) << blasted;
    EXPECT_LT(RunSound::ToneLevel(sound, bang - 0.5, 82.4), 0.01) << blasted;
    // The crank's trip saves: the file lists the acorn (collectible 10) as
    // found, and not the crown or the bell, which this play never earns.
    ASSERT_TRUE(run.Logged("WorldRoot: saved at")) << run.log;
    const std::vector<unsigned char> plain = ReadPlainSave(home.SavePath());
    ASSERT_FALSE(plain.empty()) << ReadFileBytes(home.SavePath()).size();
    const auto listed = [&](const std::string& record) {
        return std::search(plain.begin(), plain.end(), record.begin(), record.end()) != plain.end();
    };
    EXPECT_TRUE(listed(std::string("\x05" "Acorn") + '\x01'));
    EXPECT_TRUE(listed(std::string("\x05" "Crown") + '\x00'));
    EXPECT_TRUE(listed(std::string("\x04" "Bell") + '\x00'));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The bomb's blast (20.0 s of the script): its bang (82 Hz) sounds with the
// clacks of the flung toys (196 Hz) and the slimes' hard landings (110 Hz
// and a few semitones about it, six in the blast's first frames) for a
// second and a half. That sum stays under the mixer's limiter (its ceiling
// 0.95), which would duck the whole mix for as long, and each part stands
// well over the room's own level at its pitch (about 0.01).
TEST(ToyRoom, TheBlastsBangAndClacksAreHeardUnderTheLimitersCeiling)
{
    std::string error;
    GamePlayOptions options = ToyRoomOptions(error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    GameHome home;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    const std::vector<std::string> bomb = run.Lines("PROBE bomb frame ");
    ASSERT_EQ(3u, bomb.size()) << run.log;
    int blasted = 0, armed = -1;
    ASSERT_EQ(2, std::sscanf(bomb[2].c_str() + bomb[2].find("frame "), "frame %d armed %d", &blasted, &armed));
    const double from = blasted / 60.0 + kIntroMovieSeconds - 0.2, to = blasted / 60.0 + kIntroMovieSeconds + 2.0;
    const RunMix mix = ReadRunMix(run);
    ASSERT_GT(mix.Frames(), static_cast<size_t>(to * mix.rate)) << "no recording in " << run.out;
    int peak = 0;
    double peakAt = 0.0;
    for (size_t i = static_cast<size_t>(from * mix.rate) * mix.channels; i < static_cast<size_t>(to * mix.rate) * mix.channels; ++i)
        if (std::abs(static_cast<int>(mix.samples[i])) > peak)
        {
            peak = std::abs(static_cast<int>(mix.samples[i]));
            peakAt = static_cast<double>(i / mix.channels) / mix.rate;
        }
    EXPECT_LT(peak / 32768.0, 0.8) << "the mix reaches the limiter at " << peakAt << " s";
    const RunSound::Recording left = RunSound::Read(run);
    const auto loudest = [&](double hz) {
        double level = 0.0;
        for (double t = from; t < to; t += 0.05)
            level = std::max(level, RunSound::ToneLevel(left, t, hz));
        return level;
    };
    EXPECT_GT(loudest(82.4), 0.15) << "the bang";
    EXPECT_GT(loudest(196.0), 0.08) << "the toys' clacks";
    EXPECT_GT(loudest(110.0), 0.06) << "the slimes' landings";
}

// The slimes greet the room together as it wakes, beside the toys settling
// on the floor: their voices are heard, and their sum stays under the
// mixer's limiter, which would otherwise hold the whole mix down.
TEST(ToyRoom, TheSlimesVoicesGreetTheRoomUnderTheLimitersCeiling)
{
    std::string error;
    GamePlayOptions options = ToyRoomOptions(error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    GameHome home;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    // The room's first second and a half, after the intro movie's sound.
    const double from = kIntroMovieSeconds + 0.07, to = from + 1.5;
    const RunMix mix = ReadRunMix(run);
    ASSERT_GT(mix.Frames(), static_cast<size_t>(to * mix.rate)) << "no recording in " << run.out;
    int peak = 0;
    double peakAt = 0.0;
    for (size_t i = static_cast<size_t>(from * mix.rate) * mix.channels; i < static_cast<size_t>(to * mix.rate) * mix.channels; ++i)
        if (std::abs(static_cast<int>(mix.samples[i])) > peak)
        {
            peak = std::abs(static_cast<int>(mix.samples[i]));
            peakAt = static_cast<double>(i / mix.channels) / mix.rate;
        }
    EXPECT_LT(peak / 32768.0, 0.8) << "the mix reaches the limiter at " << peakAt << " s";
    const RunSound::Recording left = RunSound::Read(run);
    double voices = 0.0;
    for (double t = from; t < to; t += 0.05)
        voices = std::max(voices, RunSound::ToneLevel(left, t, 261.6));
    EXPECT_GT(voices, 0.1) << "the slimes' voices";
}

// The bomb's blast (20.0 s of the script) flings the toys and the slime
// beside it hard: an impulse of 500 on bodies of 0.3 to 3. They fly off and
// bounce, but every one stays inside the room: between the walls' inner
// faces (world x -25.5 and 9.5, the screen mirrored), on or over the floor
// (y 0) and under the ceiling (y 13), in every report after the blast
// until the crank's trip leaves the room.
TEST(ToyRoom, TheBlastFlingsNoToyOrSlimeOutOfTheRoom)
{
    std::string error;
    GamePlayOptions options = ToyRoomOptions(error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    GameHome home;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    const std::vector<std::string> bomb = run.Lines("PROBE bomb frame ");
    ASSERT_EQ(3u, bomb.size()) << run.log;
    int blasted = 0, armed = -1;
    ASSERT_EQ(2, std::sscanf(bomb[2].c_str() + bomb[2].find("frame "), "frame %d armed %d", &blasted, &armed));
    const auto inside = [](float x, float y) { return x > -25.5f && x < 9.5f && y > -0.05f && y < 13.0f; };
    int reports = 0;
    for (int frame = (blasted / 60 + 1) * 60; frame < kFrames; frame += 60)
    {
        const std::map<std::string, Point> toys = ToysAt(run, frame);
        if (toys.empty())
            break;
        ++reports;
        for (const auto& [name, p] : toys)
            EXPECT_TRUE(inside(p.x, p.y)) << "frame " << frame << " " << name << " at " << p.x << " " << p.y;
        const std::string prefix = "PROBE frame " + std::to_string(frame) + " slime ";
        const std::vector<std::string> slimes = run.Lines(prefix);
        EXPECT_FALSE(slimes.empty()) << frame;
        for (const std::string& line : slimes)
        {
            float x = 0, y = 0;
            const size_t at = line.find(" at ", line.find(prefix) + prefix.size());
            ASSERT_NE(std::string::npos, at) << line;
            ASSERT_EQ(2, std::sscanf(line.c_str() + at, " at %f %f", &x, &y)) << line;
            EXPECT_TRUE(inside(x, y)) << line;
        }
    }
    EXPECT_GE(reports, 1) << blasted << "\n" << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The toy machine tapped at 5 s (probe frame 180) on the second screen
// (toy-room-recycler.txt), seen on screen every half second (screenshot N
// is probe frame N - 120): its lid swings open over the wall to its right,
// it throws a stored toy (the yellow block) out along its landing path to
// the floor at the screen's left, which marks collectible 10, and gulps the
// idle star block from the floor: eleven stored again, the lid shut.
TEST(ToyRoom, TheTappedMachineOpensThrowsAToyOutAndGulpsTheStarBlock)
{
    std::string error;
    GamePlayOptions options = ToyRoomOptions(error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/toy-room-recycler.txt";
    options.frames = 480;
    options.screenshotEvery = 30;
    GameHome home;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    const auto machine = [&](int frame) {
        const std::vector<std::string> lines = run.Lines("PROBE recycler frame " + std::to_string(frame) + " ");
        return lines.size() == 1 ? lines[0].substr(lines[0].find(" stored ") + 1) : std::string("(none)");
    };
    EXPECT_EQ("stored 11 active 1 landing 0 flights 0 lid 0.0 state 0", machine(150)) << run.log;
    EXPECT_EQ(0u, machine(210).find("stored 10 active 1 landing 0 flights 1 lid 140.0 ")) << machine(210);
    EXPECT_EQ("stored 11 active 1 landing 0 flights 0 lid 0.0 state 0", machine(300));
    EXPECT_EQ(1, run.Count("PROBE analytics Collectible Found")) << run.log;
    const auto pixel = [&](int shot, int x, int y) { return ReadRunPixel(run, shot, x, y); };
    const auto pink = [](const std::vector<int>& p) { return p.size() == 3 && p[0] > 200 && p[1] < 130 && p[2] > 120; };
    const auto yellow = [](const std::vector<int>& p) { return p.size() == 3 && p[0] > 200 && p[1] > 160 && p[2] < 80; };
    const auto lidUnderside = [](const std::vector<int>& p) { return p.size() == 3 && p[0] > 80 && p[0] > p[2] + 50 && p[1] > p[2] + 40; };
    const auto wall = [](const std::vector<int>& p) { return p.size() == 3 && p[0] > 200 && p[1] > 180 && p[2] > 140; };
    // Before the tap: the star block on the floor, the lid shut on top, the
    // floor at the left bare.
    EXPECT_TRUE(pink(pixel(300, 615, 565)));
    EXPECT_TRUE(yellow(pixel(300, 890, 90)));
    EXPECT_FALSE(lidUnderside(pixel(300, 987, 70)));
    EXPECT_TRUE(wall(pixel(300, 300, 560)));
    // Open, the star block on its way in.
    EXPECT_TRUE(lidUnderside(pixel(330, 987, 70)));
    EXPECT_FALSE(pink(pixel(330, 615, 565)));
    // The thrown block down at the left, the star block gone, the lid shut.
    // The block lands where its path ends, on the yellow slime, and comes
    // to rest beside it once it has pushed the slime aside.
    for (int shot : {360, 450})
    {
        EXPECT_TRUE(yellow(pixel(shot, 355, 560))) << shot;
        EXPECT_TRUE(wall(pixel(shot, 615, 565))) << shot;
    }
    EXPECT_TRUE(yellow(pixel(450, 890, 90)));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The creature box at the top right of the first screen, in the same play:
// its two slimes go in one frame after the room starts and rest around it
// without physics, their pupils and mouths hidden (they doze); it adopts
// every new finger while the mechanism stands away from its reference stop,
// and where fingers are its skin pulses (a finger rests on it at 6.7 s,
// frames 282-312) and glows, its eyes turning to the handle that finger
// holds; the quick upward flick on the wall below it
// (20.6 s, frame 1116) sends the mechanism on from stop 1 to stop 2.
TEST(ToyRoom, TheCreatureBoxKeepsItsSlimesGlowsUnderFingersAndAFlickMovesTheMechanism)
{
    std::string error;
    GamePlayOptions options = ToyRoomOptions(error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    GameHome home;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    struct BoxState
    {
        int frame = -1, contents = 0, enabled = 0, touches = 0, current = 0, target = 0;
        float blend = 0, pulse = 0, chaseX = 0, chaseY = 0;
    };
    std::vector<BoxState> box;
    for (const std::string& line : run.Lines("PROBE box frame "))
    {
        BoxState b;
        if (std::sscanf(line.c_str() + line.find("frame "), "frame %d contents %d enabled %d touches %d blend %f pulse %f chase %f %f mechanism %d %d",
                        &b.frame, &b.contents, &b.enabled, &b.touches, &b.blend, &b.pulse, &b.chaseX, &b.chaseY, &b.current, &b.target) == 10)
            box.push_back(b);
    }
    ASSERT_GT(box.size(), 70u) << run.log;
    const auto at = [&](int frame) -> const BoxState& {
        for (const BoxState& b : box)
            if (b.frame >= frame)
                return b;
        return box.back();
    };
    // Empty as the room begins, its two slimes in from the next frames on.
    EXPECT_EQ(0, box.front().contents);
    for (int frame : {30, 600, 1110})
    {
        EXPECT_EQ(2, at(frame).contents);
        EXPECT_EQ(1, at(frame).enabled);
    }
    // Each rests within two units of the box (x -6.5, y 9), its body off and
    // three of its six renderers shown: the skin and the eyes' whites.
    for (const char* name : {"Box Slime 1", "Box Slime 2"})
    {
        const std::vector<std::string> lines = run.Lines(std::string("PROBE box frame 600 slime ") + name + " ");
        ASSERT_EQ(1u, lines.size()) << run.log;
        int simulated = -1, shown = -1;
        unsigned all = 0;
        float x = 0, y = 0;
        ASSERT_EQ(5, std::sscanf(lines[0].c_str() + lines[0].find("simulated"), "simulated %d shown %d of %u at %f %f", &simulated, &shown, &all, &x,
                                 &y));
        EXPECT_EQ(0, simulated);
        EXPECT_EQ(3, shown);
        EXPECT_EQ(6u, all);
        EXPECT_LE(std::hypot(x + 6.5f, y - 9.0f), 2.0f) << lines[0];
    }
    // Untouched at the start: no pulse; the finger on it raises the pulse
    // and the touch blend, and the chase point stays within its reach of
    // the box (1.2 at most).
    EXPECT_EQ(0, at(30).touches);
    EXPECT_FLOAT_EQ(0.0f, at(30).pulse);
    EXPECT_EQ(1, at(300).touches);
    EXPECT_GT(at(300).pulse, 0.5f);
    EXPECT_GT(at(300).blend, 0.8f);
    EXPECT_LE(std::hypot(at(300).chaseX + 6.5f, at(300).chaseY - 9.0f), 1.25f);
    // Its grab handles: none held at the start (the grab point is the
    // box's); the resting finger holds the nearest, at the box's screen
    // right, and the grab point has moved off the box's (the handles pulled
    // by earlier fingers are still on their way back).
    EXPECT_EQ(1, run.Count("PROBE box frame 30 grab lead - point -6.50 9.00")) << run.log;
    const std::vector<std::string> held = run.Lines("PROBE box frame 300 grab lead ");
    ASSERT_EQ(1u, held.size()) << run.log;
    float gx = 0, gy = 0;
    ASSERT_EQ(2, std::sscanf(held[0].c_str() + held[0].find("point "), "point %f %f", &gx, &gy)) << held[0];
    EXPECT_NE(std::string::npos, held[0].find("lead Box Handle 2 ")) << held[0];
    EXPECT_GT(std::hypot(gx + 6.5f, gy - 9.0f), 0.01f) << held[0];
    // Its eyes: nothing to look at at the start; the held handle once held
    // 0.2 s, the pupils turned well out towards it.
    EXPECT_EQ(1, run.Count("PROBE box frame 30 gaze at - pupil 0.00 0.00")) << run.log;
    const std::vector<std::string> gaze = run.Lines("PROBE box frame 300 gaze at ");
    ASSERT_EQ(1u, gaze.size()) << run.log;
    float px = 0, py = 0;
    ASSERT_EQ(2, std::sscanf(gaze[0].c_str() + gaze[0].find("pupil "), "pupil %f %f", &px, &py)) << gaze[0];
    EXPECT_NE(std::string::npos, gaze[0].find("at Box Handle 2 ")) << gaze[0];
    EXPECT_GT(std::hypot(px, py), 0.5f) << gaze[0];
    // The flick: stop 1 before, heading for 2 right after, there 1.2 s on.
    EXPECT_EQ(1, at(1110).current);
    EXPECT_EQ(1, at(1110).target);
    EXPECT_EQ(1, at(1140).current);
    EXPECT_EQ(2, at(1140).target);
    EXPECT_EQ(2, at(1230).current);
    EXPECT_EQ(2, at(1230).target);
    // Pixels (screenshots count the player's frames, 120 ahead of the
    // probe's): where the finger rests the skin glows warm (yellow over its
    // purple) at 7.0 s, purple at 3.0 s before any finger came near.
    const std::vector<int> before = ReadRunPixel(run, 180, 880, 140), glowing = ReadRunPixel(run, 420, 880, 140);
    ASSERT_EQ(3u, before.size());
    ASSERT_EQ(3u, glowing.size());
    std::string trace;
    for (const BoxState& b : box)
        if (b.frame >= 270 && b.frame <= 330)
            trace += std::to_string(b.frame) + ": touches " + std::to_string(b.touches) + " pulse " + std::to_string(b.pulse) + " chase " +
                     std::to_string(b.chaseX) + " " + std::to_string(b.chaseY) + "\n";
    EXPECT_GT(before[2], before[1] + 20);
    EXPECT_GT(glowing[1], before[1] + 25) << trace;
    EXPECT_GT(glowing[0], glowing[2]);
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

namespace
{
struct StretchState
{
    std::string held;
    float lobeX = 0, lobeY = 0, offsetX = 0, offsetY = 0, faceX = 0, faceY = 0, streamX = 0, streamY = 0, burst = 0;
    int stream = -1;
};

// The box's stretch line of one probe frame.
bool StretchAt(const GameRun& run, int frame, StretchState& s)
{
    const std::string prefix = "PROBE box frame " + std::to_string(frame) + " stretch held ";
    const std::vector<std::string> lines = run.Lines(prefix);
    char held[8] = {};
    if (lines.size() != 1 ||
        std::sscanf(lines[0].c_str() + lines[0].find(prefix) + prefix.size(), "%4s lobe %f %f offset %f %f face %f %f stream %d at %f %f burst %f", held,
                    &s.lobeX, &s.lobeY, &s.offsetX, &s.offsetY, &s.faceX, &s.faceY, &s.stream, &s.streamX, &s.streamY, &s.burst) != 11)
        return false;
    s.held = held;
    return true;
}

// The colour of a slime in the box at one probe frame.
std::vector<float> BoxSlimeColourAt(const GameRun& run, int frame, const char* name)
{
    const std::vector<std::string> lines = run.Lines("PROBE box frame " + std::to_string(frame) + " slime " + name + " ");
    float r = 0, g = 0, b = 0;
    if (lines.size() != 1 || std::sscanf(lines[0].c_str() + lines[0].find("colour "), "colour %f %f %f", &r, &g, &b) != 3)
        return {};
    return {r, g, b};
}
} // namespace

// The box's top lobe, pulled up to the left by a second finger while the
// first drags the tethered ball: the lobe follows the finger (up to its
// pull limit) while the face plate stays near the box, the stream plays at
// the lobe's effect point and bursts begin after half a second, and the
// two slimes in the box turn to the lobe's preset kind (purple). Let go,
// the lobe springs back to rest and the stream stops once its last sparks
// are gone.
TEST(ToyRoom, APulledLobeStretchesTheBoxAimsTheStreamAndTurnsItsSlimes)
{
    std::string error;
    GamePlayOptions options = ToyRoomOptions(error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    GameHome home;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    StretchState rest, pulled, released, back, later;
    ASSERT_TRUE(StretchAt(run, 795, rest)) << run.log;
    ASSERT_TRUE(StretchAt(run, 870, pulled));
    ASSERT_TRUE(StretchAt(run, 885, released));
    ASSERT_TRUE(StretchAt(run, 1080, back));
    ASSERT_TRUE(StretchAt(run, 1260, later));
    // At rest: no handle held, the top lobe above the box (x -6.5, y 9),
    // the stream still.
    EXPECT_EQ("0000", rest.held);
    EXPECT_NEAR(-6.5f, rest.lobeX, 0.05f);
    EXPECT_NEAR(10.0f, rest.lobeY, 0.05f);
    EXPECT_EQ(0, rest.stream);
    // Pulled: only the third (top) handle holds the finger; the lobe is
    // out by most of the pull limit (1.1) towards the finger, the face
    // plate leans a little; the stream plays half a lobe above it and a
    // burst has gone.
    EXPECT_EQ("0010", pulled.held);
    EXPECT_GT(pulled.offsetX, 0.7f);
    EXPECT_LE(std::hypot(pulled.offsetX, pulled.offsetY), 1.1f);
    EXPECT_GT(pulled.lobeX - rest.lobeX, 1.0f);
    EXPECT_GT(pulled.lobeY, rest.lobeY);
    EXPECT_LT(std::hypot(pulled.faceX + 6.5f, pulled.faceY - 9.1f), 0.7f);
    EXPECT_EQ(1, pulled.stream);
    EXPECT_NEAR(pulled.lobeX, pulled.streamX, 0.05f);
    EXPECT_NEAR(pulled.lobeY + 0.35f, pulled.streamY, 0.05f);
    EXPECT_GT(pulled.burst, 0.0f);
    // Let go: nothing held, and 3 s on the lobe is back at rest.
    EXPECT_EQ("0000", released.held);
    EXPECT_LT(std::hypot(back.lobeX - rest.lobeX, back.lobeY - rest.lobeY), 0.1f);
    EXPECT_EQ(0, later.stream);
    // The boxed slimes: their own kinds' colours before (pink, yellow),
    // the preset kind's purple after.
    const std::vector<float> purple = {0.55f, 0.40f, 0.90f};
    EXPECT_EQ((std::vector<float>{0.95f, 0.50f, 0.70f}), BoxSlimeColourAt(run, 795, "Box Slime 1"));
    EXPECT_EQ((std::vector<float>{0.95f, 0.85f, 0.35f}), BoxSlimeColourAt(run, 795, "Box Slime 2"));
    EXPECT_EQ(purple, BoxSlimeColourAt(run, 870, "Box Slime 1"));
    EXPECT_EQ(purple, BoxSlimeColourAt(run, 870, "Box Slime 2"));
    // On screen (probe frame N is screenshot N + 120, the camera at the
    // first station in both): the pulled lobe stands out to the screen's
    // left of where it rests, over the wall, which shows there once it is
    // back.
    const auto lobe = [](const std::vector<int>& p) { return p.size() == 3 && p[2] > p[1] + 30 && p[0] < 170; };
    const auto wall = [](const std::vector<int>& p) { return p.size() == 3 && p[0] > 200 && p[1] > 180 && p[2] > 140; };
    EXPECT_TRUE(lobe(ReadRunPixel(run, 960, 800, 62)));
    EXPECT_TRUE(wall(ReadRunPixel(run, 1080, 800, 62)));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

namespace
{
struct AnimatorState
{
    int frame = -1;
    std::string state;
    int taps = 0, variant = 0, released = 0, multiReleased = 0, reacting = 0, series = 0, shown = 0, parts = 0, found = 0;
    float idle = 0;
};

// The play of toy-room-box.txt that the box's tests read (one play serves
// them all).
GamePlayOptions BoxPlayOptions(std::string& error)
{
    GamePlayOptions options = ToyRoomOptions(error);
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/toy-room-box.txt";
    options.frames = 1080;
    options.screenshotEvery = 30;
    return options;
}

std::vector<AnimatorState> AnimatorStates(const GameRun& run)
{
    std::vector<AnimatorState> states;
    for (const std::string& line : run.Lines("PROBE box frame "))
    {
        const size_t at = line.find(" animator ");
        if (at == std::string::npos)
            continue;
        AnimatorState a;
        std::sscanf(line.c_str() + line.find("frame "), "frame %d", &a.frame);
        const size_t taps = line.find(" taps ");
        a.state = line.substr(at + 10, taps - at - 10);
        if (std::sscanf(line.c_str() + taps, " taps %d variant %d released %d %d reacting %d series %d depth %d of %d idle %f found %d", &a.taps,
                        &a.variant, &a.released, &a.multiReleased, &a.reacting, &a.series, &a.shown, &a.parts, &a.idle, &a.found) == 10)
            states.push_back(a);
    }
    return states;
}
} // namespace

// The box's animator, from toy-room-box.txt: eleven taps 0.9 s apart on
// the box (lifted at probe frames 66 + 54 i): each of the first ten
// flashes one of the two tap colours, the variants alternating after a
// random first, and is over before the next; the eleventh plays the
// rainbow series, whose event sounds the found sound and marks collectible
// 11. Then the top lobe is held (probe frames 720 to 798): the box
// brightens, the tap series is kept at 0, the released bools stay false
// until 0.5 s after the finger lifts, and it rests again. Its eyes (a depth
// group of six renderers in six part slots) stay shown before the box; the
// held lobe wakes its attention side A, and once that lobe's look is over
// the eyes turn to one of its slimes. All along its rig mirrors the pose
// its animated bones breathe.
TEST(ToyRoom, TheBoxFlashesOnTapsPlaysItsSeriesOnTheEleventhAndBrightensWhileHeld)
{
    std::string error;
    const GamePlayOptions options = BoxPlayOptions(error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    GameHome home;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    const std::vector<AnimatorState> states = AnimatorStates(run);
    ASSERT_GT(states.size(), 150u) << run.log;
    const auto at = [&](int frame) -> const AnimatorState& {
        for (const AnimatorState& a : states)
            if (a.frame >= frame)
                return a;
        return states.back();
    };
    const AnimatorState& first = at(45);
    EXPECT_EQ("Rest", first.state) << run.log;
    EXPECT_EQ(0, first.taps);
    EXPECT_EQ(-1, first.variant);
    EXPECT_EQ(1, first.released);
    EXPECT_EQ(1, first.multiReleased);
    EXPECT_EQ(6, first.shown);
    EXPECT_EQ(6, first.parts);
    EXPECT_GE(first.idle, 45.0f);
    EXPECT_LE(first.idle, 120.0f);
    EXPECT_EQ(0, first.found);
    std::string trace;
    for (const AnimatorState& a : states)
        trace += std::to_string(a.frame) + " " + a.state + " taps " + std::to_string(a.taps) + " variant " + std::to_string(a.variant) +
                 " reacting " + std::to_string(a.reacting) + " series " + std::to_string(a.series) + "\n";
    int previous = -1;
    for (int i = 0; i < 10; ++i)
    {
        const AnimatorState& a = at(66 + 54 * i + 14);
        EXPECT_EQ(i + 1, a.taps) << "tap " << i << "\n" << trace;
        EXPECT_EQ(1, a.reacting) << "tap " << i;
        EXPECT_EQ(a.variant == 0 ? "Tap A" : "Tap B", a.state) << "tap " << i << "\n" << trace;
        if (previous != -1)
        {
            EXPECT_NE(previous, a.variant) << "tap " << i;
        }
        previous = a.variant;
        const AnimatorState& over = at(66 + 54 * i + 46);
        EXPECT_EQ("Rest", over.state) << "tap " << i << "\n" << trace;
        EXPECT_EQ(0, over.reacting) << "tap " << i;
    }
    const AnimatorState& series = at(620);
    EXPECT_EQ("Tap Series", series.state) << trace;
    EXPECT_EQ(1, series.series);
    EXPECT_EQ(1, series.taps);
    EXPECT_EQ(1, at(680).found) << run.log;
    EXPECT_EQ("Rest", at(715).state) << trace;
    EXPECT_EQ(0, at(715).series);
    // Held: brighter, the released bools false, the tap series at 0.
    const AnimatorState& held = at(760);
    EXPECT_EQ("Held", held.state) << trace;
    EXPECT_EQ(0, held.released);
    EXPECT_EQ(0, held.taps);
    EXPECT_EQ(0, at(820).released);
    EXPECT_EQ(1, at(835).released);
    EXPECT_EQ("Rest", at(900).state) << trace;
    // The pulled top lobe is attention side A: held, at full level; let go
    // (probe frame 798), the side stays touched 0.2 s and its five seconds
    // then run down (0.75 s gone at frame 855).
    const auto attention = [&](int frame) {
        const std::vector<std::string> lines = run.Lines("PROBE box frame " + std::to_string(frame) + " attention ");
        return lines.size() == 1 ? lines[0].substr(lines[0].find(" attention ") + 11) : std::string();
    };
    EXPECT_EQ("a 0 b 0 level 0.00 followers 2", attention(600)) << run.log;
    EXPECT_EQ("a 1 b 0 level 1.00 followers 2", attention(765));
    EXPECT_EQ("a 1 b 0 level 0.85 followers 2", attention(855));
    // The side the lobe reports as touched, and the slime the eyes take an
    // interest in once the box's attention is up: none before the hold,
    // side A while it lasts and none 0.2 s after it.
    const auto interest = [&](int frame) {
        const std::vector<std::string> lines = run.Lines("PROBE box frame " + std::to_string(frame) + " interest ");
        return lines.size() == 1 ? lines[0].substr(lines[0].find(" interest ") + 10) : std::string();
    };
    EXPECT_EQ("- touched 0 0", interest(720)) << run.log;
    const std::string during = interest(765);
    ASSERT_EQ(0u, during.find("Box Slime ")) << during;
    EXPECT_NE(std::string::npos, during.find(" touched 1 0")) << during;
    const std::string slime = during.substr(0, during.find(" touched "));
    EXPECT_EQ(slime + " touched 0 0", interest(840));
    // Once the let-go lobe's look has run out (2 s on), the eyes turn to
    // that slime, aiming half a unit below its middle: the pupils point
    // from the face plate (-6.5, 9.1) towards it.
    int looked = -1;
    for (int frame = 900; frame <= 960 && looked < 0; frame += 15)
        if (run.Count("PROBE box frame " + std::to_string(frame) + " gaze at - ") == 1)
            looked = frame + 15;
    ASSERT_GT(looked, 0) << run.log;
    const std::vector<std::string> gazeLines = run.Lines("PROBE box frame " + std::to_string(looked) + " gaze at - ");
    const std::vector<std::string> slimeLines = run.Lines("PROBE box frame " + std::to_string(looked) + " slime " + slime + " ");
    ASSERT_EQ(1u, gazeLines.size()) << run.log;
    ASSERT_EQ(1u, slimeLines.size()) << run.log;
    float px = 0, py = 0, sx = 0, sy = 0;
    ASSERT_EQ(2, std::sscanf(gazeLines[0].c_str() + gazeLines[0].find("pupil "), "pupil %f %f", &px, &py));
    ASSERT_EQ(2, std::sscanf(slimeLines[0].c_str() + slimeLines[0].find(" at "), " at %f %f", &sx, &sy));
    const float tx = sx + 6.5f, ty = sy - 0.5f - 9.1f;
    EXPECT_GT(px * tx + py * ty, 0.8f * std::hypot(px, py) * std::hypot(tx, ty)) << gazeLines[0] << "\n" << slimeLines[0];
    EXPECT_GT(std::hypot(px, py), 0.3f) << gazeLines[0];
    // The rig mirrors the pose its bones breathe (a 3 s loop): four lobe
    // nubs and the face plate's brow, with the nubs' spots below them.
    // Each nub swells to its bone's 0.6 and back to 0.45 within a loop,
    // the first spot glances to both sides, the brow widens as its bone
    // rises, and the face plate rises with the bone: apart from that rise
    // it stays where it rests (once nothing pulls the box).
    struct Mirror
    {
        int frame = 0, mirrors = 0, children = 0;
        float tips[4] = {}, glance = 0, brow = 0, rise = 0, face = 0;
    };
    std::map<int, Mirror> mirrors;
    for (const std::string& line : run.Lines("PROBE box frame "))
    {
        Mirror m;
        if (std::sscanf(line.c_str() + line.find("frame "), "frame %d mirrors %d children %d tips %f %f %f %f glance %f brow %f rise %f face %f",
                        &m.frame, &m.mirrors, &m.children, &m.tips[0], &m.tips[1], &m.tips[2], &m.tips[3], &m.glance, &m.brow, &m.rise,
                        &m.face) == 11)
            mirrors[m.frame] = m;
    }
    ASSERT_EQ(1u, mirrors.count(30)) << run.log;
    EXPECT_EQ(5, mirrors[30].mirrors);
    EXPECT_EQ(4, mirrors[30].children);
    float low[4] = {1, 1, 1, 1}, high[4] = {}, glanceLow = 1, glanceHigh = -1, riseHigh = 0;
    const float rest = mirrors[900].face;
    for (int frame = 720; frame <= 900; frame += 5)
    {
        ASSERT_EQ(1u, mirrors.count(frame)) << frame;
        const Mirror& m = mirrors[frame];
        for (int i = 0; i < 4; ++i)
        {
            low[i] = std::min(low[i], m.tips[i]);
            high[i] = std::max(high[i], m.tips[i]);
        }
        glanceLow = std::min(glanceLow, m.glance);
        glanceHigh = std::max(glanceHigh, m.glance);
        riseHigh = std::max(riseHigh, m.rise);
        EXPECT_NEAR(0.6f + 2.5f * m.rise, m.brow, 0.01f) << frame;
    }
    for (int frame = 840; frame <= 960; frame += 5)
        if (mirrors.count(frame))
        {
            EXPECT_NEAR(rest + mirrors[frame].rise, mirrors[frame].face, 0.015f) << frame;
        }
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(0.45f, low[i], 0.005f) << i;
        EXPECT_GT(high[i], 0.58f) << i;
    }
    EXPECT_LT(glanceLow, -0.12f);
    EXPECT_GT(glanceHigh, 0.12f);
    EXPECT_GT(riseHigh, 0.07f);
    // Its two slimes swarm round it: they move, and stay within the outer
    // orbit (3.2) of its centre (-6.5, 9).
    for (const char* name : {"Box Slime 1", "Box Slime 2"})
    {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        for (auto [frame, x, y] : {std::tuple{30, &x0, &y0}, std::tuple{900, &x1, &y1}})
        {
            const std::vector<std::string> lines = run.Lines("PROBE box frame " + std::to_string(frame) + " slime " + name + " ");
            ASSERT_EQ(1u, lines.size()) << name << " " << frame;
            ASSERT_EQ(2, std::sscanf(lines[0].c_str() + lines[0].find(" at "), " at %f %f", x, y)) << lines[0];
        }
        EXPECT_GT(std::hypot(x1 - x0, y1 - y0), 0.2f) << name;
        EXPECT_LE(std::hypot(x1 + 6.5f, y1 - 9.0f), 3.21f) << name;
    }
    // Its crown's tufts stand at rest while no grab handle is pulled and
    // lean after the pull (at most 0.8 by the lean curve).
    EXPECT_EQ(1, run.Count("PROBE box frame 30 tuft lean 0.000 0.000 0.000")) << run.log;
    const std::vector<std::string> leaning = run.Lines("PROBE box frame 765 tuft lean ");
    ASSERT_EQ(1u, leaning.size()) << run.log;
    float lx = 0, ly = 0, lz = 0;
    ASSERT_EQ(3, std::sscanf(leaning[0].c_str() + leaning[0].find("lean "), "lean %f %f %f", &lx, &ly, &lz));
    EXPECT_GT(std::hypot(lx, ly), 0.01f) << leaning[0];
    EXPECT_LE(std::hypot(lx, ly, lz), 0.8f) << leaning[0];
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The box's own sounds in the same play: each of the eleven taps on its
// skin sounds its touch once and its release once as the finger lifts; the
// held top lobe (probe frames 720 to 798) sounds its hold as it is taken
// and again at most every 0.3 s while the finger stays on it (never every
// frame), and its hold release once when let go.
TEST(ToyRoom, TheBoxSoundsEachTouchOnceAndAHeldLobeAtMostEveryThirdOfASecond)
{
    std::string error;
    const GamePlayOptions options = BoxPlayOptions(error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    GameHome home;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    std::map<std::string, std::vector<int>> starts;
    for (const std::string& line : run.Lines("PROBE box frame "))
    {
        int frame = 0;
        char name[64] = {};
        if (std::sscanf(line.c_str() + line.find("frame "), "frame %d sound %63[^\n]", &frame, name) == 2)
            starts[std::string(name).substr(0, std::string(name).rfind(" starts"))].push_back(frame);
    }
    EXPECT_EQ(11u, starts["Box Touch"].size()) << run.log;
    EXPECT_EQ(11u, starts["Box Release"].size());
    const std::vector<int>& held = starts["Box Hold Touch"];
    ASSERT_GE(held.size(), 2u) << run.log;
    EXPECT_LE(held.size(), 5u);
    EXPECT_GE(held.front(), 715);
    EXPECT_LE(held.back(), 800);
    int shortest = 1000;
    for (size_t i = 1; i < held.size(); ++i)
        shortest = std::min(shortest, held[i] - held[i - 1]);
    EXPECT_GE(shortest, 18);
    ASSERT_EQ(1u, starts["Box Hold Release"].size());
    EXPECT_GE(starts["Box Hold Release"][0], 795);
}

// The vacuums, from toy-room-vacuum.txt: on the second screen the sucking
// vacuum's nozzle is held over the two slimes on the floor, and a tap sets
// the blowing one going. The probe reports each vacuum every 6 frames.
struct VacuumState
{
    int frame = 0, on = 0, mode = 0, box = 0, bulges = 0, suck = 0, blow = 0, effectors = 0;
    float power = 0.0f, strength = 0.0f, flow = 0.0f, x = 0.0f, y = 0.0f;
    std::string held;
};

std::vector<VacuumState> VacuumStates(const GameRun& run, const std::string& name)
{
    std::vector<VacuumState> states;
    for (const std::string& line : run.Lines("PROBE vacuum frame "))
    {
        VacuumState v;
        char who[64] = {};
        const char* at = line.c_str() + line.find("PROBE vacuum frame ");
        // The names hold one space: "Sucking Vacuum", "Blowing Vacuum".
        char first[32] = {}, second[32] = {};
        if (std::sscanf(at, "PROBE vacuum frame %d %31s %31s on %d mode %d power %f box %d bulges %d strength %f flow %f suck %d "
                            "blow %d effectors %d at %f %f",
                        &v.frame, first, second, &v.on, &v.mode, &v.power, &v.box, &v.bulges, &v.strength, &v.flow, &v.suck, &v.blow,
                        &v.effectors, &v.x, &v.y) != 15 ||
            line.find(" held ") == std::string::npos)
            continue;
        std::snprintf(who, sizeof who, "%s %s", first, second);
        if (name != who)
            continue;
        // The held object's name ends the line.
        v.held = line.substr(line.find(" held ") + 6);
        states.push_back(v);
    }
    return states;
}

// The bulge's glow (amber) in the sucking vacuum's hose, which hangs in
// the screen's upper left quarter: its pixels in that box.
int BulgePixels(const GameRun& run, int frame)
{
    // The screenshot read once: a read per pixel decodes the whole file
    // each time.
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    if (!ReadRunScreenshot(run, frame, rgba, width, height) || width < 380 || height < 400)
        return 0;
    // The glow's red leads its green by about 50; the vacuum's orange head
    // beside it by about 125.
    const auto glow = [&](int x, int y) {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return p[0] > 180 && p[0] > p[1] + 30 && p[0] < p[1] + 100 && p[2] < 100;
    };
    int count = 0;
    // The sucking vacuum's hose down to its nozzle, where the bulge starts.
    // The glow is several pixels across both ways; the multisampled edge of
    // the orange head, blended with what lies behind, is one pixel wide.
    for (int y = 100; y < 400; y += 2)
        for (int x = 230; x < 380; x += 2)
            if (glow(x, y) && glow(x + 1, y) && glow(x, y + 1))
                ++count;
    return count;
}

TEST(ToyRoom, TheVacuumSucksASlimeIntoTheBoxAndTheOtherBlowsOneOut)
{
    std::string error;
    GamePlayOptions options = ToyRoomOptions(error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/toy-room-vacuum.txt";
    options.frames = 780;
    options.screenshotEvery = 30;
    GameHome home;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    const std::vector<VacuumState> sucking = VacuumStates(run, "Sucking Vacuum");
    const std::vector<VacuumState> blowing = VacuumStates(run, "Blowing Vacuum");
    ASSERT_GT(sucking.size(), 90u) << run.log;
    ASSERT_GT(blowing.size(), 90u) << run.log;
    const auto first = [](const std::vector<VacuumState>& states, auto&& test) -> const VacuumState* {
        for (const VacuumState& v : states)
            if (test(v))
                return &v;
        return nullptr;
    };
    // The finger takes the nozzle at 4.5 s (room frame 150): on, sucking,
    // its power ramping up over 0.5 s, its particles going; the slime
    // below is caught and held at the nozzle with a bulge at the hose's
    // nozzle end (strength Lerp(0.5, 1, size / 2) for its 1.41 bounds).
    const VacuumState* on = first(sucking, [](const VacuumState& v) { return v.on == 1; });
    ASSERT_NE(nullptr, on) << run.log;
    EXPECT_GE(on->frame, 150);
    EXPECT_LE(on->frame, 156);
    EXPECT_EQ(1, on->mode);
    const VacuumState* full = first(sucking, [](const VacuumState& v) { return v.power >= 1.0f; });
    ASSERT_NE(nullptr, full);
    EXPECT_NEAR(30, full->frame - on->frame, 7) << "ramp";
    const VacuumState* caught = first(sucking, [](const VacuumState& v) { return v.held != "-"; });
    ASSERT_NE(nullptr, caught) << run.log;
    EXPECT_EQ("Slime 4", caught->held);
    EXPECT_EQ(2, caught->box);
    EXPECT_EQ(1, caught->suck);
    float strongest = 0.0f;
    for (const VacuumState& v : sucking)
        if (v.held == "Slime 4")
        {
            EXPECT_EQ(1, v.bulges) << v.frame;
            strongest = std::max(strongest, v.strength);
        }
    EXPECT_NEAR(0.85f, strongest, 0.01f);
    // Its suction lasts a second: it goes into the box (3 now), out of the
    // vacuum's hold, and the bulge runs up the hose and is gone.
    const VacuumState* stored = first(sucking, [](const VacuumState& v) { return v.box == 3; });
    ASSERT_NE(nullptr, stored) << run.log;
    EXPECT_NEAR(60, stored->frame - caught->frame, 8);
    EXPECT_EQ("-", stored->held);
    const VacuumState* gone = first(sucking, [&](const VacuumState& v) { return v.frame > stored->frame && v.bulges == 0; });
    ASSERT_NE(nullptr, gone);
    EXPECT_LE(gone->frame - stored->frame, 60);
    // In the box at its next report (every 15 frames), its body off.
    const int boxReport = (stored->frame / 15 + 1) * 15;
    EXPECT_EQ(1, run.Count("PROBE box frame " + std::to_string(boxReport) + " slime Slime 4 simulated 0")) << run.log;
    // Let go at 8 s (frame 360): off, the power coasting to 0 over 0.5 s.
    const VacuumState* off = first(sucking, [&](const VacuumState& v) { return v.frame > stored->frame && v.on == 0; });
    ASSERT_NE(nullptr, off);
    EXPECT_NEAR(360, off->frame, 6);
    const VacuumState* still = first(sucking, [&](const VacuumState& v) { return v.frame > off->frame && v.power == 0.0f; });
    ASSERT_NE(nullptr, still);
    EXPECT_NEAR(30, still->frame - off->frame, 7);
    EXPECT_EQ(0, still->suck);
    // The caught slime at the nozzle (the kind's yellow), and the bulge
    // glowing in the hose on its way up, not before and not after: on the
    // screenshots (every 30 frames, room frame N on screenshot N + 120)
    // while it is held and while the bulge runs.
    const int heldShot = ((caught->frame + 126) / 30 + 1) * 30;
    const int bulgeShot = ((stored->frame + 120) / 30 + 1) * 30;
    ASSERT_LT(heldShot, stored->frame + 120) << caught->frame << " " << stored->frame;
    ASSERT_LT(bulgeShot, gone->frame + 120) << stored->frame << " " << gone->frame;
    const std::vector<int> slime = ReadRunPixel(run, heldShot, 348, 400);
    ASSERT_EQ(3u, slime.size());
    EXPECT_GT(slime[0], 200);
    EXPECT_GT(slime[1], 170);
    EXPECT_LT(slime[2], 130);
    EXPECT_EQ(0, BulgePixels(run, 300));
    EXPECT_GT(BulgePixels(run, bulgeShot), 3) << bulgeShot;
    EXPECT_EQ(0, BulgePixels(run, 600));
    // The tap at 9 s (frame 420) sets the blowing vacuum going with three
    // slimes in the box: it blows (power to -1, effectors on), a bulge
    // comes down its hose, exactly one slime comes out and it switches
    // itself off; the box keeps two.
    const VacuumState* blown = first(blowing, [](const VacuumState& v) { return v.on == 1; });
    ASSERT_NE(nullptr, blown) << run.log;
    EXPECT_NEAR(420, blown->frame, 6);
    EXPECT_EQ(2, blown->mode);
    EXPECT_EQ(3, blown->box);
    EXPECT_NE(nullptr, first(blowing, [](const VacuumState& v) { return v.on == 1 && v.power <= -1.0f && v.effectors == 1 && v.blow == 1; }));
    EXPECT_NE(nullptr, first(blowing, [](const VacuumState& v) { return v.on == 1 && v.bulges == 1; }));
    const VacuumState* ejected = first(blowing, [](const VacuumState& v) { return v.frame > 420 && v.box == 2; });
    ASSERT_NE(nullptr, ejected) << run.log;
    EXPECT_EQ(0, ejected->on);
    EXPECT_EQ(0, ejected->mode);
    for (const VacuumState& v : blowing)
    {
        if (v.frame > ejected->frame)
        {
            EXPECT_EQ(2, v.box) << v.frame;
        }
    }
    // The first slime of the box came out below the blowing vacuum: on
    // screen, its pink under the nozzle from the first screenshot after the
    // eject on, none there before the tap.
    const std::vector<std::string> out = run.Lines("PROBE box frame " + std::to_string(ejected->frame / 15 * 15 + 15) + " slime Box Slime 1 ");
    EXPECT_TRUE(out.empty()) << out.front();
    const auto pinkUnderNozzle = [&](int shot) {
        std::vector<uint8_t> rgba;
        int width = 0, height = 0, count = 0;
        if (!ReadRunScreenshot(run, shot, rgba, width, height) || width < 645 || height < 380)
            return -1;
        for (int y = 315; y < 380; ++y)
            for (int x = 585; x < 645; ++x)
            {
                const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
                count += p[0] > 180 && p[1] < 140 && p[2] > 110 && p[0] > p[1] + 70;
            }
        return count;
    };
    EXPECT_EQ(0, pinkUnderNozzle(540));
    const int afterEject = ((ejected->frame + 120) / 30 + 1) * 30;
    EXPECT_GT(pinkUnderNozzle(afterEject), 300) << afterEject;
    // The box's attention watches both vacuums: side A wakes while the
    // sucking one runs, side B once the blowing one is on.
    const auto attention = [&](int frame) {
        const std::vector<std::string> lines = run.Lines("PROBE box frame " + std::to_string(frame) + " attention ");
        return lines.size() == 1 ? lines[0].substr(lines[0].find(" attention ") + 11, 19) : std::string();
    };
    EXPECT_EQ("a 0 b 0 level 0.00 ", attention(150)) << run.log;
    EXPECT_EQ("a 1 b 0 level 1.00 ", attention(300));
    EXPECT_EQ("a 1 b 1 level 1.00 ", attention(450));
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

namespace
{
struct PuppetState
{
    int frame = 0, animated = 0, kinematic = 0, toy = 0, on = 0;
    float weight = 0.0f, x = 0.0f, y = 0.0f;
    std::string clip;
};

std::vector<PuppetState> PuppetStates(const GameRun& run, const std::string& vacuum)
{
    std::vector<PuppetState> states;
    const std::string name = " " + vacuum + " animated ";
    for (const std::string& line : run.Lines("PROBE puppet frame "))
    {
        const size_t at = line.find(name);
        if (at == std::string::npos)
            continue;
        PuppetState p;
        char clip[32] = {};
        if (std::sscanf(line.c_str() + line.find("frame "), "frame %d", &p.frame) != 1 ||
            std::sscanf(line.c_str() + at + name.size(), "%d weight %f kinematic %d toy %d on %d at %f %f clip %31[A-Za-z ]", &p.animated, &p.weight,
                        &p.kinematic, &p.toy, &p.on, &p.x, &p.y, clip) != 8)
            continue;
        // The clip's name runs to the " still" that follows it.
        p.clip = clip;
        if (const size_t end = p.clip.find(" still"); end != std::string::npos)
            p.clip.resize(end);
        while (!p.clip.empty() && p.clip.back() == ' ')
            p.clip.pop_back();
        states.push_back(p);
    }
    return states;
}
} // namespace

// The room left alone (game/input/toy-room-puppet.txt): ten seconds after
// the last touch (the swipe ending at 3.4 s, room frame 84) the sucking
// vacuum, still where it was bound, comes alive: its toy off and its body
// kinematic, it blends at 0.5 a second into its puppet bone's breathing
// pose. The blowing vacuum, knocked from where it was bound as the room
// opens, swings more than 1 away and stays a physics toy, so the model's
// idle clips (which need both alive) never play: it only breathes its rest
// clip. Taken by its nozzle at 27 s, the sucking vacuum drops back to
// physics at once (10 a second), its toy on, and sucks.
TEST(ToyRoom, AVacuumLeftAloneComesAliveAndATouchGivesItBack)
{
    std::string error;
    GamePlayOptions options = ToyRoomOptions(error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/toy-room-puppet.txt";
    options.frames = 1740;
    options.screenshotEvery = 0;
    GameHome home;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    const std::vector<PuppetState> sucking = PuppetStates(run, "Sucking Vacuum");
    const std::vector<PuppetState> blowing = PuppetStates(run, "Blowing Vacuum");
    ASSERT_GT(sucking.size(), 200u) << run.log;
    ASSERT_EQ(sucking.size(), blowing.size());
    std::string trace;
    for (const PuppetState& p : sucking)
        trace += std::to_string(p.frame) + " " + std::to_string(p.animated) + " " + std::to_string(p.weight) + " " + p.clip + "\n";
    const auto first = [](const std::vector<PuppetState>& states, auto&& test) -> const PuppetState* {
        for (const PuppetState& p : states)
            if (test(p))
                return &p;
        return nullptr;
    };
    // Physics before: a dynamic body, its toy on.
    const PuppetState* alive = first(sucking, [](const PuppetState& p) { return p.animated == 1; });
    ASSERT_NE(nullptr, alive) << trace;
    for (const PuppetState& p : sucking)
        if (p.frame < alive->frame - 6)
        {
            EXPECT_EQ(0, p.kinematic) << p.frame;
            EXPECT_EQ(1, p.toy) << p.frame;
        }
    // Ten seconds after the swipe and a quarter second still.
    EXPECT_NEAR(84 + 600 + 15, alive->frame, 8) << trace;
    // Two seconds to the full blend; kinematic, its toy off, meanwhile.
    const PuppetState* full = first(sucking, [](const PuppetState& p) { return p.weight >= 1.0f; });
    ASSERT_NE(nullptr, full) << trace;
    EXPECT_NEAR(120, full->frame - alive->frame, 8);
    EXPECT_EQ(1, full->kinematic);
    EXPECT_EQ(0, full->toy);
    // Alive, it breathes with its bone: its height moves with the rest
    // clip by its 0.12.
    float low = 100.0f, high = -100.0f;
    for (const PuppetState& p : sucking)
        if (p.weight >= 1.0f && p.frame < 1500)
        {
            low = std::min(low, p.y);
            high = std::max(high, p.y);
        }
    EXPECT_NEAR(0.12f, high - low, 0.03f);
    // The other never comes alive, and no idle clip plays.
    for (const PuppetState& p : blowing)
    {
        EXPECT_EQ(0, p.animated) << p.frame;
        EXPECT_EQ("Vacuum Rest", p.clip) << p.frame;
    }
    // Taken at 27 s (room frame 1500): on, back to physics within a tenth
    // of a second, its toy on again.
    const PuppetState* taken = first(sucking, [](const PuppetState& p) { return p.on == 1; });
    ASSERT_NE(nullptr, taken) << trace;
    EXPECT_NEAR(1500, taken->frame, 8);
    const PuppetState* back = first(sucking, [&](const PuppetState& p) { return p.frame >= taken->frame && p.weight == 0.0f; });
    ASSERT_NE(nullptr, back) << trace;
    EXPECT_LE(back->frame - taken->frame, 12);
    EXPECT_EQ(0, back->animated);
    const PuppetState* after = first(sucking, [&](const PuppetState& p) { return p.frame > back->frame; });
    ASSERT_NE(nullptr, after);
    EXPECT_EQ(0, after->kinematic);
    EXPECT_EQ(1, after->toy);
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

}  // namespace toy_room_play_tests
