#pragma once
// A pool of worker threads running groups of jobs, lock-free on every
// scheduling, execution and completion path.
//
// Group state is a tagged pointer {list, tag}. An idle group has an even tag
// T. Scheduling returns the fence version T + 2. Tag T with a job list:
// scheduled, not started; T + 1: started (its jobs were released to the
// workers or parked on a dependency; the pointer is now the continuation
// list); T + 2 with a null pointer: finished. Tags only grow, also across
// reuse of the group, so a fence is finished when the tag is neither
// version - 2 nor version - 1.
//
// Groups (with their holder node, a queue node whose first payload word is
// the group) and job entries are recycled through two process-wide pools and
// returned to the system only when the last queue is destroyed, so a stale
// pointer read by a racing compare-and-swap, or a fence kept past the
// shut-down, always points at a live record.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/AtomicQueue.h"

class Thread;
class CappedSemaphore;
class IdleGapHistory;

struct JobEntry : LockFreeNode
{
    JobFunc function;
    void* userData;
    // Bit 31: entry of a multi-job group; bit 30: call with the index held
    // in bits 0 to 29.
    uint32_t index;
    JobGroup* group;
};

enum : uint32_t
{
    kJobEntryMultiple = 1u << 31,
    kJobEntryHasIndex = 1u << 30,
    kJobEntryIndexMask = (1u << 30) - 1,
    // Job-count word: bit 31 marks a group still referenced by the deferred
    // queue or a batch; the low 31 bits count unfinished jobs (plus one for
    // the completion function).
    kJobGroupQueuedMark = 1u << 31,
    kJobGroupCountMask = (1u << 31) - 1
};

// Entries keep one function pointer; for-each functions travel through the
// generic function type (void (*)() in between, which the compiler accepts
// as a neutral pointer) and are called as what they are.
inline JobFunc ToJobFunc(JobForEachFunc function)
{
    return reinterpret_cast<JobFunc>(reinterpret_cast<void (*)()>(function));
}

inline JobForEachFunc ToJobForEachFunc(JobFunc function)
{
    return reinterpret_cast<JobForEachFunc>(reinterpret_cast<void (*)()>(function));
}

// One cache line holds everything that scheduling and running touch; the
// completion's user data, set and read only with a completion function,
// lives on the second, beside the group's first job entry. That entry is
// the group's own rather than a pooled one, so a thread that reaches the
// group knows where its first job lies without reading the group first:
// it fetches both lines at once, where a pooled entry would be a second
// miss after the first (a group scheduled alone has no other entry).
struct alignas(64) JobGroup
{
    TaggedPointer state;
    std::atomic<uint32_t> count;
    uint32_t dependencyVersion;
    JobEntry* last;
    JobFunc completion;
    LockFreeQueueNode* holder;
    JobGroup* dependency;
    int32_t mode;
    alignas(64) void* completionUserData;
    JobEntry firstEntry;
};
// The second line starts at 64 (its first field is aligned to a line), so
// two lines in all means the hot fields fit the first.
static_assert(sizeof(JobGroup) == 128, "a group and its first entry fill two cache lines");

// Whether an entry is a group's own first entry (which goes with the group)
// rather than a pooled one.
inline bool IsGroupOwnEntry(const JobEntry* entry, const JobGroup* group)
{
    return entry == &group->firstEntry;
}

// Fetches both lines of a group: a thread about to start or wait for it
// reads the state on the first and its first job on the second.
inline void PrefetchGroup(const JobGroup* group)
{
    __builtin_prefetch(group);
    __builtin_prefetch(&group->firstEntry);
}

enum JobQueueMode : int
{
    kJobModeDeferred = 0,
    kJobModeImmediate = 1
};

enum JobQueueQuitMode : int
{
    kJobQueueRunning = 0,
    kJobQueueQuitNow = 1,
    kJobQueueQuitWhenDone = 2
};

class alignas(64) JobQueue
{
public:
    // Starts workerCount workers (clamped to 1..128), each with the given
    // temporary-allocator size, named workerName and running WorkerLoop.
    JobQueue(const char* threadGroupName, const char* workerName, int workerCount, size_t tempAllocatorSize);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // A group of jobCount linked entries (function and user data still to be
    // filled through GetFirstEntry) depending on the given group; 0 gives an
    // empty group.
    JobGroup* AllocateGroup(int jobCount, JobGroup* dependency, uint32_t dependencyVersion);
    static JobEntry* GetFirstEntry(JobGroup* group);
    // Fills a group's entries with the iterations of a for-each (entry i
    // calls function (userData, i)) and sets its completion function, which
    // then counts as one more unit of the group.
    static void SetForEachJobs(JobGroup* group, JobForEachFunc function, void* userData, JobFunc completion);

    // wakeWorkers false: the caller runs the group itself while it waits.
    JobFence ScheduleGroup(JobGroup* group, int mode, bool wakeWorkers = true);
    // Enqueues the groups whose holders are linked from first to last (all
    // marked as queued) with one operation and one wake-up (none with
    // wakeWorkers false).
    void ScheduleGroupChain(JobGroup* first, JobGroup* last, bool wakeWorkers = true);

    // Returns when the group reached the version, running queued jobs
    // meanwhile (the main thread sleeps when there is nothing to run).
    void WaitForGroup(JobGroup* group, uint32_t version);
    static bool IsGroupDone(JobGroup* group, uint32_t version);

    // Runs one ready job or starts one deferred group; false when idle.
    bool HelpOnce();

    // 1: stop at once; 2: stop when no work is left. Only the first call acts.
    void Shutdown(int quitMode);

    JobFence GetDefaultDependency() const { return m_DefaultDependency; }
    bool IsRealDependency(const JobGroup* group) const { return group && group != m_DefaultDependency.group; }

    int GetWorkerCount() const { return m_WorkerCount; }
    Thread& GetWorker(int index);
    const char* GetThreadGroupName() const { return m_ThreadGroupName; }

    // Whether idle workers and waiting threads poll for a while before they
    // sleep: only when the process may run on more than one processor as
    // the queue starts (its workers inherit that), since on one a poll only
    // keeps from the processor the thread it waits for.
    bool WatchesBeforeSleeping() const { return m_Watches; }

    // The calling thread's place among the threads that run this queue's
    // jobs: 0 for the main thread, 1 to the worker count for the workers (in
    // the order they started), -1 for any other thread.
    int GetCurrentThreadSlot() const;

    // Workers not sleeping on the wake semaphore (a hint, like the pending
    // count).
    int GetActiveWorkers() const { return m_ActiveWorkers.load(std::memory_order_relaxed); }

    // Sleeping workers released so far (each release is one wake-up).
    uint64_t GetWakeUps() const { return m_WakeUps.load(std::memory_order_relaxed); }

    // Idle spells in which a worker slept without polling the queues first,
    // since the gaps after its last job were too long for a poll to catch.
    uint64_t GetSkippedWatches() const { return m_SkippedWatches.load(std::memory_order_relaxed); }

    // Deferred groups that wait side by side before newer ones go to the
    // linked queue.
    int GetDeferredRingSlots() const { return m_DeferredRing->GetCapacity(); }

    // Jobs scheduled and not yet started (a hint: the counts move on).
    int GetPendingJobs() const;

private:
    static void* WorkerLoop(void* userData);
    void RunWorker();
    void ReleaseLeftoverWork();

    // starts: where a claimed group's first job is counted as started (the
    // shared count when null).
    int TryStartGroup(JobGroup* group, JobEntry* first, uint64_t tag, uint32_t countDecrement, uint32_t* starts = nullptr);
    void ChainOnDependency(JobGroup* group, JobEntry* first, JobEntry* last);
    bool ExecuteJob(JobEntry* entry, uint64_t finishTag, uint32_t countDecrement);
    void WaitForDependency(JobGroup* group);
    bool StartDeferredGroup();
    int StartTakenGroup(JobGroup* group);
    void CountStarted(uint32_t jobs) { m_StartedJobs.fetch_add(jobs, std::memory_order_relaxed); }
    void CountScheduled(uint32_t jobs);
    bool ExecuteReadyJob(JobGroup* waitedGroup);
    bool HasQueuedWork() const;
    bool StealHeldGroup();
    std::atomic<JobGroup*>* HeldSlots(int slot) const;
    bool WatchForWork();
    void WaitForWork(IdleGapHistory& history);
    bool WatchGroup(JobGroup* group, uint32_t version);

    // A busy wait's pause for another thread's progress.
    void PauseForOtherThread() const;
    void PushReady(JobEntry* first, JobEntry* last);
    void EnqueueDeferred(JobGroup* first, JobGroup* last);
    bool MakeRoomInRing();
    int TakeDeferred(JobGroup** out, int maxCount);
    bool HasDeferred() const;
    void DropLeftoverGroup(JobGroup* group);
    void ReleaseWorkers(int count);
    void ClearQueuedMark(JobGroup* group);
    bool InstallMainThreadWaiter(JobGroup* group, uint32_t version);

    LockFreeStack* m_ReadyStack;
    // Deferred groups' holders wait in the ring, side by side, where a
    // worker finds a run of them without following links the scheduler
    // wrote on another core; the queue behind it takes what does not fit
    // (and, while it holds any, every newer group too, so that groups still
    // start in the order they were scheduled).
    LockFreeRing* m_DeferredRing;
    LockFreeQueue* m_DeferredQueue;
    JobFence m_DefaultDependency;
    int m_WorkerCount;
    Thread* m_Workers;
    CappedSemaphore* m_WakeSemaphore;
    std::atomic<int32_t> m_QuitMode;
    std::atomic<bool> m_ShutdownStarted;
    const char* m_ThreadGroupName;
    [[maybe_unused]] const char* m_WorkerName;
    bool m_Watches;
    // Slots handed to the workers as they start.
    std::atomic<int32_t> m_StartedWorkerSlots;
    // The deferred groups each thread slot took beyond the one it runs, one
    // row of entries per slot: an idle worker may claim any of them until
    // their taker starts it, so a long group never holds others back.
    std::atomic<JobGroup*>* m_Held;
    // The counters change with every job: each on its own cache line, so
    // that the fields above, which every worker reads while it looks for
    // work, stay shared. The pending-job count is kept as two counts (jobs
    // scheduled, jobs started) so that schedulers and the threads running
    // jobs do not write the same line. Each thread slot counts the jobs it
    // scheduled in a line of its own (m_SlotScheduled), which only it
    // writes, with a plain store where a locked add would wait for all its
    // earlier stores; threads without a slot share m_ScheduledJobs.
    struct alignas(64) SlotCount
    {
        std::atomic<uint32_t> jobs{0};
    };
    SlotCount* m_SlotScheduled;
    alignas(64) std::atomic<uint32_t> m_ScheduledJobs;
    alignas(64) std::atomic<uint32_t> m_StartedJobs;
    alignas(64) std::atomic<int32_t> m_ActiveWorkers;
    // Workers polling the queues for a short while before they sleep: new
    // jobs wake that many fewer sleepers.
    alignas(64) std::atomic<int32_t> m_WatchingWorkers;
    // Entries in m_Held: written only by takes of more than one group.
    alignas(64) std::atomic<int32_t> m_HeldCount;
    // Written only with a release of sleepers, a system call anyway; the
    // release's time (steady clock ticks) tells a woken worker how long its
    // gap was.
    std::atomic<uint64_t> m_WakeUps;
    std::atomic<int64_t> m_LastReleaseTime;
    // Written only before a sleep.
    std::atomic<uint64_t> m_SkippedWatches;
    [[maybe_unused]] char m_CounterPadding[36];
};
