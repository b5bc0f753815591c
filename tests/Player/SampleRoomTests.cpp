// The sample bundle played headless on the virtual clock, checked from the
// frames it writes as screenshots: the room's floor and walls are drawn
// with their textures under the sun, the mover casts its shadow on the
// floor, a spot and a point light light their patches of the floor, the
// floor shows its baked lightmap, a ball takes its colour from the light
// probes it rolls between, and the mover is somewhere else a few frames
// later while the rest of the room stays as it was; the line shades from
// red to blue, and the trail riding above the mover follows it and fades
// out behind.
#include <gtest/gtest.h>
#include "tests/Support/ChildSanitizer.h"
#include "tests/Support/SharedResult.h"

#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Image/PNGFile.h"
#include "tests/Support/PlayerHome.h"

namespace fs = std::filesystem;

namespace
{
struct Frame
{
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;

    // The mean colour of the (2r+1)-square around (x, y), y from the top.
    std::vector<int> Mean(int x, int y, int r = 4) const
    {
        long sum[3] = {0, 0, 0};
        int n = 0;
        for (int j = y - r; j <= y + r; ++j)
            for (int i = x - r; i <= x + r; ++i)
            {
                const uint8_t* p = &pixels[(static_cast<size_t>(j) * width + i) * 4];
                for (int c = 0; c < 3; ++c)
                    sum[c] += p[c];
                ++n;
            }
        return {static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n)};
    }
};

std::string Text(const std::vector<int>& rgb)
{
    return "(" + std::to_string(rgb[0]) + ", " + std::to_string(rgb[1]) + ", " + std::to_string(rgb[2]) + ")";
}

// A box of pixels [left, right) x [top, bottom).
struct PixelBox
{
    int left, top, right, bottom;
    bool Holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Pixels of rows [top, bottom), outside the boxes to skip, whose colour
// differs by more than 24 in some channel between the two frames.
int ChangedPixels(const Frame& a, const Frame& b, int top, int bottom, std::initializer_list<PixelBox> skip = {})
{
    int changed = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < a.width; ++x)
        {
            if (std::any_of(skip.begin(), skip.end(), [&](const PixelBox& box) { return box.Holds(x, y); }))
                continue;
            const size_t at = (static_cast<size_t>(y) * a.width + x) * 4;
            for (int c = 0; c < 3; ++c)
                if (std::abs(a.pixels[at + c] - b.pixels[at + c]) > 24)
                {
                    ++changed;
                    break;
                }
        }
    return changed;
}

// One play of the sample's first 60 frames, a screenshot every 15, which
// every test process of the build reads (SharedResult.h).
const int kRoomFrames = 60;

class SampleRoom : public ::testing::Test
{
protected:
    // The shared play; its exit status.
    int Play()
    {
        const VelmoTest::SharedResult run = VelmoTest::MakeShared(VELMO_TEST_SHARED_DIR, "sample-room", {VELMO_PLAYER, VELMO_SAMPLE_BUNDLE},
                                                                  {std::to_string(kRoomFrames), "15"}, PlayInto);
        m_Dir = run.folder;
        return run.status;
    }
    static int PlayInto(const std::string& dir)
    {
        const pid_t pid = fork();
        if (pid == 0)
        {
            const std::string out = dir + "/out.txt";
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("ASAN_OPTIONS", VelmoTest::ChildAsanOptions().c_str(), 1);
            VelmoTest::UseOwnPlayerHome(dir + "/home");
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            const std::string frameCount = std::to_string(kRoomFrames), shots = dir + "/shots";
            const char* argv[] = {VELMO_PLAYER, VELMO_SAMPLE_BUNDLE, "--no-splash", "--headless", "--frames", frameCount.c_str(),
                                  "--fixed-dt", "0.0166666667", "--screenshot-every", "15",
                                  "--screenshot-dir", shots.c_str(), nullptr};
            execv(VELMO_PLAYER, const_cast<char**>(argv));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string Output() const
    {
        std::ifstream in(m_Dir + "/out.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    bool Load(int frame, Frame& out) const
    {
        char name[32];
        std::snprintf(name, sizeof(name), "/shots/frame-%06d.png", frame);
        return ReadPNGFile((m_Dir + name).c_str(), out.pixels, out.width, out.height);
    }

    std::string m_Dir;
};
} // namespace

TEST_F(SampleRoom, FloorAndWallsAreTexturedAndTheMoverMoves)
{
    ASSERT_EQ(0, Play()) << Output();
    Frame first, second;
    ASSERT_TRUE(Load(15, first)) << Output();
    ASSERT_TRUE(Load(30, second)) << Output();
    ASSERT_EQ(1024, first.width);
    ASSERT_EQ(768, first.height);
    // The room carries real-time GI data: its solve runs on the kit's workers.
    EXPECT_NE(std::string::npos, Output().find("worker threads for Enlighten")) << Output();

    // The floor's sand tiles below the mover: red over green over blue, the
    // red ahead by less than on the bricks.
    const std::vector<int> floor = first.Mean(512, 720);
    EXPECT_GT(floor[0], floor[1]) << Text(floor);
    EXPECT_GT(floor[1], floor[2]) << Text(floor);
    EXPECT_LT(floor[0] - floor[1], 60) << Text(floor);
    // The back wall above it, and the side walls at the edges: bricks.
    for (const auto& at : {std::pair<int, int>{512, 290}, {40, 330}, {984, 330}})
    {
        const std::vector<int> wall = first.Mean(at.first, at.second);
        EXPECT_GT(wall[0] - wall[1], 30) << "at " << at.first << ", " << at.second << ": " << Text(wall);
        EXPECT_GT(2 * wall[0], 3 * wall[1]) << "at " << at.first << ", " << at.second << ": " << Text(wall);
        EXPECT_GT(wall[1], 0) << Text(wall);
    }
    // The sun shines from the right, behind the camera: the left wall, which
    // faces it, is brighter than the right one, lit by the ambient alone.
    EXPECT_GT(first.Mean(40, 330)[0], first.Mean(984, 330)[0] + 20);
    // The mover's shadow falls on the floor behind it and to the left: half
    // as bright there as the floor beside and before it.
    const std::vector<int> shadow = first.Mean(516, 497);
    for (const auto& at : {std::pair<int, int>{300, 497}, {516, 540}})
    {
        const std::vector<int> lit = first.Mean(at.first, at.second);
        EXPECT_LT(shadow[0] * 100, lit[0] * 65) << "shadow " << Text(shadow) << ", lit at " << at.first << ", " << at.second
                                                << ": " << Text(lit);
    }

    // The spot hangs low over the near left floor: its blue raises the
    // floor under it far above the floor on either side of its cone.
    const std::vector<int> spot = first.Mean(263, 661);
    for (const auto& at : {std::pair<int, int>{41, 661}, {484, 661}})
    {
        const std::vector<int> beside = first.Mean(at.first, at.second);
        EXPECT_GT(spot[2], beside[2] + 80) << "spot " << Text(spot) << ", beside at " << at.first << ": " << Text(beside);
    }
    // The green lamp just above the near right floor, and the floor beyond
    // its range.
    const std::vector<int> lamp = first.Mean(862, 734), pastLamp = first.Mean(547, 734);
    EXPECT_GT(lamp[1], lamp[0] + 15) << Text(lamp);
    EXPECT_GT(pastLamp[0], pastLamp[1] + 20) << Text(pastLamp);
    // The baked lightmap lays cyan squares on the left floor as a checker:
    // each lit square is bluer than the dark ones beside and behind it.
    const std::vector<int> litNear = first.Mean(143, 532), darkNear = first.Mean(290, 532);
    const std::vector<int> litFar = first.Mean(331, 505), darkFar = first.Mean(210, 505);
    for (const auto& [lit, dark] : {std::pair{litNear, darkNear}, {litNear, darkFar}, {litFar, darkFar}, {litFar, darkNear}})
    {
        EXPECT_GT(lit[2], dark[2] + 40) << Text(lit) << " against " << Text(dark);
        EXPECT_GT(lit[1], dark[1] + 25) << Text(lit) << " against " << Text(dark);
    }
    // The ball between orange and blue probes: at its right end (a quarter
    // second in) the blue probes light it alone, half way back the two mix
    // evenly.
    const std::vector<int> ballRight = first.Mean(911, 550);
    EXPECT_GT(ballRight[2], ballRight[0] + 60) << Text(ballRight);

    // A quarter second later the mover has slid along and turned; the walls
    // and the floor's far rows are as they were, but for the particle row
    // playing along the back wall and the particles at the sprite mask.
    EXPECT_GT(ChangedPixels(first, second, 380, 520), 2000);
    EXPECT_EQ(0, ChangedPixels(first, second, 0, 280, {{90, 40, 990, 230}, {520, 180, 650, 280}}));
    const std::vector<int> ballMiddle = second.Mean(800, 550);
    EXPECT_LT(std::abs(ballMiddle[2] - ballMiddle[0]), 30) << Text(ballMiddle);
    EXPECT_GT(ballMiddle[0], ballRight[0] + 40) << Text(ballMiddle) << " against " << Text(ballRight);
}

TEST_F(SampleRoom, LineShadesFromRedToBlueAndTheTrailFollowsTheMover)
{
    ASSERT_EQ(0, Play()) << Output();
    Frame quarter, half, second;
    ASSERT_TRUE(Load(15, quarter)) << Output();
    ASSERT_TRUE(Load(30, half)) << Output();
    ASSERT_TRUE(Load(60, second)) << Output();

    // The line runs along the top of the back wall, over the sky: red at its
    // left end, blue at its right, a mix between; the sky just above it.
    const std::vector<int> left = quarter.Mean(250, 216, 2), middle = quarter.Mean(330, 216, 2), right = quarter.Mean(410, 216, 2);
    EXPECT_GT(left[0], left[2] + 60) << Text(left);
    EXPECT_GT(right[2], right[0] + 120) << Text(right);
    EXPECT_GT(middle[0], right[0]) << Text(middle);
    EXPECT_GT(middle[2], left[2]) << Text(middle);
    const std::vector<int> sky = quarter.Mean(330, 204, 2);
    EXPECT_LT(std::abs(sky[0] - 49) + std::abs(sky[1] - 77) + std::abs(sky[2] - 121), 12) << Text(sky);
    // It stays put.
    EXPECT_EQ(left, second.Mean(250, 216, 2));
    EXPECT_EQ(right, second.Mean(410, 216, 2));

    // The trail is a hot band (red well above the bricks') from where the
    // mover started to where it is; the bricks elsewhere along its row.
    auto hot = [](const Frame& frame, int x) {
        const std::vector<int> c = frame.Mean(x, 351, 2);
        return c[0] > 185 && c[2] < 60;
    };
    auto brick = [](const Frame& frame, int x) {
        const std::vector<int> c = frame.Mean(x, 351, 2);
        return c[0] < 170 && c[0] > c[1] + 60;
    };
    EXPECT_TRUE(hot(quarter, 540)) << Text(quarter.Mean(540, 351, 2));
    EXPECT_TRUE(brick(quarter, 640)) << Text(quarter.Mean(640, 351, 2));
    // A quarter second on, it reaches further with the mover.
    EXPECT_TRUE(hot(half, 540)) << Text(half.Mean(540, 351, 2));
    EXPECT_TRUE(hot(half, 640)) << Text(half.Mean(640, 351, 2));
    // After a second, points older than its 0.6 s have expired: the start is
    // bricks again, the band lies near the mover's turning point.
    EXPECT_TRUE(brick(second, 540)) << Text(second.Mean(540, 351, 2));
    EXPECT_TRUE(hot(second, 680)) << Text(second.Mean(680, 351, 2));
}
