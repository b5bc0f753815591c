/*
 * Runs a wall clock on the start-up clock: system time and zone are read once into a shared base,
 * and later readings add the start-up time elapsed since. Changes to the system clock go unseen
 * until the time of day is set or the base is reset.
 */
#include "Platform/Clock/Clock.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "Runtime/Misc/PlatformServices.h"

namespace Clock
{
namespace
{
// The clocks' readings at one moment of the start-up clock.
struct Base
{
    bool taken = false;
    double wall = 0.0;        // UTC seconds
    double zoneOffset = 0.0;  // local minus UTC, seconds
    double startup = 0.0;     // the start-up clock then
};

std::mutex gLock;
Base gBase;

// The caller holds gLock, as this writes the shared base.
void TakeFromSystem(Base& base)
{
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    // localtime_r need not load the zone settings itself.
    tzset();
    tm local = {};
    localtime_r(&now.tv_sec, &local);
    base.wall = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    base.zoneOffset = static_cast<double>(local.tm_gmtoff);
    base.startup = GetTimeSinceStartup();
    base.taken = true;
}

// The wall clock now, in UTC seconds, and the zone offset.
Base Current()
{
    std::lock_guard<std::mutex> hold(gLock);
    if (!gBase.taken)
        TakeFromSystem(gBase);
    Base now = gBase;
    now.wall += GetTimeSinceStartup() - gBase.startup;
    return now;
}
} // namespace

double WallSeconds() { return Current().wall; }

double LocalSeconds()
{
    const Base now = Current();
    return now.wall + now.zoneOffset;
}

double LocalTimeOfDay()
{
    // fmod keeps the sign, so -3600 stays -3600 and then becomes 82800.
    const double t = std::fmod(LocalSeconds(), 86400.0);
    return t < 0.0 ? t + 86400.0 : t;
}

void SetLocalTimeOfDay(double seconds)
{
    std::lock_guard<std::mutex> hold(gLock);
    TakeFromSystem(gBase);
    const double local = gBase.wall + gBase.zoneOffset;
    // Keeps the system's local date: at local 200000 midnight is 172800, so setting 3600 gives
    // local 176400.
    const double midnight = std::floor(local / 86400.0) * 86400.0;
    gBase.wall = midnight + seconds - gBase.zoneOffset;
}

bool ParseTimeOfDay(const char* text, double& seconds)
{
    if (!text)
        return false;
    int h = 0, m = 0, s = 0, used = 0;
    // %2d also accepts one digit; the length check turns away 7:05:00.
    if (std::sscanf(text, "%2d:%2d:%2d%n", &h, &m, &s, &used) != 3 || text[used] != '\0' || used != 8)
        return false;
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return false;
    seconds = h * 3600.0 + m * 60.0 + s;
    return true;
}

void Reset()
{
    std::lock_guard<std::mutex> hold(gLock);
    // Drops a set time too; the next reading takes the system's.
    gBase = Base();
}
} // namespace Clock
