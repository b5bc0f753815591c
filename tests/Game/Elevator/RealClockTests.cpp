// The game as a child's device plays it: on the real clock, where a frame
// lasts as long as the machine takes, headless and in a window. The intro
// movie plays its two seconds, the start-up loader hands over to the
// elevator room, and a push on the lever at a time of the input script
// rides the car up. What is checked is what the log shows, with margins for
// a sanitized player on two busy cores.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "tests/Game/GamePlayer.h"
#include "tests/Support/VirtualDisplay.h"

namespace
{
// Seconds of the run's own time: the lever is pushed once the room must
// have loaded, held until the car is up, and the window closed (which saves
// and quits). The frame count is only a cap.
const char kLeverPush[] =
    "20.00 began 0 620 470\n"
    "20.20 moved 0 700 420\n"
    "20.40 moved 0 760 380\n"
    "28.00 ended 0 760 380\n"
    "30.00 close\n";
const double kRoomWithin = 20.0; // seconds of wall time from the player's start

struct TimedRun
{
    GameRun run;
    double roomAfter = -1.0; // wall seconds until the room's load was logged
};

TimedRun PlayOnTheRealClock(GameHome& home, const std::string& display)
{
    const std::string input = home.Root() + "/lever-push.txt";
    std::ofstream(input) << kLeverPush;
    GamePlayOptions options;
    options.bundle = VELMO_GAME_BUNDLE;
    options.input = input;
    options.frames = 100000;
    options.fixedDt = 0.0;
    options.display = display;
    TimedRun timed;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = home.Start(options, timed.run);
    // The log is watched while the player runs: the room's load is timed
    // as it happens.
    for (;;)
    {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (timed.roomAfter < 0.0 && ReadFileText(timed.run.out + "/player.log").find("StartupLoader: loading ElevatorRoom") != std::string::npos)
            timed.roomAfter = elapsed;
        // (Looked at without reaping it: Wait reaps it and reads its status.)
        siginfo_t info = {};
        if (pid <= 0 || waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid)
            break;
        if (elapsed > 120.0)
        {
            kill(pid, SIGTERM);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    home.Wait(pid, timed.run);
    return timed;
}

void ExpectTheRoomAndTheRide(const TimedRun& timed)
{
    const GameRun& run = timed.run;
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_TRUE(run.Logged("StartupLoader: requesting the intro movie intro-580")) << run.log;
    ASSERT_GE(timed.roomAfter, 0.0) << run.log;
    std::printf("RealClock: the elevator room loaded %.1f s after the player started\n", timed.roomAfter);
    EXPECT_LT(timed.roomAfter, kRoomWithin) << "the elevator room loaded only after " << timed.roomAfter << " s";
    EXPECT_TRUE(run.Logged("LevelEntrance: arrival through Lower Door")) << run.log;
    EXPECT_TRUE(run.Logged("ElevatorCar: arrived at stop 1")) << run.log;
    // The window's close saved and quit.
    EXPECT_TRUE(run.Logged("WorldRoot: saved at")) << run.log;
    EXPECT_TRUE(run.Logged("-> applicationWillTerminate()")) << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}
} // namespace

TEST(RealClock, HeadlessTheIntroHandsOverAndTheLeverRidesTheCarUp)
{
    GameHome home;
    ExpectTheRoomAndTheRide(PlayOnTheRealClock(home, ""));
}

TEST(RealClock, InAWindowTheIntroHandsOverAndTheLeverRidesTheCarUp)
{
    if (access(kXvfbPath, X_OK) != 0)
        GTEST_SKIP() << "no Xvfb to open a window on (scripts/setup installs it)";
    VirtualDisplay display;
    ASSERT_TRUE(display.Start());
    GameHome home;
    ExpectTheRoomAndTheRide(PlayOnTheRealClock(home, display.Name()));
}
