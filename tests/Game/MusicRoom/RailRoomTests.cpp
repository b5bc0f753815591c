// The value-driven rail room played as a child plays it, from a bundle whose
// boot scene loads the room, with the room's probe reporting once a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "tests/Game/Core/RunCompare.h"
#include "tests/Game/Corridors/RunSound.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"
#include "tests/Game/GameBundle.h"

namespace
{
struct Report
{
    double time = 0, value = 0, colour = 0, fade = 0, pillar = 0, block = 0;
    int gate = 0, curtain = 0;
    std::vector<double> lamps;
};

std::vector<Report> Reports(const GameRun& run)
{
    std::vector<Report> out;
    for (const std::string& line : run.Lines("PROBE rail at "))
    {
        Report r;
        int used = 0;
        const char* text = line.c_str() + line.find("rail at");
        if (std::sscanf(text, "rail at %lf value %lf colour %lf fade %lf gate %d curtain %d pillar %lf block %lf lamps%n", &r.time, &r.value,
                        &r.colour, &r.fade, &r.gate, &r.curtain, &r.pillar, &r.block, &used) != 8)
            continue;
        std::istringstream lamps(text + used);
        for (double y; lamps >> y;)
            r.lamps.push_back(y);
        out.push_back(r);
    }
    return out;
}

// The room's walk as its script plays it, with the probe: one play shared
// by the tests that ask for it.
GameRun PlayRailRoom(GameHome& home)
{
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingInWithProbe("RailRoom", "level13", "RailRoomProbe", error);
    EXPECT_FALSE(options.bundle.empty()) << error;
    options.player = GameTestPlayer();
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/rail-room.txt";
    options.frames = 1860;
    options.screenshotEvery = 60;
    return home.Play(options);
}
} // namespace

TEST(RailRoom, TheViewsPlaceRaisesTheLampsInTurnBrightensTheRoomAndMovesTheLoops)
{
    GameHome home;
    const GameRun run = PlayRailRoom(home);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_FALSE(run.Logged("Exception")) << run.log;
    const std::vector<Report> reports = Reports(run);
    ASSERT_GE(reports.size(), 25u) << run.log;
    // The door at the walk's start leads back to the landing, which places
    // the view at its door to this room.
    EXPECT_TRUE(run.Logged("EntranceDoor: entering Landing (scene 6)")) << run.log;
    EXPECT_TRUE(run.Logged("ArrivalContent: placed at the door back to RailRoom")) << run.log;

    // The value is the view's place along the rail: 0 at the door, near 1
    // at the far end, 0 again after the walk back.
    const auto top = std::max_element(reports.begin(), reports.end(), [](const Report& a, const Report& b) { return a.value < b.value; });
    EXPECT_GT(top->value, 0.95);
    EXPECT_EQ(0.0, reports.front().value);
    EXPECT_EQ(0.0, reports.back().value);
    size_t risen = 0;
    for (auto it = reports.begin(); it != reports.end(); ++it)
    {
        const Report& r = *it;
        const double v = r.value;
        // Colours brighten over 0.05 to 0.8; the veil clears over 0.1 to 0.6.
        EXPECT_NEAR(std::clamp((v - 0.05) / 0.75, 0.0, 1.0), r.colour, 2e-3) << r.time;
        EXPECT_NEAR(std::clamp(1.0 - (v - 0.1) / 0.5, 0.0, 1.0), r.fade, 2e-3) << r.time;
        // The gate goes above 0.45, the curtain above 0.6.
        if (std::fabs(v - 0.45) > 0.01)
        {
            EXPECT_EQ(v < 0.45 ? 1 : 0, r.gate) << r.time;
        }
        if (std::fabs(v - 0.6) > 0.01)
        {
            EXPECT_EQ(v < 0.6 ? 1 : 0, r.curtain) << r.time;
        }
        // Lamp i rises over 0.05 + 0.13 i to 0.2 + 0.13 i, 20 units from 18
        // under the floor: never before its stretch, and on the way out
        // they stand up one after another.
        ASSERT_EQ(6u, r.lamps.size());
        for (size_t i = 0; i < 6; ++i)
            if (v < 0.05 + 0.13 * i)
            {
                EXPECT_LT(r.lamps[i], -17.0) << r.time << " lamp " << i;
            }
        if (it <= top)
        {
            size_t up = 0;
            while (up < 6 && r.lamps[up] > 1.9)
                ++up;
            for (size_t i = up; i < 6; ++i)
                EXPECT_LT(r.lamps[i], 1.9) << r.time << " lamp " << i;
            EXPECT_GE(up, risen) << r.time;
            risen = up;
        }
    }
    EXPECT_EQ(6u, risen);
    // The pillars sink 20 and the blocks 10, and stand again at the start.
    EXPECT_NEAR(-18.5, top->pillar, 1e-2);
    EXPECT_NEAR(-9.5, top->block, 1e-2);
    EXPECT_NEAR(1.5, reports.back().pillar, 1e-2);
    EXPECT_NEAR(0.5, reports.back().block, 1e-2);

    // The loops follow the value: the first ambience (196 Hz) at the start,
    // the second (294 Hz) at the far end; the change loop (587 Hz) only
    // while the view moves. The recording after the intro movie's sound
    // follows the room's clock.
    const RunSound::Recording sound = RunSound::After(RunSound::Read(run), kIntroMovieSeconds);
    auto rest = top + 1;
    while (rest != reports.end() && std::fabs(rest->value - (rest - 1)->value) > 1e-4)
        ++rest;
    ASSERT_NE(reports.end(), rest);
    ASSERT_GT(rest->value, 0.95);
    const double start = 1.0, end = rest->time;
    EXPECT_GT(RunSound::ToneLevel(sound, start, 196), 0.05);
    EXPECT_LT(RunSound::ToneLevel(sound, start, 294), 0.005);
    EXPECT_LT(RunSound::ToneLevel(sound, end, 196), 0.005);
    EXPECT_GT(RunSound::ToneLevel(sound, end, 294), 0.05);
    EXPECT_LT(RunSound::ToneLevel(sound, start, 587), 0.005);
    EXPECT_LT(RunSound::ToneLevel(sound, end, 587), 0.005);
    const Report& moving = reports.at(3);
    ASSERT_GT(moving.value, reports.at(2).value);
    EXPECT_GT(RunSound::ToneLevel(sound, moving.time - 0.3, 587), 0.05);
}

// The second play is a play of its own (the first may be the kept one).
TEST(RailRoom, RunsRepeatExactly)
{
    GameHome home, other;
    const GameRun first = PlayRailRoom(home);
    const GameRun second = PlayRailRoom(other);
    ASSERT_EQ(0, first.status) << first.output;
    ASSERT_EQ(0, second.status) << second.output;
    for (const std::string& difference : RunDifferences(first, home.PersistentData(), second, other.PersistentData()))
        ADD_FAILURE() << difference;
}
