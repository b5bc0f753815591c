// The player in a window on an X server of its own (Xvfb): it draws through
// an OpenGL ES context into the window, and what the window's back buffer
// holds after each present (read for the screenshots) is exactly what the
// same frames give headless, colour for colour. A hidden window rests, and
// shown again it shows a picture at once, focused or not.
#include <gtest/gtest.h>
#include "tests/Support/ChildSanitizer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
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
        const std::string shots = m_Dir + "/" + name;
        std::vector<std::string> args = {"--frames", std::to_string(frames), "--fixed-dt", "0.0166666667",
                                         "--screenshot-every", "15", "--screenshot-dir", shots};
        if (display.empty())
            args.insert(args.end(), {"--headless", "--draw-kept-frames-only"});
        if (!input.empty())
            args.insert(args.end(), {"--input", input});
        return Wait(Start(display, name, args));
    }

    // The player on the sample with these options (its output in
    // <name>.txt, its log in <name>.log), in a window on 'display' or
    // headless when it is empty.
    pid_t Start(const std::string& display, const std::string& name, const std::vector<std::string>& options)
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
            const std::string log = m_Dir + "/" + name + ".log";
            std::vector<const char*> argv = {VELMO_PLAYER, VELMO_SAMPLE_BUNDLE, "--no-splash", "--log", log.c_str()};
            for (const std::string& option : options)
                argv.push_back(option.c_str());
            argv.push_back(nullptr);
            execv(VELMO_PLAYER, const_cast<char**>(argv.data()));
            _exit(127);
        }
        return pid;
    }

    static int Wait(pid_t pid)
    {
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Waits up to 'seconds' for the text in the run's log.
    bool WaitForLog(const std::string& name, const std::string& text, double seconds) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (Text(name + ".log").find(text) == std::string::npos)
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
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

// Shown and hidden are the lifecycle; the keyboard focus is not (a window on
// screen without it is still looked at and keeps playing).
TEST_F(WindowedPlayer, HiddenShownResizedAndClosedGiveTheLifecycleInOrderAndFocusGivesNone)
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

namespace
{
// A window that shows a picture: not one colour all over.
bool ShowsAPicture(const std::vector<uint8_t>& rgb)
{
    for (size_t i = 3; i < rgb.size(); ++i)
        if (rgb[i] != rgb[i % 3])
            return true;
    return false;
}

double ProcessorSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // After the command's closing parenthesis: fields 3 onwards; utime and
    // stime are fields 14 and 15.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0.0;
    for (int index = 3; index <= 15 && fields >> field; ++index)
        if (index >= 14)
            ticks += std::stod(field);
    return ticks / (double)sysconf(_SC_CLK_TCK);
}
} // namespace

// On the real clock, as a person plays: unmapped (minimised, or another
// workspace) the player draws nothing and its run loop sleeps until its next
// event or tick; mapped again with the keyboard focus nowhere (a desktop
// without a window manager) the window shows a picture at once, the kept
// one, and then live frames.
TEST_F(WindowedPlayer, AnUnmappedWindowRestsAndMappedAgainWithoutFocusShowsAPictureAtOnce)
{
    if (access(kXvfbPath, X_OK) != 0)
        GTEST_SKIP() << "no Xvfb to open a window on (scripts/setup installs it)";
    VirtualDisplay display;
    ASSERT_TRUE(display.Start());
    DisplayClient client;
    ASSERT_TRUE(client.Open(display.Name()));
    const pid_t pid = Start(display.Name(), "rest", {"--frames", "1000000"});
    ASSERT_GT(pid, 0);
    // A failed assertion still ends the player.
    struct Stop
    {
        pid_t pid;
        ~Stop()
        {
            if (pid > 0 && kill(pid, SIGTERM) == 0)
                waitpid(pid, nullptr, 0);
        }
    } stop{pid};

    // Its first frames in the window (a sanitized start on a busy machine
    // takes seconds).
    unsigned long window = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> shown;
    for (int waited = 0; waited < 60000 && !ShowsAPicture(shown); waited += 50)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (window == 0)
            window = client.FindPlayerWindow(pid);
        if (window != 0)
            shown = client.Grab(window, width, height);
    }
    ASSERT_TRUE(ShowsAPicture(shown)) << Text("rest.txt");

    client.ClearFocus();
    client.Unmap(window);
    ASSERT_TRUE(WaitForLog("rest", "-> applicationDidEnterBackground()", 20.0)) << Text("rest.log");
    // Hidden: what runs is the run loop's idle ticks and the audio output.
    // Spinning it took a whole core.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double before = ProcessorSeconds(pid);
    const auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double share = (ProcessorSeconds(pid) - before) / std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    std::printf("WindowedPlayer: unmapped, the player took %.1f%% of a core over 5 s\n", share * 100.0);
    EXPECT_LT(share, 0.25);

    client.Map(window);
    const auto mapped = std::chrono::steady_clock::now();
    std::vector<uint8_t> remapped;
    while (!ShowsAPicture(remapped) && std::chrono::steady_clock::now() - mapped < std::chrono::seconds(10))
    {
        remapped = client.Grab(window, width, height);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - mapped).count();
    ASSERT_TRUE(ShowsAPicture(remapped)) << "the window mapped again stayed blank";
    std::printf("WindowedPlayer: mapped again without focus, the window showed a picture after %.2f s\n", after);
    EXPECT_LT(after, 5.0);
    EXPECT_EQ(1024, width);
    EXPECT_EQ(768, height);
    // Active without the focus: live frames follow (the sample's scene moves).
    std::vector<uint8_t> live = remapped;
    for (int waited = 0; waited < 10000 && live == remapped; waited += 50)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        live = client.Grab(window, width, height);
    }
    EXPECT_NE(live, remapped) << "no live frame followed the picture";
    const std::vector<std::string> expected = {"-> applicationDidFinishLaunching()", "-> applicationDidBecomeActive()",
                                               "-> applicationWillResignActive()", "-> applicationDidEnterBackground()",
                                               "-> applicationWillEnterForeground()", "-> applicationDidBecomeActive()"};
    EXPECT_EQ(expected, Traces("rest.log"));

    stop.pid = -1;
    kill(pid, SIGTERM);
    EXPECT_EQ(0, Wait(pid)) << Text("rest.txt");
}
