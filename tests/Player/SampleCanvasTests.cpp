// The sample's canvases, from the player's screenshots: the overlay panel at
// the bottom left (a blue quad under a group at alpha 0.8, a line of markup
// and a line counting seconds, both laid out by scripts through
// TextGenerator) and the sign on the back wall, drawn by the room camera and
// hidden while the mover passes in front of it.
#include <gtest/gtest.h>
#include "tests/Support/ChildSanitizer.h"
#include "tests/Support/SharedResult.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "Platform/Image/PNGFile.h"

namespace sample_canvas_tests
{

namespace fs = std::filesystem;

namespace
{
struct Box
{
    int x0, y0, x1, y1; // y from the top, ends excluded

    bool Contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// The screen is 1024 x 768; the overlay's rectangles are in pixels from the
// bottom left, turned here to rows from the top.
Box FromBottom(int x, int y, int w, int h) { return {x, 768 - y - h, x + w, 768 - y}; }
const Box kPanel = FromBottom(16, 16, 360, 88);
const Box kTitle = FromBottom(28, 62, 336, 36);
const Box kSeconds = FromBottom(28, 24, 336, 36);
// The sign as the room camera sees it, 2.4 x 0.8 units on the back wall.
const Box kSign = {472, 409, 552, 433};

struct Shot
{
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;

    const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    // Pixels of the box (outside `except`) that pass, and how many were seen.
    int Count(const Box& box, const std::function<bool(const uint8_t*)>& test, int* seen = nullptr,
              std::vector<Box> except = {}) const
    {
        int n = 0, all = 0;
        for (int y = box.y0; y < box.y1; ++y)
            for (int x = box.x0; x < box.x1; ++x)
            {
                bool skipped = false;
                for (const Box& e : except)
                    skipped = skipped || e.Contains(x, y);
                if (skipped)
                    continue;
                ++all;
                n += test(At(x, y)) ? 1 : 0;
            }
        if (seen)
            *seen = all;
        return n;
    }
};

// Text is light on the blue panel; nothing else there is.
bool Glyph(const uint8_t* p) { return p[0] > 150; }
bool Orange(const uint8_t* p) { return p[0] > 150 && p[1] > 70 && p[1] < 160 && p[2] < 90; }
// The panel's blue (0.08, 0.12, 0.45) at alpha 0.8 over the room.
bool PanelBlue(const uint8_t* p) { return p[2] > p[0] + 25 && p[2] > p[1] + 25 && p[0] < 110; }
// The sign's green board.
bool SignGreen(const uint8_t* p) { return p[1] > p[0] + 40 && p[1] > p[2] + 30; }

class SampleCanvas : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmo-sample-canvas-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_Dir, ignored);
    }

    // Plays the sample into the run's folder: screenshots every 60 frames,
    // the screen drawn on those frames only (what the checks read).
    int Play(const std::string& run, int frames)
    {
        fs::create_directories(m_Dir + "/" + run);
        return PlayInto(m_Dir + "/" + run, frames);
    }
    // Names run 'run' the play of the frames that every test process of the
    // build shares (SharedResult.h).
    int PlayShared(const std::string& run, int frames)
    {
        const VelmoTest::SharedResult shared = VelmoTest::MakeShared(
            VELMO_TEST_SHARED_DIR, "sample-canvas", {VELMO_PLAYER, VELMO_SAMPLE_BUNDLE}, {std::to_string(frames)},
            [frames](const std::string& dir) { return PlayInto(dir, frames); });
        m_Shared[run] = shared.folder;
        return shared.status;
    }
    static int PlayInto(const std::string& dir, int frames)
    {
        const pid_t pid = fork();
        if (pid == 0)
        {
            const std::string out = dir + "/out.txt";
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("ASAN_OPTIONS", VelmoTest::ChildAsanOptions().c_str(), 1);
            setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            const std::string count = std::to_string(frames), shots = dir + "/shots", log = dir + "/player.log";
            const char* argv[] = {VELMO_PLAYER, VELMO_SAMPLE_BUNDLE, "--no-splash", "--headless", "--frames", count.c_str(),
                                  "--fixed-dt", "0.0166666667", "--screenshot-every", "60", "--screenshot-dir", shots.c_str(),
                                  "--log", log.c_str(), "--draw-kept-frames-only", nullptr};
            execv(VELMO_PLAYER, const_cast<char**>(argv));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // The path of "run/file": in the shared play's folder when run names one.
    std::string PathOf(const std::string& name) const
    {
        const size_t slash = name.find('/');
        const auto shared = m_Shared.find(name.substr(0, slash));
        if (shared != m_Shared.end() && slash != std::string::npos)
            return shared->second + name.substr(slash);
        return m_Dir + "/" + name;
    }

    std::string Read(const std::string& name) const
    {
        std::ifstream in(PathOf(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    bool Load(const std::string& name, Shot& shot) const
    {
        return ReadPNGFile(PathOf(name).c_str(), shot.pixels, shot.width, shot.height) && shot.width == 1024 && shot.height == 768;
    }

    std::string m_Dir;
    std::map<std::string, std::string> m_Shared;
};
} // namespace

TEST_F(SampleCanvas, ThePanelItsTwoLinesAndTheWallSignShow)
{
    ASSERT_EQ(0, PlayShared("a", 120)) << Read("a/out.txt");
    const std::string log = Read("a/player.log");
    EXPECT_EQ(std::string::npos, log.find("is not dynamic")) << log;
    EXPECT_EQ(std::string::npos, log.find("could not take")) << log;

    Shot away, passing;
    ASSERT_TRUE(Load("a/shots/frame-000060.png", away));
    ASSERT_TRUE(Load("a/shots/frame-000120.png", passing));

    // The panel's colour fills its rectangle around the lines.
    int seen = 0;
    const int blue = passing.Count(kPanel, &PanelBlue, &seen, {kTitle, kSeconds});
    EXPECT_GT(blue, seen * 9 / 10) << blue << " of " << seen;
    // Glyphs inside the lines' rectangles, none elsewhere on the panel; the
    // markup's orange in the first line only.
    EXPECT_GT(passing.Count(kTitle, &Glyph), 400);
    EXPECT_GT(passing.Count(kSeconds, &Glyph), 300);
    EXPECT_EQ(0, passing.Count(kPanel, &Glyph, nullptr, {kTitle, kSeconds}));
    EXPECT_GT(passing.Count(kTitle, &Orange), 100);
    EXPECT_EQ(0, passing.Count(kSeconds, &Orange));
    // The seconds changed between the shots: new glyphs were laid out.
    EXPECT_NE(away.Count(kSeconds, &Glyph), 0);
    EXPECT_NE(std::vector<uint8_t>(away.At(0, kSeconds.y0), away.At(0, kSeconds.y1)),
              std::vector<uint8_t>(passing.At(0, kSeconds.y0), passing.At(0, kSeconds.y1)));

    // The sign (its board around the yellow letters) shows while the mover
    // is at the end of its sweep and is hidden while the mover crosses the
    // middle in front of it.
    int signSeen = 0;
    EXPECT_GT(away.Count(kSign, &SignGreen, &signSeen), signSeen * 6 / 10);
    EXPECT_EQ(0, passing.Count(kSign, &SignGreen));
}

TEST_F(SampleCanvas, TwoRunsGiveTheSameFrames)
{
    ASSERT_EQ(0, PlayShared("a", 120)) << Read("a/out.txt");
    ASSERT_EQ(0, Play("b", 120)) << Read("b/out.txt");
    for (const char* frame : {"frame-000060.png", "frame-000120.png"})
    {
        Shot a, b;
        ASSERT_TRUE(Load(std::string("a/shots/") + frame, a));
        ASSERT_TRUE(Load(std::string("b/shots/") + frame, b));
        EXPECT_TRUE(a.pixels == b.pixels) << frame;
    }
}

}  // namespace sample_canvas_tests
