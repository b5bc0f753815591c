// The player in a window on an X server of its own (Xvfb): it draws through
// an OpenGL ES context into the window, and what the window's back buffer
// holds after each present (read for the screenshots) is exactly what the
// same frames give headless.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Image/PNGFile.h"

namespace fs = std::filesystem;

namespace
{
const char* const kXvfb = "/usr/bin/Xvfb";

// An X server on a display number it picks itself (-displayfd), gone with
// the object.
class VirtualDisplay
{
public:
    bool Start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        m_Pid = fork();
        if (m_Pid == 0)
        {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            execl(kXvfb, kXvfb, "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr);
            _exit(127);
        }
        close(fds[1]);
        char buffer[16] = {};
        ssize_t got = 0, n;
        while (got < (ssize_t)sizeof(buffer) - 1 && (n = read(fds[0], buffer + got, sizeof(buffer) - 1 - got)) > 0)
        {
            got += n;
            if (buffer[got - 1] == '\n')
                break;
        }
        close(fds[0]);
        if (got <= 0)
            return false;
        m_Name = ":" + std::string(buffer, buffer[got - 1] == '\n' ? got - 1 : got);
        return true;
    }
    ~VirtualDisplay()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    const std::string& Name() const { return m_Name; }

private:
    pid_t m_Pid = -1;
    std::string m_Name;
};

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

    // Plays the sample for 30 frames of 1/60 s with screenshots every 15, in
    // a window on 'display' or headless when it is empty; the exit status.
    int Play(const std::string& display, const std::string& name)
    {
        const pid_t pid = fork();
        if (pid == 0)
        {
            const std::string out = m_Dir + "/" + name + ".txt";
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            unsetenv("WAYLAND_DISPLAY");
            if (display.empty())
                unsetenv("DISPLAY");
            else
                setenv("DISPLAY", display.c_str(), 1);
            const std::string shots = m_Dir + "/" + name, log = m_Dir + "/" + name + ".log";
            std::vector<const char*> argv = {VELMO_PLAYER, VELMO_SAMPLE_BUNDLE, "--frames", "30", "--fixed-dt",
                                             "0.0166666667", "--screenshot-every", "15", "--screenshot-dir",
                                             shots.c_str(), "--log", log.c_str()};
            if (display.empty())
                argv.push_back("--headless");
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

    std::string m_Dir;
};
} // namespace

TEST_F(WindowedPlayer, TheWindowShowsTheHeadlessFramesThroughAnOpenGLESContext)
{
    if (access(kXvfb, X_OK) != 0)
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
        std::vector<uint8_t> windowed, headless;
        int ww = 0, wh = 0, hw = 0, hh = 0;
        ASSERT_TRUE(Load("window", frame, windowed, ww, wh)) << Text("window.txt");
        ASSERT_TRUE(Load("headless", frame, headless, hw, hh)) << Text("headless.txt");
        EXPECT_EQ(ww, hw);
        EXPECT_EQ(wh, hh);
        EXPECT_TRUE(windowed == headless) << "frame " << frame << " differs between the window and headless";
    }
}
