#pragma once
// Counting semaphore, created with count 0. Threads block in WaitForSignal
// until another thread signals; each signal releases one waiter (or lets the
// next wait pass at once).
//
// It is one 64-bit atomic word over a futex: the low half is the count of
// signals not yet taken (the word the kernel sleeps on), the high half the
// number of threads that are about to sleep or sleep on it. A wait that
// finds no signal first watches the count for a few tens of microseconds
// (not counted as a sleeper: a signal meanwhile wakes nobody and the watcher
// takes it), then sleeps. Taking a signal and signalling without sleepers
// stay in user space; Signal (n) with
// sleepers is one atomic add and then one wake-up call per released sleeper,
// so that the first woken thread runs while the next ones are being woken.

#include <atomic>
#include <cstdint>

class Semaphore
{
public:
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Blocks until the count is positive, then takes one (no time-out);
    // watches briefly before it sleeps unless the caller, which watched for
    // its work already, asks it not to.
    void WaitForSignal(bool watchFirst = true);
    // Takes one when the count is positive; never blocks.
    bool TryWaitForSignal();
    // Adds count to the semaphore (count <= 0 does nothing) and wakes up to
    // count sleepers. The count of signals not taken must stay below 2^31.
    void Signal(int count = 1);
    // Replaces the semaphore by a fresh one with count 0. No thread may be
    // waiting on it at the time.
    void Reset();

    // Signals not yet taken, and threads waiting or about to wait (hints
    // for tests and statistics: both change at any time).
    int GetCount() const;
    int GetWaiterCount() const;

private:
    std::atomic<uint64_t> m_Word;
};
