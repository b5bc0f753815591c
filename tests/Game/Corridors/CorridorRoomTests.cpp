// The corridor and the landing played as a child plays them, each from a
// bundle whose boot scene loads it, driven by its input script on the
// virtual clock.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/Game/GameBundle.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"

namespace
{
GameRun PlayRoom(GameHome& home, const std::string& scene, const std::string& script, int frames, const std::string& probe = "")
{
    std::string error;
    GamePlayOptions options;
    options.bundle = probe.empty() ? GameBundleStartingIn(scene, error)
                                   : GameBundleStartingInWithProbe(scene, scene == "Corridor" ? "level5" : "level6", probe, error);
    if (!probe.empty())
        options.player = GameTestPlayer();
    EXPECT_FALSE(options.bundle.empty()) << error;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/" + script;
    options.frames = frames;
    options.screenshotEvery = 60;
    GameRun run = home.Play(options);
    if (const char* keep = std::getenv("VELMO_KEEP_RUN"))
        std::filesystem::copy(run.out, keep, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    return run;
}
} // namespace

TEST(CorridorRoom, PlaysItsScript)
{
    GameHome home;
    const GameRun run = PlayRoom(home, "Corridor", "corridor.txt", 2200, "CorridorRoomProbe");
    ASSERT_EQ(0, run.status) << run.output.substr(run.output.size() > 3000 ? run.output.size() - 3000 : 0);
    EXPECT_TRUE(run.Logged("StartupLoader: loading Corridor")) << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}
