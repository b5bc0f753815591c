/*
 * Keeps the count in an atomic and uses the underlying semaphore only to block or wake threads; a
 * negative count is the number of waiters.
 */
#include "Runtime/GfxDevice/metal/BoundedSemaphore.h"

#include <algorithm>
#include <climits>

void BoundedSemaphore::Wait()
{
    int32_t c = m_Count.load();
    for (;;)
    {
        if (c == INT_MIN + 1) // c - 1 would be the lowest value: never wait on it
            return;
        if (m_Count.compare_exchange_weak(c, c - 1))
            break;
    }
    // c still holds the count before the decrement: 1 passes, 0 blocks.
    if (c <= 0)
        m_Semaphore.WaitForSignal();
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void BoundedSemaphore::Signal(int32_t n)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    int32_t c = m_Count.load();
    int32_t next;
    for (;;)
    {
        next = (int32_t)std::min<int64_t>(m_Maximum, (int64_t)c + n);
        if (next == c)
            return;
        if (m_Count.compare_exchange_weak(c, next))
            break;
    }
    // From -2, Signal(3) with room gives 1, so 0 - (-2) = 2 waiters wake.
    int released = std::min(next, 0) - std::min(c, 0);
    if (released > 0)
        m_Semaphore.Signal(released);
}
