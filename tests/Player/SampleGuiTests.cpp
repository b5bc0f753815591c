// The sample's GUI panel played headless with the sample's input file: the
// press and release of each tap reach the panel's GUI method as mouse
// events, which it logs, and its labels show in the style's text colour at
// the top left of the screenshots, nowhere else along that band.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Image/PNGFile.h"

namespace fs = std::filesystem;

namespace
{
class SampleGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmo-sample-gui-XXXXXX";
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
            const int fd = open((m_Dir + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            const std::string count = std::to_string(frames), shots = m_Dir + "/shots", log = m_Dir + "/player.log";
            const char* argv[] = {VELMO_PLAYER, VELMO_SAMPLE_BUNDLE, "--no-splash", "--headless", "--frames", count.c_str(), "--fixed-dt", "0.0166666667",
                                  "--screenshot-every", "100", "--screenshot-dir", shots.c_str(), "--input", VELMO_SAMPLE_INPUT,
                                  "--log", log.c_str(), nullptr};
            execv(VELMO_PLAYER, const_cast<char**>(argv));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The log lines starting with one of the prefixes, in order, each cut
    // before its ", frame" part when `withoutFrame`.
    std::vector<std::string> Lines(const std::vector<std::string>& prefixes, bool withoutFrame) const
    {
        std::ifstream in(m_Dir + "/player.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            for (const std::string& prefix : prefixes)
                if (line.rfind(prefix, 0) == 0)
                {
                    const size_t frame = line.find(", frame");
                    lines.push_back(withoutFrame && frame != std::string::npos ? line.substr(0, frame) : line);
                    break;
                }
        return lines;
    }

    std::string Output() const
    {
        std::ifstream in(m_Dir + "/out.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string m_Dir;
};

// Pixels of the band y0..y1 between x0 and x1 whose colour leans to the
// labels' yellow (red and green well above blue).
int YellowPixels(const std::vector<uint8_t>& pixels, int width, int x0, int x1, int y0, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            if (p[0] > p[2] + 40 && p[1] > p[2] + 40)
                ++n;
        }
    return n;
}
} // namespace

TEST_F(SampleGui, TapsReachThePanelAsMouseEventsAndItsLabelsShowInTheirColour)
{
    ASSERT_EQ(0, Play(200)) << Output();

    const std::vector<std::string> events = Lines({"GuiPanel: "}, true);
    ASSERT_FALSE(events.empty()) << Output();
    bool down = false, up = false;
    for (const std::string& line : events)
    {
        down |= line.rfind("GuiPanel: Event type 0 at (", 0) == 0;
        up |= line.rfind("GuiPanel: Event type 1 at (", 0) == 0;
    }
    EXPECT_TRUE(down && up) << events.front();

    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadPNGFile((m_Dir + "/shots/frame-000100.png").c_str(), pixels, width, height)) << Output();
    ASSERT_GE(width, 640);
    EXPECT_GT(YellowPixels(pixels, width, 8, 320, 8, 52), 150) << "the two labels' glyphs";
    EXPECT_EQ(0, YellowPixels(pixels, width, 340, 640, 8, 52)) << "nothing right of the panel";
}
