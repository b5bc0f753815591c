#pragma once
// Plays the sample bundle in the headless player on the virtual clock (1/60 s
// a frame) and reads back the log and the player's output. The particle,
// physics and 2D corner tests share it; VELMO_PLAYER and VELMO_SAMPLE_BUNDLE
// name the player and the built sample.
//
// The tests read one of two plays of the sample that every test process of
// the build shares (SharedResult.h, under VELMO_TEST_SHARED_DIR): kSampleFrames
// frames with a screenshot every 10, and the same frames drawn nowhere, for
// the checks that a run repeats (and does not depend on what is drawn). Both
// write the sound they mix. The screen is drawn only on the frames kept as
// screenshots (the others run everything else and give the same log, sound
// and screenshots): drawing every frame on the software rasteriser is most
// of a sanitized play's time.

#include <gtest/gtest.h>
#include "tests/Support/ChildSanitizer.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <map>
#include <vector>

#include "tests/Support/PlayerHome.h"
#include "tests/Support/SharedResult.h"

const int kSampleFrames = 320;
const int kSampleShotEvery = 10;

// Plays the sample headless into the folder: out.txt, player.log, its sound
// in audio.wav, shots/ (every `shotEvery` frames, none when 0) and the
// player's own home.
inline int PlaySampleInto(const std::string& dir, int frames, int shotEvery)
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
        const std::string count = std::to_string(frames), every = std::to_string(shotEvery), shots = dir + "/shots",
                          log = dir + "/player.log", wav = dir + "/audio.wav";
        std::vector<const char*> argv = {VELMO_PLAYER, VELMO_SAMPLE_BUNDLE, "--no-splash", "--headless", "--frames", count.c_str(),
                                         "--fixed-dt",  "0.0166666667", "--log", log.c_str(), "--audio-out", wav.c_str(),
                                         "--draw-kept-frames-only"};
        if (shotEvery > 0)
            argv.insert(argv.end(), {"--screenshot-every", every.c_str(), "--screenshot-dir", shots.c_str()});
        argv.push_back(nullptr);
        execv(VELMO_PLAYER, const_cast<char**>(argv.data()));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The shared play of the sample: drawn (a screenshot every kSampleShotEvery
// frames) or not; its folder and status.
inline VelmoTest::SharedResult SharedSamplePlay(bool drawn)
{
    const int every = drawn ? kSampleShotEvery : 0;
    return VelmoTest::MakeShared(VELMO_TEST_SHARED_DIR, drawn ? "sample-drawn" : "sample-undrawn", {VELMO_PLAYER, VELMO_SAMPLE_BUNDLE},
                                 {std::to_string(kSampleFrames), std::to_string(every)},
                                 [every](const std::string& dir) { return PlaySampleInto(dir, kSampleFrames, every); });
}

class SamplePlayerRun : public ::testing::Test
{
protected:
    // Names the shared play (drawn or not) run 'run'; its exit status.
    int Play(const std::string& run, bool drawn)
    {
        const VelmoTest::SharedResult play = SharedSamplePlay(drawn);
        m_Runs[run] = play.folder;
        return play.status;
    }
    // The folder of run 'run'.
    std::string RunDir(const std::string& run) const
    {
        const auto found = m_Runs.find(run);
        return found != m_Runs.end() ? found->second : std::string();
    }

    // The lines of a run's log that start with the prefix, in order.
    std::vector<std::string> LogLines(const std::string& run, const std::string& prefix = "") const
    {
        std::ifstream in(RunDir(run) + "/player.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    }

    // The start of what the player printed, for failure messages.
    std::string Output(const std::string& run) const
    {
        std::ifstream in(RunDir(run) + "/out.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str().substr(0, 4000);
    }

    std::map<std::string, std::string> m_Runs;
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
