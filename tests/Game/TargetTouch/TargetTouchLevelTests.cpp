// The target-touch level played from a bundle whose boot scene loads it,
// by its input script on the virtual clock.
#include <gtest/gtest.h>

#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"
#include "tests/Game/MixingRoom/RoomProbePlay.h"

namespace
{
using RoomProbes::Probed;

GameRun PlayTargetTouch(GameHome& home)
{
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingInWithProbe("TargetTouch", "level11", "TargetTouchLevelProbe", error);
    EXPECT_FALSE(options.bundle.empty()) << error;
    options.player = GameTestPlayer();
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/target-touch.txt";
    options.frames = 900;
    options.screenshotEvery = 30;
    return home.Play(options);
}

TEST(TargetTouchLevel, TheHeadLooksTheBeatRunsAndAHoldLiftedOnTheTargetWins)
{
    GameHome home;
    const GameRun run = PlayTargetTouch(home);
    ASSERT_EQ(0, run.status) << run.output;
    const std::vector<std::string> states = run.Lines("PROBE level state");
    ASSERT_GE(states.size(), 5u) << run.log;
    EXPECT_NE(std::string::npos, Probed(run, "level state 0").find("activity 0")) << run.log;
    // A drag of half the screen's width turns the head 5 degrees; the challenge leaves its touch alone.
    EXPECT_EQ("-5.0 following 1", Probed(run, "level head yaw")) << run.log;
    EXPECT_EQ("1.00", Probed(run, "level beat wraps every")) << run.log;
    // The tap during the introduction holds nothing; the slid-off press
    // cancels; the lifted one completes.
    const std::vector<std::string> holds = run.Lines("PROBE level hold");
    ASSERT_EQ(4u, holds.size()) << run.log;
    EXPECT_NE(std::string::npos, holds[1].find("ends at 3.8")) << holds[1];
    EXPECT_NE(std::string::npos, holds[1].find("result 2")) << holds[1];
    EXPECT_NE(std::string::npos, holds[3].find("result 1")) << holds[3];
    // Entered once at a second of play, left on the win; touches off after
    // it; the transition to the landing starts half a second later.
    EXPECT_NE(std::string::npos, Probed(run, "level state 2").find("activity 1 dispatch 0 pending 0")) << run.log;
    EXPECT_NE(std::string::npos, Probed(run, "level state 4").find("pending 1")) << run.log;
}

// The rooms stay drawn while the parents tile shows over them (from a second
// of play, 4.3 s in) and after it: the tile's compositing used to leave its
// own texture where the scene's materials sample theirs, so from the tile's
// first frame the level, and the landing after it, drew black.
TEST(TargetTouchLevel, TheLevelAndTheLandingStayDrawnUnderTheParentsTile)
{
    GameHome home;
    const GameRun run = PlayTargetTouch(home);
    ASSERT_EQ(0, run.status) << run.output;
    struct Sample
    {
        int frame, x, y;
        const char* what;
        bool lit; // the wall or the lock (not black, nor the fade colour), else the red target
    };
    const Sample samples[] = {
        {240, 400, 200, "the wall before the tile", true},
        {300, 400, 200, "the wall under the tile", true},
        {300, 512, 384, "the target under the tile", false},
        {300, 60, 25, "the tile's lock", true},
        {420, 400, 200, "the wall once the tile has gone", true},
        {600, 400, 200, "the landing's wall", true},
    };
    for (const Sample& s : samples)
    {
        const std::vector<int> p = ReadRunPixel(run, s.frame, s.x, s.y);
        ASSERT_EQ(3u, p.size()) << s.what;
        if (s.lit)
            EXPECT_GT(p[0] + p[1] + p[2], 100) << s.what << " at frame " << s.frame << ": " << p[0] << " " << p[1] << " " << p[2];
        else
            EXPECT_GT(p[0], p[1] + 25) << s.what << " at frame " << s.frame << ": " << p[0] << " " << p[1] << " " << p[2];
    }
}
} // namespace
