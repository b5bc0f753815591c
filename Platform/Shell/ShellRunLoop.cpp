/*
 * Drives the application in passes, joining signals, platform events, lifecycle handlers, queued
 * tasks and frame ticks on the thread that calls Run. Signal handlers and RaiseShellMemoryWarning
 * only store into two global atomics; ReadRaisedFlags takes them at the next pass and turns them
 * into a queued event or a quit request. State changes go through the m_Events queue, and RunPass
 * empties it before tasks and the frame tick run. Once a pass has seen the quit request and
 * delivered termination, RunPass does nothing but return false, which ends Run.
 */
#include "Platform/Shell/ShellRunLoop.h"

#include "Runtime/Logging/LogAssert.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <thread>
#include <chrono>

namespace
{
    // Lock-free atomics are safe to touch from a signal handler.
    std::atomic<int> gTerminationSignal(0);
    std::atomic<int> gMemoryWarning(0);
    static_assert(std::atomic<int>::is_always_lock_free, "signal flags must be lock-free");

    void OnTerminationSignal(int signo)
    {
        // Logging or allocating is not allowed in a signal handler, so only the number is stored.
        // A second signal before the next pass replaces the first.
        gTerminationSignal.store(signo, std::memory_order_relaxed);
    }

    // The longest the loop sleeps when nothing is scheduled, so flags raised
    // by signals are seen promptly.
    const double kMaximumIdleWait = 0.05;
}

const char* ShellLifecycleEventName(ShellLifecycleEvent event)
{
    switch (event)
    {
        case kShellDidBecomeActive: return "didBecomeActive";
        case kShellWillResignActive: return "willResignActive";
        case kShellDidEnterBackground: return "didEnterBackground";
        case kShellWillEnterForeground: return "willEnterForeground";
        case kShellDidReceiveMemoryWarning: return "didReceiveMemoryWarning";
        case kShellWillTerminate: return "willTerminate";
    }
    // Reached only by a value that is none of the enumerators, so the result is never null.
    return "unknown";
}

bool InstallShellTerminationSignalHandlers()
{
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    // The flags stay zero from the memset, so SA_RESTART is off and a signal can cut a blocking
    // system call short with EINTR.
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // A hang-up (the terminal or the session that started the player went
    // away) ends the play as a termination request does: saved first.
    const int signals[] = { SIGTERM, SIGINT, SIGHUP };
    for (int signo : signals)
    {
        if (sigaction(signo, &action, nullptr) != 0)
        {
            char buffer[128];
            snprintf(buffer, sizeof(buffer), "Could not install the handler of signal %d: %s", signo, strerror(errno));
            ErrorString(buffer);
            return false;
        }
    }
    return true;
}

int PendingShellTerminationSignal()
{
    return gTerminationSignal.load(std::memory_order_relaxed);
}

void RaiseShellMemoryWarning()
{
    gMemoryWarning.store(1, std::memory_order_relaxed);
}

ShellRunLoop::ShellRunLoop()
    : m_EventSource(nullptr)
    , m_FrameSource(nullptr)
    , m_PassIndex(0)
    , m_Active(false)
    , m_Background(false)
    , m_QuitRequested(false)
    , m_Terminated(false)
{
}

void ShellRunLoop::PerformOnNextPass(ShellTask task)
{
    // An empty std::function throws when called, so it is not queued.
    if (task)
        m_Pending.push_back(std::move(task));
}

void ShellRunLoop::PostLifecycleEvent(ShellLifecycleEvent event)
{
    m_Events.push_back(event);
}

void ShellRunLoop::SetApplicationActive(bool active)
{
    if (active == m_Active)
        return;
    m_Active = active;
    PostLifecycleEvent(active ? kShellDidBecomeActive : kShellWillResignActive);
}

void ShellRunLoop::SetApplicationInBackground(bool background)
{
    if (background == m_Background)
        return;
    // Resigning comes first, so handlers see willResignActive before didEnterBackground. Coming
    // back posts only willEnterForeground; becoming active is a separate call.
    if (background)
        SetApplicationActive(false);
    m_Background = background;
    PostLifecycleEvent(background ? kShellDidEnterBackground : kShellWillEnterForeground);
}

void ShellRunLoop::ReadRaisedFlags()
{
    // Reading and clearing in one step means that a warning raised in between is kept for the next
    // pass. Several warnings before one pass become a single event.
    if (gMemoryWarning.exchange(0, std::memory_order_relaxed) != 0)
        PostLifecycleEvent(kShellDidReceiveMemoryWarning);
    const int signo = gTerminationSignal.exchange(0, std::memory_order_relaxed);
    if (signo != 0)
    {
        char buffer[64];
        snprintf(buffer, sizeof(buffer), "Received signal %d, quitting", signo);
        LogString(buffer);
        m_QuitRequested = true;
    }
}

void ShellRunLoop::DeliverLifecycleEvents()
{
    // Handlers may post further events; they are delivered in this pass too.
    for (size_t i = 0; i < m_Events.size(); ++i)
    {
        // Taken by value, because a handler that posts another event can make the vector
        // reallocate.
        const ShellLifecycleEvent event = m_Events[i];
        if (m_Lifecycle)
            m_Lifecycle(event);
    }
    m_Events.clear();
}

bool ShellRunLoop::RunPass()
{
    if (m_Terminated)
        return false;
    ++m_PassIndex;

    // Taken before events are pumped and handlers run, so a task queued by those, or by another
    // task, lands in the emptied m_Pending and waits for the next pass.
    std::vector<ShellTask> tasks;
    tasks.swap(m_Pending);

    ReadRaisedFlags();
    if (m_EventSource)
        m_EventSource->PumpEvents();
    // A quit requested later in the pass, by a lifecycle handler, a task or the tick, is acted on
    // here in the next one.
    if (m_QuitRequested)
    {
        // Nothing more runs: the terminate handler is the last word.
        if (m_Active)
        {
            m_Active = false;
            PostLifecycleEvent(kShellWillResignActive);
        }
        PostLifecycleEvent(kShellWillTerminate);
        DeliverLifecycleEvents();
        m_Terminated = true;
        // The tasks taken at the start of this pass are dropped unrun as well.
        m_Pending.clear();
        return false;
    }
    DeliverLifecycleEvents();

    for (ShellTask& task : tasks)
        task();

    if (m_FrameSource)
        m_FrameSource->PollTick();

    WaitForWork();
    return true;
}

void ShellRunLoop::WaitForWork()
{
    // Anything left by this pass must be handled at once, so the loop does not sleep on it.
    if (!m_Pending.empty() || !m_Events.empty() || m_QuitRequested)
        return;
    double wait = kMaximumIdleWait;
    if (m_FrameSource)
    {
        // A tick due in 0.016 s shortens the wait to 0.016; one due in 0.2 s, or a negative value
        // for none, leaves it at 0.05; 0 skips the wait.
        const double untilTick = m_FrameSource->SecondsUntilNextTick();
        if (untilTick >= 0.0 && untilTick < wait)
            wait = untilTick;
    }
    if (wait <= 0.0)
        return;
    if (m_EventSource)
        m_EventSource->WaitForEvents(wait);
    else
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

void ShellRunLoop::Run()
{
    while (RunPass())
    {
    }
}
