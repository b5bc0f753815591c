// The sample's player settings show the engine's splash: its screenshots show
// the logo over the splash background for the first two seconds, then the
// first scene once the fade is through.
#include <gtest/gtest.h>
#include "tests/Support/ChildSanitizer.h"

#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Image/PNGFile.h"
#include "tests/Support/PlayerHome.h"

namespace sample_splash_tests
{

namespace
{
struct Shot
{
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    const uint8_t* At(int x, int y) const { return pixels.data() + (size_t(y) * width + x) * 4; }
};

int PlaySample(const std::string& dir)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int fd = open((dir + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        setenv("ASAN_OPTIONS", VelmoTest::ChildAsanOptions().c_str(), 1);
        VelmoTest::UseOwnPlayerHome(dir + "/home");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        const std::string shots = dir + "/shots";
        const char* argv[] = {VELMO_PLAYER, VELMO_SAMPLE_BUNDLE, "--headless", "--frames", "160", "--fixed-dt", "0.0166666667",
                              "--screenshot-every", "40", "--screenshot-dir", shots.c_str(), nullptr};
        execv(VELMO_PLAYER, const_cast<char**>(argv));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool Brighter(const uint8_t* a, const uint8_t* b, int by) { return a[0] + a[1] + a[2] > b[0] + b[1] + b[2] + by; }
} // namespace

TEST(SampleSplash, TheLogoShowsOverTheFirstFramesAndTheSceneAfterTheFade)
{
    char pattern[] = "/tmp/velmo-sample-splash-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string dir = pattern;
    ASSERT_EQ(0, PlaySample(dir));
    Shot shots[4];
    for (int i = 0; i < 4; ++i)
    {
        const std::string path = dir + "/shots/frame-000" + std::to_string(40 * (i + 1) + 1000).substr(1) + ".png";
        ASSERT_TRUE(ReadPNGFile(path.c_str(), shots[i].pixels, shots[i].width, shots[i].height)) << path;
    }
    const int w = shots[0].width, h = shots[0].height;
    // Frames 40, 80 and 120: the dark splash background in the corner; the
    // light logo in the middle while it is not fading in or out.
    for (int i = 0; i < 3; ++i)
    {
        const uint8_t* corner = shots[i].At(4, 4);
        EXPECT_LT(corner[0] + corner[1] + corner[2], 150) << "frame " << 40 * (i + 1);
        EXPECT_EQ(0, memcmp(corner, shots[0].At(4, 4), 3)) << "frame " << 40 * (i + 1);
        if (i < 2)
        {
            EXPECT_TRUE(Brighter(shots[i].At(w / 2, h / 2), corner, 150)) << "frame " << 40 * (i + 1) << ": no logo";
        }
    }
    // Frame 160: the fade is over and the room shows (its sky is brighter).
    EXPECT_TRUE(Brighter(shots[3].At(4, 4), shots[0].At(4, 4), 60)) << "the scene does not show after the splash";
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace sample_splash_tests
