#pragma once
// A counting semaphore with an upper bound: Wait takes one (blocking while
// the count is not positive), Signal adds up to the maximum and wakes the
// waiters it releases. The Metal device bounds its frames in flight with it.

#include <atomic>
#include <cstdint>

#include "Runtime/Threads/Semaphore.h"

class BoundedSemaphore
{
public:
    BoundedSemaphore(int32_t count, int64_t maximum) : m_Count(count), m_Maximum(maximum) {}
    void Wait();
    void Signal(int32_t n = 1);
    int32_t GetCount() const { return m_Count.load(); }

private:
    std::atomic<int32_t> m_Count;
    int64_t m_Maximum;
    Semaphore m_Semaphore;
};
