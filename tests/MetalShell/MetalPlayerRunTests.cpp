// The sample played headless through the Metal device in each threading
// mode: every run exits 0 without a validation error of the layer, and the
// presented frames it writes are the same bytes in every mode.
#include <gtest/gtest.h>
#include "tests/Support/ChildSanitizer.h"

#include <fcntl.h>
#include <sys/wait.h>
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
// Runs the player as a child process and judges it from outside, by exit status, captured output
// and PNG screenshots. Each test gets a temporary directory: Play writes into it, and Output and
// Shot read from it under the same run name, so they are of use once Play has returned. The direct
// run comes first and supplies the pixels that the other two modes must match.
class MetalPlayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/velmo-metal-player-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Dir = pattern;
    }
    void TearDown() override
    {
        // With an error code passed in, a failed removal is reported there and does not throw out
        // of the teardown.
        std::error_code ignored;
        fs::remove_all(m_Dir, ignored);
    }

    // Plays 12 frames of 1/60 s with the extra options, a screenshot every
    // 6 frames into <dir>/<name>; the exit status.
    int Play(const std::string& name, const std::vector<std::string>& extra)
    {
        const std::string shots = m_Dir + "/" + name;
        const pid_t pid = fork();
        if (pid == 0)
        {
            const std::string out = m_Dir + "/" + name + ".txt";
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Standard output and error share one descriptor, so Output returns both in the order
            // they were written.
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("ASAN_OPTIONS", VelmoTest::ChildAsanOptions().c_str(), 1);
            VelmoTest::UseOwnPlayerHome(m_Dir + "/home");
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            std::vector<std::string> args = {VELMO_PLAYER, VELMO_SAMPLE_BUNDLE, "--no-splash", "--headless", "--frames", "12",
                                             "--fixed-dt", "0.0166666667", "--screenshot-every", "6",
                                             "--screenshot-dir", shots};
            args.insert(args.end(), extra.begin(), extra.end());
            // The pointers go into the strings of args, so args must not change from here on.
            // execv also needs the null entry at the end.
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(VELMO_PLAYER, argv.data());
            // Reached only if execv fails. _exit keeps the child from running the exit handlers it
            // inherited from the test process.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by a signal gives 128 plus its number, for example 139 for signal 11, so
        // a crash cannot pass for exit 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string Output(const std::string& name) const
    {
        std::ifstream in(m_Dir + "/" + name + ".txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::vector<uint8_t> Shot(const std::string& name, int frame, int& width, int& height) const
    {
        char file[32];
        std::snprintf(file, sizeof(file), "/frame-%06d.png", frame);
        std::vector<uint8_t> pixels;
        // Any read failure becomes an empty vector, which the test checks before it compares
        // pixels.
        if (!ReadPNGFile((m_Dir + "/" + name + file).c_str(), pixels, width, height))
            pixels.clear();
        return pixels;
    }

    std::string m_Dir;
};
} // namespace

TEST_F(MetalPlayer, EveryThreadingModePresentsTheSameFrames)
{
    const struct
    {
        const char* name;
        const char* option;
        const char* clientLine;
    } modes[] = {{"direct", "-force-gfx-direct", nullptr},
                 {"st", "-force-gfx-st", "GfxDevice: creating device client; threaded=0"},
                 {"mt", "-force-gfx-mt", "GfxDevice: creating device client; threaded=1"}};
    std::vector<uint8_t> reference[2];
    for (const auto& mode : modes)
    {
        ASSERT_EQ(0, Play(mode.name, {"--metal", mode.option})) << Output(mode.name);
        const std::string out = Output(mode.name);
        EXPECT_NE(std::string::npos, out.find("Initializing Metal device caps: Velmo Software Renderer")) << out;
        if (mode.clientLine != nullptr)
        {
            EXPECT_NE(std::string::npos, out.find(mode.clientLine)) << out;
        }
        // The layer reports what it refuses and what leaks as "Metal: ...".
        EXPECT_EQ(std::string::npos, out.find("\nMetal: ")) << out;
        // Screenshots come every 6 frames of 12, so i = 0 and 1 stand for frames 6 and 12.
        for (int i = 0; i < 2; ++i)
        {
            int width = 0, height = 0;
            std::vector<uint8_t> pixels = Shot(mode.name, 6 * (i + 1), width, height);
            ASSERT_FALSE(pixels.empty()) << mode.name << " frame " << 6 * (i + 1) << "\n" << out;
            EXPECT_EQ(1024, width);
            EXPECT_EQ(768, height);
            // The first mode fills the reference and later ones are compared with it. A plain
            // true/false check keeps a mismatch from printing whole images.
            if (reference[i].empty())
                reference[i] = pixels;
            else
                EXPECT_TRUE(pixels == reference[i]) << mode.name << " frame " << 6 * (i + 1) << " differs from direct";
        }
    }
    // Something was drawn: the camera's clear colour, not black.
    ASSERT_FALSE(reference[0].empty());
    // Alpha is left out of the sum, since an opaque black pixel would otherwise count as drawn.
    EXPECT_GT((int)reference[0][0] + reference[0][1] + reference[0][2], 0);
}
