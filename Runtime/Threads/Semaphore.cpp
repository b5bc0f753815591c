#include "Runtime/Threads/Semaphore.h"

#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// Takes one from a positive count and answers the word it left; false when
// the count is 0.
inline bool TakeOne(std::atomic<uint64_t>& word, uint64_t& after)
{
    uint64_t current = word.load(std::memory_order_relaxed);
    while (CountOf(current) > 0)
    {
        if (word.compare_exchange_weak(current, current - 1, std::memory_order_acquire, std::memory_order_relaxed))
        {
            after = current - 1;
            return true;
        }
    }
    return false;
}

inline uint32_t Smallest(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

// A wake-up call costs the waking thread microseconds, and the woken thread
// runs only after it. Signal (n) therefore wakes at most kSignalWakes
// sleepers itself, and every thread that comes back from its sleep with a
// count wakes up to kRelayWakes more while counts and sleepers are left: the
// wake-ups spread over the woken threads like a tree, each level running
// while the next is being woken.
const uint32_t kSignalWakes = 1;
const uint32_t kRelayWakes = 2;

// Wakes the sleepers that the counts left in the word can release, at most
// the given number.
inline void WakeFor(uint32_t* address, uint64_t word, uint32_t most)
{
    const uint32_t wakes = Smallest(Smallest(CountOf(word), WaitersOf(word)), most);
    for (uint32_t i = 0; i < wakes; ++i)
        FutexWake(address, 1);
}
} // namespace

Semaphore::Semaphore() : m_Word(0)
{
}

Semaphore::~Semaphore()
{
}

void Semaphore::WaitForSignal()
{
    uint64_t after;
    if (TakeOne(m_Word, after))
        return;
    for (;;)
    {
        // Announce the sleep in the same word the signals raise: a signal
        // whose add comes after ours sees the waiter and wakes one; one that
        // came before left a count, which ours returns.
        const uint64_t before = m_Word.fetch_add(kOneWaiter, std::memory_order_seq_cst);
        if (CountOf(before) == 0)
            FutexWait(CountHalf(m_Word), 0);
        m_Word.fetch_sub(kOneWaiter, std::memory_order_relaxed);
        // Woken, interrupted or raced: another thread may have taken the
        // signal first, so the loop takes one or sleeps again.
        if (TakeOne(m_Word, after))
            break;
    }
    // A signal wakes only some of the sleepers it releases: pass the rest
    // on. Every thread that announced a sleep and then took a count does
    // this, so counts left while others sleep always have a thread waking
    // them (a wake-up that finds nobody in the kernel finds announced
    // threads that see the count and take it themselves).
    WakeFor(CountHalf(m_Word), after, kRelayWakes);
}

bool Semaphore::TryWaitForSignal()
{
    uint64_t after;
    return TakeOne(m_Word, after);
}

void Semaphore::Signal(int count)
{
    if (count <= 0)
        return;
    const uint64_t before = m_Word.fetch_add(static_cast<uint64_t>(count), std::memory_order_seq_cst);
    if (WaitersOf(before) == 0)
        return;
    // Sleepers that this signal releases beyond the first ones are woken by
    // those (see WaitForSignal).
    WakeFor(CountHalf(m_Word), before + static_cast<uint64_t>(count), kSignalWakes);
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
