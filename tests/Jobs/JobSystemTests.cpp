#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Jobs/BackgroundJobWorker.h"
#include "Runtime/Jobs/BatchedJobScheduler.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobFenceList.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/PlatformDevice.h"
#include "JobsTestSupport.h"

namespace
{
// A main queue with a chosen number of workers for one test.
class JobQueueScope
{
public:
    explicit JobQueueScope(int workers) { CreateJobQueue("Test Jobs", "Worker Thread", workers); }
    ~JobQueueScope()
    {
        ShutdownJobSystemThreads();
        CleanupJobSystem();
    }
};

void Increment(void* data)
{
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
}

struct ForEachData
{
    std::atomic<int> hits[100];
    std::atomic<int> completions;
    std::atomic<int> iterationsSeenByCompletion;
};

void MarkIteration(void* data, unsigned index)
{
    static_cast<ForEachData*>(data)->hits[index].fetch_add(1);
}

void CountIterationsOnce(void* data)
{
    ForEachData* d = static_cast<ForEachData*>(data);
    int seen = 0;
    for (auto& hit : d->hits)
        seen += hit.load();
    d->iterationsSeenByCompletion = seen;
    d->completions.fetch_add(1);
}

// Records the order in which jobs ran.
struct Sequence
{
    explicit Sequence(int steps = 8) : order(static_cast<size_t>(steps)) {}

    std::atomic<int> next{0};
    std::vector<std::atomic<int>> order;
};

struct SequenceStep
{
    Sequence* sequence;
    int id;
};

void RecordStep(void* data)
{
    SequenceStep* step = static_cast<SequenceStep*>(data);
    step->sequence->order[step->id] = step->sequence->next.fetch_add(1);
}

const int kFlagCases[] = {kJobFlagNone, kJobFlagImmediate, kJobFlagNoDefaultDependency, kJobFlagImmediate | kJobFlagNoDefaultDependency};
} // namespace

TEST(JobSystem, EmptyFenceSyncsAtOnceAndTwiceIsHarmless)
{
    JobQueueScope scope(2);
    JobFence fence;
    EXPECT_TRUE(IsJobFenceDone(fence));
    SyncJobFence(fence);
    SyncJobFence(fence);

    std::atomic<int> counter(0);
    ScheduleJob(fence, Increment, &counter);
    SyncJobFence(fence);
    EXPECT_TRUE(fence.IsEmpty());
    SyncJobFence(fence);
    EXPECT_EQ(counter.load(), 1);
}

TEST(JobSystem, EverySingleJobRunsOnceInEveryMode)
{
    JobQueueScope scope(3);
    for (int flags : kFlagCases)
    {
        std::atomic<int> counter(0);
        std::vector<JobFence> fences(2000);
        for (auto& fence : fences)
            ScheduleJob(fence, Increment, &counter, flags);
        for (auto& fence : fences)
        {
            SyncJobFence(fence);
            EXPECT_TRUE(fence.IsEmpty());
        }
        EXPECT_EQ(counter.load(), 2000) << "flags " << flags;
    }
}

TEST(JobSystem, WorkersPickUpJobsThatNobodyHelpsWith)
{
    // The scheduling thread only looks at the fences, so every job must be
    // taken by a worker: from watching workers, from woken ones, and after
    // pauses long enough for all workers to fall asleep.
    JobQueueScope scope(3);
    std::atomic<int> counter(0);
    int expected = 0;
    for (int round = 0; round < 300; ++round)
    {
        JobFence fences[3];
        int jobs = 1 + round % 3;
        for (int i = 0; i < jobs; ++i)
            ScheduleJob(fences[i], Increment, &counter, round % 2);
        expected += jobs;
        for (int i = 0; i < jobs; ++i)
        {
            while (!IsJobFenceDone(fences[i]))
                CpuYield();
            ClearJobFence(fences[i]);
        }
        if (round % 30 == 0)
            ThreadSleep(0.002);
    }
    EXPECT_EQ(counter.load(), expected);
}

TEST(JobSystem, ForEachRunsCompletionOnceAfterAllIterations)
{
    JobQueueScope scope(3);
    for (int flags : kFlagCases)
    {
        ForEachData data{};
        JobFence fence;
        ScheduleJobForEach(fence, MarkIteration, &data, 100, CountIterationsOnce, flags);
        SyncJobFence(fence);
        EXPECT_EQ(data.completions.load(), 1);
        EXPECT_EQ(data.iterationsSeenByCompletion.load(), 100);
        for (auto& hit : data.hits)
            EXPECT_EQ(hit.load(), 1);
    }
}

TEST(JobSystem, ScheduleOverANotEmptyFenceWaitsForTheOldWorkFirst)
{
    JobQueueScope scope(2);
    std::atomic<int> counter(0);
    JobFence fence;
    ScheduleJobForEach(fence, [](void* d, unsigned) { Increment(d); }, &counter, 50);
    ScheduleJob(fence, Increment, &counter); // syncs the 50 first
    EXPECT_GE(counter.load(), 50);
    SyncJobFence(fence);
    EXPECT_EQ(counter.load(), 51);
}

TEST(JobSystem, JobOnANotYetStartedDeferredGroupRunsAfterIt)
{
    JobQueueScope scope(2);
    for (int flags : {kJobFlagNone, kJobFlagImmediate})
    {
        Sequence sequence;
        SequenceStep first{&sequence, 0}, second{&sequence, 1}, third{&sequence, 2};
        JobFence a, b, c;
        {
            // Kept out of every queue until the batch is kicked: nothing but
            // the dependants can start it.
            BatchedJobScheduler batch(kJobFlagNone, -1);
            batch.ScheduleJob(a, RecordStep, &first);
            EXPECT_FALSE(IsJobFenceDone(a));
            ScheduleJobDepends(b, RecordStep, &second, a, flags);
            ScheduleJobDepends(c, RecordStep, &third, b, flags);
            SyncJobFence(c);
            EXPECT_TRUE(IsJobFenceDone(a));
            EXPECT_TRUE(IsJobFenceDone(b));
        }
        EXPECT_EQ(sequence.order[0].load(), 0);
        EXPECT_EQ(sequence.order[1].load(), 1);
        EXPECT_EQ(sequence.order[2].load(), 2);
        SyncJobFence(a);
        SyncJobFence(b);
    }
}

namespace
{
struct ChainData
{
    std::atomic<int> stageA{0};
    std::atomic<int> stageB{0};
    std::atomic<int> violations{0};
};

void StageA(void* data, unsigned)
{
    static_cast<ChainData*>(data)->stageA.fetch_add(1);
}

void StageB(void* data, unsigned)
{
    ChainData* d = static_cast<ChainData*>(data);
    if (d->stageA.load() != 16)
        d->violations.fetch_add(1);
    d->stageB.fetch_add(1);
}

void StageC(void* data)
{
    ChainData* d = static_cast<ChainData*>(data);
    if (d->stageB.load() != 8)
        d->violations.fetch_add(1);
}
} // namespace

TEST(JobSystem, DependentGroupsNeverOverlapUnderLoad)
{
    JobQueueScope scope(3);
    for (int round = 0; round < 300; ++round)
    {
        int flags = kFlagCases[round % 4] & kJobFlagImmediate;
        ChainData data;
        JobFence a, b, c;
        ScheduleJobForEach(a, StageA, &data, 16, nullptr, flags);
        ScheduleJobForEachDepends(b, StageB, &data, 8, a, nullptr, (round / 4) % 2);
        ScheduleJobDepends(c, StageC, &data, b, flags);
        if (round % 3 == 0)
            SyncJobFence(a); // waiting in the middle of a chain
        SyncJobFence(c);
        ASSERT_EQ(data.violations.load(), 0) << "round " << round;
        SyncJobFence(a);
        SyncJobFence(b);
        ASSERT_EQ(data.stageB.load(), 8);
    }
}

TEST(JobSystem, SeveralThreadsScheduleAndWaitAtOnce)
{
    // Schedulers and waiters on several threads at once, over the same
    // pools and ready stack; every chain must still run in order.
    JobQueueScope scope(3);
    std::atomic<int> failures(0);
    auto body = [&](int thread) {
        for (int round = 0; round < 150; ++round)
        {
            ChainData data;
            JobFence a, b, c;
            int flags = (round + thread) % 2;
            if (round % 5 == 0)
            {
                BatchedJobScheduler batch(kJobFlagNone, -1);
                batch.ScheduleJobForEach(a, StageA, &data, 16);
                batch.ScheduleJobForEach(b, StageB, &data, 8, nullptr, a);
            }
            else
            {
                ScheduleJobForEach(a, StageA, &data, 16, nullptr, flags);
                ScheduleJobForEachDepends(b, StageB, &data, 8, a, nullptr, 1 - flags);
            }
            ScheduleJobDepends(c, StageC, &data, b, flags);
            SyncJobFence(c);
            SyncJobFence(b);
            SyncJobFence(a);
            if (data.violations.load() != 0 || data.stageB.load() != 8)
                failures.fetch_add(1);
        }
    };
    RunOnThreads(4, body);
    EXPECT_EQ(failures.load(), 0);
}

namespace
{
struct BusyWorker
{
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
};

void HoldWorker(void* data)
{
    BusyWorker* busy = static_cast<BusyWorker*>(data);
    busy->started = true;
    while (!busy->release)
        ThreadSleep(0.0005);
}

void SlowJob(void* data)
{
    BusyWorker* busy = static_cast<BusyWorker*>(data);
    busy->started = true;
    ThreadSleep(0.05);
    busy->release = true;
}
} // namespace

TEST(JobSystem, MainThreadCompletesWorkWhileTheOnlyWorkerIsBusy)
{
    JobQueueScope scope(1);
    ASSERT_EQ(GetJobWorkerCount(), 1);
    ASSERT_TRUE(CurrentThreadIsMainThread());

    // The worker is held; the main thread runs the queued jobs itself.
    BusyWorker busy;
    JobFence hold;
    ScheduleJob(hold, HoldWorker, &busy, kJobFlagImmediate);
    while (!busy.started)
        ThreadSleep(0.0005);
    for (int flags : {kJobFlagNone, kJobFlagImmediate})
    {
        std::atomic<int> counter(0);
        JobFence fence;
        ScheduleJobForEach(fence, [](void* d, unsigned) { Increment(d); }, &counter, 10, nullptr, flags);
        SyncJobFence(fence);
        EXPECT_EQ(counter.load(), 10);
    }
    busy.release = true;
    SyncJobFence(hold);

    // The worker runs the only job; the main thread sleeps until the job's
    // end signals it.
    BusyWorker slow;
    JobFence fence;
    ScheduleJob(fence, SlowJob, &slow, kJobFlagImmediate);
    while (!slow.started)
        ThreadSleep(0.0005);
    SyncJobFence(fence);
    EXPECT_TRUE(slow.release.load());
}

namespace
{
// The first job of a stream waits until the main thread has finished the
// others: when the worker took some of them together with it, they must
// still be claimable by the thread that waits for them.
struct StreamBehindABlockedJob
{
    std::atomic<int> done{0};
    int expected = 0;
    std::atomic<bool> started{false};
    std::atomic<bool> gaveUp{false};
};

void WaitForTheRestOfTheStream(void* data)
{
    StreamBehindABlockedJob* s = static_cast<StreamBehindABlockedJob*>(data);
    s->started = true;
    for (int i = 0; i < 4000 && s->done.load() < s->expected; ++i)
        ThreadSleep(0.0005);
    if (s->done.load() < s->expected)
        s->gaveUp = true;
}
} // namespace

TEST(JobSystem, DeferredGroupsAWorkerTookButHasNotStartedRunOnTheWaitingThread)
{
    // One chain of quick jobs, then a job that blocks its worker until the
    // main thread has finished the 31 jobs behind it. By the time the worker
    // reaches it, it takes groups several at a time, so some of those 31 are
    // taken with the blocking job: they must still be claimable by the
    // thread that waits for them.
    JobQueueScope scope(1);
    std::atomic<int> warm(0);
    for (int round = 0; round < 10; ++round)
    {
        StreamBehindABlockedJob stream;
        stream.expected = 31;
        std::vector<JobFence> quick(256);
        std::vector<JobFence> fences(32);
        {
            BatchedJobScheduler batch(kJobFlagNone, -1);
            for (JobFence& fence : quick)
                batch.ScheduleJob(fence, Increment, &warm);
            batch.ScheduleJob(fences[0], WaitForTheRestOfTheStream, &stream);
            for (size_t i = 1; i < fences.size(); ++i)
                batch.ScheduleJob(fences[i], Increment, &stream.done);
        }
        for (int i = 0; i < 4000 && !stream.started.load(); ++i)
            ThreadSleep(0.0005);
        for (size_t i = 1; i < fences.size(); ++i)
            SyncJobFence(fences[i]);
        SyncJobFence(fences[0]);
        for (JobFence& fence : quick)
            SyncJobFence(fence);
        EXPECT_TRUE(stream.started.load()) << "round " << round;
        EXPECT_FALSE(stream.gaveUp.load()) << "round " << round;
        EXPECT_EQ(stream.done.load(), 31);
    }
    EXPECT_EQ(warm.load(), 10 * 256);
}

namespace
{
// Jobs that hold their worker until every one of them runs at the same time
// (or a generous deadline passes): only then can they all have been woken.
struct Gathering
{
    int expected = 0;
    int waitMilliseconds = 20000;
    std::atomic<int> running{0};
    std::atomic<int> allMet{0};
};

void MeetOthers(void* data)
{
    Gathering* g = static_cast<Gathering*>(data);
    g->running.fetch_add(1);
    for (int i = 0; i < g->waitMilliseconds && g->running.load() < g->expected; ++i)
        ThreadSleep(0.001);
    if (g->running.load() >= g->expected)
        g->allMet.fetch_add(1);
}

void MeetOthersAt(void* data, unsigned)
{
    MeetOthers(data);
}
} // namespace

TEST(JobSystem, ABurstWakesEverySleepingWorker)
{
    // The scheduling thread releases a worker for every new job, up to all
    // of them. The scheduler never helps here, so each job needs a worker
    // of its own.
    const int workers = 6;
    JobQueueScope scope(workers);
    enum { kForEachImmediate, kForEachDeferred, kBatchOfSingleJobs };
    for (int kind : {kForEachImmediate, kForEachDeferred, kBatchOfSingleJobs})
    {
        ThreadSleep(0.05); // every worker is asleep by now
        Gathering gathering;
        gathering.expected = workers;
        std::vector<JobFence> fences(workers);
        if (kind == kBatchOfSingleJobs)
        {
            BatchedJobScheduler batch(kJobFlagNone, -1);
            for (JobFence& fence : fences)
                batch.ScheduleJob(fence, MeetOthers, &gathering);
        }
        else
        {
            ScheduleJobForEach(fences[0], MeetOthersAt, &gathering, workers, nullptr, kind == kForEachImmediate ? kJobFlagImmediate : kJobFlagNone);
        }
        for (JobFence& fence : fences)
        {
            while (!IsJobFenceDone(fence))
                ThreadSleep(0.001);
            ClearJobFence(fence);
        }
        EXPECT_EQ(gathering.allMet.load(), workers) << "kind " << kind;
    }
}

TEST(JobSystem, GroupsTakenBehindALongOneStillGetAWorkerEach)
{
    // After quick groups a worker takes several deferred groups at once;
    // while it runs the first, idle workers must still be able to run the
    // others. The scheduler never helps here.
    const int workers = 6;
    JobQueueScope scope(workers);
    int missed = 0;
    for (int round = 0; round < 100; ++round)
    {
        std::atomic<int> quick{0};
        std::vector<JobFence> quickFences(workers);
        for (JobFence& fence : quickFences)
            ScheduleJob(fence, Increment, &quick);
        for (JobFence& fence : quickFences)
        {
            while (!IsJobFenceDone(fence))
                CpuYield();
            ClearJobFence(fence);
        }
        // A second's wait: a job left without a worker shows as a gathering
        // some jobs missed rather than as a hang.
        Gathering gathering;
        gathering.expected = workers;
        gathering.waitMilliseconds = 1000;
        std::vector<JobFence> fences(workers);
        for (JobFence& fence : fences)
            ScheduleJob(fence, MeetOthers, &gathering);
        for (JobFence& fence : fences)
        {
            while (!IsJobFenceDone(fence))
                ThreadSleep(0.001);
            ClearJobFence(fence);
        }
        missed += gathering.allMet.load() < workers ? 1 : 0;
    }
    EXPECT_EQ(0, missed) << "rounds in which a group waited behind another a worker took with it";
}

namespace
{
// A job that schedules quick children and helps the queue until they are
// done (as the physics kit's tasks wait): the helping thread takes groups
// while groups it took before wait behind this one.
void RunChildrenAndHelp(void* data)
{
    std::vector<JobFence> fences(8);
    for (JobFence& fence : fences)
        ScheduleJob(fence, Increment, data);
    for (JobFence& fence : fences)
    {
        while (!IsJobFenceDone(fence))
            if (!HelpJobQueueOnce())
                CpuYield();
        ClearJobFence(fence);
    }
}
} // namespace

TEST(JobSystem, JobsThatWaitForTheirOwnJobsLeaveNothingTakenBehind)
{
    // Every group a thread took is run or claimed once: afterwards the
    // queue holds nothing and the workers go to sleep.
    const int workers = 4;
    JobQueueScope scope(workers);
    std::atomic<int> children{0};
    for (int round = 0; round < 50; ++round)
    {
        std::vector<JobFence> fences(16);
        for (JobFence& fence : fences)
            ScheduleJob(fence, RunChildrenAndHelp, &children);
        for (JobFence& fence : fences)
            SyncJobFence(fence);
    }
    EXPECT_EQ(50 * 16 * 8, children.load());
    int active = workers;
    for (int i = 0; i < 2000 && active > 0; ++i)
    {
        ThreadSleep(0.001);
        active = GetJobQueue()->GetActiveWorkers();
    }
    EXPECT_EQ(active, 0) << "workers kept looking for taken groups that no longer exist";
}

TEST(JobSystem, IdleWorkersSleepOnTheWakeSemaphoreSoonAfterTheirWork)
{
    // Without work a worker gives its processor away a few times at most,
    // then sleeps: no worker keeps watching the queue.
    const int workers = 4;
    JobQueueScope scope(workers);
    Gathering gathering;
    gathering.expected = workers;
    JobFence fence;
    ScheduleJobForEach(fence, MeetOthersAt, &gathering, workers, nullptr, kJobFlagImmediate);
    while (!IsJobFenceDone(fence))
        ThreadSleep(0.001);
    ClearJobFence(fence);
    int active = workers;
    for (int i = 0; i < 2000 && active > 0; ++i)
    {
        ThreadSleep(0.001);
        active = GetJobQueue()->GetActiveWorkers();
    }
    EXPECT_EQ(active, 0);
}

namespace
{
struct RanOn
{
    std::atomic<int> runs{0};
    std::atomic<bool> onWaiter{true};
    pthread_t waiter;
};

void NoteThread(void* data)
{
    RanOn* ran = static_cast<RanOn*>(data);
    if (!pthread_equal(pthread_self(), ran->waiter))
        ran->onWaiter = false;
    ran->runs.fetch_add(1);
}

void NoteThreadAt(void* data, unsigned)
{
    NoteThread(data);
}

// True once no worker has been awake for 10 ms running.
bool WaitForSleepingWorkers()
{
    int asleepFor = 0;
    for (int i = 0; i < 4000 && asleepFor < 10; ++i)
    {
        asleepFor = GetJobQueue()->GetActiveWorkers() == 0 ? asleepFor + 1 : 0;
        ThreadSleep(0.001);
    }
    return asleepFor >= 10;
}
} // namespace

namespace
{
void NoteLongGapRun(void* data)
{
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
}
} // namespace

TEST(JobSystem, AWorkerSleepsAtOnceAfterAJobThatTheFrameLongGapFollows)
{
    // A job followed each time by milliseconds without work (the end of a
    // frame's parallel work): after two such gaps its worker no longer
    // polls the queues before sleeping, and the job still runs every time.
    JobQueueScope scope(1);
    std::atomic<int> runs(0);
    const int rounds = 12;
    for (int i = 0; i < rounds; ++i)
    {
        ASSERT_TRUE(WaitForSleepingWorkers());
        JobFence fence;
        ScheduleJob(fence, NoteLongGapRun, &runs, kJobFlagNone);
        while (!IsJobFenceDone(fence))
            ThreadSleep(0.001);
        ClearJobFence(fence);
    }
    ASSERT_TRUE(WaitForSleepingWorkers());
    EXPECT_EQ(runs.load(), rounds);
    if (GetJobQueue()->WatchesBeforeSleeping())
        EXPECT_GE(GetJobQueue()->GetSkippedWatches(), static_cast<uint64_t>(rounds - 3));
    else
        EXPECT_EQ(GetJobQueue()->GetSkippedWatches(), 0u);
}

TEST(JobSystem, JobsTheirWaiterRunsWakeNoWorkerAndRunOnTheWaitingThread)
{
    // Scheduled while every worker sleeps, such jobs stay queued (no worker
    // is woken for them) until the scheduler waits, which runs them itself.
    JobQueueScope scope(3);
    enum { kSingle, kForEach, kMultiple, kBatched };
    for (int kind : {kSingle, kForEach, kMultiple, kBatched})
        for (int flags : kFlagCases)
        {
            ASSERT_TRUE(WaitForSleepingWorkers());
            const uint64_t wakeUps = GetJobQueue()->GetWakeUps();
            RanOn ran;
            ran.waiter = pthread_self();
            const JobInfo jobs[2] = {{NoteThread, &ran}, {NoteThread, &ran}};
            JobFence fence, second;
            if (kind == kSingle)
                ScheduleJob(fence, NoteThread, &ran, flags | kJobFlagWaiterRuns);
            else if (kind == kForEach)
                ScheduleJobForEach(fence, NoteThreadAt, &ran, 3, nullptr, flags | kJobFlagWaiterRuns);
            else if (kind == kMultiple)
                ScheduleJobsMultiple(fence, jobs, 2, flags | kJobFlagWaiterRuns);
            else
            {
                // A batch kicked by its threshold and one kicked at its end.
                BatchedJobScheduler batch(flags | kJobFlagWaiterRuns, 2);
                batch.ScheduleJobForEach(fence, NoteThreadAt, &ran, 3);
                batch.ScheduleJob(second, NoteThread, &ran);
            }
            ThreadSleep(0.02);
            EXPECT_EQ(ran.runs.load(), 0) << "kind " << kind << " flags " << flags;
            EXPECT_EQ(GetJobQueue()->GetActiveWorkers(), 0) << "kind " << kind << " flags " << flags;
            EXPECT_EQ(GetJobQueue()->GetWakeUps(), wakeUps) << "kind " << kind << " flags " << flags;
            SyncJobFence(second);
            SyncJobFence(fence);
            EXPECT_EQ(ran.runs.load(), kind == kSingle ? 1 : kind == kForEach ? 3 : kind == kMultiple ? 2 : 4);
            EXPECT_TRUE(ran.onWaiter.load()) << "kind " << kind << " flags " << flags;
        }
}

TEST(JobSystem, WorkersSharingOneProcessorStillRunEverything)
{
    // Workers made while the process may use one processor only inherit
    // that: they must not spin that processor away from the thread with the
    // work, and every kind of work still completes.
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
    {
        if (CPU_ISSET(c, &all))
        {
            CPU_SET(c, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    {
        JobQueueScope scope(3);
        // Nothing polls for work or for a group: on one processor a poll
        // only delays the thread it waits for.
        EXPECT_FALSE(GetJobQueue()->WatchesBeforeSleeping());
        std::atomic<int> counter(0);
        std::vector<JobFence> fences(500);
        for (size_t i = 0; i < fences.size(); ++i)
            ScheduleJob(fences[i], Increment, &counter, static_cast<int>(i % 2));
        for (JobFence& fence : fences)
            SyncJobFence(fence);
        EXPECT_EQ(counter.load(), 500);

        ChainData data;
        JobFence a, b, c;
        ScheduleJobForEach(a, StageA, &data, 16, nullptr, kJobFlagNone);
        ScheduleJobForEachDepends(b, StageB, &data, 8, a, nullptr, kJobFlagImmediate);
        ScheduleJobDepends(c, StageC, &data, b, kJobFlagNone);
        SyncJobFence(c);
        EXPECT_EQ(data.violations.load(), 0);
        EXPECT_EQ(data.stageB.load(), 8);
    }
    sched_setaffinity(0, sizeof(all), &all);
    if (CPU_COUNT(&all) > 1)
    {
        JobQueueScope scope(3);
        EXPECT_TRUE(GetJobQueue()->WatchesBeforeSleeping());
    }
}

TEST(JobSystem, ScheduleJobsMultipleRunsEachJobAndCountZeroLeavesTheFence)
{
    JobQueueScope scope(2);
    std::atomic<int> a(0), b(0);
    JobInfo jobs[3] = {{Increment, &a}, {Increment, &b}, {Increment, &a}};
    JobFence fence;
    ScheduleJobsMultiple(fence, jobs, 3);
    JobFence before = fence;
    ScheduleJobsMultiple(fence, jobs, 0);
    EXPECT_EQ(fence.group, before.group);
    EXPECT_EQ(fence.version, before.version);
    SyncJobFence(fence);
    EXPECT_EQ(a.load(), 2);
    EXPECT_EQ(b.load(), 1);
}

TEST(JobSystem, BatchedGroupsWaitForTheKick)
{
    JobQueueScope scope(2);
    std::atomic<int> counter(0);
    std::vector<JobFence> fences(10);
    BatchedJobScheduler batch(kJobFlagNone, -1);
    for (auto& fence : fences)
        batch.ScheduleJob(fence, Increment, &counter);
    for (auto& fence : fences)
        EXPECT_FALSE(IsJobFenceDone(fence));
    EXPECT_EQ(counter.load(), 0);
    batch.KickJobs();
    for (auto& fence : fences)
        SyncJobFence(fence);
    EXPECT_EQ(counter.load(), 10);

    // With the default threshold (the worker count) a batch kicks itself.
    ForEachData data{};
    {
        BatchedJobScheduler automatic;
        JobFence forEach;
        automatic.ScheduleJobForEach(forEach, MarkIteration, &data, 100, CountIterationsOnce);
        SyncJobFence(forEach);
    }
    EXPECT_EQ(data.completions.load(), 1);
}

TEST(JobSystem, FenceListCombinesEveryFence)
{
    JobQueueScope scope(3);
    ForEachData data[3] = {};
    JobFenceList list;
    JobFenceList::Create(list, 3);
    for (auto& d : data)
        JobFenceList::AddForEach(list, MarkIteration, &d, 100, JobFence(), CountIterationsOnce, kJobFlagNone);
    JobFenceList::ScheduleCombine(list, kJobFlagNone);
    EXPECT_EQ(list.list, nullptr);
    SyncJobFence(list.fence);
    for (auto& d : data)
        EXPECT_EQ(d.completions.load(), 1);

    // An overfull list still gets its work done (logged).
    LogCapture log;
    ForEachData extra[2] = {};
    JobFenceList::Create(list, 1);
    for (auto& d : extra)
        JobFenceList::AddForEach(list, MarkIteration, &d, 100, JobFence(), CountIterationsOnce, kJobFlagImmediate);
    EXPECT_TRUE(log.Contains("the list is full"));
    JobFenceList::ScheduleCombine(list, kJobFlagNone);
    SyncJobFence(list.fence);
    for (auto& d : extra)
        EXPECT_EQ(d.completions.load(), 1);
}

TEST(JobBatch, BatchCountsAndRanges)
{
    // No queue: one batch.
    EXPECT_EQ(GetJobBatchCount(1000, 10), 1);
    {
        JobQueueScope scope(3);
        EXPECT_EQ(GetJobBatchCount(1000, 10), 8);
        EXPECT_EQ(GetJobBatchCount(1000, 0), 0);
        EXPECT_EQ(GetJobBatchCount(25, 10), 3);
        EXPECT_EQ(GetJobBatchCount(0, 10), 0);
    }
    {
        JobQueueScope scope(1);
        EXPECT_EQ(GetJobBatchCount(10, 3), 4);
        JobBatchRange ranges[16];
        ASSERT_EQ(SplitIntoJobBatches(ranges, 10, 3), 4);
        const int starts[] = {0, 3, 6, 9};
        const int counts[] = {3, 3, 3, 1};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(ranges[i].start, starts[i]);
            EXPECT_EQ(ranges[i].count, counts[i]);
            EXPECT_EQ(ranges[i].batchCount, 4);
        }
        EXPECT_EQ(SplitIntoJobBatches(ranges, 10, 0), 0);
    }
}

TEST(JobBatch, BuilderSpreadsListsOverFullBatches)
{
    dynamic_array<JobBatchRecord> batches;
    dynamic_array<JobBatchListRange> ranges;
    dynamic_array<int> lists;
    JobBatchBuilder builder(batches, 4);

    struct Case
    {
        int elements;
        int firstRange;
        int rangeCount;
    };
    const Case cases[] = {{3, 0, 1}, {6, 1, 3}, {0, 4, 0}, {2, 4, 1}};
    for (const Case& c : cases)
    {
        JobBatchBuilder::Added added = JobBatchBuilder::AddList(builder, c.elements, ranges, lists);
        EXPECT_EQ(added.firstRange, c.firstRange);
        EXPECT_EQ(added.rangeCount, c.rangeCount);
    }
    // Batches: [list0 0..3, list1 0..1] [list1 1..5] [list1 5..6, list3 0..2]
    const JobBatchListRange expectedRanges[] = {{0, 3}, {0, 1}, {1, 4}, {5, 1}, {0, 2}};
    const int expectedLists[] = {0, 1, 1, 1, 3};
    ASSERT_EQ(ranges.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(ranges[i].offset, expectedRanges[i].offset) << i;
        EXPECT_EQ(ranges[i].length, expectedRanges[i].length) << i;
        EXPECT_EQ(lists[i], expectedLists[i]) << i;
    }
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].firstRange, 0);
    EXPECT_EQ(batches[0].rangeCount, 2);
    EXPECT_EQ(batches[1].firstRange, 2);
    EXPECT_EQ(batches[1].rangeCount, 1);
    EXPECT_EQ(batches[2].firstRange, 3);
    EXPECT_EQ(batches[2].rangeCount, 2);
}

TEST(JobBatch, BatchedOutputCompaction)
{
    JobBatchOutput outputs[4] = {{0, 3}, {10, 0}, {20, 2}, {30, 0}};
    EXPECT_EQ(GetBatchedOutputEnd(outputs, 4), 22);
    EXPECT_EQ(TakeLastBatchedOutput(outputs, 4, 0), 21);
    EXPECT_EQ(TakeLastBatchedOutput(outputs, 4, 0), 20);
    // Only records after the floor give up elements.
    EXPECT_EQ(TakeLastBatchedOutput(outputs, 4, 0), -1);
    EXPECT_EQ(TakeLastBatchedOutput(outputs, 4, -1), 2);
    EXPECT_EQ(GetBatchedOutputEnd(outputs, 4), 2);
    JobBatchOutput empty[2] = {{5, 0}, {9, 0}};
    EXPECT_EQ(GetBatchedOutputEnd(empty, 2), 0);
}

TEST(JobSystem, FencesStayUsableBetweenShutdownAndCleanup)
{
    CreateJobQueue("Test Jobs", "Worker Thread", 2);
    std::atomic<int> counter(0);
    JobFence done;
    ScheduleJob(done, Increment, &counter);
    SyncJobFence(done);
    JobFence kept;
    ScheduleJob(kept, Increment, &counter);
    while (!IsJobFenceDone(kept))
        ThreadSleep(0.001);

    ShutdownJobSystemThreads();
    // Old fences are still readable, and new work runs on the waiting
    // thread now that the workers are gone.
    EXPECT_TRUE(IsJobFenceDone(kept));
    SyncJobFence(kept);
    for (int flags : kFlagCases)
    {
        JobFence late;
        ScheduleJobForEach(late, [](void* d, unsigned) { Increment(d); }, &counter, 5, nullptr, flags);
        SyncJobFence(late);
    }
    EXPECT_EQ(counter.load(), 2 + 4 * 5);
    CleanupJobSystem();
}

TEST(JobSystem, WithoutAQueueJobsRunOnTheCaller)
{
    ASSERT_EQ(GetJobQueue(), nullptr);
    LogCapture log;
    std::atomic<int> counter(0);
    JobFence fence;
    ScheduleJob(fence, Increment, &counter);
    EXPECT_EQ(counter.load(), 1);
    EXPECT_TRUE(fence.IsEmpty());
    EXPECT_TRUE(log.Contains("job system is not running"));
}

namespace
{
struct BackgroundData
{
    std::atomic<int> jobs{0};
    std::atomic<int> callbacks{0};
    std::atomic<bool> callbackOnMain{true};
    char workerName[32] = {};
    BackgroundJobWorker* worker = nullptr;
};

void OnMainThread(void* data)
{
    BackgroundData* d = static_cast<BackgroundData*>(data);
    if (!CurrentThreadIsMainThread())
        d->callbackOnMain = false;
    d->callbacks.fetch_add(1);
}

void BackgroundTask(void* data)
{
    BackgroundData* d = static_cast<BackgroundData*>(data);
    if (d->jobs.fetch_add(1) == 0)
        pthread_getname_np(pthread_self(), d->workerName, sizeof(d->workerName));
    d->worker->QueueMainThreadCallback(OnMainThread, d);
}

void ReadWorkerName(void* data)
{
    pthread_getname_np(pthread_self(), static_cast<char*>(data), 32);
}
} // namespace

TEST(BackgroundJobWorker, JobsRunInTheBackgroundAndCallbacksOnTheMainThread)
{
    InitializeJobSystem();
    BackgroundJobWorker* worker = GetBackgroundJobWorker();
    ASSERT_NE(worker, nullptr);

    char mainWorkerName[32] = {};
    JobFence nameFence;
    ScheduleJob(nameFence, ReadWorkerName, mainWorkerName, kJobFlagNoDefaultDependency);
    // Not synced here: the waiter would run it on the main thread itself.
    while (!IsJobFenceDone(nameFence))
        ThreadSleep(0.001);
    ClearJobFence(nameFence);
    EXPECT_STREQ(mainWorkerName, "Worker Thread");

    BackgroundData data;
    data.worker = worker;
    std::vector<JobFence> fences(40);
    for (auto& fence : fences)
        fence = worker->ScheduleJob(BackgroundTask, &data);
    while (data.jobs.load() < 40)
        ThreadSleep(0.001);
    for (auto& fence : fences)
    {
        while (!IsJobFenceDone(fence))
            ThreadSleep(0.001);
    }
    EXPECT_STREQ(data.workerName, "BackgroundWorke"); // cut to 15 characters
    worker->RunMainThreadCallbacks();
    EXPECT_EQ(data.callbacks.load(), 40);
    EXPECT_TRUE(data.callbackOnMain.load());

    // Callbacks left queued at clean-up are dropped without running.
    worker->QueueMainThreadCallback(OnMainThread, &data);
    // The background queue finishes its remaining work when it stops.
    std::atomic<int> late(0);
    for (int i = 0; i < 20; ++i)
        worker->ScheduleJob(Increment, &late);
    ShutdownJobSystemThreads();
    EXPECT_EQ(late.load(), 20);
    CleanupJobSystem();
    EXPECT_EQ(data.callbacks.load(), 40);
    EXPECT_EQ(GetJobQueue(), nullptr);
}

namespace
{
// Run in a fresh process (the processor count is read once per process):
// pinned to two processors, the default pools size themselves to those two.
// Pins the process to the first processors of its set; a process with
// fewer leaves at once with success, since the case does not arise.
void PinToFirstProcessors(int processors)
{
    cpu_set_t all;
    if (sched_getaffinity(0, sizeof(all), &all) != 0 || CPU_COUNT(&all) < processors)
        _exit(0);
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < processors; ++c)
    {
        if (CPU_ISSET(c, &all))
        {
            CPU_SET(c, &pinned);
            ++taken;
        }
    }
    if (sched_setaffinity(0, sizeof(pinned), &pinned) != 0)
        _exit(2);
}

[[noreturn]] void StartPoolsPinnedToTwoProcessors()
{
    PinToFirstProcessors(2);
    int code = 0;
    if (CountUsableProcessors() != 2 || GetProcessorCount() != 2)
        code = 3;
    InitializeJobSystem();
    if (code == 0 && GetJobWorkerCount() != 1)
        code = 4;
    if (code == 0 && GetBackgroundJobWorker()->GetQueue()->GetWorkerCount() != 2)
        code = 5;
    ShutdownJobSystemThreads();
    CleanupJobSystem();
    _exit(code);
}
} // namespace

TEST(JobSystemDeathTest, PoolsFollowTheProcessorsTheProcessMayRunOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartPoolsPinnedToTwoProcessors(), testing::ExitedWithCode(0), "");
}

namespace
{
void WaitWithoutHelping(JobFence& fence)
{
    while (!IsJobFenceDone(fence))
        ThreadSleep(0.0002);
    ClearJobFence(fence);
}

// Steps recording their order, scheduled while the one worker is held by a
// job of its own until release is set.
struct HeldWorkerSteps
{
    explicit HeldWorkerSteps(int total) : order(total), steps(static_cast<size_t>(total)), fences(static_cast<size_t>(total))
    {
        for (int i = 0; i < total; ++i)
            steps[i] = {&order, i};
        ScheduleJob(hold, HoldWorker, &held);
        while (!held.started)
            ThreadSleep(0.0002);
    }

    // Waits, without helping, for the holding job and every step, then
    // checks that the steps ran one after another in the order of their ids.
    void ExpectRanInOrder()
    {
        WaitWithoutHelping(hold);
        for (JobFence& fence : fences)
            WaitWithoutHelping(fence);
        const int total = static_cast<int>(order.order.size());
        int misplaced = 0;
        for (int i = 0; i < total; ++i)
            misplaced += order.order[i].load() != i;
        EXPECT_EQ(misplaced, 0);
        EXPECT_EQ(order.next.load(), total);
    }

    Sequence order;
    std::vector<SequenceStep> steps;
    std::vector<JobFence> fences;
    BusyWorker held;
    JobFence hold;
};
} // namespace

TEST(JobSystem, DeferredGroupsBeyondTheRingStillStartInSchedulingOrder)
{
    // One worker and a waiter that never helps. The worker is held while
    // the ring fills: the scheduling thread then starts the oldest groups
    // itself to make room; once the worker has freed part of the ring,
    // newer groups still start after the older ones.
    JobQueueScope scope(1);
    const int ring = GetJobQueue()->GetDeferredRingSlots();
    const int spilled = 100;
    const int later = 1000;
    const int total = ring + spilled + later;
    HeldWorkerSteps run(total);
    Sequence& order = run.order;
    std::vector<SequenceStep>& steps = run.steps;
    std::vector<JobFence>& fences = run.fences;
    for (int i = 0; i < ring + spilled; ++i)
        ScheduleJob(fences[i], RecordStep, &steps[i]);
    // The worker is still held: only the scheduling thread ran any.
    const int ranWhileHeld = order.next.load();
    EXPECT_GE(ranWhileHeld, spilled);
    run.held.release = true;
    // Room for the later groups twice over, so that none of their pushes
    // finds the ring full and starts a group beside the worker.
    while (order.next.load() < ranWhileHeld + 2 * later)
        ThreadSleep(0.0002);
    for (int i = ring + spilled; i < total; ++i)
        ScheduleJob(fences[i], RecordStep, &steps[i]);

    run.ExpectRanInOrder();
}

namespace
{
// The oldest group of a full ring: run by the scheduling thread making room,
// it schedules more groups, which must queue behind the ring's.
struct RingSpawner
{
    Sequence* order;
    std::vector<SequenceStep>* steps;
    std::vector<JobFence>* fences;
    int first;
    int count;
    std::atomic<bool> ranOnMainThread{false};
};

void SpawnBehindFullRing(void* data)
{
    RingSpawner* spawner = static_cast<RingSpawner*>(data);
    spawner->ranOnMainThread = CurrentThreadIsMainThread();
    for (int i = spawner->first; i < spawner->first + spawner->count; ++i)
        ScheduleJob((*spawner->fences)[i], RecordStep, &(*spawner->steps)[i]);
}
} // namespace

TEST(JobSystem, GroupsScheduledByAJobThatMadeRoomInAFullRingStartAfterTheRingsOwn)
{
    // The worker is held; the spawner is the oldest group, then the ring is
    // filled. The next schedule runs the spawner on this thread to make
    // room; the spawner's groups, scheduled while the ring is full again,
    // must start after the groups already in the ring and before the one
    // whose schedule made the room.
    JobQueueScope scope(1);
    const int ring = GetJobQueue()->GetDeferredRingSlots();
    const int spawned = 50;
    const int inRing = ring - 1;
    const int total = inRing + spawned + 1;
    HeldWorkerSteps run(total);
    Sequence& order = run.order;
    std::vector<SequenceStep>& steps = run.steps;
    std::vector<JobFence>& fences = run.fences;
    RingSpawner spawner{&order, &steps, &fences, inRing, spawned};
    JobFence spawnerFence;
    ScheduleJob(spawnerFence, SpawnBehindFullRing, &spawner);
    for (int i = 0; i < inRing; ++i)
        ScheduleJob(fences[i], RecordStep, &steps[i]);
    ScheduleJob(fences[total - 1], RecordStep, &steps[total - 1]);
    EXPECT_TRUE(IsJobFenceDone(spawnerFence));
    EXPECT_TRUE(spawner.ranOnMainThread.load());
    run.held.release = true;

    run.ExpectRanInOrder();
}

namespace
{
struct WorkerPolicy
{
    std::atomic<int> policy{-1};
    std::atomic<bool> onMainThread{true};
};

void RecordWorkerPolicy(void* data)
{
    WorkerPolicy* seen = static_cast<WorkerPolicy*>(data);
    seen->onMainThread = CurrentThreadIsMainThread();
    seen->policy = sched_getscheduler(0);
}

// Run in a fresh process pinned to the given number of processors: a job
// nobody helps with still runs on the worker, which is woken without
// preempting its scheduler only when the process has a single processor.
[[noreturn]] void RunUnhelpedJobPinnedTo(int processors)
{
    PinToFirstProcessors(processors);
    int code = 0;
    {
        JobQueueScope scope(1);
        WorkerPolicy seen;
        JobFence fence;
        ScheduleJob(fence, RecordWorkerPolicy, &seen);
        WaitWithoutHelping(fence);
        const int expected = processors == 1 ? SCHED_BATCH : SCHED_OTHER;
        if (seen.onMainThread.load())
            code = 3;
        else if (seen.policy.load() != expected)
            code = 4;
    }
    _exit(code);
}
} // namespace

TEST(JobSystemDeathTest, OnOneProcessorWorkersWakeWithoutPreemptingTheirScheduler)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunUnhelpedJobPinnedTo(1), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(RunUnhelpedJobPinnedTo(2), testing::ExitedWithCode(0), "");
}
