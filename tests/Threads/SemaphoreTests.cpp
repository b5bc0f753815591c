#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <vector>

#include "Runtime/Threads/Semaphore.h"

namespace
{
// Polls until the condition holds; false after the given seconds (a hang
// guard, not a measure: every condition here holds within milliseconds, or
// within a second or two for the stress test on a loaded machine).
template<class Condition>
bool Eventually(Condition condition, int seconds = 10)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Threads that each wait once and count themselves when they pass.
struct Sleepers
{
    Semaphore& semaphore;
    std::atomic<int> entered{0};
    std::atomic<int> passed{0};
    std::vector<std::thread> threads;

    Sleepers(Semaphore& s, int count) : semaphore(s)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back([this] {
                entered.fetch_add(1);
                semaphore.WaitForSignal();
                passed.fetch_add(1);
            });
    }

    // A test that failed may leave sleepers that a lost wake-up keeps
    // asleep: they are let through one signal at a time (for a while), so
    // that the failure is reported instead of hanging in the joins.
    ~Sleepers()
    {
        const int count = static_cast<int>(threads.size());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (passed.load() < count && std::chrono::steady_clock::now() < deadline)
        {
            semaphore.Signal(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (std::thread& t : threads)
            t.join();
    }
};

void IgnoreSignal(int)
{
}
} // namespace

TEST(Semaphore, SignalOfNReleasesAtMostNSleepersAndCountsTheRest)
{
    struct Case { int waiters; int signals; };
    // The larger cases wake more threads than there are processors.
    const Case cases[] = {{1, 1}, {4, 1}, {4, 3}, {3, 3}, {2, 5}, {7, 7}, {0, 4}, {16, 16}, {16, 11}, {12, 20}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.waiters << " waiters, Signal (" << c.signals << ")");
        Semaphore semaphore;
        Sleepers sleepers(semaphore, c.waiters);
        ASSERT_TRUE(Eventually([&] { return semaphore.GetWaiterCount() == c.waiters; }));

        semaphore.Signal(c.signals);
        const int released = c.signals < c.waiters ? c.signals : c.waiters;
        ASSERT_TRUE(Eventually([&] { return sleepers.passed.load() == released; }));
        // Given time, no further sleeper slips through, and the signals that
        // found no sleeper stay counted for the next waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(sleepers.passed.load(), released);
        EXPECT_EQ(semaphore.GetCount(), c.signals - released);
        EXPECT_TRUE(Eventually([&] { return semaphore.GetWaiterCount() == c.waiters - released; }));

        for (int i = released; i < c.signals; ++i)
            EXPECT_TRUE(semaphore.TryWaitForSignal());
        EXPECT_FALSE(semaphore.TryWaitForSignal());
        semaphore.Signal(c.waiters - released);
    }
}

TEST(Semaphore, SignalsReleaseExactlyTheirCountWhetherWaitersWatchOrSleep)
{
    // A wait watches the count for a while before it sleeps. The signal
    // comes at different moments after the waits began: some waiters still
    // watch, some are asleep, some in between. Whatever the mix, a Signal
    // (n) lets exactly n waiters through, and the others end up counted as
    // sleepers again, so that the next signal still wakes them.
    struct Case { int waiters; int signals; int delayMicroseconds; };
    const Case cases[] = {{3, 1, 0}, {3, 2, 5}, {4, 2, 20}, {4, 3, 35}, {6, 3, 50}, {6, 5, 100}, {8, 4, 30}, {2, 1, 2000}};
    for (const Case& c : cases)
    {
        for (int round = 0; round < 5; ++round)
        {
            SCOPED_TRACE(testing::Message() << c.waiters << " waiters, Signal (" << c.signals << ") after "
                                            << c.delayMicroseconds << " us, round " << round);
            Semaphore semaphore;
            Sleepers sleepers(semaphore, c.waiters);
            // Watched closely: a poll with sleeps would miss the watching.
            const auto entryDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (sleepers.entered.load() < c.waiters && std::chrono::steady_clock::now() < entryDeadline)
                std::this_thread::yield();
            const auto signalAt = std::chrono::steady_clock::now() + std::chrono::microseconds(c.delayMicroseconds);
            while (std::chrono::steady_clock::now() < signalAt)
                std::this_thread::yield();
            semaphore.Signal(c.signals);
            ASSERT_TRUE(Eventually([&] { return sleepers.passed.load() == c.signals; }));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_EQ(sleepers.passed.load(), c.signals);
            EXPECT_EQ(semaphore.GetCount(), 0);
            EXPECT_TRUE(Eventually([&] { return semaphore.GetWaiterCount() == c.waiters - c.signals; }));
            semaphore.Signal(c.waiters - c.signals);
            EXPECT_TRUE(Eventually([&] { return sleepers.passed.load() == c.waiters; }));
        }
    }
}

TEST(Semaphore, WaitsAfterSignalsPassWithoutSleeping)
{
    Semaphore semaphore;
    semaphore.Signal(2);
    semaphore.Signal(1);
    semaphore.Signal(0);
    semaphore.Signal(-3);
    EXPECT_EQ(semaphore.GetCount(), 3);
    // On this thread: a wait that slept would never return.
    for (int i = 0; i < 3; ++i)
        semaphore.WaitForSignal();
    EXPECT_EQ(semaphore.GetCount(), 0);
    EXPECT_EQ(semaphore.GetWaiterCount(), 0);
    EXPECT_FALSE(semaphore.TryWaitForSignal());
}

TEST(Semaphore, AnInterruptedWaitKeepsWaiting)
{
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = &IgnoreSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: the sleep returns with EINTR
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    Semaphore semaphore;
    {
        Sleepers sleeper(semaphore, 1);
        ASSERT_TRUE(Eventually([&] { return semaphore.GetWaiterCount() == 1; }));
        for (int i = 0; i < 5; ++i)
        {
            pthread_kill(sleeper.threads[0].native_handle(), SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(Eventually([&] { return semaphore.GetWaiterCount() == 1; }));
        EXPECT_EQ(sleeper.passed.load(), 0);
        semaphore.Signal();
        EXPECT_TRUE(Eventually([&] { return sleeper.passed.load() == 1; }));
    }
    EXPECT_EQ(semaphore.GetCount(), 0);
    sigaction(SIGUSR1, &previous, nullptr);
}

TEST(Semaphore, OneLargeSignalReachesEverySleeperWhileOthersTakeCounts)
{
    // One Signal releases a dozen sleepers while a thief takes counts
    // without ever sleeping, so that woken threads find counts gone under
    // them. Every count is taken by someone, and no sleeper stays asleep
    // while a count is left.
    const int kSleepers = 12;
    const int kStolen = 4;
    bool allPassed = true;
    for (int round = 0; round < 20 && allPassed; ++round)
    {
        SCOPED_TRACE(testing::Message() << "round " << round);
        Semaphore semaphore;
        std::atomic<int> stolen{0};
        std::atomic<bool> signalled{false};
        {
            Sleepers sleepers(semaphore, kSleepers);
            std::thread thief([&] {
                while (!signalled.load())
                    std::this_thread::yield();
                while (stolen.load() < kStolen)
                    if (semaphore.TryWaitForSignal())
                        stolen.fetch_add(1);
            });
            // Not asserted: a failure here must still reach the joins.
            EXPECT_TRUE(Eventually([&] { return semaphore.GetWaiterCount() == kSleepers; }));
            signalled.store(true);
            semaphore.Signal(kSleepers + kStolen);
            thief.join();
            allPassed = Eventually([&] { return sleepers.passed.load() == kSleepers; });
            EXPECT_TRUE(allPassed) << sleepers.passed.load() << " sleepers passed, " << semaphore.GetCount()
                                   << " counts left with " << semaphore.GetWaiterCount() << " waiters";
        }
        EXPECT_EQ(stolen.load(), kStolen);
    }
}

TEST(Semaphore, ManyThreadsSignallingAndWaitingLoseNoCount)
{
    // Producers signal in steps of 1 and 3; consumers take every signal but
    // a surplus, sleeping whenever they are ahead. A lost wake-up leaves a
    // consumer asleep (the watch below fails the test instead of hanging
    // it); a lost or doubled count shows in the surplus.
    const int kProducers = 4;
    const int kConsumers = 4;
    const int kStepsPerProducer = 20000;
    const int kSurplus = 5;
    const int total = kProducers * (kStepsPerProducer / 2) * (1 + 3);
    const int perConsumer = (total - kSurplus) / kConsumers;
    const int takenByLast = total - kSurplus - perConsumer * (kConsumers - 1);

    Semaphore semaphore;
    std::atomic<int> taken{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < kConsumers; ++c)
        threads.emplace_back([&, c] {
            const int mine = c == kConsumers - 1 ? takenByLast : perConsumer;
            for (int i = 0; i < mine; ++i)
            {
                if (i % 7 != 0 || !semaphore.TryWaitForSignal())
                    semaphore.WaitForSignal();
                taken.fetch_add(1, std::memory_order_relaxed);
            }
            finished.fetch_add(1);
        });
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&] {
            for (int i = 0; i < kStepsPerProducer; ++i)
                semaphore.Signal(i % 2 == 0 ? 1 : 3);
            finished.fetch_add(1);
        });

    const bool allFinished = Eventually([&] { return finished.load() == kProducers + kConsumers; }, 60);
    EXPECT_TRUE(allFinished) << "a consumer still sleeps with " << semaphore.GetCount() << " counts left, "
                             << taken.load() << " of " << total - kSurplus << " taken";
    if (!allFinished)
        semaphore.Signal(total); // wake the stuck consumers so that the threads can be joined
    for (std::thread& t : threads)
        t.join();

    if (allFinished)
    {
        EXPECT_EQ(taken.load(), total - kSurplus);
        EXPECT_EQ(semaphore.GetCount(), kSurplus);
        EXPECT_EQ(semaphore.GetWaiterCount(), 0);
    }
}
