/*
 * Both sides first swap the count, then act on the system semaphore according to the value they
 * replaced, so a signal may post before its waiter has reached the semaphore.
 */
#include "Runtime/Threads/CappedSemaphore.h"

CappedSemaphore::CappedSemaphore(int32_t cap) : m_Count(0), m_Cap(cap)
{
}

void CappedSemaphore::WaitForSignal(bool watchFirst)
{
    int32_t old = m_Count.load(std::memory_order_relaxed);
    while (!m_Count.compare_exchange_weak(old, old - 1, std::memory_order_acq_rel, std::memory_order_relaxed))
    {
    }
    if (old <= 0)
        m_Semaphore.WaitForSignal(watchFirst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void CappedSemaphore::Signal(int32_t n)
{
    if (n <= 0)
        return;
    int32_t old = m_Count.load(std::memory_order_relaxed);
    int32_t raised;
    do
    {
        if (old >= m_Cap)
            return;
        // Computed in 64 bits: n may be large.
        int64_t sum = static_cast<int64_t>(old) + n;
        raised = sum > m_Cap ? m_Cap : static_cast<int32_t>(sum);
    } while (!m_Count.compare_exchange_weak(old, raised, std::memory_order_acq_rel, std::memory_order_relaxed));

    // Sleepers are the negative counts; those that became non-negative are
    // released.
    if (old < 0)
    {
        // With a cap of 8, old -3 and n 2 give raised -1 and release 2; n 5 gives raised 2 and
        // releases 3, leaving two for later waits.
        int32_t released = (raised < 0 ? raised : 0) - old;
        m_Semaphore.Signal(released);
    }
}
