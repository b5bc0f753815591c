// The sample's frame presented into a window (through the window's OpenGL ES
// context, on an Xvfb display the benchmark starts) beside the same frame
// presented headless. Each figure is the player's time per frame: two runs
// of 30 and 150 frames on the virtual clock, their difference over 120
// frames, so start-up and shutdown cancel out. Without Xvfb the windowed
// figure is skipped.
#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/Support/VirtualDisplay.h"

namespace
{
// Seconds the player takes for `frames` frames, windowed on `display` or
// headless when it is empty; negative when it fails.
double RunPlayer(const std::string& display, int frames)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        unsetenv("WAYLAND_DISPLAY");
        if (display.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", display.c_str(), 1);
        const std::string count = std::to_string(frames);
        std::vector<const char*> argv = {VELMO_PLAYER, VELMO_SAMPLE_BUNDLE, "--no-splash", "--frames", count.c_str(), "--fixed-dt", "0.0166666667"};
        if (display.empty())
            argv.push_back("--headless");
        argv.push_back(nullptr);
        execv(VELMO_PLAYER, const_cast<char**>(argv.data()));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void PerFrame(benchmark::State& state, const std::string& display)
{
    for (auto _ : state)
    {
        const double shortRun = RunPlayer(display, 30);
        const double longRun = RunPlayer(display, 150);
        if (shortRun < 0.0 || longRun < 0.0)
        {
            state.SkipWithError("the player failed");
            return;
        }
        state.SetIterationTime((longRun - shortRun) / 120.0);
    }
}

void HeadlessFrame(benchmark::State& state)
{
    PerFrame(state, "");
}

void WindowedFrame(benchmark::State& state)
{
    VirtualDisplay display;
    if (access(kXvfbPath, X_OK) != 0 || !display.Start())
    {
        state.SkipWithError("no Xvfb");
        for (auto _ : state)
        {
        }
        return;
    }
    PerFrame(state, display.Name());
}
} // namespace

BENCHMARK(HeadlessFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(WindowedFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

VELMO_BENCH_MAIN();
