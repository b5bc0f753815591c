#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <vector>

#include "Runtime/Jobs/AffineJobRuns.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/Thread.h"

namespace
{
class WorkerQueueScope
{
public:
    explicit WorkerQueueScope(int workers) { CreateJobQueue("Test Jobs", "Worker Thread", workers); }
    ~WorkerQueueScope()
    {
        ShutdownJobSystemThreads();
        CleanupJobSystem();
    }
};

struct ItemRecord
{
    std::vector<std::atomic<int>> hits;
    // The thread slot of each item's run, and the order items ran in.
    std::vector<int> slots;
    std::vector<unsigned> order;
    std::atomic<unsigned> next{0};
    explicit ItemRecord(unsigned count) : hits(count), slots(count, -2), order(count, 0) {}
};

void RecordItem(void* data, unsigned index)
{
    ItemRecord& r = *static_cast<ItemRecord*>(data);
    r.hits[index].fetch_add(1);
    r.slots[index] = GetJobQueue()->GetCurrentThreadSlot();
    r.order[index] = r.next.fetch_add(1);
}

// Keeps every worker inside a job until released, each noting its slot.
struct BusyWorkers
{
    std::atomic<int> started{0};
    std::atomic<bool> release{false};
    std::atomic<int> slots[8];
};

void HoldWorker(void* data, unsigned)
{
    BusyWorkers& b = *static_cast<BusyWorkers*>(data);
    b.slots[b.started.fetch_add(1)] = GetJobQueue()->GetCurrentThreadSlot();
    while (!b.release.load())
        ThreadSleep(0.0005);
}
} // namespace

TEST(AffineJobRuns, SharesSplitTheRunsInOrderAndEvenly)
{
    struct Case
    {
        unsigned runs;
        int threads;
    } cases[] = {{64, 6}, {64, 2}, {5, 6}, {1, 1}, {7, 3}, {0, 4}, {1000, 129}};
    for (const Case& c : cases)
    {
        unsigned next = 0;
        for (int s = 0; s < c.threads; ++s)
        {
            unsigned first, count;
            AffineJobRuns::GetShare(c.runs, c.threads, s, first, count);
            EXPECT_EQ(first, next) << c.runs << " runs, slot " << s;
            EXPECT_GE(count, c.runs / c.threads);
            EXPECT_LE(count, c.runs / c.threads + 1);
            next = first + count;
        }
        EXPECT_EQ(next, c.runs);
    }
}

TEST(AffineJobRuns, EveryItemRunsOnceWhateverTheCountAndRunLength)
{
    WorkerQueueScope scope(3);
    struct Case
    {
        unsigned count;
        unsigned runsPerPass;
    } cases[] = {{0, 64}, {1, 64}, {3, 64}, {64, 64}, {65, 64}, {1000, 64}, {1000, 1}, {4097, 7}, {10, 0}};
    AffineJobRuns runs;
    for (const Case& c : cases)
        for (int pass = 0; pass < 3; ++pass)
        {
            ItemRecord record(c.count);
            JobFence fence;
            runs.Schedule(fence, &RecordItem, &record, c.count, c.runsPerPass);
            SyncJobFence(fence);
            for (unsigned i = 0; i < c.count; ++i)
                ASSERT_EQ(record.hits[i].load(), 1) << c.count << " items, item " << i;
        }
}

TEST(AffineJobRuns, EachThreadTakesItsOwnShareFirstThenTheOthersFromTheirBacks)
{
    const int kWorkers = 2;
    WorkerQueueScope scope(kWorkers);
    BusyWorkers busy;
    JobFence held;
    ScheduleJobForEach(held, &HoldWorker, &busy, kWorkers);
    while (busy.started.load() != kWorkers)
        ThreadSleep(0.0005);
    // The workers have slots 1 and 2, the main thread 0.
    EXPECT_EQ(GetJobQueue()->GetCurrentThreadSlot(), 0);
    EXPECT_EQ((std::set<int>{busy.slots[0].load(), busy.slots[1].load()}), (std::set<int>{1, 2}));

    // With both workers held, the main thread runs all nine runs of one item
    // each: its own share (0-2) from the front, then the backs of share 1
    // (3-5) and share 2 (6-8).
    AffineJobRuns::ForgetLearnedShares();
    ItemRecord record(9);
    AffineJobRuns runs;
    JobFence fence;
    runs.Schedule(fence, &RecordItem, &record, 9, 9);
    SyncJobFence(fence);
    const unsigned expected[] = {0, 1, 2, 5, 4, 3, 8, 7, 6};
    for (unsigned k = 0; k < 9; ++k)
    {
        EXPECT_EQ(record.order[expected[k]], k) << "item " << expected[k];
        EXPECT_EQ(record.slots[expected[k]], 0);
    }
    busy.release = true;
    SyncJobFence(held);
}

TEST(AffineJobRuns, SharesFollowTheRunsEachThreadDid)
{
    const int kWorkers = 2;
    WorkerQueueScope scope(kWorkers);
    AffineJobRuns::ForgetLearnedShares();
    BusyWorkers busy;
    JobFence held;
    ScheduleJobForEach(held, &HoldWorker, &busy, kWorkers);
    while (busy.started.load() != kWorkers)
        ThreadSleep(0.0005);

    // 90 runs of one item on three threads, the main thread doing them all:
    // after one pass its share has moved a quarter of the way to all 90.
    const unsigned kItems = 90;
    const unsigned kRunsPerPass = 30;
    AffineJobRuns runs;
    auto pass = [&](ItemRecord& record) {
        JobFence fence;
        runs.Schedule(fence, &RecordItem, &record, kItems, kRunsPerPass);
        SyncJobFence(fence);
    };
    unsigned first, count;
    {
        ItemRecord record(kItems);
        pass(record);
    }
    // Learned when the next pass is scheduled (or the runs destroyed).
    {
        ItemRecord record(kItems);
        pass(record);
        for (unsigned i = 0; i < kItems; ++i)
            ASSERT_EQ(record.hits[i].load(), 1) << "item " << i;
        // Its own share runs first, from the front: 45 runs after one pass.
        for (unsigned i = 0; i < 45; ++i)
            EXPECT_EQ(record.order[i], i) << "item " << i;
    }
    // The split learned from the first pass (the second's is learned when
    // the third is scheduled): 45, 22.5 and 22.5 runs.
    const struct
    {
        int slot;
        unsigned first, count;
    } learned[] = {{0, 0, 45}, {1, 45, 23}, {2, 68, 22}};
    for (const auto& e : learned)
    {
        AffineJobRuns::GetLearnedShare(kItems, kRunsPerPass, kWorkers + 1, e.slot, first, count);
        EXPECT_EQ(first, e.first) << "slot " << e.slot;
        EXPECT_EQ(count, e.count) << "slot " << e.slot;
    }

    // Pass after pass the main thread comes to own every run, and then takes
    // them all in order from its own front, none from another's back.
    for (int p = 0; p < 30; ++p)
    {
        ItemRecord record(kItems);
        pass(record);
    }
    AffineJobRuns::GetLearnedShare(kItems, kRunsPerPass, kWorkers + 1, 0, first, count);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(count, kItems);
    {
        ItemRecord record(kItems);
        pass(record);
        for (unsigned i = 0; i < kItems; ++i)
            EXPECT_EQ(record.order[i], i) << "item " << i;
    }
    // Another count, or another thread count, starts even.
    AffineJobRuns::GetLearnedShare(kItems + 1, kRunsPerPass, kWorkers + 1, 0, first, count);
    EXPECT_EQ(count, 30u);
    AffineJobRuns::GetLearnedShare(kItems, kRunsPerPass, kWorkers, 0, first, count);
    EXPECT_EQ(count, 45u);

    // With the workers free, owners of no runs take from the others' backs:
    // every item still runs once, and the shares move back toward them.
    busy.release = true;
    SyncJobFence(held);
    for (int p = 0; p < 5; ++p)
    {
        ItemRecord record(kItems);
        pass(record);
        for (unsigned i = 0; i < kItems; ++i)
            ASSERT_EQ(record.hits[i].load(), 1) << "pass " << p << ", item " << i;
    }
}
