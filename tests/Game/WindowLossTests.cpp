// The game in a window on the real clock, as a person plays it, when the
// window or its display goes away under it: destroyed by another program,
// its connection closed by the server, or the session that started it hung
// up. Each way saves first and ends the player with status 0, as closing
// the window does; Xlib's own handlers used to end it with status 1 and
// nothing saved. A window destroyed while the player waits for its events
// (as it does most of the time once hidden) has SDL send a wake-up to the
// dead window, whose error came only at SDL's shutdown, after it had put
// Xlib's fatal handler back: status 1 after the save.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tests/Game/GamePlayer.h"
#include "tests/Support/VirtualDisplay.h"

namespace fs = std::filesystem;

namespace
{
struct Loss
{
    const char* name;
    std::function<void(DisplayClient& client, unsigned long window, pid_t pid)> act;
    const char* logged; // what the player says it saw
    bool hiddenFirst;   // unmapped, and resting in the background, first
};

// The player's main thread blocks in a poll with a timeout: its wait for the
// window system's events (the other polls of that thread look without
// waiting). False when the kernel does not say.
bool WaitingForEvents(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string fds, count, timeout;
    if (!(in >> number >> fds >> count >> timeout))
        return false;
    const bool timed = std::stoul(timeout, nullptr, 16) != 0;
#ifdef SYS_poll
    if (number == SYS_poll)
        return timed;
#endif
    return number == SYS_ppoll && timed;
}

// Until the player has been seen waiting for events on several looks in a
// row (it has done with the start's work), or some seconds have gone; the
// last look was just now.
void WaitUntilResting(pid_t pid)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int seen = 0; std::chrono::steady_clock::now() < until;)
    {
        seen = WaitingForEvents(pid) ? seen + 1 : 0;
        if (seen == 5)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// True once the player has ended (not reaped: Wait reads its status).
bool Ended(pid_t pid)
{
    siginfo_t info = {};
    return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}
} // namespace

TEST(WindowLoss, EveryWayTheWindowOrItsDisplayGoesAwaySavesAndQuitsCleanly)
{
    if (access(kXvfbPath, X_OK) != 0)
        GTEST_SKIP() << "no Xvfb to open a window on (scripts/setup installs it)";
    VirtualDisplay display;
    ASSERT_TRUE(display.Start());
    DisplayClient client;
    ASSERT_TRUE(client.Open(display.Name()));
    const Loss losses[] = {
        {"the window destroyed by another client", [](DisplayClient& c, unsigned long w, pid_t) { c.Destroy(w); },
         "The window was destroyed; quitting", false},
        {"the hidden window destroyed by another client", [](DisplayClient& c, unsigned long w, pid_t) { c.Destroy(w); },
         "The window was destroyed; quitting", true},
        {"the connection closed by the server", [](DisplayClient& c, unsigned long w, pid_t) { c.KillClient(w); },
         "The connection to the display was lost; quitting", false},
        {"SIGHUP", [](DisplayClient&, unsigned long, pid_t p) { kill(p, SIGHUP); }, "Received signal 1, quitting", false},
    };
    for (const Loss& loss : losses)
    {
        SCOPED_TRACE(loss.name);
        GameHome home;
        GamePlayOptions options;
        options.bundle = VELMO_GAME_BUNDLE;
        options.frames = 1000000;
        options.fixedDt = 0.0;
        options.display = display.Name();
        GameRun run;
        const pid_t pid = home.Start(options, run);
        ASSERT_GT(pid, 0);
        // The first room has arrived (its window is up by then), so the
        // world has something to save.
        unsigned long window = 0;
        const auto start = std::chrono::steady_clock::now();
        while ((window == 0 || ReadFileText(run.out + "/player.log").find("LevelArrival: ") == std::string::npos) &&
               !Ended(pid) && std::chrono::steady_clock::now() - start < std::chrono::seconds(90))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (window == 0)
                window = client.FindPlayerWindow(pid);
        }
        if (window != 0 && loss.hiddenFirst && !Ended(pid))
        {
            client.Unmap(window);
            for (int waited = 0; !Ended(pid) && waited < 30000 &&
                                 ReadFileText(run.out + "/player.log").find("-> applicationDidEnterBackground()") == std::string::npos;
                 waited += 50)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Past the pause's save: the destroy comes while the player waits
            // for events, as a rested one mostly does.
            WaitUntilResting(pid);
        }
        if (window != 0 && !Ended(pid))
            loss.act(client, window, pid);
        for (int waited = 0; !Ended(pid) && waited < 60000; waited += 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!Ended(pid))
            kill(pid, SIGKILL);
        home.Wait(pid, run);
        ASSERT_NE(0u, window) << run.output;
        EXPECT_EQ(0, run.status) << run.output;
        EXPECT_TRUE(run.Logged(loss.logged)) << run.log;
        EXPECT_TRUE(run.Logged("-> applicationWillTerminate()")) << run.log;
        // One save after the loss, or after the hiding when the window was
        // hidden first: the quit's pause and quit save at one moment (the
        // file's time tells nothing: a state the file holds already is not
        // written again).
        size_t lost = run.log.find(loss.hiddenFirst ? "-> applicationWillResignActive()" : loss.logged);
        ASSERT_NE(std::string::npos, lost) << run.log;
        // A window taken away can reach the player first as hidden (its
        // pause saves) and then as gone, in one frame: the loss begins there.
        const size_t resigned = run.log.find("-> applicationWillResignActive()", run.log.find("LevelArrival: "));
        if (resigned < lost)
            lost = resigned;
        size_t saves = 0;
        for (size_t at = run.log.find("WorldRoot: saved at", lost); at != std::string::npos; at = run.log.find("WorldRoot: saved at", at + 1))
            ++saves;
        EXPECT_EQ(1u, saves) << run.log;
        EXPECT_TRUE(fs::exists(home.SavePath()));
    }
}
