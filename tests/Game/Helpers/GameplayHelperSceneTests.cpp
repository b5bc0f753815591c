// The gameplay helpers that work on scene objects, by a probe placed in the
// first room: the transform helpers' searches and the trail pools' ring.
#include <gtest/gtest.h>

#include "tests/Game/GameBundle.h"
#include "tests/Game/GamePlayer.h"

namespace
{
std::string ProbeText(const GameRun& run, const std::string& prefix)
{
    const std::vector<std::string> lines = run.Lines("PROBE " + prefix);
    return lines.empty() ? "" : lines.front().substr(lines.front().find("PROBE ") + 6 + prefix.size() + 1);
}

TEST(GameplayHelpers, PatternSearchesResetsAndTrailPools)
{
    GameHome home;
    GameBundle bundle;
    bundle.AddBehaviour("level1", "Gameplay Helpers Probe", bundle.AddTestScript("GameplayHelpersProbe"), nlohmann::json::object());
    const std::string folder = home.Root() + "/bundle";
    ASSERT_TRUE(bundle.Build(folder)) << ReadFileText(folder + "/tool.log");
    GamePlayOptions options;
    options.bundle = folder;
    options.player = GameTestPlayer();
    options.frames = 10;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;

    // Pre-order, unanchored, case-sensitive; the parent is tested only when
    // asked; the child search stays one level down; a malformed pattern is
    // the argument error.
    EXPECT_EQ("Arm_L Hand_L Arm_R Body null null null | child Arm_R null | all Arm_L Hand_L Arm_R | name Hand_L null Body | null pattern null"
              " | malformed ArgumentException ArgumentException",
              ProbeText(run, "transform"));
    // On the holder's origin with its scale.
    EXPECT_EQ("parent 1 at 1.0 2.0 3.0 scale 2.0", ProbeText(run, "attach"));
    // Found without regard to case; the sixth hand-out is the first clone,
    // moved and shown; the restored time is the one the clone was built with.
    EXPECT_EQ("found 1 1 1 unknown 0 clones 5 sixth is first 1 parent 1 active 1 hidden 0.00 restored 0.75", ProbeText(run, "trails"));
}
} // namespace
