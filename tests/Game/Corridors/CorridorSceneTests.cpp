// The rail camera riding a rail in the first room, played by a touch script
// on the virtual clock (the probe lays the rail and runs the camera's steps).
#include <gtest/gtest.h>

#include <fstream>
#include <iomanip>

#include "tests/Game/GameBundle.h"
#include "tests/Game/GamePlayer.h"

namespace
{
// The probe's line of the prefix, without the prefix; "" when missing.
std::string Probed(const GameRun& run, const std::string& prefix)
{
    const std::vector<std::string> found = run.Lines("PROBE " + prefix);
    if (found.empty())
        return "";
    const std::string& line = found.front();
    return line.substr(line.find("PROBE ") + 6 + prefix.size() + 1);
}

TEST(RailCamera, ADragTravelsAReverseStopsAtOnceAndALiftLeavesACappedFling)
{
    GameHome home;
    GameBundle bundle;
    bundle.AddBehaviour("level1", "RailCameraProbe", bundle.AddTestScript("RailCameraProbe"), nlohmann::json::object());
    const std::string folder = home.Root() + "/bundle";
    ASSERT_TRUE(bundle.Build(folder)) << ReadFileText(folder + "/tool.log");

    // Leftward drag (the view travels on), a reverse, then the lift.
    GamePlayOptions options;
    options.bundle = folder;
    options.player = GameTestPlayer();
    options.frames = 330;
    options.input = home.Root() + "/touches.txt";
    // After the intro movie (which a touch would skip): a leftward drag of 6
    // pixels a frame for half a second, then back at the same pace, then the lift.
    std::ofstream script(options.input);
    float x = 700.0f;
    script << "3.5000 began 0 700 300\n";
    for (int frame = 1; frame <= 42; ++frame)
    {
        x += frame <= 30 ? -6.0f : 6.0f;
        script << std::fixed << std::setprecision(4) << 3.5 + frame / 60.0 << " moved 0 " << x << " 300\n";
    }
    script << 3.5 + 43 / 60.0 << " ended 0 " << x << " 300\n";
    script.close();
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;

    EXPECT_EQ("at an end time of 0: 0.50; drive per pixel positive", Probed(run, "rail factor")) << run.output;
    EXPECT_EQ("touches 0", Probed(run, "rail before").substr(6));
    EXPECT_EQ("rises speed up", Probed(run, "rail dragging")) << run.output;
    EXPECT_EQ("speed 0.000 fling 0.0", Probed(run, "rail reversed")) << run.output;
    EXPECT_EQ("touches 0 fling capped", Probed(run, "rail after")) << run.output;
}
} // namespace
