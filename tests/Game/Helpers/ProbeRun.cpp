/*
 * Builds a bundle with one probe added to level1, plays it, and cuts the probe's reported text out
 * of the run's output.
 */
#include "tests/Game/Helpers/ProbeRun.h"

#include <fstream>

#include <gtest/gtest.h>

std::string ProbeText(const GameRun& run, const std::string& prefix)
{
    const std::vector<std::string> lines = run.Lines("PROBE " + prefix);
    // Skips "PROBE ", the prefix and one separator: for "grab", 6 + 4 + 1 characters, so "PROBE
    // grab held 1" gives "held 1".
    return lines.empty() ? "" : lines.front().substr(lines.front().find("PROBE ") + 6 + prefix.size() + 1);
}

GameRun PlayProbe(GameHome& home, GameBundle& bundle, const std::string& probeClass, int frames, const std::string& touches)
{
    bundle.AddBehaviour("level1", probeClass, bundle.AddTestScript(probeClass), nlohmann::json::object());
    const std::string folder = home.Root() + "/bundle";
    // A failed build is recorded with the tool's log, but the play still goes ahead.
    EXPECT_TRUE(bundle.Build(folder)) << ReadFileText(folder + "/tool.log");
    GamePlayOptions options;
    options.bundle = folder;
    options.player = GameTestPlayer();
    options.frames = frames;
    if (!touches.empty())
    {
        options.input = home.Root() + "/touches.txt";
        // The temporary stream closes at the end of this statement, so the script is on disk
        // before Play starts.
        std::ofstream(options.input) << touches;
    }
    return home.Play(options);
}
