/*
 * Checks a semaphore whose count stops at a cap and, when negative, gives the number of sleeping
 * waiters, first on one thread, then with two waiters and a controller.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "Runtime/Threads/CappedSemaphore.h"
#include "JobsTestSupport.h"

TEST(CappedSemaphore, SignalsNeverRaiseTheCountAboveTheCap)
{
    CappedSemaphore semaphore(3);
    semaphore.Signal(10);
    EXPECT_EQ(semaphore.GetCount(), 3);
    semaphore.Signal(1);
    EXPECT_EQ(semaphore.GetCount(), 3);
    // Three waits pass without sleeping.
    for (int i = 0; i < 3; ++i)
        semaphore.WaitForSignal();
    // What the signals added beyond the cap was dropped, not saved for later waits.
    EXPECT_EQ(semaphore.GetCount(), 0);
    // Zero and negative signals change nothing; were -4 added, the count would read as four
    // sleepers.
    semaphore.Signal(0);
    semaphore.Signal(-4);
    EXPECT_EQ(semaphore.GetCount(), 0);
}

TEST(CappedSemaphore, SignalWakesOnlyTheSleepersItsIncreaseReleases)
{
    CappedSemaphore semaphore(3);
    std::atomic<int> passed(0);
    auto body = [&](int index) {
        if (index < 2)
        {
            semaphore.WaitForSignal();
            passed.fetch_add(1);
            return;
        }
        // Controller: both sleepers are counted as -2 once they wait.
        while (semaphore.GetCount() != -2)
            ThreadSleep(0.001);
        // -2 + 1 = -1: one sleeper passes and the other stays counted.
        semaphore.Signal(1);
        while (passed.load() != 1)
            ThreadSleep(0.001);
        EXPECT_EQ(semaphore.GetCount(), -1);
        // -1 + 5 is capped at 3; the one remaining sleeper is released.
        semaphore.Signal(5);
        while (passed.load() != 2)
            ThreadSleep(0.001);
        EXPECT_EQ(semaphore.GetCount(), 3);
    };
    RunOnThreads(3, body);
    EXPECT_EQ(passed.load(), 2);
}
