#include "Platform/Shell/ShellDisplayLink.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    struct FakeClock
    {
        double now = 100.0;
        ShellClock Get() { return [this] { return now; }; }
    };
}

TEST(ShellDisplayLink, FixedStepAsFastAsPossibleTicksEveryPassWithExactTime)
{
    FakeClock clock;
    ShellDisplayLink link(clock.Get());
    link.SetFixedStep(0.02);
    std::vector<ShellFrameTick> ticks;
    link.SetTickCallback([&](const ShellFrameTick& t) { ticks.push_back(t); });
    for (int i = 0; i < 50; ++i)
        link.PollTick(); // real time never moves: the virtual step alone counts
    ASSERT_EQ(50u, ticks.size());
    EXPECT_EQ(0u, ticks[0].frameIndex);
    EXPECT_DOUBLE_EQ(0.0, ticks[0].time);
    EXPECT_DOUBLE_EQ(0.02, ticks[1].deltaTime);
    EXPECT_NEAR(49 * 0.02, ticks.back().time, 1e-9);
    EXPECT_EQ(0.0, link.SecondsUntilNextTick());
}

TEST(ShellDisplayLink, TargetRatePacesTicksAndPauseStopsThem)
{
    FakeClock clock;
    ShellDisplayLink link(clock.Get());
    link.SetPreferredFramesPerSecond(8.0);
    int ticks = 0;
    link.SetTickCallback([&](const ShellFrameTick&) { ++ticks; });
    // Polled every 1/64 s (exact in binary): a tick every eighth poll, frame
    // time the real time elapsed between the first and the last tick.
    for (int i = 0; i < 100; ++i)
    {
        link.PollTick();
        clock.now += 1.0 / 64.0;
    }
    EXPECT_EQ(13, ticks);
    EXPECT_DOUBLE_EQ(96.0 / 64.0, link.GetTime());
    EXPECT_GT(link.SecondsUntilNextTick(), 0.0);

    link.SetPaused(true);
    EXPECT_LT(link.SecondsUntilNextTick(), 0.0);
    for (int i = 0; i < 100; ++i)
    {
        link.PollTick();
        clock.now += 1.0 / 64.0;
    }
    EXPECT_EQ(13, ticks);
    // Resuming after a long pause: one tick now, paused time not counted.
    link.SetPaused(false);
    link.PollTick();
    link.PollTick();
    EXPECT_EQ(14, ticks);
    EXPECT_DOUBLE_EQ(96.0 / 64.0, link.GetTime());
}

TEST(ShellDisplayLink, APauseInsideTheTickCountsTheFramesWorkAndKeepsTheCadence)
{
    // The shell pauses the link around each frame's work, from inside the
    // tick. That work is frame time: the link's time follows the real
    // clock, and the target rate still paces the ticks.
    struct Case { double rate; int minTicks, maxTicks; };
    const Case cases[] = { { 8.0, 7, 9 }, { 0.0, 100, 100 } };
    for (const Case& c : cases)
    {
        FakeClock clock;
        ShellDisplayLink link(clock.Get());
        link.SetPreferredFramesPerSecond(c.rate);
        std::vector<double> tickedAt;
        link.SetTickCallback([&](const ShellFrameTick&) {
            tickedAt.push_back(clock.now);
            link.SetPaused(true);
            clock.now += 1.0 / 128.0; // the frame's own work
            link.SetPaused(false);
        });
        for (int i = 0; i < 100; ++i)
        {
            link.PollTick();
            clock.now += 1.0 / 128.0;
        }
        EXPECT_GE((int)tickedAt.size(), c.minTicks) << c.rate;
        EXPECT_LE((int)tickedAt.size(), c.maxTicks) << c.rate;
        EXPECT_DOUBLE_EQ(tickedAt.back() - tickedAt.front(), link.GetTime()) << c.rate;
        EXPECT_FALSE(link.IsPaused());
    }
}

TEST(ShellDisplayLink, ALinkDestroyedInsideItsTickIsNotTouchedAgain)
{
    FakeClock clock;
    struct State { ShellDisplayLink* link; int ticks; } state = { new ShellDisplayLink(clock.Get()), 0 };
    state.link->SetTickCallback([s = &state](const ShellFrameTick&) {
        // The callback goes with the link: nothing of it is read after this.
        State* kept = s;
        ShellDisplayLink* link = kept->link;
        kept->link = nullptr;
        ++kept->ticks;
        delete link;
    });
    state.link->PollTick(); // AddressSanitizer reports the link touched after the delete
    EXPECT_EQ(1, state.ticks);
    EXPECT_EQ(nullptr, state.link);
}
