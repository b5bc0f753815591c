// The player with --audio-out: the sample bundle's looping tone at half
// volume, mixed on the virtual clock into a WAV file, the same every run.
#include <gtest/gtest.h>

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

namespace
{
int RunPlayer(const std::string& wav, const std::string& log)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        const char* argv[] = {VELMO_PLAYER, VELMO_AUDIO_SAMPLE, "--headless", "--frames", "30", "--fixed-dt", "0.02",
                              "--audio-out", wav.c_str(), nullptr};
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
} // namespace

TEST(AudioPlayer, WritesTheSampleToneToTheSameWavEveryRun)
{
    char pattern[] = "/tmp/velmo_audio_player_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    std::vector<char> runs[2];
    for (int run = 0; run < 2; ++run)
    {
        const std::string wav = dir + "/run" + std::to_string(run) + ".wav";
        const std::string log = dir + "/run" + std::to_string(run) + ".log";
        ASSERT_EQ(RunPlayer(wav, log), 0) << std::string(ReadAll(log).data(), ReadAll(log).size());
        runs[run] = ReadAll(wav);
    }
    (void)std::system(("rm -rf '" + dir + "'").c_str());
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
