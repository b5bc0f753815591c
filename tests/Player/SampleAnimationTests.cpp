// The sample bundle played headless on the virtual clock, checked from its
// log: the bobbing object's clip event fires once a loop, the behaviour
// cross-fades to a second clip at its frame and queues a third, and the
// figure's Animator idles, walks on root motion and waves in the frames
// its script and controller give, the same in every run; the screenshots
// show the bobbing cube moving and the figure's boxes, its chest coloured
// by the walk clip.

#include <gtest/gtest.h>
#include "tests/Support/ChildSanitizer.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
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
// The pixels of one colour (within 30 in each channel) among rows 300 to
// 520, between the sprites above and the near floor: their count and centre.
struct Patch
{
    int count = 0;
    double x = 0;
    double y = 0;
};

Patch FindColour(const std::vector<uint8_t>& pixels, int width, const int (&rgb)[3])
{
    Patch patch;
    for (int y = 300; y < 520; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            if (std::abs(p[0] - rgb[0]) <= 30 && std::abs(p[1] - rgb[1]) <= 30 && std::abs(p[2] - rgb[2]) <= 30)
            {
                ++patch.count;
                patch.x += x;
                patch.y += y;
            }
        }
    if (patch.count > 0)
    {
        patch.x /= patch.count;
        patch.y /= patch.count;
    }
    return patch;
}

// The animation lines of one run of 300 frames of 1/60 s, a screenshot
// every 100th frame in dir/shots (the screen drawn on those frames only).
std::vector<std::string> PlayAndCollect(const std::string& dir)
{
    const std::string out = dir + "/out.txt";
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        setenv("ASAN_OPTIONS", VelmoTest::ChildAsanOptions().c_str(), 1);
        VelmoTest::UseOwnPlayerHome(dir + "/home");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        const std::string shots = dir + "/shots";
        const char* argv[] = {VELMO_PLAYER, VELMO_SAMPLE_BUNDLE, "--no-splash", "--headless", "--frames", "300", "--fixed-dt", "0.0166666667",
                              "--screenshot-every", "100", "--screenshot-dir", shots.c_str(), "--draw-kept-frames-only", nullptr};
        execv(VELMO_PLAYER, const_cast<char**>(argv));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The run's exit status is the room tests' to check; here the run has to
    // end by itself, and its log is what counts.
    EXPECT_TRUE(WIFEXITED(status));
    std::ifstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("ClipCycler: ", 0) == 0 || line.rfind("CharacterDriver: ", 0) == 0)
            lines.push_back(line);
    return lines;
}
} // namespace

TEST(SampleAnimation, ClipsAndTheAnimatorLogTheirFramesTheSameInEveryRun)
{
    char pattern[] = "/tmp/velmo-sample-animation-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string dir = pattern;
    const std::vector<std::string> lines = PlayAndCollect(dir);
    // Bob loops each second with its event just before half a second; the cross-fade
    // to Sway (played once, a second long) starts at frame 150 with Hop
    // queued behind it, whose event comes every half second once it runs.
    // Walking is set at 40 and the quarter-second transition ends 15 frames
    // later; the waves at 90 and 200 reach the upper layer a few frames on.
    const std::vector<std::string> expected = {
        "ClipCycler: playing",
        "CharacterDriver: animator ready",
        "CharacterDriver: layer 0 none -> Idle at frame 0",
        "CharacterDriver: layer 1 none -> Rest at frame 0",
        "ClipCycler: Bob event 1 at frame 29",
        "CharacterDriver: walking at frame 40",
        "CharacterDriver: layer 0 Idle -> Walk at frame 56",
        "ClipCycler: Bob event 2 at frame 89",
        "CharacterDriver: wave at frame 90",
        "CharacterDriver: layer 1 Rest -> Wave at frame 97",
        "ClipCycler: Bob event 3 at frame 149",
        "ClipCycler: cross-fading to Sway at frame 150, queued Hop - Queued Clone",
        "CharacterDriver: layer 1 Wave -> Rest at frame 152",
        "CharacterDriver: stopping at frame 160, at (-2.00, 0.00, -0.05)",
        "CharacterDriver: layer 0 Walk -> Idle at frame 176",
        "CharacterDriver: wave at frame 200",
        "CharacterDriver: layer 1 Rest -> Wave at frame 207",
        "ClipCycler: Hop event 4 at frame 223",
        "ClipCycler: Hop event 5 at frame 253",
        "CharacterDriver: layer 1 Wave -> Rest at frame 262",
        "ClipCycler: Hop event 6 at frame 283",
    };
    EXPECT_EQ(lines, expected);

    // The bobber's unlit magenta cube bobs at frame 100 and sways at 200; the
    // figure's violet boxes show in both. The walk clip colours the chest box
    // green through its renderer's shader colour: green while walking at 100,
    // the idle clip's violet again at 200.
    const int bobber[3] = {217, 51, 217}, figure[3] = {115, 26, 191}, chest[3] = {26, 230, 77};
    Patch bobs[2];
    for (int i = 0; i < 2; ++i)
    {
        const std::string shot = dir + (i == 0 ? "/shots/frame-000100.png" : "/shots/frame-000200.png");
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
        ASSERT_TRUE(ReadPNGFile(shot.c_str(), pixels, width, height)) << shot;
        ASSERT_GE(height, 520);
        bobs[i] = FindColour(pixels, width, bobber);
        EXPECT_GT(bobs[i].count, 1000) << shot;
        EXPECT_GT(FindColour(pixels, width, figure).count, 400) << shot;
        if (i == 0)
            EXPECT_GT(FindColour(pixels, width, chest).count, 100) << shot;
        else
            EXPECT_EQ(FindColour(pixels, width, chest).count, 0) << shot;
    }
    EXPECT_GT(std::hypot(bobs[1].x - bobs[0].x, bobs[1].y - bobs[0].y), 10.0)
        << "(" << bobs[0].x << ", " << bobs[0].y << ") then (" << bobs[1].x << ", " << bobs[1].y << ")";
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}
