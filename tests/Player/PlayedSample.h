#pragma once
// The sample bundle played headless by the player in a child process with
// the sample's input file, once for all the test processes of the build that
// play as many frames: its exit status, its log lines and its screenshots.
// The screen is drawn only on the frames kept as screenshots: the others run
// everything else, and drawing them would be most of the play's time.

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
#include "tests/Support/SharedResult.h"

class PlayedSample : public ::testing::Test
{
protected:
    // Plays the frames, or reads the play another test process of the build
    // made of as many frames (SharedResult.h); the exit status.
    int Play(int frames)
    {
        const VelmoTest::SharedResult run = VelmoTest::MakeShared(VELMO_TEST_SHARED_DIR, "played-sample",
                                                                  {VELMO_PLAYER, VELMO_SAMPLE_BUNDLE, VELMO_SAMPLE_INPUT},
                                                                  {std::to_string(frames)}, [frames](const std::string& dir) {
                                                                      return PlayInto(dir, frames);
                                                                  });
        m_Dir = run.folder;
        return run.status;
    }
    static int PlayInto(const std::string& dir, int frames)
    {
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
            const std::string count = std::to_string(frames), shots = dir + "/shots", log = dir + "/player.log";
            const char* argv[] = {VELMO_PLAYER, VELMO_SAMPLE_BUNDLE, "--no-splash", "--headless", "--frames", count.c_str(), "--fixed-dt", "0.0166666667",
                                  "--screenshot-every", "100", "--screenshot-dir", shots.c_str(), "--input", VELMO_SAMPLE_INPUT,
                                  "--log", log.c_str(), "--draw-kept-frames-only", nullptr};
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
