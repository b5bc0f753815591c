#include "Platform/Shell/ShellDisplayLink.h"

#include <chrono>
#include <cmath>

double ShellMonotonicSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

ShellDisplayLink::ShellDisplayLink(ShellClock clock)
    : m_Clock(clock ? std::move(clock) : ShellClock(ShellMonotonicSeconds))
    , m_PreferredRate(0.0)
    , m_FixedStep(0.0)
    , m_Paused(false)
    , m_InTick(false)
    , m_DestroyedInTick(nullptr)
    , m_HasDeadline(false)
    , m_NextDeadline(0.0)
    , m_HasLastTick(false)
    , m_LastTickRealTime(0.0)
    , m_TickCount(0)
    , m_Time(0.0)
{
}

ShellDisplayLink::~ShellDisplayLink()
{
    if (m_DestroyedInTick != nullptr)
        *m_DestroyedInTick = true;
}

void ShellDisplayLink::SetPreferredFramesPerSecond(double rate)
{
    m_PreferredRate = (rate > 0.0 && std::isfinite(rate)) ? rate : 0.0;
    m_HasDeadline = false;
}

void ShellDisplayLink::SetPaused(bool paused)
{
    if (paused == m_Paused)
        return;
    m_Paused = paused;
    // The shell pauses the link around every frame's own work, from inside
    // the tick: that is frame time, not paused time, and the cadence holds.
    if (!paused && !m_InTick)
    {
        // Resume from now: no catch-up burst, paused time not counted.
        m_HasDeadline = false;
        if (m_HasLastTick)
            m_LastTickRealTime = m_Clock();
    }
}

double ShellDisplayLink::SecondsUntilNextTick() const
{
    if (m_Paused)
        return -1.0;
    if (m_PreferredRate <= 0.0 || !m_HasDeadline)
        return 0.0;
    const double remaining = m_NextDeadline - m_Clock();
    return remaining > 0.0 ? remaining : 0.0;
}

void ShellDisplayLink::PollTick()
{
    if (m_Paused)
        return;
    const double now = m_Clock();
    if (m_PreferredRate > 0.0)
    {
        const double period = 1.0 / m_PreferredRate;
        if (m_HasDeadline && now < m_NextDeadline)
            return;
        // Keep a steady cadence; after a long stall start over from now.
        if (!m_HasDeadline || now - m_NextDeadline >= period)
            m_NextDeadline = now + period;
        else
            m_NextDeadline += period;
        m_HasDeadline = true;
    }
    Tick(now);
}

void ShellDisplayLink::Tick(double now)
{
    double delta = 0.0;
    if (m_TickCount > 0)
        delta = m_FixedStep > 0.0 ? m_FixedStep : now - m_LastTickRealTime;
    if (delta < 0.0)
        delta = 0.0;
    m_LastTickRealTime = now;
    m_HasLastTick = true;
    m_Time += delta;
    ShellFrameTick tick;
    tick.frameIndex = m_TickCount;
    tick.time = m_Time;
    tick.deltaTime = delta;
    ++m_TickCount;
    if (!m_Callback)
        return;
    // The callback may destroy the link (the shell quitting inside a frame).
    bool destroyed = false;
    m_DestroyedInTick = &destroyed;
    m_InTick = true;
    m_Callback(tick);
    if (destroyed)
        return;
    m_InTick = false;
    m_DestroyedInTick = nullptr;
}
