#include <gtest/gtest.h>

#include <atomic>

#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Threads/Thread.h"

namespace
{
void WaitUntil(const std::atomic<int>& value, int expected)
{
    while (value.load() != expected)
        ThreadSleep(0.0005);
}

void WaitForWaitingReaders(const ReadWriteLock& lock, uint32_t expected)
{
    while (lock.GetWaitingReaders() != expected)
        ThreadSleep(0.0005);
}

struct Shared
{
    ReadWriteLock lock;
    std::atomic<int> readersInside{0};
    std::atomic<int> maxReadersInside{0};
    std::atomic<int> entered{0};
    std::atomic<bool> release{false};
};

// Holds a read lock until every expected reader is inside together.
void* ReaderUntilReleased(void* data)
{
    Shared* s = static_cast<Shared*>(data);
    s->lock.ReadLock();
    int inside = ++s->readersInside;
    int seen = s->maxReadersInside.load();
    while (inside > seen && !s->maxReadersInside.compare_exchange_weak(seen, inside))
    {
    }
    ++s->entered;
    while (!s->release.load())
        ThreadSleep(0.0005);
    --s->readersInside;
    ReadWriteLockReadUnlock(s->lock);
    return nullptr;
}

void* WriterOnce(void* data)
{
    Shared* s = static_cast<Shared*>(data);
    s->lock.WriteLock();
    ++s->entered;
    ReadWriteLockWriteUnlock(s->lock);
    return nullptr;
}
} // namespace

TEST(ReadWriteLock, WriteUnlockLetsEveryWaitingReaderInAtOnce)
{
    Shared s;
    s.lock.WriteLock();
    EXPECT_EQ(s.lock.GetWriters(), 1u);

    Thread readers[3];
    for (Thread& t : readers)
        ASSERT_TRUE(t.Run(&ReaderUntilReleased, &s, 0, -1));
    WaitForWaitingReaders(s.lock, 3);
    EXPECT_EQ(s.lock.GetActiveReaders(), 0u);
    EXPECT_EQ(s.entered.load(), 0);

    s.lock.WriteUnlock();
    // All three are made active in one step and stay inside together.
    EXPECT_EQ(s.lock.GetWaitingReaders(), 0u);
    EXPECT_EQ(s.lock.GetActiveReaders(), 3u);
    WaitUntil(s.entered, 3);
    EXPECT_EQ(s.maxReadersInside.load(), 3);
    s.release.store(true);
    for (Thread& t : readers)
        t.WaitForExit(false);
    EXPECT_EQ(s.lock.GetActiveReaders(), 0u);
    EXPECT_EQ(s.lock.GetWriters(), 0u);
}

TEST(ReadWriteLock, WriterWaitsForTheLastReaderAndHoldsNewReadersBack)
{
    Shared s;
    s.lock.ReadLock();
    s.lock.ReadLock(); // two readers held by this thread

    Thread writer;
    ASSERT_TRUE(writer.Run(&WriterOnce, &s, 0, -1));
    while (s.lock.GetWriters() != 1)
        ThreadSleep(0.0005);

    // A reader arriving now queues behind the waiting writer.
    Thread lateReader;
    ASSERT_TRUE(lateReader.Run(&ReaderUntilReleased, &s, 0, -1));
    WaitForWaitingReaders(s.lock, 1);

    // A read unlock with another reader still active wakes nobody.
    s.lock.ReadUnlock();
    ThreadSleep(0.005);
    EXPECT_EQ(s.entered.load(), 0);

    // The last reader's unlock wakes the writer, whose unlock lets the late
    // reader in.
    s.lock.ReadUnlock();
    WaitUntil(s.entered, 2);
    EXPECT_EQ(s.readersInside.load(), 1);
    s.release.store(true);
    writer.WaitForExit(false);
    lateReader.WaitForExit(false);
    EXPECT_EQ(s.lock.GetActiveReaders(), 0u);
    EXPECT_EQ(s.lock.GetWaitingReaders(), 0u);
    EXPECT_EQ(s.lock.GetWriters(), 0u);
}

namespace
{
struct Stress
{
    ReadWriteLock lock;
    std::atomic<int> readersInside{0};
    std::atomic<int> writersInside{0};
    std::atomic<int> violations{0};
    long long value = 0;
};

void* MixedWork(void* data)
{
    Stress* s = static_cast<Stress*>(data);
    for (int i = 0; i < 4000; ++i)
    {
        if (i % 4 == 0)
        {
            AutoWriteLockT lock(s->lock);
            if (++s->writersInside != 1 || s->readersInside.load() != 0)
                ++s->violations;
            ++s->value;
            --s->writersInside;
        }
        else
        {
            AutoReadLockT lock(s->lock);
            ++s->readersInside;
            if (s->writersInside.load() != 0)
                ++s->violations;
            --s->readersInside;
        }
    }
    return nullptr;
}
} // namespace

TEST(ReadWriteLock, ManyThreadsNeverMixReadersWithAWriter)
{
    Stress s;
    Thread threads[4];
    for (Thread& t : threads)
        ASSERT_TRUE(t.Run(&MixedWork, &s, 0, -1));
    for (Thread& t : threads)
        t.WaitForExit(false);
    EXPECT_EQ(s.violations.load(), 0);
    EXPECT_EQ(s.value, 4 * 1000);
    EXPECT_EQ(s.lock.GetActiveReaders() + s.lock.GetWaitingReaders() + s.lock.GetWriters(), 0u);
}
