// The sample's UI scene played in the headless player on the virtual clock
// with the sample's input script, which reaches it from the room by a
// two-finger tap: the button, toggle, slider, dropdown and
// field each log their event in the order the script works through them,
// and the screenshots show the pressed tint, the slider's fill, the
// dropdown's new caption and the typed text.
#include <gtest/gtest.h>
#include "tests/Support/ChildSanitizer.h"
#include "tests/Support/PlayerHome.h"
#include "tests/Support/SharedResult.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Image/PNGFile.h"

namespace
{
const int kFrames = 600;
const int kWidth = 1024;

struct Rgb
{
    int r, g, b;
};

class Frame
{
public:
    bool Load(const std::string& path) { return ReadPNGFile(path.c_str(), m_Pixels, m_Width, m_Height) && m_Width == kWidth; }
    Rgb At(int x, int y) const
    {
        const uint8_t* p = &m_Pixels[(size_t(y) * size_t(m_Width) + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    // Pixels of the rectangle [x0, x1] x [y0, y1] (window pixels, top left
    // origin) that pass the test.
    int Count(int x0, int y0, int x1, int y1, const std::function<bool(const Rgb&)>& test) const
    {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                n += test(At(x, y)) ? 1 : 0;
        return n;
    }
    // Pixels of the rectangle that differ clearly from the other frame's.
    int Differences(const Frame& other, int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
            {
                const Rgb a = At(x, y), b = other.At(x, y);
                n += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 90 ? 1 : 0;
            }
        return n;
    }

private:
    std::vector<uint8_t> m_Pixels;
    int m_Width = 0, m_Height = 0;
};

// One run, with a screenshot every 10 frames, shared with every other process
// of the build that reads it (under the sanitizers it takes a while).
class UIPanelSample : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const VelmoTest::SharedResult run = VelmoTest::MakeShared(
            VELMO_TEST_SHARED_DIR, "ui-sample", {VELMO_PLAYER, VELMO_SAMPLE_BUNDLE, VELMO_SAMPLE_INPUT}, {std::to_string(kFrames), "10"}, Play);
        s_Dir = run.folder;
        s_Status = run.status;
    }
    static int Play(const std::string& dir)
    {
        std::filesystem::create_directories(dir + "/shots");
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
            const std::string count = std::to_string(kFrames), shots = dir + "/shots", log = dir + "/player.log";
            const char* argv[] = {VELMO_PLAYER, VELMO_SAMPLE_BUNDLE, "--no-splash", "--headless", "--frames", count.c_str(), "--fixed-dt",
                                  "0.0166666667", "--log", log.c_str(), "--screenshot-every", "10", "--screenshot-dir", shots.c_str(),
                                  "--input", VELMO_SAMPLE_INPUT, nullptr};
            execv(VELMO_PLAYER, const_cast<char**>(argv));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void SetUp() override { ASSERT_EQ(0, s_Status) << Output(); }

    static Frame Shot(int frame)
    {
        char name[64];
        std::snprintf(name, sizeof(name), "/shots/frame-%06d.png", frame);
        Frame f;
        EXPECT_TRUE(f.Load(s_Dir + name)) << name;
        return f;
    }
    // The panel's log lines from "UI: " on, in order.
    static std::vector<std::string> PanelLines()
    {
        std::ifstream in(s_Dir + "/player.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (size_t at = line.find("UI: "); at != std::string::npos)
                lines.push_back(line.substr(at));
            else if (size_t at = line.find("SceneSwitch: "); at != std::string::npos)
                lines.push_back(line.substr(at));
        return lines;
    }
    static std::string Output()
    {
        std::ifstream in(s_Dir + "/out.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str().substr(0, 4000);
    }

    static std::string s_Dir;
    static int s_Status;
};

std::string UIPanelSample::s_Dir;
int UIPanelSample::s_Status = -1;

TEST_F(UIPanelSample, TheInputScriptsTapsDragsAndTypingLogEachControlsEventInOrder)
{
    std::vector<std::string> lines = PanelLines();
    // The two-finger tap at 3.5 s leaves the room for the UI scene.
    ASSERT_FALSE(lines.empty()) << Output();
    EXPECT_EQ(lines.front(), "SceneSwitch: 2 fingers down; loading scene 2");
    lines.erase(lines.begin());
    // A drag logs each slider value it passes: only the last one is kept.
    std::vector<std::string> events;
    std::string lastSlider;
    for (const std::string& line : lines)
    {
        if (line.find(" idle frames: ") != std::string::npos)
            continue; // its own test
        if (line.rfind("UI: slider ", 0) == 0)
        {
            if (lastSlider.empty())
                events.push_back("UI: slider");
            lastSlider = line;
        }
        else
            events.push_back(line);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"UI: panel ready", "UI: button clicked", "UI: toggle on", "UI: slider", "UI: dropdown 2",
                                                "UI: end edit 'hello'"}))
        << Output();
    EXPECT_EQ(lastSlider, "UI: slider 0.73");
}

// Between the script's touches, and once it is done, the panel stands still:
// those frames (after the first ones of the scene) allocate nothing on the
// managed heap and rebuild no graphic.
TEST_F(UIPanelSample, FramesInWhichThePanelDoesNotChangeAllocateAndRebuildNothing)
{
    std::vector<std::string> idle;
    for (const std::string& line : PanelLines())
        if (line.find(" idle frames: ") != std::string::npos)
            idle.push_back(line);
    EXPECT_EQ(idle, (std::vector<std::string>{"UI: 30 idle frames: 0 GC bytes, 0 graphics rebuilt"})) << Output();
}

TEST_F(UIPanelSample, ThePanelShowsThePressedTintTheFillTheNewCaptionAndTheTypedText)
{
    auto white = [](const Rgb& c) { return c.r > 235 && c.g > 235 && c.b > 235; };
    auto pressed = [](const Rgb& c) { return c.r > 150 && c.r < 205 && std::abs(c.r - c.g) < 8 && std::abs(c.r - c.b) < 8; };
    // The room (its blue sky over the back wall) gives way to the UI scene's
    // slate background at the two-finger tap.
    auto sky = [](const Rgb& c) { return c.b > 100 && c.b > c.r + 40; };
    auto slate = [](const Rgb& c) { return std::abs(c.r - 31) < 6 && std::abs(c.g - 41) < 6 && std::abs(c.b - 56) < 6; };
    EXPECT_GT(Shot(200).Count(40, 10, 140, 30, sky), 1500) << "the room before the switch";
    EXPECT_GT(Shot(230).Count(40, 10, 140, 30, slate), 1900) << "the UI scene after it";
    // The button (its left part, beside the label) is held from 4.0 s to 4.4 s.
    EXPECT_GT(Shot(230).Count(402, 225, 422, 241, white), 300) << "the button before the press";
    EXPECT_GT(Shot(250).Count(402, 225, 422, 241, pressed), 300) << "the pressed tint";

    // The slider's orange fill reaches past the middle once dragged to 0.73.
    auto orange = [](const Rgb& c) { return c.r > 200 && c.g > 100 && c.g < 180 && c.b < 90; };
    EXPECT_EQ(Shot(300).Count(476, 303, 516, 309, orange), 0) << "no fill before the drag";
    EXPECT_GT(Shot(350).Count(476, 303, 516, 309, orange), 150) << "the fill after the drag";

    // The caption changes from "Red" to "Blue" once the list closes.
    const Frame before = Shot(350), after = Shot(430);
    EXPECT_GT(after.Differences(before, 406, 337, 546, 355), 20) << "the caption after the pick";

    // The field shows the placeholder (half-transparent) until "hello" is typed.
    auto dark = [](const Rgb& c) { return c.r < 110 && c.g < 110 && c.b < 110; };
    EXPECT_EQ(Shot(470).Count(406, 383, 576, 401, dark), 0) << "only the placeholder before typing";
    EXPECT_GT(Shot(560).Count(406, 383, 576, 401, dark), 20) << "the typed text";
}
} // namespace
