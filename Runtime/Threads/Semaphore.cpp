#include "Runtime/Threads/Semaphore.h"

#include <climits>
#if defined(__SANITIZE_THREAD__)
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#endif
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "Runtime/Threads/Thread.h"

namespace
{
// The word: count in the low 32 bits, waiters in the high 32 bits. The kernel
// sleeps on the count half alone, so it must be the 32-bit word at the
// address the futex calls name.
const uint64_t kCountMask = 0xffffffffu;
const uint64_t kOneWaiter = uint64_t(1) << 32;

inline uint32_t CountOf(uint64_t word)
{
    return static_cast<uint32_t>(word & kCountMask);
}

inline uint32_t WaitersOf(uint64_t word)
{
    return static_cast<uint32_t>(word >> 32);
}

inline uint32_t* CountHalf(std::atomic<uint64_t>& word)
{
    static_assert(sizeof(std::atomic<uint64_t>) == sizeof(uint64_t), "the word is a plain 64-bit value");
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return reinterpret_cast<uint32_t*>(&word);
#else
    return reinterpret_cast<uint32_t*>(&word) + 1;
#endif
}

#if defined(__SANITIZE_THREAD__)
// Under the thread checker a signal that reaches a thread sleeping in a raw
// system call is held until the thread next enters the checker's own calls,
// and the collector stops the threads registered with it by signals: a
// worker asleep on the futex would hold every collection up for good. The
// checker's build sleeps on a condition variable per address bucket instead,
// which the checker knows as a blocking call. The caller's protocol is the
// same: the address is read again under the bucket's lock before sleeping,
// and a waker changes it before it wakes, so no wake-up is lost.
struct FutexBucket
{
    std::mutex mutex;
    std::condition_variable sleepers;
};

FutexBucket& BucketOf(const uint32_t* address)
{
    // Never destroyed: workers may still sleep on them while the process
    // runs its exit handlers.
    struct Table
    {
        FutexBucket buckets[64];
    };
    static Table* const table = new (std::malloc(sizeof(Table))) Table;
    return table->buckets[(reinterpret_cast<uintptr_t>(address) >> 3) % 64];
}

inline void FutexWait(uint32_t* address, uint32_t expected)
{
    FutexBucket& bucket = BucketOf(address);
    std::unique_lock<std::mutex> lock(bucket.mutex);
    if (__atomic_load_n(address, __ATOMIC_SEQ_CST) == expected)
        bucket.sleepers.wait(lock);
}

inline void FutexWake(uint32_t* address, int)
{
    FutexBucket& bucket = BucketOf(address);
    std::lock_guard<std::mutex> lock(bucket.mutex);
    bucket.sleepers.notify_all();
}
#else
// The semaphore lives in this process only: the private futex calls skip
// the kernel's look-up of shared mappings.
inline void FutexWait(uint32_t* address, uint32_t expected)
{
    // Returns at once when the count is no longer the expected one, when
    // woken, or when a signal handler interrupts it; the caller looks again
    // in every case.
    syscall(SYS_futex, address, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

inline void FutexWake(uint32_t* address, int count)
{
    syscall(SYS_futex, address, FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}
#endif

// How long a wait watches the count before it goes to sleep. Waking a
// sleeping thread costs the signalling thread several microseconds per
// sleeper, and the woken thread runs tens of microseconds later (hundreds
// when the processor it slept on was idle in a virtual machine). A thread
// that runs out of work usually gets the next signal within a few tens of
// microseconds when work comes in rounds (a frame's parallel phases): while
// it watches, that signal is one atomic add, and it takes it at once. The
// watch is short enough to cost little when no signal comes.
const int64_t kSpinBeforeSleepNanoseconds = 40000;
// The clock is read once per this many pauses (a pause is tens of
// nanoseconds, a clock reading a little more), and each round of pauses
// ends by offering the processor to other ready threads (a yield costs a
// microsecond or two when there are none): on a busy machine the watch then
// takes little from threads that have work.
const int kPausesPerClockCheck = 32;

inline int64_t MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Takes one from a positive count; false when the count is 0.
inline bool TakeOne(std::atomic<uint64_t>& word)
{
    uint64_t current = word.load(std::memory_order_relaxed);
    while (CountOf(current) > 0)
    {
        if (word.compare_exchange_weak(current, current - 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    }
    return false;
}

// Whether the calling thread may run on more than one processor. On a single
// one the signal can only come from a thread that this one's watch keeps
// off the processor: then the wait sleeps at once. Asked on every watch
// (one system call, far less than the watch): affinities change at run time.
bool MayRunElsewhere()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return false;
    return CPU_COUNT(&set) > 1;
}

// Watches the count without announcing a sleep, so a signal meanwhile finds
// no sleeper to wake and stays one atomic add. Only reads while the count is
// 0: the line stays shared until a signal writes it. True when it took one.
bool SpinForSignal(std::atomic<uint64_t>& word)
{
    if (!MayRunElsewhere())
        return false;
    const int64_t deadline = MonotonicNanoseconds() + kSpinBeforeSleepNanoseconds;
    for (;;)
    {
        for (int i = 0; i < kPausesPerClockCheck; ++i)
        {
            if (CountOf(word.load(std::memory_order_relaxed)) > 0 && TakeOne(word))
                return true;
            CpuYield();
        }
        if (MonotonicNanoseconds() >= deadline)
            return false;
        sched_yield();
    }
}
} // namespace

Semaphore::Semaphore() : m_Word(0)
{
}

Semaphore::~Semaphore()
{
}

void Semaphore::WaitForSignal(bool watchFirst)
{
    if (TakeOne(m_Word) || (watchFirst && SpinForSignal(m_Word)))
        return;
    for (;;)
    {
        if (TakeOne(m_Word))
            return;
        // Announce the sleep in the same word the signals raise: a signal
        // whose add comes after ours sees the waiter and wakes it; one that
        // came before left a count, which ours returns.
        const uint64_t before = m_Word.fetch_add(kOneWaiter, std::memory_order_seq_cst);
        if (CountOf(before) == 0)
            FutexWait(CountHalf(m_Word), 0);
        m_Word.fetch_sub(kOneWaiter, std::memory_order_relaxed);
        // Woken, interrupted or raced: another thread may have taken the
        // signal first, so the loop takes one or sleeps again.
    }
}

bool Semaphore::TryWaitForSignal()
{
    return TakeOne(m_Word);
}

void Semaphore::Signal(int count)
{
    if (count <= 0)
        return;
    const uint64_t before = m_Word.fetch_add(static_cast<uint64_t>(count), std::memory_order_seq_cst);
    const uint32_t waiters = WaitersOf(before);
    if (waiters == 0)
        return;
    // One wake-up call per released sleeper: the kernel lets each woken
    // thread run as soon as its call returns, while one call for all of them
    // holds every thread back until the last is woken.
    const uint32_t wakes = static_cast<uint32_t>(count) < waiters ? static_cast<uint32_t>(count) : waiters;
    for (uint32_t i = 0; i < wakes; ++i)
        FutexWake(CountHalf(m_Word), 1);
}

void Semaphore::Reset()
{
    m_Word.store(0, std::memory_order_release);
}

int Semaphore::GetCount() const
{
    return static_cast<int>(CountOf(m_Word.load(std::memory_order_acquire)));
}

int Semaphore::GetWaiterCount() const
{
    return static_cast<int>(WaitersOf(m_Word.load(std::memory_order_acquire)));
}
