// The mixing room played from a bundle whose boot scene loads it, by its
// input script on the virtual clock: three pours, out through the door to
// the corridor and back in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Image/PNGFile.h"
#include "tests/Game/Core/RunCompare.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"
#include "tests/Game/MixingRoom/RoomProbePlay.h"

namespace
{
using RoomProbes::Probed;

GameRun PlayMixingRoom(GameHome& home, bool withInput = true, int frames = 1200)
{
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingInWithProbe("MixingRoom", "level7", "MixingRoomProbe", error);
    EXPECT_FALSE(options.bundle.empty()) << error;
    options.player = GameTestPlayer();
    if (withInput)
        options.input = std::string(VELMO_GAME_SOURCE) + "/input/mixing-room.txt";
    options.frames = frames;
    options.screenshotEvery = 30;
    return home.Play(options);
}

// The screenshot's pixel at (x, y) from the top left, as "r g b".
std::vector<int> PixelAt(const GameRun& run, int frame, int x, int y)
{
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", frame);
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    if (!ReadPNGFile((run.out + name).c_str(), pixels, width, height) || x >= width || y >= height)
        return {};
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2]};
}

TEST(MixingRoom, EachPourFillsTheVesselInItsColourAndTheRecipeComesBackWithTheChild)
{
    GameHome home;
    const GameRun run = PlayMixingRoom(home);
    ASSERT_EQ(0, run.status) << run.output;
    // Water, then berry, then sun: a fifth of the vessel each, one bubble
    // per pour, the colour most of the way to the latest liquid's (each
    // frame of the pour blends a fifteenth: 0.87 of the way after 30).
    const std::vector<std::string> pours = run.Lines("PROBE mix poured");
    ASSERT_EQ(3u, pours.size()) << run.log;
    EXPECT_NE(std::string::npos, pours[0].find("fill 0.20 colour 0.28 0.55 0.95 1.00 recipe \"Water\" code 2 bubbles 1")) << pours[0];
    EXPECT_NE(std::string::npos, pours[1].find("fill 0.40 colour 0.69 0.20 0.51 1.00 recipe \"Water + Berry\" code 17 bubbles 2")) << pours[1];
    EXPECT_NE(std::string::npos, pours[2].find("fill 0.60 colour 0.96 0.74 0.20 1.00 recipe \"Water + Berry + Sun\" code 17 bubbles 3"))
        << pours[2];
    // The liquid on screen after each pour: blue, then berry, then sun.
    const struct
    {
        int frame;
        const char* hue;
    } shots[] = {{300, "blue"}, {420, "berry"}, {540, "sun"}};
    for (const auto& shot : shots)
    {
        const std::vector<int> p = PixelAt(run, shot.frame, 512, 512);
        ASSERT_EQ(3u, p.size()) << shot.frame;
        const std::string hue = p[2] > p[0] + 20 && p[2] > p[1] + 20 ? "blue"
                                : p[0] > p[1] + 20 && p[2] > p[1] + 10 ? "berry"
                                : p[0] > p[2] + 20 && p[1] > p[2] + 20 ? "sun"
                                                                        : "other";
        EXPECT_EQ(shot.hue, hue) << "frame " << shot.frame << ": " << p[0] << " " << p[1] << " " << p[2];
    }
    // Leaving stores the recipe before the save; the corridor places the
    // child at its door back here; coming back pours the recipe in again.
    EXPECT_TRUE(run.Logged("MixRoomContent: stored the vessel's recipe \"Water + Berry + Sun\" (code 17)")) << run.log;
    EXPECT_TRUE(run.Logged("ArrivalContent: placed at the door back to MixingRoom")) << run.log;
    const std::vector<std::string> opened = run.Lines("PROBE mix room opened");
    ASSERT_EQ(2u, opened.size()) << run.log;
    EXPECT_NE(std::string::npos, opened[0].find("recipe \"\" code 0 fill 0.00")) << opened[0];
    EXPECT_NE(std::string::npos, opened[1].find("recipe \"Water + Berry + Sun\" code 17 fill 0.60 colour 0.96 0.74 0.20 1.00 bubbles 3"))
        << opened[1];

    // The save file on disk: the next start of the game pours it in again.
    const GameRun next = PlayMixingRoom(home, false, 200);
    ASSERT_EQ(0, next.status) << next.output;
    EXPECT_NE(std::string::npos, Probed(next, "mix room opened").find("recipe \"Water + Berry + Sun\" code 17 fill 0.60")) << next.log;
}

TEST(MixingRoom, RunsRepeatExactly)
{
    GameHome home, other;
    const GameRun first = PlayMixingRoom(home);
    const GameRun second = PlayMixingRoom(other);
    ASSERT_EQ(0, first.status) << first.output;
    ASSERT_EQ(0, second.status) << second.output;
    for (const std::string& difference : RunDifferences(first, home.PersistentData(), second, other.PersistentData()))
        ADD_FAILURE() << difference;
}
} // namespace
