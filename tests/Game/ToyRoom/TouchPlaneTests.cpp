// The fingers as points on the play plane, from an input script through the
// touch input manager, and fed directly past the buffer's 20 entries.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/Game/GameBundle.h"
#include "tests/Game/GamePlayer.h"

namespace
{
std::vector<std::string> ProbeTexts(const GameRun& run, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : run.Lines("PROBE " + prefix + " "))
        out.push_back(line.substr(line.find("PROBE ") + 6 + prefix.size() + 1));
    return out;
}

TEST(TouchPlanePoints, FingersMeetThePlaneThroughTheOwner)
{
    GameHome home;
    GameBundle bundle;
    bundle.AddBehaviour("level1", "TouchPlaneProbe", bundle.AddTestScript("TouchPlaneProbe"), {});
    const std::string folder = home.Root() + "/bundle";
    ASSERT_TRUE(bundle.Build(folder)) << ReadFileText(folder + "/tool.log");
    // Two fingers away from the first room's pads, the second lifted first.
    const std::string script = "3.00 began 0 100 100\n3.20 began 1 900 600\n3.50 ended 1 900 600\n3.80 ended 0 100 100\n";
    const std::string input = home.Root() + "/input.txt";
    WriteFileBytes(input, std::vector<unsigned char>(script.begin(), script.end()));
    GamePlayOptions options;
    options.bundle = folder;
    options.player = GameTestPlayer();
    options.input = input;
    options.frames = 420;
    const GameRun run = home.Play(options);

    const std::vector<std::string> counts = ProbeTexts(run, "plane");
    ASSERT_GE(counts.size(), 4u) << run.log;
    // Every point lies on the plane z 2 where the camera puts that pixel; the
    // first finger is left of and above the second (pixels from the top).
    float ax = 0, ay = 0, az = 0, bx = 0, by = 0, bz = 0;
    int off = -1;
    ASSERT_EQ(7, std::sscanf(counts[1].c_str(), "count 2 off %d points %f %f %f %f %f %f", &off, &ax, &ay, &az, &bx, &by, &bz)) << counts[1];
    EXPECT_EQ(0, off);
    EXPECT_FLOAT_EQ(2.0f, az);
    EXPECT_FLOAT_EQ(2.0f, bz);
    EXPECT_LT(ax, bx);
    EXPECT_GT(ay, by);
    EXPECT_EQ(0, counts[0].rfind("count 1 off 0 points", 0)) << counts[0];
    // The second finger lifts while the first stays down: the frame it lifts
    // both are listed (the ended one in its place), then the first alone.
    char first[64];
    std::snprintf(first, sizeof first, "count 1 off 0 points %.2f %.2f 2.00", ax, ay);
    EXPECT_EQ(first, counts[2]);
    EXPECT_EQ("count 0 off 0 points", counts[3]);
    // 25 touches: the first 20 become points; one touch next leaves the
    // older points as they were.
    EXPECT_EQ(std::vector<std::string>{"counts 20 1 twentieth 1 kept 1"}, ProbeTexts(run, "planefeed"));
}
} // namespace
