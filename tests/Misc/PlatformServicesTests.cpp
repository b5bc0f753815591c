/*
 * Checks the display table, the string helpers, the startup clock and the crash handler through
 * their free functions. The state behind them is global, so the display and clock tests reset it
 * at both ends. The crash test finishes in a child process, because the handler stops the program
 * when called on the main thread.
 */
#include <gtest/gtest.h>

#include "Runtime/Misc/PlatformServices.h"

TEST(PlatformServicesTest, DisplayListKeepsEntriesOfDisplaysThatStay)
{
    ClearDisplayTable();
    int a, b, c, d;
    void* first[] = { &a, &b, &c };
    UpdateDisplayList(first, 3);
    EXPECT_TRUE(IsDisplayListChanged());
    SendDisplayListToScripts();
    EXPECT_FALSE(IsDisplayListChanged());
    // Display b is gone and d is new. The entries of a and c stay at 0 and 2, so an index keeps
    // meaning the same display, and d fills the gap at 1.
    void* second[] = { &a, &c, &d };
    UpdateDisplayList(second, 3);
    ASSERT_EQ(3, GetDisplayTableCount());
    EXPECT_EQ(&a, GetDisplayInfo(0)->connection);
    EXPECT_EQ(&d, GetDisplayInfo(1)->connection); // the new display takes the freed entry
    EXPECT_EQ(&c, GetDisplayInfo(2)->connection);
    EXPECT_EQ(nullptr, GetDisplayInfo(3));
    EXPECT_EQ(nullptr, GetDisplayInfo(-1));
    int more[9];
    void* many[9];
    for (int i = 0; i < 9; ++i)
        many[i] = &more[i];
    UpdateDisplayList(many, 9);
    EXPECT_EQ(kMaxDisplays, GetDisplayTableCount());
    UpdateDisplayList(nullptr, 0);
    EXPECT_EQ(nullptr, GetDisplayInfo(0));
    ClearDisplayTable();
}

TEST(PlatformServicesTest, StringHelpers)
{
    core::string text("MiXeD-Ünï 42");
    AsciiToLower(text);
    EXPECT_EQ(core::string("mixed-Ünï 42"), text);
    EXPECT_TRUE(StringEquals(core::string("ab"), ConstructStringFromBuffer("abc", 2, kMemString)));
    EXPECT_FALSE(StringEquals(core::string("ab"), core::string("abc")));
    EXPECT_TRUE(IsNotFlag(0));
    EXPECT_FALSE(IsNotFlag(1));
}

TEST(PlatformServicesTest, StartupClockStartsAtZeroAndRunsVirtually)
{
    ResetStartupClock();
    EXPECT_EQ(0.0, GetTimeSinceStartup());
    EXPECT_GE(GetTimeSinceStartup(), 0.0);
    SetVirtualClockStep(0.25);
    const double start = GetTimeSinceStartup();
    AdvanceVirtualClock();
    AdvanceVirtualClock();
    // Two steps of 0.25 move the clock by 0.5; with a virtual step set, reading the clock adds
    // nothing.
    EXPECT_EQ(start + 0.5, GetTimeSinceStartup());
    SetVirtualClockStep(0.0);
    EXPECT_GE(GetTimeSinceStartup(), start + 0.5); // the wall clock continues from there
    ResetStartupClock();
}

#include <thread>

#include "Runtime/Misc/CrashInformation.h"
#include "Runtime/Threads/CurrentThread.h"

TEST(CrashInformationTest, UnhandledExceptionOffTheMainThreadIsIgnoredAndOnItStops)
{
    // Makes this the main thread, which the handler's two outcomes below depend on, so it comes
    // before either call.
    SetMainThreadID();
    std::thread other([]() { NativeUnhandledExceptionHandler("E", "m", "s"); });
    other.join();
    EXPECT_FALSE(GetCrashInformation().crashed);
    SetCrashIdentityText(0, "GLES 3");
    SetCrashIdentityText(5, "ignored");
    EXPECT_STREQ("GLES 3", GetCrashInformation().identity[0]);
    SetCrashIdentityText(0, nullptr);
    EXPECT_EQ(nullptr, GetCrashInformation().identity[0]);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern accepts whatever the child process prints before it dies.
    EXPECT_DEATH(NativeUnhandledExceptionHandler("System.Exception", "boom", "at Main()"), "");
}
