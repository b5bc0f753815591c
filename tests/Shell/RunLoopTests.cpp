/*
 * Drives a ShellRunLoop by hand, one RunPass at a time, and checks the order of the lifecycle
 * events and queued work it produces. Activity, background, quit, memory-warning and signal calls
 * go in; the names of the events sent to the lifecycle callback come out in a list compared as a
 * whole.
 */
#include "Platform/Shell/ShellRunLoop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace
{
    struct Recorder
    {
        std::vector<std::string> log;
        // The callback keeps a pointer to this Recorder, so it must stay in place while the loop
        // can send events.
        void Attach(ShellRunLoop& loop)
        {
            loop.SetLifecycleCallback([this](ShellLifecycleEvent e) { log.push_back(ShellLifecycleEventName(e)); });
        }
    };
}

TEST(ShellRunLoop, WorkQueuedDuringAPassRunsOnTheNextPass)
{
    ShellRunLoop loop;
    std::vector<std::string> order;
    // A start-up phase queued from the first activation runs one pass later,
    // and work it queues waits one pass more.
    loop.SetLifecycleCallback([&](ShellLifecycleEvent e) {
        order.push_back(std::string("event:") + ShellLifecycleEventName(e));
        if (e == kShellDidBecomeActive)
            loop.PerformOnNextPass([&] {
                order.push_back("start@" + std::to_string(loop.GetPassIndex()));
                loop.PerformOnNextPass([&] { order.push_back("after@" + std::to_string(loop.GetPassIndex())); });
            });
    });
    loop.PerformOnNextPass([&] { order.push_back("launch@" + std::to_string(loop.GetPassIndex())); });
    loop.SetApplicationActive(true);
    loop.SetApplicationActive(true); // no second event

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(loop.RunPass());
    // The activation event comes straight from SetApplicationActive, before any pass, so it
    // precedes the launch work queued earlier.
    const std::vector<std::string> expected = { "event:didBecomeActive", "launch@1", "start@2", "after@3" };
    EXPECT_EQ(expected, order);
}

TEST(ShellRunLoop, BackgroundResignsFirstAndQuitEndsWithTerminate)
{
    ShellRunLoop loop;
    Recorder recorder;
    recorder.Attach(loop);
    loop.SetApplicationActive(true);
    loop.SetApplicationInBackground(true);
    loop.SetApplicationInBackground(false);
    // Returning to the foreground does not activate by itself; this call brings the second
    // didBecomeActive.
    loop.SetApplicationActive(true);
    ASSERT_TRUE(loop.RunPass());
    bool ranQueued = false;
    loop.PerformOnNextPass([&] { ranQueued = true; });
    loop.RequestQuit();
    EXPECT_FALSE(loop.RunPass());
    // A further pass still returns false and sends no second willTerminate. The work queued before
    // the quit is dropped, not run.
    EXPECT_FALSE(loop.RunPass());
    EXPECT_TRUE(loop.IsTerminated());
    EXPECT_FALSE(ranQueued);
    const std::vector<std::string> expected = { "didBecomeActive", "willResignActive", "didEnterBackground", "willEnterForeground",
                                                "didBecomeActive", "willResignActive", "willTerminate" };
    EXPECT_EQ(expected, recorder.log);
}

TEST(ShellRunLoop, RaisedSignalAndMemoryWarningBecomeLifecycleEvents)
{
    // Must come before raise below, as the default action of these signals ends the process.
    ASSERT_TRUE(InstallShellTerminationSignalHandlers());
    ShellRunLoop loop;
    Recorder recorder;
    recorder.Attach(loop);

    RaiseShellMemoryWarning();
    ASSERT_TRUE(loop.RunPass());
    ASSERT_TRUE(loop.RunPass()); // the warning is delivered once

    for (int signo : { SIGTERM, SIGINT, SIGHUP })
    {
        ShellRunLoop other;
        Recorder otherRecorder;
        otherRecorder.Attach(other);
        ASSERT_EQ(0, raise(signo)); // the handler only sets the flag
        EXPECT_EQ(signo, PendingShellTerminationSignal());
        // The pass takes the pending signal and resets it to 0, so the next loop starts without
        // one. This loop was never active, so willTerminate comes without willResignActive.
        EXPECT_FALSE(other.RunPass());
        EXPECT_EQ(0, PendingShellTerminationSignal());
        EXPECT_EQ(std::vector<std::string>{ "willTerminate" }, otherRecorder.log);
    }
    EXPECT_EQ(std::vector<std::string>{ "didReceiveMemoryWarning" }, recorder.log);
}
