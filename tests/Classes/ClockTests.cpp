// The game's local time of day and wall clock: set by --clock, moved by the
// virtual clock a step at a time, in the zone TZ names.
#include "Platform/Clock/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "Runtime/Misc/PlatformServices.h"

namespace
{
// The virtual clock and TZ for one test, then back to the process's own.
struct VirtualClockScope
{
    std::string savedZone;
    bool hadZone = false;

    explicit VirtualClockScope(const char* zone)
    {
        if (const char* z = std::getenv("TZ"))
            hadZone = true, savedZone = z;
        setenv("TZ", zone, 1);
        tzset();
        ResetStartupClock();
        SetVirtualClockStep(0.5);
        Clock::Reset();
    }
    ~VirtualClockScope()
    {
        ResetStartupClock();
        Clock::Reset();
        if (hadZone)
            setenv("TZ", savedZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};
} // namespace

TEST(Clock, TheSetTimeOfDayMovesWithTheVirtualClockAndCrossesTheHour)
{
    VirtualClockScope scope("UTC0");
    Clock::SetLocalTimeOfDay(15 * 3600 + 59 * 60 + 57);
    const double wall = Clock::WallSeconds();
    EXPECT_NEAR(57597.0, Clock::LocalTimeOfDay(), 1e-6);
    for (int frame = 0; frame < 6; ++frame)
        AdvanceVirtualClock();
    EXPECT_NEAR(57600.0, Clock::LocalTimeOfDay(), 1e-6);
    EXPECT_NEAR(3.0, Clock::WallSeconds() - wall, 1e-6);
    // Past midnight the time of day starts again from 0.
    Clock::SetLocalTimeOfDay(86399.0);
    AdvanceVirtualClock();
    AdvanceVirtualClock();
    AdvanceVirtualClock();
    EXPECT_NEAR(0.5, Clock::LocalTimeOfDay(), 1e-6);
}

TEST(Clock, LocalTimeIsTheWallClockInTheZoneTZNames)
{
    const struct
    {
        const char* zone;
        double offset;
    } zones[] = {{"UTC0", 0.0}, {"EAST-2", 7200.0}, {"WEST+5", -18000.0}};
    for (const auto& z : zones)
    {
        VirtualClockScope scope(z.zone);
        EXPECT_NEAR(z.offset, Clock::LocalSeconds() - Clock::WallSeconds(), 1e-6) << z.zone;
        // A time set in the zone reads back in it.
        Clock::SetLocalTimeOfDay(12 * 3600.0);
        EXPECT_NEAR(12 * 3600.0, Clock::LocalTimeOfDay(), 1e-6) << z.zone;
    }
}

TEST(Clock, OnlyAFullTimeOfDayParses)
{
    const struct
    {
        const char* text;
        bool ok;
        double seconds;
    } cases[] = {{"00:00:00", true, 0.0},   {"23:59:59", true, 86399.0}, {"15:00:30", true, 54030.0}, {"24:00:00", false, 0},
                 {"12:60:00", false, 0},    {"12:00:60", false, 0},      {"7:00:00", false, 0},      {"07:00", false, 0},
                 {"07:00:00 ", false, 0},   {"", false, 0},              {"-1:00:00", false, 0}};
    for (const auto& c : cases)
    {
        double seconds = -1.0;
        EXPECT_EQ(c.ok, Clock::ParseTimeOfDay(c.text, seconds)) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(c.seconds, seconds) << c.text;
        }
    }
    double unused = 0;
    EXPECT_FALSE(Clock::ParseTimeOfDay(nullptr, unused));
}
