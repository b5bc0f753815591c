// The player's threading options headless on the OpenGL ES device: the
// device keeps the direct mode whatever is asked, so every option plays the
// sample to its end and writes the same frame.
#include <gtest/gtest.h>
#include "tests/Support/ChildSanitizer.h"

#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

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
class ThreadingOptions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmo-threading-options-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_Dir, ignored);
    }

    // Plays 160 frames with screenshots of frames 80 and 160 into `name`,
    // the screen drawn on those two only; the exit status. The sample's splash (2 s of logo, then the half-second
    // fade) is over by frame 152 at 1/60 s: frame 80 shows it, 160 the scene.
    int Play(const std::string& name, const char* option)
    {
        const std::string shots = m_Dir + "/" + name, out = m_Dir + "/" + name + ".txt";
        const pid_t pid = fork();
        if (pid == 0)
        {
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("ASAN_OPTIONS", VelmoTest::ChildAsanOptions().c_str(), 1);
            VelmoTest::UseOwnPlayerHome(m_Dir + "/home");
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            std::vector<const char*> argv = {VELMO_PLAYER, VELMO_SAMPLE_BUNDLE, "--headless", "--frames", "160",
                                             "--fixed-dt", "0.0166666667", "--screenshot-every", "80",
                                             "--screenshot-dir", shots.c_str(), "--draw-kept-frames-only"};
            if (option != nullptr)
                argv.push_back(option);
            argv.push_back(nullptr);
            execv(VELMO_PLAYER, const_cast<char**>(argv.data()));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string Output(const std::string& name) const
    {
        std::ifstream in(m_Dir + "/" + name + ".txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    bool Load(const std::string& name, const char* frame, std::vector<uint8_t>& pixels) const
    {
        int width = 0, height = 0;
        return ReadPNGFile((m_Dir + "/" + name + "/frame-000" + frame + ".png").c_str(), pixels, width, height);
    }

    std::string m_Dir;
};
} // namespace

TEST_F(ThreadingOptions, EveryOptionPlaysTheSampleDirectOnOpenGLES)
{
    std::vector<uint8_t> direct[2];
    for (const char* option : {"-force-gfx-direct", "-force-gfx-st", "-force-gfx-mt"})
    {
        const std::string name = option + 1;
        ASSERT_EQ(0, Play(name, option)) << option << "\n" << Output(name);
        EXPECT_EQ(std::string::npos, Output(name).find("GfxDevice: creating device client"))
            << option << ": OpenGL ES stays direct";
        for (int i = 0; i < 2; ++i)
        {
            const char* frame = i == 0 ? "080" : "160";
            std::vector<uint8_t> pixels;
            ASSERT_TRUE(Load(name, frame, pixels)) << option << "\n" << Output(name);
            if (direct[i].empty())
                direct[i] = pixels;
            EXPECT_TRUE(pixels == direct[i]) << option << ": frame " << frame << " differs from the direct run's";
        }
    }
    EXPECT_FALSE(direct[0] == direct[1]) << "the splash and the scene look alike";
}
