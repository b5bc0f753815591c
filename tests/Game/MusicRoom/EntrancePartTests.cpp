// An entrance's pop-scale part in a room's play: the music machine room
// started directly pops its door's badge in, a finger presses it to its
// pressed size and lifting the finger lets it back.
#include <gtest/gtest.h>

#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"

namespace
{
// The badge's pixels: its warm orange (the notes are a paler yellow), in
// the square over the door on the left.
int BadgePixels(const GameRun& run, int frame)
{
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    if (!ReadRunScreenshot(run, frame, rgba, width, height))
        return -1;
    int count = 0;
    for (int y = 245; y < 345 && y < height; ++y)
        for (int x = 10; x < 115 && x < width; ++x)
        {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            if (p[0] > 200 && p[1] > 120 && p[1] < 200 && p[2] < 90)
                ++count;
        }
    return count;
}
} // namespace

TEST(EntrancePart, TheRoomPopsItsDoorsPartInAndAFingerPressesAndReleasesIt)
{
    GameHome home;
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingIn("MusicMachineRoom", error);
    ASSERT_FALSE(options.bundle.empty()) << error;
    options.input = std::string(VELMO_GAME_SOURCE) + "/input/music-machine-entrance.txt";
    options.frames = 360;
    options.screenshotEvery = 10;
    const GameRun run = home.Play(options);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_FALSE(run.Logged("Exception")) << run.log;

    // The default arrival pops the door's part in as the room starts; the
    // finger presses it and lifting the finger releases it.
    EXPECT_EQ(1, run.Count("EntrancePart: the part of Landing Door pops in at 0.0")) << run.log;
    EXPECT_EQ(1, run.Count("EntrancePart: the part of Landing Door pressed at 2.08 s")) << run.log;
    EXPECT_EQ(1, run.Count("EntrancePart: the part of Landing Door released at 2.88 s")) << run.log;
    EXPECT_EQ(0, run.Count("hidden on the arrival")) << run.log;

    // Pixels (the room shows from frame 130, after the intro): the badge
    // over its size at the pop's overshoot, settled after it, 1.2 times as
    // wide (1.44 times the area) while pressed, and back after the release.
    const int overshoot = BadgePixels(run, 150);
    const int shown = BadgePixels(run, 220);
    const int pressed = BadgePixels(run, 270);
    const int released = BadgePixels(run, 330);
    ASSERT_GT(shown, 400) << overshoot << " " << shown << " " << pressed << " " << released;
    EXPECT_GT(overshoot, shown * 1.2) << overshoot << " " << shown;
    EXPECT_NEAR(1.44, static_cast<double>(pressed) / shown, 0.1) << pressed << " " << shown;
    EXPECT_NEAR(1.0, static_cast<double>(released) / shown, 0.06) << released << " " << shown;
}
