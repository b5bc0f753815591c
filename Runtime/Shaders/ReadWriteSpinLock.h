#pragma once
// The spin lock of the shader registries: one 64-bit word holding the number
// of readers, or the writer mark while a writer holds it. Readers enter with
// one compare-and-swap when no writer is active; both sides yield while they
// wait.

#include <atomic>
#include <cstdint>
#include <thread>

class ReadWriteSpinLock
{
public:
    static constexpr uint64_t kWriterMark = 4294967281u; // 0xFFFFFFF1

    constexpr ReadWriteSpinLock() : m_Word(0) {}
    ReadWriteSpinLock(const ReadWriteSpinLock&) = delete;
    ReadWriteSpinLock& operator=(const ReadWriteSpinLock&) = delete;

    void ReadLock()
    {
        uint64_t expected = 0;
        while (!m_Word.compare_exchange_weak(expected, expected + 1, std::memory_order_acquire))
        {
            if (expected == kWriterMark)
            {
                std::this_thread::yield();
                expected = 0;
            }
        }
    }
    void ReadUnlock() { m_Word.fetch_sub(1, std::memory_order_release); }

    void WriteLock()
    {
        uint64_t expected = 0;
        while (!m_Word.compare_exchange_weak(expected, kWriterMark, std::memory_order_acquire))
        {
            expected = 0;
            std::this_thread::yield();
        }
    }
    void WriteUnlock() { m_Word.store(0, std::memory_order_release); }

    uint64_t GetWord() const { return m_Word.load(); }

private:
    std::atomic<uint64_t> m_Word;
};

class ReadSpinLockScope
{
public:
    explicit ReadSpinLockScope(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~ReadSpinLockScope() { m_Lock.ReadUnlock(); }
    ReadSpinLockScope(const ReadSpinLockScope&) = delete;
    ReadSpinLockScope& operator=(const ReadSpinLockScope&) = delete;

private:
    ReadWriteSpinLock& m_Lock;
};

class WriteSpinLockScope
{
public:
    explicit WriteSpinLockScope(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~WriteSpinLockScope() { m_Lock.WriteUnlock(); }
    WriteSpinLockScope(const WriteSpinLockScope&) = delete;
    WriteSpinLockScope& operator=(const WriteSpinLockScope&) = delete;

private:
    ReadWriteSpinLock& m_Lock;
};
