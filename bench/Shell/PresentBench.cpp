// The sample's frame presented into a window (through the window's OpenGL ES
// context, on an Xvfb display the benchmark starts) beside the same frame
// presented headless. Each figure is the player's time per frame: two runs
// of 30 and 150 frames on the virtual clock, their difference over 120
// frames, so start-up and shutdown cancel out. Without Xvfb the windowed
// figure is skipped.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const char* const kXvfb = "/usr/bin/Xvfb";

class VirtualDisplay
{
public:
    bool Start()
    {
        int fds[2];
        if (access(kXvfb, X_OK) != 0 || pipe(fds) != 0)
            return false;
        m_Pid = fork();
        if (m_Pid == 0)
        {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            execl(kXvfb, kXvfb, "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr);
            _exit(127);
        }
        close(fds[1]);
        char buffer[16] = {};
        ssize_t got = 0, n;
        while (got < ssize_t(sizeof(buffer)) - 1 && (n = read(fds[0], buffer + got, sizeof(buffer) - 1 - got)) > 0)
        {
            got += n;
            if (buffer[got - 1] == '\n')
                break;
        }
        close(fds[0]);
        if (got <= 0)
            return false;
        m_Name = ":" + std::string(buffer, buffer[got - 1] == '\n' ? got - 1 : got);
        return true;
    }
    ~VirtualDisplay()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    const std::string& Name() const { return m_Name; }

private:
    pid_t m_Pid = -1;
    std::string m_Name;
};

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
    if (!display.Start())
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

BENCHMARK_MAIN();
