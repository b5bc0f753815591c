// What it costs to wake sleeping threads: n threads sleep on one semaphore,
// one thread releases them all with a single Signal (n). Measured:
//  - the time the Signal call takes on the waking thread (the benchmark's
//    time): the scheduler of a batch of jobs pays it before it runs any job
//    itself;
//  - first_wake_us, last_wake_us: from just before the Signal call to the
//    moment the first and the last woken thread run again (their clock
//    readings), the time after which all n can work.
// Beside it the same rig with the semaphore the engine had before, a
// sem_post per count, as the baseline.
//
// Every round the threads are put back to sleep and given a millisecond to
// reach the kernel, so each Signal finds n sleepers. Run with
// --benchmark_repetitions=N and compare the medians.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cerrno>
#include <semaphore.h>
#include <thread>
#include <time.h>
#include <vector>

#include "Runtime/Threads/Semaphore.h"

namespace
{
int64_t NowNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The baseline: the platform semaphore, one sem_post (a system call and a
// wake-up each) per count.
class PostPerCountSemaphore
{
public:
    PostPerCountSemaphore() { sem_init(&m_Semaphore, 0, 0); }
    ~PostPerCountSemaphore() { sem_destroy(&m_Semaphore); }

    void WaitForSignal()
    {
        while (sem_wait(&m_Semaphore) != 0 && errno == EINTR)
        {
        }
    }

    void Signal(int count)
    {
        for (int i = 0; i < count; ++i)
            sem_post(&m_Semaphore);
    }

private:
    sem_t m_Semaphore;
};

// The engine's semaphore signalled one count at a time: a wake-up call per
// sleeper, as the baseline does, but on the same futex word.
class OneByOneSemaphore
{
public:
    void WaitForSignal() { m_Semaphore.WaitForSignal(); }
    void Signal(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Semaphore.Signal(1);
    }

private:
    Semaphore m_Semaphore;
};

template<class SemaphoreType>
class WakeRig
{
public:
    explicit WakeRig(int sleepers) : m_Slots(static_cast<size_t>(sleepers))
    {
        for (int i = 0; i < sleepers; ++i)
            m_Threads.emplace_back([this, i] { Sleeper(i); });
        WaitUntilAllArrived();
    }

    ~WakeRig()
    {
        m_Quit.store(true);
        m_Semaphore.Signal(static_cast<int>(m_Threads.size()));
        for (Slot& slot : m_Slots)
            slot.resume.Signal(1);
        for (std::thread& t : m_Threads)
            t.join();
    }

    // One round: returns the Signal call's time and the first and last
    // wake-up latencies, all in seconds.
    void Round(double& signalTime, double& firstWake, double& lastWake)
    {
        // Long enough for every sleeper to be inside the kernel's wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int n = static_cast<int>(m_Threads.size());
        const int64_t start = NowNanoseconds();
        m_Semaphore.Signal(n);
        const int64_t signalled = NowNanoseconds();

        int64_t first = INT64_MAX;
        int64_t last = 0;
        for (Slot& slot : m_Slots)
        {
            int64_t woke;
            while ((woke = slot.wokeAt.load(std::memory_order_acquire)) == 0)
                std::this_thread::yield();
            first = woke < first ? woke : first;
            last = woke > last ? woke : last;
            slot.wokeAt.store(0, std::memory_order_relaxed);
        }
        signalTime = static_cast<double>(signalled - start) * 1e-9;
        firstWake = static_cast<double>(first - start) * 1e-9;
        lastWake = static_cast<double>(last - start) * 1e-9;

        // Back to sleep for the next round.
        m_Arrived.store(0);
        for (Slot& slot : m_Slots)
            slot.resume.Signal(1);
        WaitUntilAllArrived();
    }

private:
    struct alignas(64) Slot
    {
        std::atomic<int64_t> wokeAt{0};
        // Holds a woken thread until the next round, so that it cannot take
        // a second count of the same Signal.
        Semaphore resume;
    };

    void Sleeper(int index)
    {
        Slot& slot = m_Slots[static_cast<size_t>(index)];
        for (;;)
        {
            m_Arrived.fetch_add(1);
            m_Semaphore.WaitForSignal();
            if (m_Quit.load())
                return;
            slot.wokeAt.store(NowNanoseconds(), std::memory_order_release);
            slot.resume.WaitForSignal();
        }
    }

    void WaitUntilAllArrived()
    {
        while (m_Arrived.load() != static_cast<int>(m_Threads.size()))
            std::this_thread::yield();
    }

    SemaphoreType m_Semaphore;
    std::vector<Slot> m_Slots;
    std::vector<std::thread> m_Threads;
    std::atomic<int> m_Arrived{0};
    std::atomic<bool> m_Quit{false};
};

template<class SemaphoreType>
void WakeSleepers(benchmark::State& state)
{
    WakeRig<SemaphoreType> rig(static_cast<int>(state.range(0)));
    double firstSum = 0.0;
    double lastSum = 0.0;
    for (auto _ : state)
    {
        double signalTime, firstWake, lastWake;
        rig.Round(signalTime, firstWake, lastWake);
        state.SetIterationTime(signalTime);
        firstSum += firstWake;
        lastSum += lastWake;
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["first_wake_us"] = firstSum / rounds * 1e6;
    state.counters["last_wake_us"] = lastSum / rounds * 1e6;
}

void BM_WakeSleepers_Semaphore(benchmark::State& state) { WakeSleepers<Semaphore>(state); }
void BM_WakeSleepers_PostPerCount(benchmark::State& state) { WakeSleepers<PostPerCountSemaphore>(state); }
void BM_WakeSleepers_SemaphoreOneByOne(benchmark::State& state) { WakeSleepers<OneByOneSemaphore>(state); }
} // namespace

BENCHMARK(BM_WakeSleepers_Semaphore)->Arg(1)->Arg(3)->Arg(7)->Iterations(400)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WakeSleepers_PostPerCount)->Arg(1)->Arg(3)->Arg(7)->Iterations(400)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WakeSleepers_SemaphoreOneByOne)->Arg(3)->Arg(7)->Iterations(400)->UseManualTime()->Unit(benchmark::kMicrosecond);

VELMO_BENCH_MAIN();
