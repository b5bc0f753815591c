// The entrances' pop-scale parts in the rooms' plays: the music machine room
// started directly pops its door's badge in, a finger presses it to its
// pressed size and lifting the finger lets it back; every other room pops
// its entrances' parts in; an arrival by the level of origin hides the part
// of the door back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/Game/Corridors/RunSound.h"
#include "tests/Game/GameBundle.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"

namespace
{
// The badge's pixels: its warm orange (the notes are a paler yellow), in
// the square over the door on the left.
int BadgePixels(const GameRun& run, int frame)
{
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    if (!ReadRunScreenshot(run, frame, rgba, width, height))
        return -1;
    int count = 0;
    for (int y = 245; y < 345 && y < height; ++y)
        for (int x = 10; x < 115 && x < width; ++x)
        {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            if (p[0] > 200 && p[1] > 120 && p[1] < 200 && p[2] < 90)
                ++count;
        }
    return count;
}
} // namespace

TEST(EntrancePart, TheRoomPopsItsDoorsPartInAndAFingerPressesAndReleasesIt)
{
    GameHome home;
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingIn("MusicMachineRoom", error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/music-machine-entrance.txt";
    options.frames = 360;
    options.screenshotEvery = 10;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_FALSE(run.Logged("Exception")) << run.log;

    // The default arrival pops the door's part in as the room starts; the
    // finger presses it and lifting the finger releases it.
    EXPECT_EQ(1, run.Count("EntrancePart: the part of Landing Door pops in at 0.0")) << run.log;
    EXPECT_EQ(1, run.Count("EntrancePart: the part of Landing Door pressed at 2.08 s")) << run.log;
    EXPECT_EQ(1, run.Count("EntrancePart: the part of Landing Door released at 2.88 s")) << run.log;
    EXPECT_EQ(0, run.Count("hidden on the arrival")) << run.log;

    // Pixels (the room shows from frame 130, after the intro): the badge
    // over its size at the pop's overshoot, settled after it, 1.2 times as
    // wide (1.44 times the area) while pressed, and back after the release.
    const int overshoot = BadgePixels(run, 150);
    const int shown = BadgePixels(run, 220);
    const int pressed = BadgePixels(run, 270);
    const int released = BadgePixels(run, 330);
    ASSERT_GT(shown, 400) << overshoot << " " << shown << " " << pressed << " " << released;
    EXPECT_GT(overshoot, shown * 1.2) << overshoot << " " << shown;
    EXPECT_NEAR(1.44, static_cast<double>(pressed) / shown, 0.1) << pressed << " " << shown;
    EXPECT_NEAR(1.0, static_cast<double>(released) / shown, 0.06) << released << " " << shown;
}

namespace
{
struct Box
{
    int x0, y0, x1, y1;
};

// Pixels of the shared badge's warm yellow in a box of a kept frame, and
// where they lie ("x0 y0 x1 y1", for the failure message).
int BadgeYellow(const GameRun& run, int frame, Box box, std::string& where)
{
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    if (!ReadRunScreenshot(run, frame, rgba, width, height))
        return -1;
    int count = 0;
    Box seen{width, height, -1, -1};
    for (int y = std::max(0, box.y0); y < box.y1 && y < height; ++y)
        for (int x = std::max(0, box.x0); x < box.x1 && x < width; ++x)
        {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            if (p[0] > 200 && p[1] > 140 && p[1] < 220 && p[2] < 120)
            {
                ++count;
                seen = {std::min(seen.x0, x), std::min(seen.y0, y), std::max(seen.x1, x), std::max(seen.y1, y)};
            }
        }
    where = std::to_string(seen.x0) + " " + std::to_string(seen.y0) + " " + std::to_string(seen.x1) + " " + std::to_string(seen.y1);
    return count;
}
} // namespace

// Each room started directly pops in the part of every entrance it has as
// it starts, and the badges show over the entrances in view once the fade
// is over: on the elevator's lower door, over the arrival room's door and
// its crank back, the corridor's door back, the mixing room's door, the toy
// and route rooms' cranks and the activity room's door.
TEST(EntrancePart, EveryRoomsEntrancesPopTheirPartsInAsTheRoomStarts)
{
    struct Badge
    {
        Box box;
        int least; // pixels of it at the least (about two thirds of its disc)
    };
    struct Case
    {
        const char* room;
        std::vector<const char*> entrances;
        std::vector<Badge> badges; // at frame 240
    } cases[] = {
        {"ElevatorRoom", {"Lower Door", "Upper Door"}, {{{800, 280, 880, 360}, 800}}},
        {"ArrivalRoom", {"Elevator Entrance", "Corridor Door"}, {{{20, 280, 120, 360}, 850}, {{920, 300, 1024, 410}, 1150}}},
        {"Corridor", {"Arrival Door", "Landing Door", "Mixing Door"}, {{{390, 205, 480, 295}, 1000}}},
        {"MixingRoom", {"Corridor Door"}, {{{0, 210, 100, 300}, 1250}}},
        {"ToyRoom", {"Landing Crank Entrance"}, {{{95, 420, 165, 490}, 520}}},
        {"RouteRoom", {"Landing Crank Entrance"}, {{{920, 280, 1024, 400}, 2300}}},
        {"ActivityRoom", {"Landing Door"}, {{{15, 325, 85, 395}, 460}}},
    };
    const int frame = 240;
    for (const Case& c : cases)
    {
        GameHome home;
        std::string error;
        GamePlayOptions options;
        options.bundle = GameBundleStartingIn(c.room, error);
        ASSERT_FALSE(options.bundle.empty()) << error;
        options.frames = frame;
        options.screenshotEvery = frame;
        const GameRun run = home.Play(options);
        ASSERT_EQ(0, run.status) << c.room << "\n" << run.output;
        EXPECT_FALSE(run.Logged("Exception")) << c.room << "\n" << run.log;
        for (const char* entrance : c.entrances)
            EXPECT_EQ(1, run.Count(std::string("EntrancePart: the part of ") + entrance + " pops in at 0.0")) << c.room << "\n" << run.log;
        EXPECT_EQ(static_cast<int>(c.entrances.size()), run.Count("EntrancePart: the part of")) << c.room << "\n" << run.log;
        for (const Badge& badge : c.badges)
        {
            std::string where;
            EXPECT_GT(BadgeYellow(run, frame, badge.box, where), badge.least) << c.room << ": badge pixels at " << where << " in " << run.out;
        }
    }
}

// The level that leads back to the landing by a record of arrival mode 1
// places the child by the door it was entered by: arriving from the
// target-touch level, the landing hides that door's part at once and pops
// the others in (the play of the target-touch level's tests: a win there
// walks out to the landing).
TEST(EntrancePart, AnArrivalByTheLevelOfOriginHidesTheDoorBacksPartAndPopsTheOthersIn)
{
    GameHome home;
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingInWithProbe("TargetTouch", "level11", "TargetTouchLevelProbe", error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.player = GameTestPlayer();
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/target-touch.txt";
    options.frames = 900;
    options.screenshotEvery = 30;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_FALSE(run.Logged("Exception")) << run.log;

    EXPECT_TRUE(run.Logged("LevelArrival: arriving from TargetTouch")) << run.log;
    EXPECT_EQ(1, run.Count("EntrancePart: the part of Target Door hidden on the arrival through its entrance")) << run.log;
    EXPECT_EQ(0, run.Count("EntrancePart: the part of Target Door pops in")) << run.log;
    for (const char* door : {"Corridor Door", "ToyRoom Door", "RouteRoom Door", "ActivityRoom Door", "MusicMachineRoom Door", "RailRoom Door"})
        EXPECT_EQ(1, run.Count(std::string("EntrancePart: the part of ") + door + " pops in")) << door << "\n" << run.log;

    // The view stands at the walk's end by the target door (yellow, third
    // from the left), its neighbours' badges over their tops and none over
    // its own, from the fade's end on.
    for (int frame : {540, 900})
    {
        std::string where;
        EXPECT_GT(BadgeYellow(run, frame, {0, 150, 160, 288}, where), 1000) << frame << " " << where;
        EXPECT_GT(BadgeYellow(run, frame, {260, 150, 410, 288}, where), 1000) << frame << " " << where;
        EXPECT_EQ(0, BadgeYellow(run, frame, {500, 150, 640, 288}, where)) << frame << " " << where;
        EXPECT_GT(BadgeYellow(run, frame, {650, 150, 780, 288}, where), 1000) << frame << " " << where;
    }
}

// A finger on the corridor's badge over the door back presses it to its
// pressed size without opening the door or moving the view, and lifting the
// finger lets it back.
TEST(EntrancePart, AFingerOnTheCorridorsBadgePressesItAndLeavesTheDoorShut)
{
    GameHome home;
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingIn("Corridor", error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/corridor-entrance.txt";
    options.frames = 360;
    options.screenshotEvery = 10;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_FALSE(run.Logged("Exception")) << run.log;
    EXPECT_EQ(1, run.Count("EntrancePart: the part of Arrival Door pressed at")) << run.log;
    EXPECT_EQ(1, run.Count("EntrancePart: the part of Arrival Door released at")) << run.log;
    EXPECT_FALSE(run.Logged("EntranceDoor: entering")) << run.log;

    const Box around{360, 170, 510, 320};
    std::string where;
    const int shown = BadgeYellow(run, 220, around, where);
    const int pressed = BadgeYellow(run, 270, around, where);
    const int released = BadgeYellow(run, 330, around, where);
    ASSERT_GT(shown, 1000) << shown << " " << pressed << " " << released;
    EXPECT_NEAR(1.44, static_cast<double>(pressed) / shown, 0.1) << pressed << " " << shown << " " << where;
    EXPECT_NEAR(1.0, static_cast<double>(released) / shown, 0.06) << released << " " << shown;
}

// The landing started directly pops all seven of its doors' parts in on one
// frame, each with the shared show tone: together they stay clear of the
// mix's ceiling instead of sounding as one clipped blare, and the tone is
// still plainly there.
TEST(EntrancePart, TheLandingsSevenPartsPoppingInAtOnceDoNotClipTheMix)
{
    GameHome home;
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingIn("Landing", error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.frames = 240;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    ASSERT_EQ(7, run.Count("pops in at 0.0")) << run.log;
    const RunSound::Recording sound = RunSound::Read(run);
    ASSERT_GT(sound.rate, 0);
    double loudestTone = 0.0, at = 0.0;
    for (double t = 0.0; t < 3.0; t += 0.02)
        if (const double level = RunSound::ToneLevel(sound, t, 523); level > loudestTone)
            loudestTone = level, at = t;
    float peak = 0.0f;
    for (const float sample : sound.left)
        peak = std::max(peak, std::fabs(sample));
    EXPECT_GT(loudestTone, 0.05) << "at " << at << " s";
    EXPECT_LT(peak, 0.9f) << "the show tone peaks at " << at << " s";
}
