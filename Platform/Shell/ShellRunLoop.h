#pragma once
// The application run loop. Work is done in passes; each pass, in order:
//   1. reads the flags raised from signal handlers (SIGTERM, SIGINT, SIGHUP) and the
//      memory-warning hook and turns them into lifecycle events;
//   2. pumps the platform's events (the window's event source);
//   3. delivers the queued lifecycle events, in the order they were posted;
//   4. runs the work that was queued before this pass began (work queued
//      during a pass always waits for the next one);
//   5. lets the frame source (the display link) tick;
//   6. waits for the next event or the next frame when nothing is queued.
// A quit request or a termination signal delivers kShellWillTerminate once;
// the pass that delivers it is the last one.
#include <cstdint>
#include <functional>
#include <vector>

enum ShellLifecycleEvent
{
    kShellDidBecomeActive,
    kShellWillResignActive,
    kShellDidEnterBackground,
    kShellWillEnterForeground,
    kShellDidReceiveMemoryWarning,
    kShellWillTerminate
};

const char* ShellLifecycleEventName(ShellLifecycleEvent event);

typedef std::function<void()> ShellTask;
typedef std::function<void(ShellLifecycleEvent)> ShellLifecycleCallback;

// Something that pumps platform events and can wait for them (the window).
class ShellEventSource
{
public:
    virtual ~ShellEventSource() {}
    virtual void PumpEvents() = 0;
    // Waits at most 'seconds' (0: no wait) for an event to arrive.
    virtual void WaitForEvents(double seconds) = 0;
};

// Something that may tick once per pass (the display link).
class ShellFrameSource
{
public:
    virtual ~ShellFrameSource() {}
    virtual void PollTick() = 0;
    // Seconds until the next tick is due; a negative value when none is
    // scheduled (paused), 0 when one is due now.
    virtual double SecondsUntilNextTick() const = 0;
};

class ShellRunLoop
{
public:
    ShellRunLoop();

    void PerformOnNextPass(ShellTask task);
    void SetLifecycleCallback(ShellLifecycleCallback callback) { m_Lifecycle = std::move(callback); }
    void SetEventSource(ShellEventSource* source) { m_EventSource = source; }
    void SetFrameSource(ShellFrameSource* source) { m_FrameSource = source; }

    // Activity and visibility as the platform reports them; only changes
    // post events (resign/become active, enter background/foreground).
    void SetApplicationActive(bool active);
    void SetApplicationInBackground(bool background);
    bool IsApplicationActive() const { return m_Active; }
    bool IsApplicationInBackground() const { return m_Background; }

    void PostLifecycleEvent(ShellLifecycleEvent event);
    void RequestQuit() { m_QuitRequested = true; }
    bool IsTerminated() const { return m_Terminated; }

    // One pass; false once the loop has terminated.
    bool RunPass();
    // Passes until termination.
    void Run();

    uint64_t GetPassIndex() const { return m_PassIndex; }

private:
    void ReadRaisedFlags();
    void DeliverLifecycleEvents();
    void WaitForWork();

    std::vector<ShellTask> m_Pending;
    std::vector<ShellLifecycleEvent> m_Events;
    ShellLifecycleCallback m_Lifecycle;
    ShellEventSource* m_EventSource;
    ShellFrameSource* m_FrameSource;
    uint64_t m_PassIndex;
    bool m_Active;
    bool m_Background;
    bool m_QuitRequested;
    bool m_Terminated;
};

// Installs SIGTERM, SIGINT and SIGHUP handlers that only set a flag the run loop
// reads at the start of each pass. Returns false (logged) when sigaction fails.
bool InstallShellTerminationSignalHandlers();
// The signal number last raised and not yet read by a run loop (0: none).
int PendingShellTerminationSignal();

// Linux sends no low-memory event: whoever watches memory (or a test) raises
// the memory warning here; safe to call from any thread or signal handler.
void RaiseShellMemoryWarning();
