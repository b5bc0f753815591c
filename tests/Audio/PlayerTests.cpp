// The player with --audio-out: the tone bundle's looping tone at half
// volume, and the sample room's sound (a filtered loop through a low-passed
// mixer group, a moving 3D source, cued chimes and a snapshot transition),
// mixed on the virtual clock into WAV files, the same every run.
#include <gtest/gtest.h>
#include "tests/Support/ChildSanitizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/Dynamics/Player/SamplePlayerRun.h"

namespace
{
int RunPlayer(const char* bundle, const char* frames, const char* dt, const std::string& wav, const std::string& log)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        setenv("ASAN_OPTIONS", VelmoTest::ChildAsanOptions().c_str(), 1);
        // A home of the run's own: the persistent data and preferences of
        // other tests' players (and earlier runs) are not its inputs.
        const std::string home = log + ".home";
        for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            setenv(variable, (home + "/" + variable).c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        const char* argv[] = {VELMO_PLAYER, bundle, "--no-splash", "--headless", "--frames", frames, "--fixed-dt", dt, "--audio-out", wav.c_str(), nullptr};
        execv(VELMO_PLAYER, const_cast<char* const*>(argv));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// Two runs of the bundle into WAV files; their bytes, with the first run's log.
void RunTwice(const char* bundle, const char* frames, const char* dt, std::vector<char> (&runs)[2], std::string& firstLog)
{
    char pattern[] = "/tmp/velmo_audio_player_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    for (int run = 0; run < 2; ++run)
    {
        const std::string wav = dir + "/run" + std::to_string(run) + ".wav";
        const std::string log = dir + "/run" + std::to_string(run) + ".log";
        const int status = RunPlayer(bundle, frames, dt, wav, log);
        const std::vector<char> text = ReadAll(log);
        ASSERT_EQ(status, 0) << std::string(text.data(), text.size());
        if (run == 0)
            firstLog.assign(text.data(), text.size());
        runs[run] = ReadAll(wav);
    }
    (void)std::system(("rm -rf '" + dir + "'").c_str());
}
} // namespace

// The sample's two shared plays (drawn and not) mix the same bytes.
TEST(AudioPlayer, TheSampleRoomWritesItsSoundTheSameEveryRun)
{
    const VelmoTest::SharedResult drawn = SharedSamplePlay(true), undrawn = SharedSamplePlay(false);
    const std::vector<char> log = ReadAll(drawn.folder + "/player.log");
    ASSERT_EQ(0, drawn.status) << std::string(log.data(), log.size());
    ASSERT_EQ(0, undrawn.status) << std::string(log.data(), log.size());
    const std::vector<char> runs[2] = {ReadAll(drawn.folder + "/audio.wav"), ReadAll(undrawn.folder + "/audio.wav")};
    // 320 frames of 1/60 s: 5 1/3 s at 48 kHz, in whole blocks of 1024 frames.
    static_assert(kSampleFrames == 320, "the mix's length below");
    const size_t blocks = (256000 + 1023) / 1024;
    ASSERT_EQ(runs[0].size(), 44 + blocks * 1024 * 4);
    EXPECT_TRUE(runs[0] == runs[1]) << "two runs mix the same bytes";
    const int16_t* s = reinterpret_cast<const int16_t*>(runs[0].data() + 44);
    const size_t count = blocks * 1024 * 2;
    int peak = 0;
    double energy = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        peak = std::max(peak, std::abs(int(s[i])));
        energy += double(s[i]) * s[i];
    }
    EXPECT_LT(peak, 32767) << "nothing reaches full scale";
    const double dbfs = 10.0 * std::log10(energy / double(count) / (32768.0 * 32768.0));
    EXPECT_GT(dbfs, -40.0);
    // The cues land on their frames, whenever the second scene arrives.
    const std::string text(log.data(), log.size());
    for (const char* line : {"AudioCue: cue 1 at frame 30", "AudioCue: cue 2 at frame 120", "AudioCue: snapshot transition at frame 150",
                             "AudioCue: cue 3 at frame 210"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(AudioPlayer, WritesTheSampleToneToTheSameWavEveryRun)
{
    std::vector<char> runs[2];
    std::string log;
    RunTwice(VELMO_AUDIO_SAMPLE, "30", "0.02", runs, log);
    // 30 frames of 0.02 s: 0.6 s, mixed in whole blocks of 1024 frames, stereo 16-bit.
    const size_t blocks = (28800 + 1023) / 1024;
    ASSERT_EQ(runs[0].size(), 44 + blocks * 1024 * 4);
    EXPECT_EQ(std::memcmp(runs[0].data(), "RIFF", 4), 0);
    EXPECT_TRUE(runs[0] == runs[1]);
    // Frame i holds the 440 Hz tone of amplitude 0.5 at volume 0.5, centred.
    const int16_t* s = reinterpret_cast<const int16_t*>(runs[0].data() + 44);
    for (int i : {0, 1, 25, 109, 20000})
    {
        const double tone = std::lrint(0.5 * std::sin(2.0 * M_PI * 440.0 * i / 48000.0) * 32768.0) / 32768.0;
        const double expected = 0.5 * std::sqrt(0.5) * tone * 32767.0;
        EXPECT_NEAR(s[2 * i], expected, 1.0) << i;
        EXPECT_EQ(s[2 * i], s[2 * i + 1]) << i;
    }
}
