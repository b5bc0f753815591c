// The player in a window on an X server of its own (Xvfb): it draws through
// an OpenGL ES context into the window, and what the window's back buffer
// holds after each present (read for the screenshots) is exactly what the
// same frames give headless, colour for colour.
#include <gtest/gtest.h>
#include "tests/Support/ChildSanitizer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Image/PNGFile.h"
#include "tests/Support/VirtualDisplay.h"
#include "tests/Support/PlayerHome.h"

namespace fs = std::filesystem;

namespace
{

class WindowedPlayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmo-windowed-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_Dir, ignored);
    }

    // Plays the sample for 'frames' frames of 1/60 s with screenshots every
    // 15, in a window on 'display' or headless when it is empty, with an
    // input script when one is named; the exit status. Headless, the screen
    // is drawn only on the frames kept as screenshots (the window shows
    // every frame).
    int Play(const std::string& display, const std::string& name, const std::string& input = "", int frames = 30)
    {
        const pid_t pid = fork();
        if (pid == 0)
        {
            const std::string out = m_Dir + "/" + name + ".txt";
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("ASAN_OPTIONS", VelmoTest::ChildAsanOptions().c_str(), 1);
            VelmoTest::UseOwnPlayerHome(m_Dir + "/home");
            unsetenv("WAYLAND_DISPLAY");
            if (display.empty())
                unsetenv("DISPLAY");
            else
                setenv("DISPLAY", display.c_str(), 1);
            const std::string shots = m_Dir + "/" + name, log = m_Dir + "/" + name + ".log";
            const std::string frameCount = std::to_string(frames);
            std::vector<const char*> argv = {VELMO_PLAYER, VELMO_SAMPLE_BUNDLE, "--no-splash", "--frames", frameCount.c_str(), "--fixed-dt",
                                             "0.0166666667", "--screenshot-every", "15", "--screenshot-dir",
                                             shots.c_str(), "--log", log.c_str()};
            if (display.empty())
                argv.insert(argv.end(), {"--headless", "--draw-kept-frames-only"});
            if (!input.empty())
            {
                argv.push_back("--input");
                argv.push_back(input.c_str());
            }
            argv.push_back(nullptr);
            execv(VELMO_PLAYER, const_cast<char**>(argv.data()));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string Text(const std::string& file) const
    {
        std::ifstream in(m_Dir + "/" + file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    bool Load(const std::string& run, int frame, std::vector<uint8_t>& pixels, int& width, int& height) const
    {
        char name[32];
        std::snprintf(name, sizeof(name), "/frame-%06d.png", frame);
        return ReadPNGFile((m_Dir + "/" + run + name).c_str(), pixels, width, height);
    }

    // The lifecycle lines of a run's output, in order.
    std::vector<std::string> Traces(const std::string& file) const
    {
        std::vector<std::string> traces;
        std::istringstream in(Text(file));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("-> application", 0) == 0)
                traces.push_back(line);
        return traces;
    }

    bool SameFrame(int frame, int& width, int& height) const
    {
        std::vector<uint8_t> windowed, headless;
        int hw = 0, hh = 0;
        if (!Load("window", frame, windowed, width, height) || !Load("headless", frame, headless, hw, hh))
            return false;
        if (width != hw || height != hh || windowed.size() != headless.size())
            return false;
        // The window shows colours: its back buffer has no alpha of its own.
        for (size_t i = 0; i < windowed.size(); ++i)
            if (i % 4 != 3 && windowed[i] != headless[i])
                return false;
        return true;
    }

    std::string m_Dir;
};
} // namespace

TEST_F(WindowedPlayer, TheWindowShowsTheHeadlessFramesThroughAnOpenGLESContext)
{
    if (access(kXvfbPath, X_OK) != 0)
        GTEST_SKIP() << "no Xvfb to open a window on (scripts/setup installs it)";
    VirtualDisplay display;
    ASSERT_TRUE(display.Start());

    ASSERT_EQ(0, Play(display.Name(), "window")) << Text("window.txt");
    ASSERT_EQ(0, Play("", "headless")) << Text("headless.txt");
    const std::string log = Text("window.log");
    EXPECT_NE(std::string::npos, log.find("Shell running windowed (1024x768)")) << log;
    EXPECT_NE(std::string::npos, log.find("Version:  OpenGL ES")) << log;
    EXPECT_EQ(std::string::npos, log.find("EGL:")) << log;
    EXPECT_EQ(std::string::npos, log.find("the window cannot show the frames")) << log;
    EXPECT_NE(std::string::npos, log.find("-> applicationWillTerminate()")) << log;

    for (int frame : {15, 30})
    {
        int width = 0, height = 0;
        EXPECT_TRUE(SameFrame(frame, width, height)) << "frame " << frame << " differs between the window and headless";
        EXPECT_EQ(1024, width);
        EXPECT_EQ(768, height);
    }
}

TEST_F(WindowedPlayer, FocusMinimiseResizeAndCloseGiveTheLifecycleInOrder)
{
    if (access(kXvfbPath, X_OK) != 0)
        GTEST_SKIP() << "no Xvfb to open a window on (scripts/setup installs it)";
    VirtualDisplay display;
    ASSERT_TRUE(display.Start());
    const std::string input = m_Dir + "/input.txt";
    {
        std::ofstream out(input);
        out << "0.2 focus-lost\n0.3 focus-gained\n0.4 minimise\n0.5 restore\n0.55 focus-gained\n"
               "0.6 resize 800 600\n2.0 close\n";
    }
    // Closing ends the run before its frames are out, with status 0.
    ASSERT_EQ(0, Play(display.Name(), "window", input, 1000)) << Text("window.txt");
    ASSERT_EQ(0, Play("", "headless", input, 1000)) << Text("headless.txt");
    const std::vector<std::string> expected = {
        "-> applicationDidFinishLaunching()", "-> applicationDidBecomeActive()",
        "-> applicationWillResignActive()",   "-> applicationDidBecomeActive()",
        "-> applicationWillResignActive()",   "-> applicationDidEnterBackground()",
        "-> applicationWillEnterForeground()", "-> applicationDidBecomeActive()",
        "-> applicationWillResignActive()",   "-> applicationWillTerminate()"};
    EXPECT_EQ(expected, Traces("window.txt"));
    EXPECT_EQ(expected, Traces("headless.txt"));
}

// The window system delivers focus and minimise changes in its own time, so
// a window that was minimised runs a different number of frames than headless
// before it is back; frames are compared over a resize alone.
TEST_F(WindowedPlayer, AResizedWindowShowsTheHeadlessFramesAtItsNewSize)
{
    if (access(kXvfbPath, X_OK) != 0)
        GTEST_SKIP() << "no Xvfb to open a window on (scripts/setup installs it)";
    VirtualDisplay display;
    ASSERT_TRUE(display.Start());
    const std::string input = m_Dir + "/input.txt";
    {
        std::ofstream out(input);
        out << "0.6 resize 800 600\n3.0 close\n";
    }
    ASSERT_EQ(0, Play(display.Name(), "window", input, 1000)) << Text("window.txt");
    ASSERT_EQ(0, Play("", "headless", input, 1000)) << Text("headless.txt");
    // The surfaces are rebuilt at the window's new size once the window system
    // reports it (many frames later on a loaded machine): from the first frame
    // the window shows at 800x600, each must be the headless one. The sample's
    // second scene finishes loading in the background at a frame that depends
    // on the machine's load, so what it moves may be a frame apart: a few
    // pixels may differ, a stretched, stale or blank frame differs nearly whole.
    int compared = 0;
    for (int frame = 45; frame <= 165; frame += 15)
    {
        std::vector<uint8_t> windowed, headless;
        int width = 0, height = 0, hw = 0, hh = 0;
        if (!Load("window", frame, windowed, width, height) || (compared == 0 && (width != 800 || height != 600)))
            continue;
        ASSERT_TRUE(Load("headless", frame, headless, hw, hh)) << "frame " << frame;
        EXPECT_EQ(800, width);
        EXPECT_EQ(600, height);
        ASSERT_EQ(width * height, hw * hh) << "frame " << frame;
        size_t differing = 0;
        for (size_t p = 0; p + 3 < windowed.size(); p += 4)
            if (std::memcmp(&windowed[p], &headless[p], 3) != 0)
                ++differing;
        EXPECT_LT(differing, windowed.size() / 4 / 50) << "frame " << frame << " differs between the window and headless";
        ++compared;
    }
    EXPECT_GE(compared, 1) << "the window never showed an 800x600 frame after the resize";
}
