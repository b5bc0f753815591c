#pragma once
// A counting semaphore whose count never rises above a cap. The count is kept
// in user space: a positive count is the number of signals that let the next
// waits pass at once, a negative count the number of sleeping waiters. Only
// waits on a count that was not positive touch the system semaphore, and a
// signal wakes exactly the sleepers its increase releases. The job queues use
// it to wake as many workers as there is new work, never more than exist.

#include <atomic>
#include <cstdint>

#include "Runtime/Threads/Semaphore.h"

class CappedSemaphore
{
public:
    explicit CappedSemaphore(int32_t cap);
    CappedSemaphore(const CappedSemaphore&) = delete;
    CappedSemaphore& operator=(const CappedSemaphore&) = delete;

    // Takes one from the count; sleeps when there was nothing to take (with
    // watchFirst, after watching the system semaphore briefly).
    void WaitForSignal(bool watchFirst = true);
    // Adds n to the count without exceeding the cap and wakes every sleeper
    // the increase releases.
    void Signal(int32_t n = 1);

    int32_t GetCount() const { return m_Count.load(std::memory_order_acquire); }
    int32_t GetCap() const { return m_Cap; }

private:
    std::atomic<int32_t> m_Count;
    int32_t m_Cap;
    Semaphore m_Semaphore;
};
