// The landing's doors to the music machine room (at the walk's start) and
// to the rail room (at its end), each played by its input script from a
// bundle that starts on the landing.
#include <gtest/gtest.h>

#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"

TEST(LandingDoors, TheLandingsDoorsLeadToTheMusicMachineRoomAndTheRailRoom)
{
    struct Case
    {
        const char* input;
        const char* entering;
        int frames;
    } cases[] = {
        {"landing-music-machine-room.txt", "EntranceDoor: entering MusicMachineRoom (scene 12)", 420},
        {"landing-rail-room.txt", "EntranceDoor: entering RailRoom (scene 13)", 780},
    };
    std::string error;
    const std::string bundle = GameBundleStartingIn("Landing", error);
    ASSERT_FALSE(bundle.empty()) << error;
    for (const Case& c : cases)
    {
        GameHome home;
        GamePlayOptions options;
        options.bundle = bundle;
        options.input = std::string(VELMO_GAME_SOURCE) + "/input/" + c.input;
        options.frames = c.frames;
        const GameRun run = home.Play(options);
        ASSERT_EQ(0, run.status) << run.output;
        EXPECT_TRUE(run.Logged(c.entering)) << c.input << "\n" << run.log;
        // The landing's arrival (by the level of origin, of which a direct
        // start has none), then the room's.
        EXPECT_EQ(1, run.Count("LevelArrival: arriving from nowhere")) << c.input << "\n" << run.log;
        EXPECT_EQ(1, run.Count("LevelArrival: the default arrival")) << c.input << "\n" << run.log;
        EXPECT_FALSE(run.Logged("Exception")) << c.input << "\n" << run.log;
    }
}
