#pragma once
// Counting semaphore, created with count 0. Threads block in WaitForSignal
// until another thread signals; each signal releases one waiter (or lets the
// next wait pass at once).

#include <semaphore.h>

class Semaphore
{
public:
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Blocks until the count is positive, then takes one (no time-out).
    void WaitForSignal();
    // Takes one when the count is positive; never blocks.
    bool TryWaitForSignal();
    // Adds count to the semaphore (count <= 0 does nothing).
    void Signal(int count = 1);
    // Replaces the semaphore by a fresh one with count 0. No thread may be
    // waiting on it at the time.
    void Reset();

private:
    sem_t m_Semaphore;
};
