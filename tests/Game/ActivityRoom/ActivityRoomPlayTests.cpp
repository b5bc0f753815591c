// The activity room played as a child plays it, from a bundle whose boot
// scene loads the room: the machine is spun and tapped, flies out and
// starts the six-step activity, a host and a creature are tapped, and the
// skip button walks the activity through its steps to its end.
#include <gtest/gtest.h>

#include <lz4.h>

#include <algorithm>
#include <cstdio>

#include "Platform/Image/PNGFile.h"
#include "tests/Game/Core/RunCompare.h"
#include "tests/Game/GameBundle.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"

namespace
{
GameRun PlayActivityRoom(GameHome& home)
{
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingIn("ActivityRoom", error);
    EXPECT_FALSE(options.bundle.empty()) << error;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/activity-room.txt";
    options.frames = 1140;
    options.screenshotEvery = 60;
    return home.Play(options);
}

// The pixel at the point of the screenshot, as r, g, b.
std::vector<int> PixelAt(const GameRun& run, int frame, int x, int y)
{
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", frame);
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    if (!ReadPNGFile((run.out + name).c_str(), pixels, width, height) || x >= width || y >= height)
        return {0, 0, 0};
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2]};
}

std::string Rgb(const std::vector<int>& p) { return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]); }

std::vector<unsigned char> PlainSave(GameHome& home)
{
    const std::vector<unsigned char> file = ReadFileBytes(home.SavePath());
    std::vector<unsigned char> plain(1 << 20);
    const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(file.data()), reinterpret_cast<char*>(plain.data()),
                                      static_cast<int>(file.size()), static_cast<int>(plain.size()));
    plain.resize(static_cast<size_t>(std::max(n, 0)));
    return plain;
}
} // namespace

// Two runs of the room's script give the same log, screenshots, sound and
// save file.
TEST(ActivityRoom, RunsRepeatExactly)
{
    GameHome home, other;
    const GameRun first = PlayActivityRoom(home);
    const GameRun second = PlayActivityRoom(other);
    ASSERT_EQ(0, first.status) << first.output;
    ASSERT_EQ(0, second.status) << second.output;
    for (const std::string& difference : RunDifferences(first, home.PersistentData(), second, other.PersistentData()))
        ADD_FAILURE() << difference;
}

TEST(ActivityRoom, TheMachineDeliversTheSixStepActivityWhichRunsToItsEnd)
{
    GameHome home;
    const GameRun run = PlayActivityRoom(home);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_TRUE(run.Logged("StartupLoader: loading ActivityRoom"));
    // Before the tap the machine stands in the middle in the six-step
    // variant's pink; after its flight the middle is clear and the
    // activity's first character (the singer, pink too) stands left of it.
    const std::vector<int> machine = PixelAt(run, 360, 512, 384), gone = PixelAt(run, 600, 512, 384);
    const std::vector<int> singer = PixelAt(run, 600, 305, 507), singerBefore = PixelAt(run, 360, 305, 507);
    EXPECT_GT(machine[0], machine[1] + 40) << Rgb(machine);
    EXPECT_LT(gone[0], gone[1] + 15) << Rgb(gone);
    EXPECT_GT(singer[0], singer[1] + 30) << Rgb(singer);
    EXPECT_LT(singerBefore[0], singerBefore[1] + 15) << Rgb(singerBefore);
    // Skipped to its end, the activity hides its characters and its tray.
    const std::vector<int> after = PixelAt(run, 1080, 305, 507), item = PixelAt(run, 600, 512, 730), tray = PixelAt(run, 1080, 512, 730);
    EXPECT_LT(after[0], after[1] + 15) << Rgb(after);
    // The save's flag block: version 0, then ids 1 to 3 in order. A skipped
    // activity is not completed (its show's last step marks it), so no flag
    // is set yet.
    const std::vector<unsigned char> plain = PlainSave(home);
    const unsigned char block[] = {0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0};
    EXPECT_NE(plain.end(), std::search(plain.begin(), plain.end(), std::begin(block), std::end(block)));
    EXPECT_GT(item[0], item[2] + 40) << Rgb(item);
    EXPECT_LT(tray[0], tray[2] + 20) << Rgb(tray);
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}

// The machine starts hidden (1) and takes the stage spinning (2); tapped,
// it flies out (3), and at the end of the flight the activity is delivered
// and starts at its first step; each tap on the skip button moves it one
// step on, past its sixth to its end.
TEST(ActivityRoom, TheMachineAndTheActivityStepThroughTheirStates)
{
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingInWithProbe("ActivityRoom", "level10", "RoomStateProbe", error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.player = GameTestPlayer();
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/activity-room.txt";
    options.frames = 1140;
    GameHome home;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    std::string seen;
    for (const std::string& line : run.Lines("PROBE room at "))
    {
        const std::string text = line.substr(line.find("PROBE room at ") + 14);
        seen += text.substr(text.find(' ') + 1) + "; ";
    }
    EXPECT_EQ("carousel 1 step -1 running 0; carousel 2 step -1 running 0; carousel 3 step -1 running 0; carousel 3 step 0 running 1; carousel 3 step 1 running 1; carousel 3 step 2 running 1; "
              "carousel 3 step 3 running 1; carousel 3 step 4 running 1; carousel 3 step 5 running 1; carousel 3 step 6 running 0; ",
              seen)
        << run.log;
    EXPECT_EQ(0, run.Count("Exception")) << run.log;
}
