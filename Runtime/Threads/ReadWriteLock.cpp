/*
 * Packs active readers, waiting readers and writers into one atomic word, so the value replaced by
 * each swap decides whether to sleep or signal. A counted writer, holding or waiting, sends new
 * readers to the waiting field; a writer's unlock admits them as a group ahead of the next writer.
 */
#include "Runtime/Threads/ReadWriteLock.h"

namespace
{
inline uint64_t ActiveReaders(uint64_t state) { return state & ReadWriteLock::kCountMask; }
inline uint64_t WaitingReaders(uint64_t state) { return (state >> ReadWriteLock::kWaitingShift) & ReadWriteLock::kCountMask; }
inline uint64_t Writers(uint64_t state) { return state >> ReadWriteLock::kWriterShift; }

const uint64_t kOneActiveReader = 1;
const uint64_t kOneWaitingReader = uint64_t(1) << ReadWriteLock::kWaitingShift;
const uint64_t kOneWriter = uint64_t(1) << ReadWriteLock::kWriterShift;
} // namespace

void ReadWriteLock::ReadLock()
{
    uint64_t state = m_State.load(std::memory_order_relaxed);
    uint64_t next;
    do
    {
        next = Writers(state) == 0 ? state + kOneActiveReader : state + kOneWaitingReader;
    } while (!m_State.compare_exchange_weak(state, next, std::memory_order_acquire, std::memory_order_relaxed));

    // With a writer counted the reader was queued; the writer's unlock makes
    // it active before signalling.
    if (Writers(state) != 0)
        m_ReadersSemaphore.WaitForSignal();
}

void ReadWriteLock::ReadUnlock()
{
    uint64_t state = m_State.load(std::memory_order_relaxed);
    uint64_t next;
    do
    {
        next = state - kOneActiveReader;
    } while (!m_State.compare_exchange_weak(state, next, std::memory_order_release, std::memory_order_relaxed));

    // One thread's swap takes the active count from 1 to 0, so a queued writer gets a single
    // wake-up from the departing group.
    if (ActiveReaders(state) == 1 && Writers(state) != 0)
        m_WriterSemaphore.Signal();
}

void ReadWriteLock::WriteLock()
{
    uint64_t state = m_State.load(std::memory_order_relaxed);
    uint64_t next;
    do
    {
        next = state + kOneWriter;
    } while (!m_State.compare_exchange_weak(state, next, std::memory_order_acquire, std::memory_order_relaxed));

    // The old state excludes this writer, so any reader or writer in it was ahead.
    if (ActiveReaders(state) != 0 || Writers(state) != 0)
        m_WriterSemaphore.WaitForSignal();
}

void ReadWriteLock::WriteUnlock()
{
    uint64_t state = m_State.load(std::memory_order_relaxed);
    uint64_t next;
    uint64_t waiting;
    do
    {
        waiting = WaitingReaders(state);
        next = state - kOneWriter;
        if (waiting != 0)
        {
            // Every waiting reader becomes active in the same step.
            next &= ~((kCountMask << kWaitingShift) | kCountMask);
            next |= waiting;
        }
    } while (!m_State.compare_exchange_weak(state, next, std::memory_order_release, std::memory_order_relaxed));

    // With two writers counted and three readers waiting, the new state is one writer and three
    // active readers: three reader signals go out, and the last ReadUnlock wakes the writer. With
    // no readers waiting, the next writer is signalled here.
    if (waiting != 0)
        m_ReadersSemaphore.Signal(static_cast<int>(waiting));
    else if (Writers(state) > 1)
        m_WriterSemaphore.Signal();
}

void ReadWriteLockReadUnlock(ReadWriteLock& lock)
{
    lock.ReadUnlock();
}

void ReadWriteLockWriteUnlock(ReadWriteLock& lock)
{
    lock.WriteUnlock();
}
