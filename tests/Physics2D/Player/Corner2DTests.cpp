// The sample's 2D corner played in the headless player on the virtual
// clock: a bouncy ball, a stack of boxes, a plank turned by a hinge motor and
// a leaf blown sideways by an area effector. The watcher's log shows the
// same lines on every run, and their figures follow the bodies' physics.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const int kFrames = 290;

class Corner2D : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmo-corner2d-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_Dir, ignored);
    }

    // Plays the sample for kFrames frames of 1/60 s into run directory 'run'; the exit status.
    int Play(const std::string& run)
    {
        const std::string dir = m_Dir + "/" + run;
        fs::create_directories(dir);
        const pid_t pid = fork();
        if (pid == 0)
        {
            const int fd = open((dir + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            const std::string frames = std::to_string(kFrames), log = dir + "/player.log";
            const char* argv[] = {VELMO_PLAYER, VELMO_SAMPLE_BUNDLE, "--headless", "--frames", frames.c_str(), "--fixed-dt", "0.0166666667",
                                  "--log", log.c_str(), nullptr};
            execv(VELMO_PLAYER, const_cast<char**>(argv));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::vector<std::string> LogLines(const std::string& run) const
    {
        std::ifstream in(m_Dir + "/" + run + "/player.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::string Output(const std::string& run) const
    {
        std::ifstream in(m_Dir + "/" + run + "/out.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str().substr(0, 4000);
    }

    std::string m_Dir;
};

std::vector<std::string> StartingWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

float NumberAfter(const std::string& line, const std::string& marker)
{
    const size_t at = line.find(marker);
    return at == std::string::npos ? NAN : std::strtof(line.c_str() + at + marker.size(), nullptr);
}
} // namespace

TEST_F(Corner2D, BallStackPlankAndWindPlayTheSameWayOnEveryRun)
{
    ASSERT_EQ(0, Play("first")) << Output("first");
    const std::vector<std::string> log = LogLines("first");
    const std::vector<std::string> lines = StartingWith(log, "Corner2D: ");
    EXPECT_TRUE(StartingWith(log, "Script error").empty());
    EXPECT_TRUE(StartingWith(log, "Managed class").empty()) << "a managed physics class names an unregistered type";

    // The ball falls 4.1 units onto the floor, sqrt(2 g 4.1) = 8.97, and its
    // bouncy material throws it up again: each landing slower, by about the
    // bounciness 0.8.
    const std::vector<std::string> ball = StartingWith(lines, "Corner2D: Ball 2D OnCollisionEnter2D with Floor 2D at relative velocity (");
    ASSERT_GE(ball.size(), 3u) << Output("first");
    float previous = 0.0f;
    for (size_t i = 0; i < ball.size(); ++i)
    {
        const float speed = NumberAfter(ball[i], ", ");
        if (i == 0)
            EXPECT_NEAR(8.97f, speed, 0.15f) << ball[i];
        else
        {
            EXPECT_GT(speed, 0.7f * previous) << ball[i];
            EXPECT_LT(speed, 0.9f * previous) << ball[i];
        }
        previous = speed;
    }

    // The leaf falls into the wind, once, and is blown sideways onto the wall.
    ASSERT_EQ(1u, StartingWith(lines, "Corner2D: Leaf 2D OnTriggerEnter2D Wind 2D").size());
    EXPECT_EQ(1u, StartingWith(lines, "Corner2D: Leaf 2D OnCollisionEnter2D with Wall 2D").size());

    // Once a second the ray down meets the top box, which stays where the
    // stack put it; the plank turns 45 degrees a second on its motor.
    const std::vector<std::string> rays = StartingWith(lines, "Corner2D: the ray down hits Box 2D C at (55.00, ");
    ASSERT_EQ(4u, rays.size()) << Output("first");
    for (size_t i = 0; i < rays.size(); ++i)
    {
        EXPECT_NEAR(2.53f, NumberAfter(rays[i], "at (55.00, "), 0.02f) << rays[i];
        EXPECT_NEAR(2.03f, NumberAfter(rays[i], "the top box is at (55.00, "), 0.02f) << rays[i];
        if (i > 0)
        {
            const float turned = std::fabs(NumberAfter(rays[i], "the plank is at ") - NumberAfter(rays[i - 1], "the plank is at "));
            EXPECT_NEAR(45.0f, std::fmin(turned, 360.0f - turned), 1.0f) << rays[i];
        }
    }

    ASSERT_EQ(0, Play("second")) << Output("second");
    EXPECT_EQ(lines, StartingWith(LogLines("second"), "Corner2D: "));
}
