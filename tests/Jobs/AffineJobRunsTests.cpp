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
    AffineJobRuns::ForgetShares();
    auto expectOrder = [](unsigned count, const std::vector<unsigned>& expected, const char* what) {
        ItemRecord record(count);
        AffineJobRuns runs;
        JobFence fence;
        runs.Schedule(fence, &RecordItem, &record, count, count);
        SyncJobFence(fence);
        for (unsigned k = 0; k < count; ++k)
        {
            EXPECT_EQ(record.order[expected[k]], k) << what << ", item " << expected[k];
            EXPECT_EQ(record.slots[expected[k]], 0) << what;
        }
    };
    expectOrder(9, {0, 1, 2, 5, 4, 3, 8, 7, 6}, "first schedule");
    // What it took is its own share the next time the same shape runs:
    // all nine, from the front.
    expectOrder(9, {0, 1, 2, 3, 4, 5, 6, 7, 8}, "same shape again");
    // Another shape starts from the even split.
    expectOrder(6, {0, 1, 3, 2, 5, 4}, "another shape");
    expectOrder(9, {0, 1, 2, 3, 4, 5, 6, 7, 8}, "the first shape, kept beside the other");
    busy.release = true;
    SyncJobFence(held);
}

// Runs move to the thread that took them, and back when the shares
// balance again: every item still runs once in every schedule, and a
// worker freed again gets runs back by taking them.
TEST(AffineJobRuns, SharesFollowTheThreadsThatTookTheirRuns)
{
    const int kWorkers = 2;
    WorkerQueueScope scope(kWorkers);
    AffineJobRuns::ForgetShares();
    const unsigned kCount = 640;
    BusyWorkers busy;
    JobFence held;
    ScheduleJobForEach(held, &HoldWorker, &busy, kWorkers);
    while (busy.started.load() != kWorkers)
        ThreadSleep(0.0005);
    AffineJobRuns runs;
    for (int pass = 0; pass < 2; ++pass)
    {
        ItemRecord record(kCount);
        JobFence fence;
        runs.Schedule(fence, &RecordItem, &record, kCount);
        SyncJobFence(fence);
        for (unsigned i = 0; i < kCount; ++i)
            ASSERT_EQ(record.hits[i].load(), 1) << "held, pass " << pass << ", item " << i;
    }
    busy.release = true;
    SyncJobFence(held);
    // The main thread now owns every run; the freed workers find them at
    // the backs of its share, each item still running once. The main
    // thread's first item waits until a worker has run one.
    struct WaitingRecord
    {
        ItemRecord record{kCount};
        std::atomic<bool> workerRan{false};
        static void Run(void* data, unsigned index)
        {
            WaitingRecord& w = *static_cast<WaitingRecord*>(data);
            if (GetJobQueue()->GetCurrentThreadSlot() != 0)
                w.workerRan = true;
            for (int wait = 0; wait < 20000 && !w.workerRan.load(); ++wait)
                ThreadSleep(0.0005);
            RecordItem(&w.record, index);
        }
    };
    WaitingRecord waiting;
    JobFence fence;
    runs.Schedule(fence, &WaitingRecord::Run, &waiting, kCount);
    SyncJobFence(fence);
    bool workersTook = false;
    for (unsigned i = 0; i < kCount; ++i)
    {
        ASSERT_EQ(waiting.record.hits[i].load(), 1) << "freed, item " << i;
        workersTook = workersTook || waiting.record.slots[i] != 0;
    }
    EXPECT_TRUE(workersTook);
}
