#pragma once
// The first room played with one of the test assembly's probes added, and
// the probe's log lines read back by prefix.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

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

// The run's screenshot pixel at (x, y) from the top left, as r g b; empty
// when the frame has no screenshot.

// Legacy clips of the lengths for a probe's fields, in the first room's
// shared assets; they move a child the probe does not have.
inline nlohmann::json AddLegacyClips(GameBundle& bundle, const std::vector<float>& lengths)
{
    nlohmann::json refs = nlohmann::json::array();
    for (float length : lengths)
    {
        const nlohmann::json key0 = {{"time", 0}, {"value", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"inSlope", {{"x", 0}, {"y", 0}, {"z", 0}}},
                                     {"outSlope", {{"x", 0}, {"y", 0}, {"z", 0}}}};
        nlohmann::json key1 = key0;
        key1["time"] = length;
        const nlohmann::json fields = {
            {"m_Name", "Probe clip"}, {"m_Legacy", true}, {"m_SampleRate", 30}, {"m_WrapMode", 1},
            {"m_PositionCurves",
             {{{"curve", {{"m_Curve", {key0, key1}}, {"m_PreInfinity", 2}, {"m_PostInfinity", 2}, {"m_RotationOrder", 4}}}, {"path", "Unused"}}}}};
        refs.push_back({{"file", "sharedassets1.assets"}, {"pathID", bundle.AddObject("sharedassets1.assets", "AnimationClip", fields)}});
    }
    return refs;
}

inline GameRun PlayWithProbe(GameHome& home, const std::string& probeClass, GamePlayOptions options,
                             const std::function<nlohmann::json(GameBundle&)>& fields = nullptr)
{
    GameBundle bundle;
    bundle.AddBehaviour("level1", probeClass, bundle.AddTestScript(probeClass), fields ? fields(bundle) : nlohmann::json::object());
    options.bundle = home.Root() + "/bundle";
    EXPECT_TRUE(bundle.Build(options.bundle)) << ReadFileText(options.bundle + "/tool.log");
    options.player = GameTestPlayer();
    return home.Play(options);
}
} // namespace RoomProbes
