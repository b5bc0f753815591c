// The route room's toy cars played as a child plays them: a car pulled out
// of its dispenser and held over the track's pad joins the track, which
// carries it to the end with the marker fading in under it; the dispenser
// brings out the next car; a dropped car landing at once only knocks; a
// car flung hard lands after its grace, crashes and goes back to the pool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "tests/Game/GameBundle.h"
#include "tests/Game/GameBundleVariant.h"
#include "tests/Game/GamePlayer.h"
#include "tests/Game/ActivityRoom/RoomAudio.h"

namespace route_cars_play_tests
{

namespace
{
constexpr int kFrames = 720;

// The route room played by an input script for the frames, with a
// screenshot every so many frames.
GameRun PlayRouteCars(GameHome& home, const std::string& input = std::string(VELMO_GAME_SOURCE) + "/input/route-cars.txt",
                      int frames = kFrames, int screenshotEvery = 30)
{
    std::string error;
    GamePlayOptions options;
    options.bundle = GameBundleStartingIn("RouteRoom", error);
    EXPECT_FALSE(options.bundle.empty()) << error;
    options.input = input;
    options.frames = frames;
    options.screenshotEvery = screenshotEvery;
    return home.Play(options);
}

struct Rgb
{
    int r = -1, g = -1, b = -1;
};

// The mean colour of a square of the screenshot around the point.
Rgb MeanAround(const GameRun& run, int frame, int x, int y, int half)
{
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    Rgb out;
    if (!ReadRunScreenshot(run, frame, pixels, width, height) || x - half < 0 || y - half < 0 || x + half >= width || y + half >= height)
        return out;
    long sum[3] = {0, 0, 0};
    const int n = (2 * half + 1) * (2 * half + 1);
    for (int py = y - half; py <= y + half; ++py)
        for (int px = x - half; px <= x + half; ++px)
            for (int c = 0; c < 3; ++c)
                sum[c] += pixels[(static_cast<size_t>(py) * width + px) * 4 + c];
    out.r = static_cast<int>(sum[0] / n);
    out.g = static_cast<int>(sum[1] / n);
    out.b = static_cast<int>(sum[2] / n);
    return out;
}

// The blue pixels of the screenshot in [x0, x1) x [y0, y1); -1 without it.
int BlueIn(const GameRun& run, int frame, int x0, int x1, int y0, int y1)
{
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    if (!ReadRunScreenshot(run, frame, pixels, width, height))
        return -1;
    int blue = 0;
    for (int y = y0; y < y1 && y < height; ++y)
        for (int x = x0; x < x1 && x < width; ++x)
        {
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            blue += p[2] > 150 && p[2] > p[0] + 80 && p[2] > p[1] + 40;
        }
    return blue;
}

bool Reddish(Rgb c) { return c.r > 150 && c.r > c.g + 80 && c.r > c.b + 80; }
bool FloorGrey(Rgb c) { return c.r >= 0 && c.b > c.r && c.r < 140 && c.g < 140; }
} // namespace

TEST(RouteCars, ACarPulledOutRidesItsTrackAndAFlungOneCrashesBackIntoThePool)
{
    GameHome home;
    const GameRun run = PlayRouteCars(home);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_FALSE(run.Logged("Exception")) << run.log;

    // Each dispenser offers its car at the start; every car taken out makes
    // it bring out the next once its door has opened.
    EXPECT_TRUE(run.Logged("CarDispenser: box 1 brings out car 1 at 0.07 s (spawn 1), 1 cars out")) << run.log;
    EXPECT_TRUE(run.Logged("CarDispenser: box 2 brings out car 2 at 0.07 s (spawn 2), 2 cars out")) << run.log;
    const std::vector<std::string> taken = run.Lines("out of its dispenser at");
    ASSERT_EQ(3u, taken.size()) << run.log;
    EXPECT_EQ(5, run.Count("CarDispenser: box ")) << run.log;
    // Within the pool's nominal size the manager's spawns log nothing.
    EXPECT_EQ(0, run.Count("PathCarManager: car ")) << run.log;
    // The release sound's line: once per car, never again on a later grab.
    EXPECT_EQ(1, run.Count("PathCar: car 1 out of its dispenser at 1.08 s")) << run.log;
    EXPECT_TRUE(run.Logged("CarDispenser: box 1 brings out car 1 at 1.58 s (spawn 3)")) << run.log;

    // Held over the pad the red car joins the track, which carries it the
    // 7.7 units of its path at 5 a second.
    const std::vector<std::string> joins = run.Lines("PathCar: car 1 joins its track at");
    ASSERT_EQ(1u, joins.size()) << run.log;
    float joined = 0.0f, ended = 0.0f;
    ASSERT_EQ(1, std::sscanf(joins[0].c_str() + joins[0].find(" at ") + 4, "%f", &joined));
    const std::vector<std::string> ends = run.Lines("PathDriver: a car rode to the end of its track at");
    ASSERT_EQ(1u, ends.size()) << run.log;
    ASSERT_EQ(1, std::sscanf(ends[0].c_str() + ends[0].find(" at ") + 4, "%f", &ended));
    EXPECT_NEAR(1.55f, ended - joined, 0.1f);

    // The blue car flung hard lands after its grace, crashes and goes back
    // to the pool;
    // the red car that rode to the end stands there unharmed.
    EXPECT_EQ(1, run.Count("PathCar: car 2 crashed at")) << run.log;
    EXPECT_EQ(1, run.Count("relative speed 3.75, into Room Floor")) << run.log;
    EXPECT_EQ(0, run.Count("PathCar: car 1 crashed at")) << run.log;
    EXPECT_TRUE(run.Logged("PathCarManager: a crash, 4 cars out, 1 crashes")) << run.log;

    // A dropped car landing 0.12 s after leaving its dispenser, faster than
    // a crash, only knocks.
    EXPECT_TRUE(run.Logged("PathCar: car 1 landed at 5.20 s, 0.12 s out of its dispenser, relative speed 12.60")) << run.log;

    // Pixels: before the pull the floor along the track is grey and the
    // blue car hangs in its box; while the red car rides, the marker's red
    // ring lies on the floor around it, short of the track's far part; at
    // the end the car stands at the track's far end.
    const int along[] = {425, 465, 573};
    for (int x : along)
        EXPECT_TRUE(FloorGrey(MeanAround(run, 180, x, 606, 3))) << x;
    EXPECT_TRUE(FloorGrey(MeanAround(run, 180, 870, 600, 4)));
    const Rgb hanging = MeanAround(run, 180, 785, 418, 2);
    EXPECT_TRUE(hanging.b > 180 && hanging.b > hanging.r + 100) << hanging.r << " " << hanging.g << " " << hanging.b;
    EXPECT_TRUE(Reddish(MeanAround(run, 240, 445, 606, 3)));
    EXPECT_TRUE(Reddish(MeanAround(run, 240, 560, 606, 3)));
    EXPECT_TRUE(FloorGrey(MeanAround(run, 240, 620, 602, 3)));
    EXPECT_TRUE(Reddish(MeanAround(run, 450, 870, 600, 4)));
    EXPECT_TRUE(FloorGrey(MeanAround(run, 450, 465, 606, 3)));

    // The blue car's crash burst, at the right beyond the blue car's box,
    // flies in the car's blue (it drew dark through a textured material).
    EXPECT_GT(BlueIn(run, 600, 890, 1024, 320, 470), 60);
}

// A finger kept on the red car through its whole ride: when the track
// lets it go at the far end, the finger lets go of it too, so it stands
// there instead of flying back across the room on the drag spring (and
// crashing when it is dropped). Then the blue car is pulled out of its box
// and down the screen, below the floor's horizon at its depth: it is held
// on the floor and stays there beside the box, instead of being pulled
// down into the floor and through.
TEST(RouteCars, ACarHeldThroughItsRideOrPulledDownTheScreenStaysOnTheFloor)
{
    GameHome home;
    const std::string input = home.Root() + "/hold.txt";
    std::ofstream(input) << "3.00 began 0 107 486\n3.10 moved 0 130 492\n3.30 moved 0 170 502\n3.50 moved 0 202 510\n"
                            "5.00 ended 0 202 510\n6.00 began 1 773 415\n6.05 moved 1 780 460\n6.10 moved 1 790 520\n"
                            "6.15 moved 1 800 600\n6.20 moved 1 800 690\n6.70 moved 1 800 690\n6.75 ended 1 800 690\n";
    const GameRun run = PlayRouteCars(home, input, 450, 450);
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(1, run.Count("PathCar: car 1 joins its track at")) << run.log;
    EXPECT_EQ(1, run.Count("PathDriver: a car rode to the end of its track at")) << run.log;
    EXPECT_EQ(1, run.Count("PathCar: car 2 out of its dispenser at")) << run.log;
    EXPECT_EQ(0, run.Count(" crashed at")) << run.log;
    EXPECT_TRUE(Reddish(MeanAround(run, 450, 870, 600, 4)));
    EXPECT_TRUE(FloorGrey(MeanAround(run, 450, 445, 606, 3)));
    EXPECT_GT(BlueIn(run, 450, 795, 850, 440, 480), 300);
}

// The same play's mix: the red car dropped inside its grace knocks (the
// impact sound, 294 Hz, beside the landing's) and does not crash; the
// blue car's crash plays the crash sound (123 Hz) alone, not the impact
// sound as well.
TEST(RouteCars, AKnockSoundsTheImpactAndACrashOnlyItsOwnSound)
{
    GameHome home;
    const GameRun run = PlayRouteCars(home);
    ASSERT_EQ(0, run.status) << run.output;
    int rate = 0;
    const std::vector<float> mix = RecordedLeft(run, rate);
    ASSERT_GT(rate, 0);
    const auto secondsAfter = [&](const std::string& text, const char* word) {
        const std::vector<std::string> lines = run.Lines(text);
        float at = -1.0f;
        if (lines.size() == 1)
            std::sscanf(lines[0].c_str() + lines[0].find(word) + std::strlen(word), "%f", &at);
        return static_cast<double>(at);
    };
    // The mix runs on the game's clock from the room's start.
    const double knock = secondsAfter("PathCar: car 1 landed at", " landed at ");
    const double crash = secondsAfter("PathCar: car 2 crashed at", " crashed at ");
    ASSERT_GT(knock, 0.0) << run.log;
    ASSERT_GT(crash, 0.0) << run.log;
    const double kImpact = 294.0, kCrash = 123.0, kWindow = 0.08;
    EXPECT_GT(ToneLevelOver(mix, rate, knock, kImpact, kWindow), 0.1);
    EXPECT_LT(ToneLevelOver(mix, rate, knock, kCrash, kWindow), 0.04);
    EXPECT_GT(ToneLevelOver(mix, rate, crash, kCrash, kWindow), 0.1);
    EXPECT_LT(ToneLevelOver(mix, rate, crash, kImpact, kWindow), 0.02);
}

}  // namespace route_cars_play_tests
