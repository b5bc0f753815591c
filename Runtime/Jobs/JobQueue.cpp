#include "Runtime/Jobs/JobQueue.h"

#include <chrono>
#include <new>
#include <pthread.h>
#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/IdleGapHistory.h"
#include "Runtime/Threads/CappedSemaphore.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/PlatformDevice.h"

namespace
{
// Process-wide pools of free group holders (each still pointing at its
// group) and free job entries, shared by every queue. They are created with
// the first queue and freed with the last one: until then any worker, and
// any outstanding fence, may still read a pooled record.
//
// Free records travel between threads in blocks that list up to
// kBlockRecords of them by address (for holders, with their groups). Every
// thread fills a block of its own with the records it is done with and
// reuses those first; a full block goes to the pool, and a thread whose own
// block is empty takes a full one from there. The pool heads are thus
// touched once per block, not per job; and since the taking thread reads
// the records' addresses from the block instead of following links through
// the records (lines that other cores wrote last), it prefetches each
// record several uses before it needs it. Listed records are never freed,
// so they stay valid like pooled ones.
LockFreeStack* s_HolderPool = nullptr;
LockFreeStack* s_EntryPool = nullptr;
LockFreeStack* s_EmptyBlocks = nullptr;
Mutex s_PoolMutex;
int s_LiveQueues = 0;

const int kMaxJobWorkers = 128;
// How long an idle worker polls for new work before it sleeps, and how long
// a waiting main thread polls for its group before it sleeps: a burst of
// jobs then runs without a sleep and a wake-up per job, and an idle queue
// costs each worker this much processor time once per burst. Every idle
// worker watches after a job whose recent gaps a watch caught
// (IdleGapHistory): a frame's passes hand out one group after another with
// a few microseconds of the main thread's work between them, and a worker
// that slept through such a gap came back one wake-up (tens of
// microseconds) into the next group; after the jobs that end a frame's
// parallel work, the gap is the rest of the frame and the worker sleeps at
// once. The main thread's wait covers the
// tail of a group of short jobs, whose last job otherwise wakes it.
const auto kWorkerWatchTime = std::chrono::microseconds(50);
const auto kMainThreadWatchTime = std::chrono::microseconds(200);
// Clock reads are spaced by this many pauses.
const int kWatchPausesPerClockRead = 16;
// Records per block (a block is eight cache lines), and how many uses ahead
// a taken record is prefetched.
const int kBlockRecords = 31;
const int kPrefetchAhead = 8;
// At most this many deferred groups are taken at once.
const int kMaxDeferredTake = 16;
// Deferred groups waiting in the ring (16 bytes a slot) before newer ones
// go to the linked queue: a frame schedules a few hundred, a burst of short
// jobs tens of thousands before the workers catch up.
const int kDeferredRingSlots = 65536;
// Entries (40 bytes) and holders (32 bytes) never straddle a cache line.
const size_t kRecordAlignment = 64;

void FreeHolder(LockFreeNode* node)
{
    LockFreeQueueNode* holder = static_cast<LockFreeQueueNode*>(node);
    JobGroup* group = static_cast<JobGroup*>(holder->payload[0]);
    if (group)
    {
        group->~JobGroup();
        VELMO_FREE(kMemThread, group);
    }
    VELMO_FREE(kMemThread, holder);
}

void FreeEntry(LockFreeNode* node)
{
    VELMO_FREE(kMemThread, node);
}

struct RecordSlot
{
    LockFreeNode* record;
    void* group; // a holder's group, prefetched with it
};

struct alignas(64) RecordBlock : LockFreeNode
{
    int32_t count;
    RecordSlot slots[kBlockRecords];
};
static_assert(sizeof(RecordBlock) == 512, "a block fills eight cache lines");

RecordBlock* NewBlock()
{
    if (RecordBlock* block = static_cast<RecordBlock*>(s_EmptyBlocks->Pop()))
        return block;
    RecordBlock* block = static_cast<RecordBlock*>(VELMO_MALLOC_ALIGNED(kMemThread, sizeof(RecordBlock), alignof(RecordBlock)));
    block->next = nullptr;
    block->count = 0;
    return block;
}

void FreeBlock(RecordBlock* block, void (*freeRecord)(LockFreeNode*))
{
    for (int i = 0; i < block->count; ++i)
        freeRecord(block->slots[i].record);
    VELMO_FREE(kMemThread, block);
}

void FreeBlocks(LockFreeStack* stack, void (*freeRecord)(LockFreeNode*))
{
    for (LockFreeNode* node = stack->PopAll(); node;)
    {
        LockFreeNode* next = node->next;
        FreeBlock(static_cast<RecordBlock*>(node), freeRecord);
        node = next;
    }
}

// Fetches a line to be written: in exclusive state, so that the store finds
// it this core's alone. A read prefetch would share a line that another
// core wrote last (as every record the pools hand back is), and the store
// would still wait for the other copy to be dropped. Processors without the
// write prefetch get the plain one.
#if defined(__x86_64__)
bool HasWritePrefetch()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) && (ecx & (1u << 8)) != 0;
}
const bool s_WritePrefetch = HasWritePrefetch();
#endif

inline void PrefetchForWrite(const void* address)
{
#if defined(__x86_64__)
    if (s_WritePrefetch)
    {
        __asm__ __volatile__("prefetchw %0" : : "m"(*static_cast<const char*>(address)));
        return;
    }
#endif
    __builtin_prefetch(address, 1);
}

inline void PrefetchSlot(const RecordSlot& slot)
{
    PrefetchForWrite(slot.record);
    if (slot.group)
    {
        // Both lines: the second holds the group's first entry.
        PrefetchForWrite(slot.group);
        PrefetchForWrite(static_cast<const char*>(slot.group) + 64);
    }
}

struct RecordCache
{
    // The records this thread returned, and a full block taken from the
    // pool (used up before the next take).
    RecordBlock* own = nullptr;
    RecordBlock* taken = nullptr;

    // A record with its group (for holders), or {null, null}.
    RecordSlot Take(LockFreeStack* pool)
    {
        if (own && own->count > 0)
            return own->slots[--own->count];
        if (!taken || taken->count == 0)
        {
            if (taken)
                s_EmptyBlocks->Push(taken);
            taken = static_cast<RecordBlock*>(pool->Pop());
            if (!taken)
                return RecordSlot{nullptr, nullptr};
            for (size_t line = 64; line < sizeof(RecordBlock); line += 64)
                __builtin_prefetch(reinterpret_cast<const char*>(taken) + line);
            for (int i = taken->count - 1; i >= 0 && i >= taken->count - kPrefetchAhead; --i)
                PrefetchSlot(taken->slots[i]);
        }
        const int i = --taken->count;
        if (i >= kPrefetchAhead)
            PrefetchSlot(taken->slots[i - kPrefetchAhead]);
        return taken->slots[i];
    }

    void Return(LockFreeStack* pool, LockFreeNode* record, void* group)
    {
        if (!own)
            own = NewBlock();
        if (own->count == kBlockRecords)
        {
            pool->Push(own);
            own = NewBlock();
        }
        own->slots[own->count++] = RecordSlot{record, group};
    }

    void Flush(LockFreeStack* pool)
    {
        for (RecordBlock* block : {own, taken})
            if (block)
                (block->count > 0 ? pool : s_EmptyBlocks)->Push(block);
        own = taken = nullptr;
    }

    void Free(void (*freeRecord)(LockFreeNode*))
    {
        for (RecordBlock* block : {own, taken})
            if (block)
                FreeBlock(block, freeRecord);
        own = taken = nullptr;
    }
};

struct ThreadRecordCaches
{
    RecordCache holders;
    RecordCache entries;

    // At thread exit the cached records go back to the pools, or are freed
    // when the pools are gone.
    ~ThreadRecordCaches()
    {
        Mutex::AutoLock lock(s_PoolMutex);
        if (s_HolderPool)
        {
            holders.Flush(s_HolderPool);
            entries.Flush(s_EntryPool);
        }
        else
        {
            holders.Free(FreeHolder);
            entries.Free(FreeEntry);
        }
    }
};

thread_local ThreadRecordCaches t_RecordCaches;

void AcquirePools()
{
    Mutex::AutoLock lock(s_PoolMutex);
    if (s_LiveQueues++ == 0)
    {
        s_HolderPool = LockFreeStack::Create();
        s_EntryPool = LockFreeStack::Create();
        s_EmptyBlocks = LockFreeStack::Create();
    }
}

void FreePooledRecords()
{
    // The calling thread's cache goes with the pools.
    t_RecordCaches.holders.Flush(s_HolderPool);
    t_RecordCaches.entries.Flush(s_EntryPool);
    FreeBlocks(s_HolderPool, FreeHolder);
    FreeBlocks(s_EntryPool, FreeEntry);
    FreeBlocks(s_EmptyBlocks, FreeEntry);
}

void ReleasePools()
{
    Mutex::AutoLock lock(s_PoolMutex);
    if (--s_LiveQueues == 0)
    {
        FreePooledRecords();
        for (LockFreeStack** stack : {&s_HolderPool, &s_EntryPool, &s_EmptyBlocks})
        {
            LockFreeStack::Destroy(*stack);
            *stack = nullptr;
        }
    }
}

JobEntry* TakeEntry()
{
    JobEntry* entry = static_cast<JobEntry*>(t_RecordCaches.entries.Take(s_EntryPool).record);
    if (!entry)
        entry = static_cast<JobEntry*>(VELMO_MALLOC_ALIGNED(kMemThread, sizeof(JobEntry), kRecordAlignment));
    return entry;
}

void ReturnEntry(JobEntry* entry)
{
    t_RecordCaches.entries.Return(s_EntryPool, entry, nullptr);
}

// An entry of a group that is done with it: a pooled one goes back to the
// pool, the group's own stays with the group.
void ReleaseEntry(JobEntry* entry)
{
    if (!IsGroupOwnEntry(entry, entry->group))
        ReturnEntry(entry);
}

// A pooled holder and its group, which the pool keeps beside it so that
// the holder's line need not be read.
LockFreeQueueNode* TakeHolder(JobGroup*& group)
{
    const RecordSlot slot = t_RecordCaches.holders.Take(s_HolderPool);
    group = static_cast<JobGroup*>(slot.group);
    return static_cast<LockFreeQueueNode*>(slot.record);
}

void ReturnHolder(JobGroup* group)
{
    t_RecordCaches.holders.Return(s_HolderPool, group->holder, group);
}

// Entries with this function in a continuation list are waiters: their user
// data is the semaphore of a sleeping thread.
void SignalWaiterMarker(void*)
{
}

// The wait semaphore of the main thread, created on first use.
pthread_key_t s_WaitSemaphoreKey;

void DestroyWaitSemaphore(void* semaphore)
{
    VELMO_DELETE(static_cast<Semaphore*>(semaphore), kMemThread);
}

const bool s_WaitSemaphoreKeyCreated = pthread_key_create(&s_WaitSemaphoreKey, DestroyWaitSemaphore) == 0;

Semaphore* GetThreadWaitSemaphore()
{
    if (!s_WaitSemaphoreKeyCreated)
        return nullptr;
    Semaphore* semaphore = static_cast<Semaphore*>(pthread_getspecific(s_WaitSemaphoreKey));
    if (!semaphore)
    {
        semaphore = VELMO_NEW(Semaphore, kMemThread);
        pthread_setspecific(s_WaitSemaphoreKey, semaphore);
    }
    return semaphore;
}

inline uint32_t Version(uint64_t tag)
{
    return static_cast<uint32_t>(tag);
}

// The function of the job this thread ran last: what a worker's idle gap
// is predicted by.
thread_local JobFunc t_LastJob = nullptr;

inline int64_t SteadyTicks()
{
    return std::chrono::steady_clock::now().time_since_epoch().count();
}
} // namespace

JobQueue::JobQueue(const char* threadGroupName, const char* workerName, int workerCount, size_t tempAllocatorSize)
    : m_ReadyStack(nullptr), m_DeferredRing(nullptr), m_DeferredQueue(nullptr), m_WorkerCount(0), m_Workers(nullptr), m_WakeSemaphore(nullptr),
      m_QuitMode(kJobQueueRunning), m_ShutdownStarted(false), m_ThreadGroupName(threadGroupName), m_WorkerName(workerName),
      m_Watches(CountUsableProcessors() > 1), m_StartedWorkerSlots(0), m_Held(nullptr), m_SlotScheduled(nullptr), m_ScheduledJobs(0), m_StartedJobs(0), m_ActiveWorkers(0), m_WatchingWorkers(0), m_HeldCount(0), m_WakeUps(0), m_LastReleaseTime(0), m_SkippedWatches(0)
{
    AcquirePools();
    m_ReadyStack = LockFreeStack::Create();
    m_DeferredRing = LockFreeRing::Create(kDeferredRingSlots, kMemThread);
    m_DeferredQueue = LockFreeQueue::Create(kMemThread);

    // An empty group that is never scheduled: depending on it means
    // depending on nothing.
    JobGroup* defaultGroup = AllocateGroup(0, nullptr, 0);
    m_DefaultDependency.group = defaultGroup;
    m_DefaultDependency.version = Version(defaultGroup->state.LoadTag() + 2);

    if (workerCount < 1)
        workerCount = 1;
    if (workerCount > kMaxJobWorkers)
        workerCount = kMaxJobWorkers;
    m_WorkerCount = workerCount;
    m_WakeSemaphore = VELMO_NEW(CappedSemaphore, kMemThread, workerCount);
    // Slot 0 is the main thread's, then one per worker.
    m_Held = new std::atomic<JobGroup*>[static_cast<size_t>(workerCount + 1) * kMaxDeferredTake]();
    m_SlotScheduled = new SlotCount[static_cast<size_t>(workerCount + 1)];

    // A worker counts as awake from its creation until it first sleeps, so
    // one not started yet is never taken for asleep: it looks at the queues
    // before it sleeps, and wakes for it would only be spare signals.
    m_ActiveWorkers.store(workerCount, std::memory_order_relaxed);
    m_Workers = new Thread[workerCount];
    for (int i = 0; i < workerCount; ++i)
    {
        m_Workers[i].SetTempAllocatorSize(tempAllocatorSize);
        m_Workers[i].SetName(workerName);
        m_Workers[i].Run(WorkerLoop, this, 0, -1);
    }
}

JobQueue::~JobQueue()
{
    Shutdown(kJobQueueQuitNow);
    ReleaseLeftoverWork();
    ReturnHolder(m_DefaultDependency.group);
    m_DefaultDependency = JobFence();
    LockFreeQueue::Destroy(m_DeferredQueue, kMemThread);
    LockFreeRing::Destroy(m_DeferredRing);
    LockFreeStack::Destroy(m_ReadyStack);
    VELMO_DELETE(m_WakeSemaphore, kMemThread);
    delete[] m_Held;
    delete[] m_SlotScheduled;
    ReleasePools();
}

void JobQueue::ReleaseLeftoverWork()
{
    // Work nobody ran before the queue went: its records go back to the
    // pools instead of being lost with the queue.
    while (JobEntry* entry = static_cast<JobEntry*>(m_ReadyStack->Pop()))
        ReleaseEntry(entry);
    JobGroup* groups[kMaxDeferredTake];
    while (const int count = TakeDeferred(groups, kMaxDeferredTake))
        for (int i = 0; i < count; ++i)
            DropLeftoverGroup(groups[i]);
}

void JobQueue::DropLeftoverGroup(JobGroup* group)
{
    void* pointer;
    uint64_t tag;
    group->state.Load(pointer, tag);
    if (pointer && (tag & 1) == 0)
    {
        for (LockFreeNode* node = static_cast<LockFreeNode*>(pointer); node;)
        {
            LockFreeNode* next = node->next;
            ReleaseEntry(static_cast<JobEntry*>(node));
            node = next;
        }
    }
    // Unstarted or unfinished groups count as finished from now on.
    if (pointer || (tag & 1))
        group->state.Store(nullptr, (tag | 1) + 1);
    group->count.store(0, std::memory_order_relaxed);
    ReturnHolder(group);
}

Thread& JobQueue::GetWorker(int index)
{
    return m_Workers[index];
}

JobEntry* JobQueue::GetFirstEntry(JobGroup* group)
{
    return static_cast<JobEntry*>(group->state.LoadPointer());
}

void JobQueue::SetForEachJobs(JobGroup* group, JobForEachFunc function, void* userData, JobFunc completion)
{
    uint32_t index = 0;
    for (JobEntry* entry = GetFirstEntry(group); entry; entry = static_cast<JobEntry*>(entry->next), ++index)
    {
        entry->function = ToJobFunc(function);
        entry->userData = userData;
        entry->index = kJobEntryMultiple | kJobEntryHasIndex | index;
    }
    if (completion)
    {
        group->completion = completion;
        group->completionUserData = userData;
        group->count.fetch_add(1, std::memory_order_relaxed);
    }
}

JobGroup* JobQueue::AllocateGroup(int jobCount, JobGroup* dependency, uint32_t dependencyVersion)
{
    // A pooled holder already carries its group: every path that hands a
    // holder back (the deferred queue's node swap included) leaves the
    // group in its first payload word. Its link is set by whoever chains it
    // (a batch, the linked queue), so the holder is not written here.
    JobGroup* group = nullptr;
    LockFreeQueueNode* holder = TakeHolder(group);
    if (!holder)
    {
        holder = static_cast<LockFreeQueueNode*>(VELMO_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeQueueNode), kRecordAlignment));
        void* memory = VELMO_MALLOC_ALIGNED(kMemThread, sizeof(JobGroup), alignof(JobGroup));
        group = new (memory) JobGroup();
        group->state.Clear();
        SetNodePayload(holder, 0, group);
        SetNodePayload(holder, 1, nullptr);
        SetNodePayload(holder, 2, nullptr);
        SetNodeNext(holder, nullptr);
    }
    group->holder = holder;

    group->dependency = dependency;
    group->dependencyVersion = dependencyVersion;
    group->completion = nullptr; // its user data is set with it
    group->mode = kJobModeDeferred;

    uint64_t tag = group->state.LoadTag();
    if (jobCount <= 0)
    {
        group->last = nullptr;
        group->count.store(0, std::memory_order_relaxed);
        group->state.Store(nullptr, tag);
        return group;
    }

    JobEntry* first = nullptr;
    JobEntry* previous = nullptr;
    for (int i = 0; i < jobCount; ++i)
    {
        JobEntry* entry = i == 0 ? &group->firstEntry : TakeEntry();
        entry->function = nullptr;
        entry->userData = nullptr;
        entry->index = 0;
        entry->group = group;
        if (previous)
            SetNodeNext(previous, entry);
        else
            first = entry;
        previous = entry;
    }
    SetNodeNext(previous, nullptr);
    group->last = previous;
    group->count.store(static_cast<uint32_t>(jobCount), std::memory_order_relaxed);
    group->state.Store(first, tag);
    return group;
}

void JobQueue::CountScheduled(uint32_t jobs)
{
    const int slot = GetCurrentThreadSlot();
    if (slot < 0)
    {
        m_ScheduledJobs.fetch_add(jobs, std::memory_order_relaxed);
        return;
    }
    std::atomic<uint32_t>& own = m_SlotScheduled[slot].jobs;
    own.store(own.load(std::memory_order_relaxed) + jobs, std::memory_order_relaxed);
}

int JobQueue::GetPendingJobs() const
{
    // Read by idle threads only: summing the slots costs a line each.
    uint32_t scheduled = m_ScheduledJobs.load(std::memory_order_relaxed);
    for (int slot = 0; slot <= m_WorkerCount; ++slot)
        scheduled += m_SlotScheduled[slot].jobs.load(std::memory_order_relaxed);
    return static_cast<int32_t>(scheduled - m_StartedJobs.load(std::memory_order_relaxed));
}

bool JobQueue::IsGroupDone(JobGroup* group, uint32_t version)
{
    if (!group)
        return true;
    uint32_t tag = Version(group->state.LoadTag());
    return tag != version - 2 && tag != version - 1;
}

void JobQueue::PauseForOtherThread() const
{
    // On one processor the thread waited for may be the one this wait keeps
    // from running (preempted mid-job): a spin would last the whole turn.
    if (m_Watches)
        CpuYield();
    else
        ThreadSleep(0);
}

void JobQueue::PushReady(JobEntry* first, JobEntry* last)
{
    m_ReadyStack->PushRange(first, last);
}

void JobQueue::ReleaseWorkers(int count)
{
    if (count <= 0)
        return;
    // One release per new job, up to every worker, less the workers polling
    // the queues (they take the jobs without a wake-up) and never more than
    // there are sleepers: a release nobody sleeps for would only let the
    // next idle worker pass its wait and keep it looking for work. The jobs
    // were published before these reads; the fence pairs with the one a
    // worker makes between leaving its watch or its active count and its
    // last look at the queues, so a worker not counted here sees the jobs
    // before it sleeps. The counts are read in the order that settles the
    // common cases soonest: each read may be a line another core wrote.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    int wake = (count < m_WorkerCount ? count : m_WorkerCount) - m_WatchingWorkers.load(std::memory_order_relaxed);
    if (wake <= 0)
        return;
    const int sleeping = m_WorkerCount - m_ActiveWorkers.load(std::memory_order_relaxed);
    if (wake > sleeping)
        wake = sleeping;
    // With the semaphore at its cap every worker that would sleep passes its
    // next wait at once: nothing more to release.
    if (wake > 0 && m_WakeSemaphore->GetCount() < m_WorkerCount)
    {
        m_LastReleaseTime.store(SteadyTicks(), std::memory_order_relaxed);
        m_WakeUps.fetch_add(static_cast<uint64_t>(wake), std::memory_order_relaxed);
        m_WakeSemaphore->Signal(wake);
    }
}

JobFence JobQueue::ScheduleGroup(JobGroup* group, int mode, bool wakeWorkers)
{
    JobFence fence;
    if (!group)
        return fence;
    uint32_t count = group->count.load(std::memory_order_relaxed) & kJobGroupCountMask;
    if (count == 0)
    {
        // Nothing to run: the group goes straight back to the pool.
        ReturnHolder(group);
        return fence;
    }

    uint64_t tag = group->state.LoadTag();
    fence.group = group;
    fence.version = Version(tag + 2);
    int jobs = static_cast<int>(count) - (group->completion ? 1 : 0);
    CountScheduled(static_cast<uint32_t>(jobs));
    group->mode = mode;

    if (mode == kJobModeImmediate)
    {
        void* first;
        uint64_t current;
        group->state.Load(first, current);
        JobEntry* last = group->last;
        group->state.Store(nullptr, current + 1);
        if (IsRealDependency(group->dependency))
            ChainOnDependency(group, static_cast<JobEntry*>(first), last);
        else
            PushReady(static_cast<JobEntry*>(first), last);
    }
    else
    {
        // Not yet visible to any other thread: a plain store marks it.
        group->count.store(count | kJobGroupQueuedMark, std::memory_order_relaxed);
        EnqueueDeferred(group, group);
    }
    if (wakeWorkers)
        ReleaseWorkers(jobs);
    return fence;
}

void JobQueue::ScheduleGroupChain(JobGroup* first, JobGroup* last, bool wakeWorkers)
{
    if (!first || !last)
        return;
    int sum = 0;
    for (LockFreeQueueNode* holder = first->holder;;)
    {
        JobGroup* group = static_cast<JobGroup*>(holder->payload[0]);
        sum += static_cast<int>(group->count.load(std::memory_order_relaxed) & kJobGroupCountMask) - (group->completion ? 1 : 0);
        if (group == last)
            break;
        holder = static_cast<LockFreeQueueNode*>(holder->next);
    }
    CountScheduled(static_cast<uint32_t>(sum));
    EnqueueDeferred(first, last);
    if (wakeWorkers)
        ReleaseWorkers(sum);
}

namespace
{
// Set while the thread starts the oldest groups of a full ring: a job it
// runs meanwhile that schedules more sends them behind, to the queue,
// instead of helping again from within.
thread_local bool t_MakingRoom = false;
} // namespace

// The groups from first to last (their holders linked through next), in
// that order. The ring takes the groups themselves, so neither side reads a
// holder's line for a group that goes there alone.
void JobQueue::EnqueueDeferred(JobGroup* first, JobGroup* last)
{
    for (JobGroup* group = first;;)
    {
        if (!m_DeferredQueue->IsEmpty())
            break;
        // Read before the push: from then on a worker may run and recycle
        // the group, holder and all.
        JobGroup* next = group == last ? nullptr : static_cast<JobGroup*>(static_cast<LockFreeQueueNode*>(group->holder->next)->payload[0]);
        if (!m_DeferredRing->TryPush(group))
        {
            if (MakeRoomInRing())
                continue;
            break;
        }
        if (!next)
            return;
        group = next;
        first = next;
    }
    // The ring is full or older groups wait in the queue: these go behind.
    m_DeferredQueue->EnqueueRange(first->holder, last->holder);
}

// A full ring means tens of thousands of groups wait that the workers have
// not reached: the scheduling thread starts the oldest itself, as a waiting
// thread would, rather than sending this and every later group through the
// linked queue, whose every take follows a link to a record the scheduler
// wrote long ago. Groups still start in the order they were scheduled.
bool JobQueue::MakeRoomInRing()
{
    if (t_MakingRoom || m_QuitMode.load(std::memory_order_relaxed) != kJobQueueRunning)
        return false;
    t_MakingRoom = true;
    const bool started = StartDeferredGroup();
    t_MakingRoom = false;
    return started;
}

// The oldest deferred groups: the ring's first, then the queue's.
int JobQueue::TakeDeferred(JobGroup** out, int maxCount)
{
    const int count = m_DeferredRing->PopRange(reinterpret_cast<void**>(out), maxCount);
    if (count > 0)
        return count;
    // Looked at first with plain reads: the take's swap would write the
    // queue's head line, which every scheduler reads.
    if (m_DeferredQueue->IsEmpty())
        return 0;
    LockFreeQueueNode* holders[kMaxDeferredTake];
    const int taken = m_DeferredQueue->DequeueRange(holders, maxCount < kMaxDeferredTake ? maxCount : kMaxDeferredTake);
    for (int i = 0; i < taken; ++i)
    {
        // The node handed back carries the group and becomes its holder.
        JobGroup* group = static_cast<JobGroup*>(holders[i]->payload[0]);
        group->holder = holders[i];
        out[i] = group;
    }
    return taken;
}

bool JobQueue::HasDeferred() const
{
    return !m_DeferredRing->IsEmpty() || !m_DeferredQueue->IsEmpty();
}

void JobQueue::ClearQueuedMark(JobGroup* group)
{
    uint32_t after = group->count.fetch_add(kJobGroupQueuedMark, std::memory_order_acq_rel) + kJobGroupQueuedMark;
    if (after != 0)
        return;
    // Idle now; wait until whoever finished it has published the finish tag.
    while (group->state.LoadTag() & 1)
        PauseForOtherThread();
    ReturnHolder(group);
}

int JobQueue::TryStartGroup(JobGroup* group, JobEntry* first, uint64_t tag, uint32_t countDecrement, uint32_t* starts)
{
    if (first && group->state.TakeIfUnchanged(first, tag))
    {
        JobEntry* last = group->last;
        if (!IsRealDependency(group->dependency))
        {
            if (first != last)
                PushReady(static_cast<JobEntry*>(first->next), last);
            if (starts)
                ++*starts;
            else
                CountStarted(1);
            return ExecuteJob(first, tag + 2, countDecrement) ? 1 : -1;
        }
        ChainOnDependency(group, first, last);
    }
    if (countDecrement & kJobGroupQueuedMark)
        ClearQueuedMark(group);
    return 0;
}

void JobQueue::ChainOnDependency(JobGroup* group, JobEntry* first, JobEntry* last)
{
    JobGroup* dependency = group->dependency;
    uint32_t version = group->dependencyVersion;
    JobEntry* chainFirst = first;
    JobEntry* chainLast = last;

    while (IsRealDependency(dependency))
    {
        void* pointer;
        uint64_t tag;
        dependency->state.Load(pointer, tag);
        uint64_t startedTag;
        if (Version(tag) == version - 2)
        {
            // Not started: claim it, park our chain on it and release its own
            // jobs instead (which may in turn wait on its dependency).
            JobEntry* dependencyFirst = static_cast<JobEntry*>(pointer);
            if (dependencyFirst && dependency->state.TakeIfUnchanged(pointer, tag))
            {
                JobEntry* dependencyLast = dependency->last;
                dependency->state.PrependIfTag(chainFirst, chainLast, tag + 1);
                chainFirst = dependencyFirst;
                chainLast = dependencyLast;
                version = dependency->dependencyVersion;
                dependency = dependency->dependency;
                continue;
            }
            startedTag = tag + 1; // someone else started it
        }
        else if (Version(tag) == version - 1)
        {
            startedTag = tag;
        }
        else
        {
            break; // finished
        }
        if (dependency->state.PrependIfTag(chainFirst, chainLast, startedTag))
            chainFirst = nullptr;
        break;
    }
    if (chainFirst)
        PushReady(chainFirst, chainLast);
}

// The caller has counted the job as started.
bool JobQueue::ExecuteJob(JobEntry* entry, uint64_t finishTag, uint32_t countDecrement)
{
    JobGroup* group = entry->group;
    // Decided now: once the count is down the group, and its own entry with
    // it, may be reused.
    const bool pooledEntry = !IsGroupOwnEntry(entry, group);
    if (IsRealDependency(group->dependency))
        WaitForDependency(group);

    t_LastJob = entry->function;
    if (entry->index & kJobEntryHasIndex)
        ToJobForEachFunc(entry->function)(entry->userData, entry->index & kJobEntryIndexMask);
    else
        entry->function(entry->userData);

    // Read before our decrement: once it is counted, another thread may
    // finish the group and it may be recycled.
    JobFunc completion = group->completion;
    void* completionUserData = completion ? group->completionUserData : nullptr;
    uint32_t count = group->count.fetch_sub(countDecrement, std::memory_order_acq_rel) - countDecrement;
    bool finished = false;
    if (completion && (count & kJobGroupCountMask) == 1)
    {
        completion(completionUserData);
        count = group->count.fetch_sub(1, std::memory_order_acq_rel) - 1;
        finished = true;
    }
    else if ((count & kJobGroupCountMask) == 0)
    {
        finished = true;
    }

    if (finished)
    {
        LockFreeNode* list = static_cast<LockFreeNode*>(group->state.ExchangeNull(finishTag));
        // From here on the group may be recycled by the queue holding its
        // mark; only a group whose count is exactly 0 is ours to recycle.
        bool recycle = count == 0;
        JobEntry* readyFirst = nullptr;
        JobEntry* readyLast = nullptr;
        int readyCount = 0;
        while (list)
        {
            JobEntry* parked = static_cast<JobEntry*>(list);
            list = list->next;
            if (parked->function == SignalWaiterMarker)
            {
                Semaphore* waiter = static_cast<Semaphore*>(parked->userData);
                ReturnEntry(parked);
                waiter->Signal(1);
                continue;
            }
            SetNodeNext(parked, readyFirst);
            readyFirst = parked;
            if (!readyLast)
                readyLast = parked;
            ++readyCount;
        }
        if (readyFirst)
        {
            PushReady(readyFirst, readyLast);
            ReleaseWorkers(readyCount);
        }
        if (recycle)
            ReturnHolder(group);
    }
    if (pooledEntry)
        ReturnEntry(entry);
    return finished;
}

bool JobQueue::ExecuteReadyJob(JobGroup* waitedGroup)
{
    JobEntry* entry = static_cast<JobEntry*>(m_ReadyStack->Pop());
    if (!entry)
        return false;
    JobGroup* group = entry->group;
    CountStarted(1);
    // A ready job's group has started (odd tag) and cannot finish before
    // this job has run, so its finish tag is the current tag + 1.
    bool finished = ExecuteJob(entry, group->state.LoadTag() + 1, 1);
    return finished && group == waitedGroup;
}

void JobQueue::WaitForDependency(JobGroup* group)
{
    JobGroup* dependency = group->dependency;
    uint32_t version = group->dependencyVersion;
    void* pointer;
    uint64_t tag;
    dependency->state.Load(pointer, tag);
    if (Version(tag) == version - 2 && TryStartGroup(dependency, static_cast<JobEntry*>(pointer), tag, 1) > 0)
        return;
    while (Version(dependency->state.LoadTag()) == version - 1)
    {
        if (m_ReadyStack->IsEmpty())
        {
            PauseForOtherThread();
            continue;
        }
        if (ExecuteReadyJob(dependency))
            return;
    }
}

bool JobQueue::InstallMainThreadWaiter(JobGroup* group, uint32_t version)
{
    Semaphore* semaphore = GetThreadWaitSemaphore();
    if (!semaphore)
        return false;
    uint64_t tag = group->state.LoadTag();
    if (Version(tag) != version - 1)
        return false;
    JobEntry* waiter = TakeEntry();
    waiter->function = SignalWaiterMarker;
    waiter->userData = semaphore;
    waiter->index = 0;
    waiter->group = group;
    if (group->state.PrependIfTag(waiter, waiter, tag))
        return true;
    ReturnEntry(waiter);
    return false;
}

void JobQueue::WaitForGroup(JobGroup* group, uint32_t version)
{
    if (!group)
        return;
    // Its first job, when it has not started, is run here next.
    __builtin_prefetch(&group->firstEntry);
    void* pointer;
    uint64_t tag;
    group->state.Load(pointer, tag);
    if (Version(tag) == version - 2)
    {
        // On one processor a group waited for in the order it was
        // scheduled, the oldest deferred one, is taken from the ring here:
        // its holder goes back to the pool when it finishes, instead of
        // waiting in the ring for the worker to find it started and let it
        // go, after the burst, in the idle time that follows. With workers
        // on processors of their own it stays: a worker that took it keeps
        // finding work where it looks, rather than an empty ring that sends
        // it to sleep (a frame's animators took a third longer).
        const bool takeFromRing = !m_Watches && group->mode == kJobModeDeferred && m_DeferredRing->TakeIfOldest(group);
        const uint32_t decrement = takeFromRing ? kJobGroupQueuedMark + 1 : 1;
        if (TryStartGroup(group, static_cast<JobEntry*>(pointer), tag, decrement) > 0)
            return;
    }

    // Waiting helps with ready jobs; when there are none the main thread
    // sleeps until the group's last job signals it, other threads yield.
    bool mainThread = CurrentThreadIsMainThread();
    while (Version(group->state.LoadTag()) == version - 1)
    {
        if (!m_ReadyStack->IsEmpty())
        {
            if (ExecuteReadyJob(group))
                return;
            continue;
        }
        if (mainThread)
        {
            if (WatchGroup(group, version))
                continue;
            // The watch above was the wait's poll: the semaphore sleeps at once.
            if (InstallMainThreadWaiter(group, version))
                GetThreadWaitSemaphore()->WaitForSignal(false);
        }
        else
        {
            PauseForOtherThread();
        }
    }
}

// While a thread keeps finding short deferred groups, it takes more of them
// with each update of the queue head (the one line every worker fights for):
// twice as many as last time when it got all it asked for and ran them
// within kQuickTakeTime, up to kMaxDeferredTake; what it got when the queue
// held fewer; one again when it found nothing or the take ran long. So a
// short burst still gives each group a worker of its own, and a worker
// never keeps a backlog of long groups that idle workers could run. Taken
// groups stay claimable by any thread that waits for them. The size is the
// thread's own: reading the shared job counts here would take their lines
// from the schedulers at every take.
namespace
{
const auto kQuickTakeTime = std::chrono::microseconds(50);
thread_local int t_DeferredTake = 1;
// Set while the thread's row of taken groups holds some: a job it runs
// meanwhile may wait and take groups itself, and then takes one at a time.
thread_local bool t_HoldingTaken = false;
} // namespace

// Answers the number of jobs it started.
int JobQueue::StartTakenGroup(JobGroup* group)
{
    void* pointer;
    uint64_t tag;
    group->state.Load(pointer, tag);
    uint32_t starts = 0;
    if (pointer && (tag & 1) == 0)
        TryStartGroup(group, static_cast<JobEntry*>(pointer), tag, kJobGroupQueuedMark + 1, &starts);
    else
        ClearQueuedMark(group); // a waiter started it already
    return static_cast<int>(starts);
}

std::atomic<JobGroup*>* JobQueue::HeldSlots(int slot) const
{
    return m_Held + static_cast<size_t>(slot) * kMaxDeferredTake;
}

bool JobQueue::StartDeferredGroup()
{
    JobGroup* groups[kMaxDeferredTake];
    // A thread without a slot (not the main thread, not a worker) takes one.
    const int slot = GetCurrentThreadSlot();
    const int asked = slot >= 0 && slot <= m_WorkerCount && !t_HoldingTaken ? t_DeferredTake : 1;
    const int count = TakeDeferred(groups, asked);
    if (count < asked)
        t_DeferredTake = count < 1 ? 1 : count;
    if (count == 0)
        return false;
    // Warmed while the groups are still this thread's alone: once left in
    // the row below, another worker may claim, run and recycle one. Each
    // group's first job lies on its second line.
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            PrefetchForWrite(groups[i]);
        __builtin_prefetch(&groups[i]->firstEntry);
    }
    // The groups after the first are left where idle workers find them,
    // and sleepers are released for them: the first may run long.
    std::atomic<JobGroup*>* held = count > 1 ? HeldSlots(slot) : nullptr;
    if (held)
    {
        for (int i = 1; i < count; ++i)
            held[i].store(groups[i], std::memory_order_release); // a claimer reads the group
        m_HeldCount.fetch_add(count - 1, std::memory_order_seq_cst);
        ReleaseWorkers(count - 1);
        t_HoldingTaken = true;
    }
    // Only a full take may grow the next one: only then is it timed.
    const bool full = count == asked;
    const auto start = full ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    uint32_t starts = static_cast<uint32_t>(StartTakenGroup(groups[0]));
    // Taken back from the row: uncounted at the end with one update, since
    // every taker writes the count's line.
    int takenBack = 0;
    for (int i = 1; i < count; ++i)
    {
        JobGroup* group = held[i].exchange(nullptr, std::memory_order_acq_rel);
        if (!group)
            continue; // an idle worker claimed it
        ++takenBack;
        if (m_QuitMode.load(std::memory_order_relaxed) == kJobQueueQuitNow)
        {
            // Stopping at once: the groups not started go back to the queue,
            // where the shut-down finds them.
            m_DeferredQueue->EnqueueRange(group->holder, group->holder);
            continue;
        }
        starts += static_cast<uint32_t>(StartTakenGroup(group));
    }
    if (takenBack)
        m_HeldCount.fetch_sub(takenBack, std::memory_order_relaxed);
    if (held)
        t_HoldingTaken = false;
    // Counted once per take: the count is a hint that every worker writes.
    if (starts)
        CountStarted(starts);
    if (full)
    {
        const bool quick = std::chrono::steady_clock::now() - start < kQuickTakeTime;
        t_DeferredTake = !quick ? 1 : (asked * 2 > kMaxDeferredTake ? kMaxDeferredTake : asked * 2);
    }
    return true;
}

// Claims a group another thread took and has not started yet.
bool JobQueue::StealHeldGroup()
{
    if (m_HeldCount.load(std::memory_order_acquire) <= 0)
        return false;
    for (int slot = 0; slot <= m_WorkerCount; ++slot)
    {
        std::atomic<JobGroup*>* held = HeldSlots(slot);
        for (int i = 1; i < kMaxDeferredTake; ++i)
        {
            if (!held[i].load(std::memory_order_relaxed))
                continue;
            JobGroup* group = held[i].exchange(nullptr, std::memory_order_acq_rel);
            if (!group)
                continue;
            m_HeldCount.fetch_sub(1, std::memory_order_relaxed);
            if (const int starts = StartTakenGroup(group))
                CountStarted(static_cast<uint32_t>(starts));
            return true;
        }
    }
    return false;
}

bool JobQueue::HelpOnce()
{
    JobEntry* entry = static_cast<JobEntry*>(m_ReadyStack->Pop());
    if (entry)
    {
        CountStarted(1);
        ExecuteJob(entry, entry->group->state.LoadTag() + 1, 1);
        return true;
    }
    return StartDeferredGroup() || StealHeldGroup();
}

void* JobQueue::WorkerLoop(void* userData)
{
    static_cast<JobQueue*>(userData)->RunWorker();
    return nullptr;
}

bool JobQueue::HasQueuedWork() const
{
    return !m_ReadyStack->IsEmpty() || HasDeferred() || m_HeldCount.load(std::memory_order_relaxed) > 0;
}

// Polls the queues for up to the watch time; true when work (or the quit
// request) came. Reads only, so watchers do not take the queue heads' lines
// from the threads that push.
bool JobQueue::WatchForWork()
{
    // Counted while it watches, so that new jobs wake that many fewer
    // sleepers.
    m_WatchingWorkers.fetch_add(1, std::memory_order_seq_cst);
    const bool watch = m_Watches;
    const auto deadline = std::chrono::steady_clock::now() + kWorkerWatchTime;
    bool found = false;
    while (watch && !found)
    {
        for (int i = 0; i < kWatchPausesPerClockRead && !found; ++i)
        {
            CpuYield();
            found = HasQueuedWork() || m_QuitMode.load(std::memory_order_relaxed) != kJobQueueRunning;
        }
        if (!found && std::chrono::steady_clock::now() >= deadline)
            break;
    }
    m_WatchingWorkers.fetch_sub(1, std::memory_order_seq_cst);
    if (found)
    {
        // This worker runs one job; those published beyond it while it was
        // still counted released no sleeper for it.
        ReleaseWorkers(GetPendingJobs() - 1);
        return true;
    }
    // Jobs published before a scheduler read the watcher count still
    // counting this worker got no wake-up for it: look once more.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return HasQueuedWork();
}

// The waiting main thread polls its group (and the ready stack) a short
// while before it installs a waiter and sleeps; true when either moved.
bool JobQueue::WatchGroup(JobGroup* group, uint32_t version)
{
    if (!m_Watches)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + kMainThreadWatchTime;
    for (;;)
    {
        for (int i = 0; i < kWatchPausesPerClockRead; ++i)
        {
            CpuYield();
            if (Version(group->state.LoadTag()) != version - 1 || !m_ReadyStack->IsEmpty())
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}

namespace
{
// The queue a worker thread runs and its slot in it.
thread_local const JobQueue* t_WorkerQueue = nullptr;
thread_local int t_WorkerSlot = -1;
} // namespace

int JobQueue::GetCurrentThreadSlot() const
{
    if (t_WorkerQueue == this)
        return t_WorkerSlot;
    return CurrentThreadIsMainThread() ? 0 : -1;
}

void JobQueue::RunWorker()
{
    t_WorkerQueue = this;
    t_WorkerSlot = m_StartedWorkerSlots.fetch_add(1, std::memory_order_relaxed) + 1;
    // On one processor a worker woken for new jobs would take it from the
    // thread that scheduled them, run the few published so far and sleep
    // again, once per job or two: two context switches each. Woken without
    // preempting, it runs them in the scheduler's gaps (its waits, the end
    // of its turn), as many as are there.
    if (!m_Watches)
        WakeCurrentThreadWithoutPreempting();
    IdleGapHistory history;
    int spins = 0;
    while (m_QuitMode.load(std::memory_order_acquire) != kJobQueueQuitNow)
    {
        if (HelpOnce())
        {
            spins = 0;
            continue;
        }
        if (m_QuitMode.load(std::memory_order_acquire) == kJobQueueQuitWhenDone)
            break;
        // While at least as many jobs wait as workers are awake, new work is
        // likely soon: give the processor away a few times before sleeping.
        if (spins != 10 && GetPendingJobs() >= m_ActiveWorkers.load(std::memory_order_relaxed))
        {
            ThreadSleep(0);
            ++spins;
            continue;
        }
        WaitForWork(history);
        spins = 0;
    }
    m_ActiveWorkers.fetch_sub(1, std::memory_order_relaxed);
}

// An idle worker's wait: a poll of the queues when its last job's gaps were
// short, else (or when the poll ends empty) a sleep on the wake semaphore.
// The gap ends when work came: in the poll, or at the release that woke the
// worker, whose time the releaser left (a release older than the wait gave
// a spare signal and says nothing of this gap).
void JobQueue::WaitForWork(IdleGapHistory& history)
{
    const JobFunc lastJob = t_LastJob;
    const bool watch = !m_Watches || history.ShouldWatch(lastJob);
    if (watch)
    {
        const bool found = WatchForWork();
        if (m_Watches)
            history.Record(lastJob, found);
        if (found)
            return;
    }
    else
    {
        m_SkippedWatches.fetch_add(1, std::memory_order_relaxed);
    }
    const int64_t sleepStart = SteadyTicks();
    m_ActiveWorkers.fetch_sub(1, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const bool sleep = !HasQueuedWork() && m_QuitMode.load(std::memory_order_acquire) == kJobQueueRunning;
    // The watch, when there was one, was this wait's poll.
    if (sleep)
        m_WakeSemaphore->WaitForSignal(false);
    m_ActiveWorkers.fetch_add(1, std::memory_order_relaxed);
    if (!watch)
    {
        const int64_t release = sleep ? m_LastReleaseTime.load(std::memory_order_relaxed) : SteadyTicks();
        if (release >= sleepStart)
            history.Record(lastJob, std::chrono::steady_clock::duration(release - sleepStart) <= kWorkerWatchTime);
    }
}

void JobQueue::Shutdown(int quitMode)
{
    if (m_ShutdownStarted.exchange(true, std::memory_order_acq_rel))
        return;
    m_QuitMode.store(quitMode, std::memory_order_release);
    m_WakeSemaphore->Signal(m_WorkerCount);
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].WaitForExit(true);
    delete[] m_Workers;
    m_Workers = nullptr;

    // Everything else stays until destruction: the ready stack and the
    // deferred queue, so that a thread waiting on a fence after the shut-down
    // still runs the group's jobs itself; the default dependency, which
    // groups still name; and the pooled records, which outstanding fences
    // and the workers of other queues may still read.
}
