/*
 * Keeps returned buffers in one deque per size class, newest at the back, so an acquire takes the
 * most recently used one and trimming works from the oldest end. The first buffer pooled starts
 * the timer thread, and a tick that finds the pool empty ends it. Each class has its own spin lock
 * for its deque, while g_TimerLock guards the timer pointer and its enabled flag. Buffers are
 * freed and threads joined only after those locks are let go.
 */
#include "Runtime/Video/ChunkPool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"

namespace
{
const int kClassCount = 8;
const int kSmallestClassBits = 17;

struct PoolEntry
{
    void* buffer;
    // Trim ticks survived since the buffer was returned; entries are pushed with 0, so ages do not
    // increase from front to back.
    int32_t age;
};

struct SizeClass
{
    std::deque<PoolEntry> entries;
    std::atomic<int> lock{0};
    void Lock()
    {
        int expected = 0;
        while (!lock.compare_exchange_weak(expected, 1, std::memory_order_acquire))
        {
            // A failed exchange writes the value it saw into expected; without the reset the next
            // try would swap 1 for 1 and enter a lock that is held.
            expected = 0;
            __builtin_ia32_pause();
        }
    }
    void Unlock() { lock.store(0, std::memory_order_release); }
};

SizeClass* g_Classes = nullptr;
// Buffers pooled over all classes. A release raises it after letting go of the class lock, so an
// acquire in between can take it briefly below zero.
std::atomic<int32_t> g_PooledCount{0};

// The trim timer: a thread that ticks at once, then every second.
struct TrimTimer
{
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    // Guarded by mutex and set by TakeTimerLocked; the thread reads it before a tick and while
    // waiting.
    bool stop = false;
};
std::mutex g_TimerLock;
std::shared_ptr<TrimTimer> g_Timer;
bool g_TimerEnabled = true;

// Takes the timer out under g_TimerLock; FinishTimer ends its thread after
// the lock is let go (a tick may be waiting for that lock).
std::shared_ptr<TrimTimer> TakeTimerLocked()
{
    std::shared_ptr<TrimTimer> t = std::move(g_Timer);
    g_Timer.reset();
    if (t)
    {
        std::lock_guard<std::mutex> lock(t->mutex);
        t->stop = true;
    }
    return t;
}

void FinishTimer(const std::shared_ptr<TrimTimer>& t)
{
    if (!t)
        return;
    t->wake.notify_all();
    // The tick that empties the pool stops its own timer: it cannot join
    // itself, so it lets its thread run out.
    if (t->thread.get_id() == std::this_thread::get_id())
        t->thread.detach();
    else if (t->thread.joinable())
        t->thread.join();
}

void TimerMain(std::shared_ptr<TrimTimer> t)
{
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(t->mutex);
            if (t->stop)
                return;
        }
        // The tick runs without t->mutex: if it empties the pool it reaches TakeTimerLocked, which
        // locks that same mutex on this thread.
        TrimChunkPool();
        std::unique_lock<std::mutex> lock(t->mutex);
        // The predicate is tested before sleeping, so a stop set during the tick ends the thread
        // without another second's wait, even though its notify came too early.
        if (t->wake.wait_for(lock, std::chrono::seconds(1), [&t] { return t->stop; }))
            return;
    }
}

void InitPool(void*)
{
    if (!g_Classes)
        g_Classes = new SizeClass[kClassCount];
}

void CleanupPool(void*)
{
    // The timer goes first, so that no tick walks the classes while they are emptied and deleted.
    std::shared_ptr<TrimTimer> t;
    {
        std::lock_guard<std::mutex> lock(g_TimerLock);
        t = TakeTimerLocked();
    }
    FinishTimer(t);
    ReleaseChunkPool();
    delete[] g_Classes;
    g_Classes = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_ChunkPoolRegistration(InitPool, CleanupPool);

uint64_t ClassBytes(int k) { return uint64_t(1) << (kSmallestClassBits + k); }

// The classes are made at runtime start; a pool used before it (a tool, a
// test without the runtime) makes them on first use.
SizeClass* Classes()
{
    // The flag outlives clean-up: once it has been used, this returns null after CleanupPool, and
    // acquire and release then go straight to the allocator.
    static std::once_flag once;
    std::call_once(once, [] {
        if (!g_Classes)
            g_Classes = new SizeClass[kClassCount];
    });
    return g_Classes;
}
} // namespace

int ChunkSizeClass(uint64_t length)
{
    // Lengths 0 and 1 are answered here because length - 1 would wrap for 0, and __builtin_clzll
    // is undefined for the zero that 1 gives.
    if (length <= 1)
        return 0;
    // 131072 gives 17 bits and class 0; 131073 gives 18 bits and class 1, the 256 KiB buffers.
    int bits = 64 - __builtin_clzll(length - 1); // ceil(log2 length)
    int k = bits - kSmallestClassBits;
    return k < 0 ? 0 : (k >= kClassCount ? kClassCount - 1 : k);
}

void* AcquireChunkBuffer(uint64_t length)
{
    const int k = ChunkSizeClass(length);
    if (Classes())
    {
        SizeClass& c = g_Classes[k];
        c.Lock();
        if (!c.entries.empty())
        {
            void* b = c.entries.back().buffer;
            c.entries.pop_back();
            g_PooledCount.fetch_sub(1);
            c.Unlock();
            return b;
        }
        c.Unlock();
    }
    return VELMO_MALLOC_ALIGNED(kMemVideo, ClassBytes(k), 16);
}

void ReleaseChunkBuffer(void* buffer, uint64_t length)
{
    if (!buffer)
        return;
    if (!Classes())
    {
        VELMO_FREE(kMemVideo, buffer);
        return;
    }
    SizeClass& c = g_Classes[ChunkSizeClass(length)];
    c.Lock();
    c.entries.push_back({buffer, 0});
    c.Unlock();
    // Only the step from none to one pooled buffer needs the timer started; later releases find it
    // running or disabled.
    if (g_PooledCount.fetch_add(1) + 1 == 1)
        UpdateChunkTrimTimer();
}

void UpdateChunkTrimTimer()
{
    std::unique_lock<std::mutex> lock(g_TimerLock);
    if (g_PooledCount.load() <= 0 || !g_TimerEnabled)
    {
        std::shared_ptr<TrimTimer> t = TakeTimerLocked();
        lock.unlock();
        FinishTimer(t);
        return;
    }
    if (!g_Timer)
    {
        g_Timer = std::make_shared<TrimTimer>();
        std::shared_ptr<TrimTimer> t = g_Timer;
        // The thread starts under the timer lock, so a tick that stops the
        // timer finds its thread object set.
        t->thread = std::thread(TimerMain, t);
    }
}

void TrimChunkPool()
{
    if (!Classes())
        return;
    for (int k = 0; k < kClassCount; ++k)
    {
        std::vector<void*> freed;
        SizeClass& c = g_Classes[k];
        c.Lock();
        const int n = int(c.entries.size());
        // The threshold is 10 minus the buffers still left, but at least 1, so a full class sheds
        // quickly and the last few linger. With 12 entries the front one goes once its age is 2. A
        // lone buffer needs an age above 9, so it is freed on the eleventh tick after its return.
        int threshold = 10 - n;
        size_t walked = 0;
        while (walked < c.entries.size() && c.entries[walked].age > (threshold > 1 ? threshold : 1))
        {
            freed.push_back(c.entries[walked].buffer);
            g_PooledCount.fetch_sub(1);
            ++walked;
            ++threshold;
        }
        // Ages only fall towards the back, so the walk can stop at the first entry young enough
        // and the freed ones form one run at the front.
        c.entries.erase(c.entries.begin(), c.entries.begin() + long(walked));
        for (PoolEntry& e : c.entries)
            ++e.age;
        c.Unlock();
        for (void* b : freed)
            VELMO_FREE(kMemVideo, b);
    }
    if (g_PooledCount.load() == 0)
        UpdateChunkTrimTimer();
}

int GetPooledChunkCount() { return g_PooledCount.load(); }

int GetPooledChunkCount(int sizeClass)
{
    if (!g_Classes || sizeClass < 0 || sizeClass >= kClassCount)
        return 0;
    SizeClass& c = g_Classes[sizeClass];
    c.Lock();
    const int n = int(c.entries.size());
    c.Unlock();
    return n;
}

bool IsChunkTrimTimerRunning()
{
    std::lock_guard<std::mutex> lock(g_TimerLock);
    return g_Timer != nullptr;
}

void SetChunkTrimTimerEnabled(bool enabled)
{
    std::shared_ptr<TrimTimer> t;
    {
        std::lock_guard<std::mutex> lock(g_TimerLock);
        g_TimerEnabled = enabled;
        if (!enabled)
            t = TakeTimerLocked();
    }
    FinishTimer(t);
    if (enabled)
        UpdateChunkTrimTimer();
}

// Leaves the timer alone: if one is running, its next tick sees a count of zero and stops it.
void ReleaseChunkPool()
{
    if (!g_Classes)
        return;
    for (int k = 0; k < kClassCount; ++k)
    {
        SizeClass& c = g_Classes[k];
        c.Lock();
        std::deque<PoolEntry> entries;
        entries.swap(c.entries);
        c.Unlock();
        for (PoolEntry& e : entries)
        {
            VELMO_FREE(kMemVideo, e.buffer);
            g_PooledCount.fetch_sub(1);
        }
    }
}
