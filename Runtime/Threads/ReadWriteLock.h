#pragma once
// Reader-writer lock: many readers or one writer. The whole state is one
// 64-bit word changed only by compare-and-swap; blocked threads sleep on one
// of two semaphores (readers, writer). A waiting writer holds new readers
// back, and a writer that leaves lets every waiting reader in at once.

#include <atomic>
#include <cstdint>

#include "Runtime/Threads/Semaphore.h"

class ReadWriteLock
{
public:
    ReadWriteLock() : m_State(0) {}
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();

    // Counts of the state word: bits 0-20 active readers, 21-41 waiting
    // readers, 42-63 writers (holding or waiting).
    uint32_t GetActiveReaders() const { return static_cast<uint32_t>(m_State.load() & kCountMask); }
    uint32_t GetWaitingReaders() const { return static_cast<uint32_t>((m_State.load() >> kWaitingShift) & kCountMask); }
    uint32_t GetWriters() const { return static_cast<uint32_t>(m_State.load() >> kWriterShift); }

    enum : uint64_t
    {
        kCountMask = (uint64_t(1) << 21) - 1,
        kWaitingShift = 21,
        kWriterShift = 42
    };

private:
    std::atomic<uint64_t> m_State;
    Semaphore m_ReadersSemaphore;
    Semaphore m_WriterSemaphore;
};

void ReadWriteLockReadUnlock(ReadWriteLock& lock);
void ReadWriteLockWriteUnlock(ReadWriteLock& lock);

class AutoReadLockT
{
public:
    explicit AutoReadLockT(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~AutoReadLockT() { m_Lock.ReadUnlock(); }
    AutoReadLockT(const AutoReadLockT&) = delete;
    AutoReadLockT& operator=(const AutoReadLockT&) = delete;

private:
    ReadWriteLock& m_Lock;
};

class AutoWriteLockT
{
public:
    explicit AutoWriteLockT(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~AutoWriteLockT() { m_Lock.WriteUnlock(); }
    AutoWriteLockT(const AutoWriteLockT&) = delete;
    AutoWriteLockT& operator=(const AutoWriteLockT&) = delete;

private:
    ReadWriteLock& m_Lock;
};
