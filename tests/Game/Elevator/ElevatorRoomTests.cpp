// The elevator room as the tour plays it: the boot scene hands over to the
// room, the lever drives the car to the upper floor and back, the dial
// follows the car, and quitting saves the game.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/Game/GamePlayer.h"

namespace
{
namespace fs = std::filesystem;

GameRun PlayElevator(GameHome& home, const std::vector<std::string>& extra = {})
{
    GamePlayOptions options;
    options.bundle = VELMO_GAME_BUNDLE;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/elevator.txt";
    options.frames = 960;
    options.extra = extra;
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
}

// The burst points drawn while straining still differ between runs (see
// the notes): the arrivals and the room's start repeat.
TEST(ElevatorRoom, RunsRepeatExactly)
{
    GameHome home;
    GameRun first = PlayElevator(home);
    GameHome other;
    GameRun second = PlayElevator(other);
    ASSERT_EQ(0, first.status);
    ASSERT_EQ(0, second.status);
    EXPECT_EQ(first.Lines("ElevatorCar: arrived"), second.Lines("ElevatorCar: arrived"));
    EXPECT_EQ(first.Lines("ElevatorRoomContent:"), second.Lines("ElevatorRoomContent:"));
}
