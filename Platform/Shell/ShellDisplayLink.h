#pragma once
// The display link: calls a tick callback once per frame, paced by the
// clock alone, in a window as headless: a tick comes when the next deadline
// of the preferred frame rate has come (a preferred rate of 0 or below ticks
// on every pass, as fast as possible). A window's buffer swap is not relied
// on to wait for the display's refresh (a software rasterizer's or a
// virtual display's never does), so a frame that draws faster than its
// deadline waits in the run loop instead of drawing more; the run loop
// sleeps until SecondsUntilNextTick.
// Frame time: with a fixed step each tick advances time by exactly that
// step (runs repeat exactly); without one by the real time elapsed since the
// previous tick. Time spent paused is not counted, and resuming never
// produces a burst of catch-up ticks. A pause that begins and ends inside
// the tick callback (the shell guarding a frame's work) is not a pause of
// the link: the work's time counts and the cadence holds.
#include "Platform/Shell/ShellRunLoop.h"

#include <cstdint>
#include <functional>

struct ShellFrameTick
{
    uint64_t frameIndex; // 0 for the first tick
    double time;         // frame time of this tick, seconds since the first tick
    double deltaTime;    // time since the previous tick (0 for the first)
};

typedef std::function<void(const ShellFrameTick&)> ShellTickCallback;
typedef std::function<double()> ShellClock; // monotonic seconds

double ShellMonotonicSeconds();

class ShellDisplayLink : public ShellFrameSource
{
public:
    // A null clock uses ShellMonotonicSeconds.
    explicit ShellDisplayLink(ShellClock clock = ShellClock());
    ~ShellDisplayLink();

    void SetTickCallback(ShellTickCallback callback) { m_Callback = std::move(callback); }

    // Frames per second (<= 0: as fast as possible).
    void SetPreferredFramesPerSecond(double rate);
    double GetPreferredFramesPerSecond() const { return m_PreferredRate; }

    // A fixed virtual step in seconds (<= 0: real time).
    void SetFixedStep(double seconds) { m_FixedStep = seconds > 0.0 ? seconds : 0.0; }
    double GetFixedStep() const { return m_FixedStep; }

    void SetPaused(bool paused);
    bool IsPaused() const { return m_Paused; }

    uint64_t GetTickCount() const { return m_TickCount; }
    double GetTime() const { return m_Time; }

    void PollTick() override;
    double SecondsUntilNextTick() const override;

private:
    void Tick(double now);

    ShellClock m_Clock;
    ShellTickCallback m_Callback;
    double m_PreferredRate;
    double m_FixedStep;
    bool m_Paused;
    bool m_InTick;
    bool* m_DestroyedInTick; // set while the callback runs
    bool m_HasDeadline;
    double m_NextDeadline;
    bool m_HasLastTick;
    double m_LastTickRealTime;
    uint64_t m_TickCount;
    double m_Time;
};
