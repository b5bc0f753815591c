// The sample's Game Center pictures: the player's photo and an achievement's
// picture, decoded from the PNG files of the bundle, on two quads above the
// back wall, and the engine's error image (a red question mark on white)
// on a third, made from an achievement picture whose bytes are damaged.
#include <gtest/gtest.h>
#include "tests/Support/ChildSanitizer.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Image/PNGFile.h"

namespace sample_game_center_tests
{

namespace fs = std::filesystem;

namespace
{
class SampleGameCenter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmo-sample-gamecenter-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_Dir, ignored);
    }

    int Play(int frames)
    {
        const pid_t pid = fork();
        if (pid == 0)
        {
            const std::string out = m_Dir + "/out.txt";
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("ASAN_OPTIONS", VelmoTest::ChildAsanOptions().c_str(), 1);
            // The service keeps its files in the data folder: a fresh one.
            setenv("XDG_DATA_HOME", (m_Dir + "/data").c_str(), 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            // Named strings: the argument list is read by execv, after the
            // full expression that built it.
            const std::string count = std::to_string(frames), shots = m_Dir + "/shots", log = m_Dir + "/player.log";
            const char* argv[] = {VELMO_PLAYER, VELMO_SAMPLE_BUNDLE, "--no-splash", "--headless", "--frames", count.c_str(),
                                  "--fixed-dt", "0.0166666667", "--screenshot-every", count.c_str(), "--screenshot-dir",
                                  shots.c_str(), "--log", log.c_str(), nullptr};
            execv(VELMO_PLAYER, const_cast<char**>(argv));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string Read(const char* name) const
    {
        std::ifstream in(m_Dir + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string m_Dir;
};

struct Shot
{
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;

    // Pixels of the 44-pixel square around (x, y), y from the top, that pass.
    int Count(int x, int y, const std::function<bool(int, int, int)>& test) const
    {
        int n = 0;
        for (int j = y - 22; j < y + 22; ++j)
            for (int i = x - 22; i < x + 22; ++i)
            {
                const uint8_t* p = &pixels[(size_t(j) * size_t(width) + size_t(i)) * 4];
                n += test(p[0], p[1], p[2]) ? 1 : 0;
            }
        return n;
    }
    const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

bool Near(int r, int g, int b, int R, int G, int B) { return std::abs(r - R) < 24 && std::abs(g - G) < 24 && std::abs(b - B) < 24; }
} // namespace

TEST_F(SampleGameCenter, ThePhotoTheAchievementPictureAndTheErrorImageShowOnTheWall)
{
    ASSERT_EQ(0, Play(60)) << Read("/out.txt");
    const std::string log = Read("/player.log");
    EXPECT_NE(std::string::npos, log.find("GameCenterPictures: photo 16x16, achievement pictures 16x16 and 8x8")) << log;
    EXPECT_NE(std::string::npos, log.find("PNG decoding: Read Error")) << "the damaged picture is logged";
    // The modules that load with the global managers but never start stay
    // quiet: no networking, master-server, transport or wind lines (the 2D
    // corner's "Wind 2D" trigger is a sample object, not the wind module).
    for (const char* quiet : {"Network", "network", "RPC", "MasterServer", "Master server", "master server", "Transport", "transport",
                              "WindZone", "TreeWind", "wind zone", "tree wind", "SpeedTree"})
        EXPECT_EQ(std::string::npos, log.find(quiet)) << quiet << " in:\n" << log;

    Shot shot;
    ASSERT_TRUE(ReadPNGFile((m_Dir + "/shots/frame-000060.png").c_str(), shot.pixels, shot.width, shot.height));
    ASSERT_EQ(1024, shot.width);
    // The quads' centres above the back wall, as the camera sees them.
    const int y = 183, photo = 486, achievement = 575, error = 664;
    auto yellow = [](int r, int g, int b) { return Near(r, g, b, 250, 210, 60); };
    auto sky = [](int r, int g, int b) { return Near(r, g, b, 90, 160, 230); };
    auto white = [](int r, int g, int b) { return r > 235 && g > 235 && b > 235; };
    auto green = [](int r, int g, int b) { return Near(r, g, b, 40, 150, 70); };
    auto red = [](int r, int g, int b) { return r > 220 && g < 80 && b < 80; };
    EXPECT_GT(shot.Count(photo, y, yellow), 300);
    EXPECT_GT(shot.Count(photo, y, sky), 300);
    EXPECT_GT(shot.Count(achievement, y, white), 250);
    EXPECT_GT(shot.Count(achievement, y, green), 300);
    EXPECT_EQ(0, shot.Count(photo, y, red) + shot.Count(achievement, y, red));
    // The question mark: red on white, its dot at the bottom.
    EXPECT_GT(shot.Count(error, y, red), 150);
    EXPECT_GT(shot.Count(error, y, white), 600);
    EXPECT_TRUE(red(shot.At(error, y + 21)[0], shot.At(error, y + 21)[1], shot.At(error, y + 21)[2]));
    EXPECT_TRUE(white(shot.At(error, y + 10)[0], shot.At(error, y + 10)[1], shot.At(error, y + 10)[2]));
}

}  // namespace sample_game_center_tests
