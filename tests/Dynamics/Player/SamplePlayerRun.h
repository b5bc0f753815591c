#pragma once
// Plays the sample bundle in the headless player on the virtual clock (1/60 s
// a frame) into run folders of a temporary directory, and reads back the log
// and the player's output. The physics sample tests share it; VELMO_PLAYER and
// VELMO_SAMPLE_BUNDLE name the player and the built sample.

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

class SamplePlayerRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmo-sample-run-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Dir, ignored);
    }

    // Plays the given number of frames into run folder 'run' (with a
    // screenshot of the last frame in run/shots when asked); the exit status.
    int Play(const std::string& run, int frames, bool screenshot = false)
    {
        const std::string dir = m_Dir + "/" + run;
        std::filesystem::create_directories(dir);
        const pid_t pid = fork();
        if (pid == 0)
        {
            const int fd = open((dir + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            const std::string count = std::to_string(frames), shots = dir + "/shots", log = dir + "/player.log";
            std::vector<const char*> argv = {VELMO_PLAYER, VELMO_SAMPLE_BUNDLE, "--no-splash", "--headless", "--frames", count.c_str(),
                                             "--fixed-dt",  "0.0166666667", "--log", log.c_str()};
            if (screenshot)
                argv.insert(argv.end(), {"--screenshot-every", count.c_str(), "--screenshot-dir", shots.c_str()});
            argv.push_back(nullptr);
            execv(VELMO_PLAYER, const_cast<char**>(argv.data()));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The lines of a run's log that start with the prefix, in order.
    std::vector<std::string> LogLines(const std::string& run, const std::string& prefix = "") const
    {
        std::ifstream in(m_Dir + "/" + run + "/player.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    }

    // The start of what the player printed, for failure messages.
    std::string Output(const std::string& run) const
    {
        std::ifstream in(m_Dir + "/" + run + "/out.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str().substr(0, 4000);
    }

    std::string m_Dir;
};

inline std::vector<std::string> StartingWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

// The number that follows the marker in the line, or NaN.
inline float NumberAfter(const std::string& line, const std::string& marker)
{
    const size_t at = line.find(marker);
    return at == std::string::npos ? NAN : std::strtof(line.c_str() + at + marker.size(), nullptr);
}
