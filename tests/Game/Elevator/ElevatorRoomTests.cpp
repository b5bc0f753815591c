// The elevator room as the tour plays it: the boot scene hands over to the
// room, the lever drives the car to the upper floor and back, the dial
// follows the car, and quitting saves the game.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "tests/Game/Core/RunCompare.h"
#include "tests/Game/GamePlayer.h"

namespace
{
namespace fs = std::filesystem;

GameRun PlayElevator(GameHome& home, const std::vector<std::string>& extra = {}, bool record = false)
{
    GamePlayOptions options;
    options.bundle = VELMO_GAME_BUNDLE;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/elevator.txt";
    options.frames = 960;
    options.extra = extra;
    if (record)
    {
        options.screenshotEvery = 60;
        options.audio = true;
    }
    return home.Play(options);
}
} // namespace

TEST(ElevatorRoom, TheLeverRidesTheCarUpAndBackWithOneChimeEach)
{
    GameHome home;
    GameRun run = PlayElevator(home);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_TRUE(run.Logged("StartupLoader: screen 1024 x 768, class 3, intro movie intro-580"));
    EXPECT_TRUE(run.Logged("StartupLoader: loading ElevatorRoom"));
    // The boot arrives at the lower floor's record.
    EXPECT_TRUE(run.Logged("ElevatorRoomContent: arrival variant 1"));
    EXPECT_TRUE(run.Logged("LevelEntrance: arrival through Lower Door"));
    EXPECT_TRUE(run.Logged("ElevatorDial: reads Car"));
    const std::vector<std::string> arrivals = run.Lines("ElevatorCar: arrived at stop");
    ASSERT_EQ(2u, arrivals.size()) << run.log;
    EXPECT_NE(std::string::npos, arrivals[0].find("stop 1, impact 1.000000, chime"));
    EXPECT_NE(std::string::npos, arrivals[1].find("stop 0, impact 1.000000, chime"));
    // Each arrival bursts once; pushing on against the stop adds more.
    EXPECT_GE(run.Count("ElevatorCar: burst at point"), 2);
    // Quitting saves.
    EXPECT_TRUE(fs::exists(home.SavePath())) << run.output;
    // The room's behaviours (doors, lids, lamps, fan, antenna, chain,
    // shelves, crank loops) run without raising: the only managed error is
    // the intro movie's, which has no player here.
    EXPECT_EQ(1, run.Count("Exception")) << run.log;
    EXPECT_EQ(1, run.Count("StartupLoader: the intro movie could not be played"));
}

// Two runs give the same log, screenshots, sound and save file.
TEST(ElevatorRoom, RunsRepeatExactly)
{
    GameHome home, other;
    const GameRun first = PlayElevator(home, {}, true);
    const GameRun second = PlayElevator(other, {}, true);
    ASSERT_EQ(0, first.status) << first.output;
    ASSERT_EQ(0, second.status) << second.output;
    EXPECT_GE(first.Count("ElevatorCar: burst at point"), 4);
    const std::vector<std::string> differences = RunDifferences(first, home.PersistentData(), second, other.PersistentData());
    for (const std::string& difference : differences)
        ADD_FAILURE() << difference;
}

namespace
{
// The times of the root's saves, in order.
std::vector<double> SaveTimes(const GameRun& run)
{
    std::vector<double> times;
    for (const std::string& line : run.Lines("WorldRoot: saved at "))
        times.push_back(std::stod(line.substr(line.find("saved at ") + 9)));
    return times;
}
} // namespace

// The root saves when the app goes to the background and when it quits,
// and on its own 120 s after the last save; a frame's time is capped at a
// third of a second, so 0.5 s frames reach it quickly.
TEST(ElevatorRoom, TheRootSavesWhenMinimisedAndTwoMinutesAfterItsLastSave)
{
    struct Case
    {
        const char* name;
        const char* script;
        bool minimised;
    };
    const Case cases[] = {
        {"untouched", "", false},
        {"minimised", "20.00 minimise\n21.00 restore\n21.00 focus-gained\n", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameHome home;
        const std::string script = home.Root() + "/input.txt";
        WriteFileBytes(script, std::vector<unsigned char>(c.script, c.script + std::strlen(c.script)));
        GamePlayOptions options;
        options.bundle = VELMO_GAME_BUNDLE;
        options.input = script;
        options.frames = 500;
        options.fixedDt = 0.5;
        const GameRun run = home.Play(options);
        ASSERT_EQ(0, run.status) << run.output;
        const std::vector<double> saves = SaveTimes(run);
        ASSERT_EQ(c.minimised ? 4u : 3u, saves.size()) << run.log;
        // The pause's save, then the one 120 s on, then the quit's two
        // (the app resigns first, then terminates).
        const double from = c.minimised ? saves[0] : 0.0;
        const size_t autosave = c.minimised ? 1 : 0;
        if (c.minimised)
            EXPECT_LT(saves[0], 20.0);
        EXPECT_GT(saves[autosave] - from, 120.0);
        EXPECT_LE(saves[autosave] - from, 120.0 + 1.0 / 3.0 + 1e-3);
        EXPECT_EQ(saves[saves.size() - 2], saves.back());
        EXPECT_TRUE(fs::exists(home.SavePath()));
    }
}
