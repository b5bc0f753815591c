#pragma once
// The first room played with one of the test assembly's probes added, and
// the probe's log lines read back by prefix.
#include <string>

#include "tests/Game/GameBundle.h"
#include "tests/Game/GamePlayer.h"

namespace RoomProbes
{
// The first line of the prefix, without "PROBE " and the prefix; "" when missing.
inline std::string Probed(const GameRun& run, const std::string& prefix)
{
    const std::vector<std::string> found = run.Lines("PROBE " + prefix);
    if (found.empty())
        return "";
    const std::string& line = found.front();
    return line.substr(line.find("PROBE ") + 6 + prefix.size() + 1);
}

inline GameRun PlayWithProbe(GameHome& home, const std::string& probeClass, GamePlayOptions options)
{
    GameBundle bundle;
    bundle.AddBehaviour("level1", probeClass, bundle.AddTestScript(probeClass), nlohmann::json::object());
    options.bundle = home.Root() + "/bundle";
    EXPECT_TRUE(bundle.Build(options.bundle)) << ReadFileText(options.bundle + "/tool.log");
    options.player = GameTestPlayer();
    return home.Play(options);
}
} // namespace RoomProbes
