#pragma once
// The sample bundle played headless by the player in a child process with
// the sample's input file, into a temporary folder of the test: its exit
// status, its log lines and its screenshots.

#include <gtest/gtest.h>
#include "tests/Support/ChildSanitizer.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "tests/Support/PlayerHome.h"

class PlayedSample : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmo-played-sample-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Dir, ignored);
    }

    int Play(int frames)
    {
        const pid_t pid = fork();
        if (pid == 0)
        {
            const int fd = open((m_Dir + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("ASAN_OPTIONS", VelmoTest::ChildAsanOptions().c_str(), 1);
            VelmoTest::UseOwnPlayerHome(m_Dir + "/home");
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
