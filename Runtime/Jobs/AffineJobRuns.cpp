#include "Runtime/Jobs/AffineJobRuns.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
// Splits are learned for this many threads at most; more share evenly.
constexpr int kMaxLearnedThreads = 16;
// How far one pass moves a share's size toward the runs its thread did.
constexpr double kLearnRate = 0.25;
// A share's end moves only when its learned place is this many runs away,
// so a split that has settled stays put from pass to pass instead of
// handing a run to and fro on each pass's noise.
constexpr double kBoundSlack = 0.75;
constexpr int kLearnedSplits = 8;

struct LearnedSplit
{
    unsigned count = 0;
    unsigned runs = 0;
    int threads = 0;
    uint64_t lastUse = 0;
    // Each share's size in runs, and the runs where the shares begin (the
    // last entry is `runs`).
    double sizes[kMaxLearnedThreads] = {};
    unsigned bounds[kMaxLearnedThreads + 1] = {};
};

struct LearnedSplits
{
    std::mutex mutex;
    LearnedSplit splits[kLearnedSplits];
    uint64_t uses = 0;
};

std::atomic<uint64_t> s_RunsTakenFromOthers{0};

LearnedSplits& GetLearnedSplits()
{
    static LearnedSplits splits;
    return splits;
}

void EvenSplit(LearnedSplit& split)
{
    for (int s = 0; s < split.threads; ++s)
    {
        unsigned first, count;
        AffineJobRuns::GetShare(split.runs, split.threads, s, first, count);
        split.sizes[s] = count;
        split.bounds[s] = first;
    }
    split.bounds[split.threads] = split.runs;
}

// The caller holds the mutex. Answers null when none is kept.
LearnedSplit* FindSplit(LearnedSplits& all, unsigned count, unsigned runs, int threads)
{
    for (LearnedSplit& split : all.splits)
        if (split.count == count && split.runs == runs && split.threads == threads && split.lastUse != 0)
        {
            split.lastUse = ++all.uses;
            return &split;
        }
    return nullptr;
}

// The caller holds the mutex; the least recently used split makes room.
LearnedSplit& MakeSplit(LearnedSplits& all, unsigned count, unsigned runs, int threads)
{
    LearnedSplit* oldest = &all.splits[0];
    for (LearnedSplit& split : all.splits)
        if (split.lastUse < oldest->lastUse)
            oldest = &split;
    *oldest = LearnedSplit();
    oldest->count = count;
    oldest->runs = runs;
    oldest->threads = threads;
    oldest->lastUse = ++all.uses;
    EvenSplit(*oldest);
    return *oldest;
}

// Moves the sizes toward the runs each thread did and the bounds after them
// where they have moved far enough.
void Learn(LearnedSplit& split, const double* done, double total)
{
    double end = 0;
    for (int s = 0; s < split.threads; ++s)
    {
        split.sizes[s] += kLearnRate * (done[s] * split.runs / total - split.sizes[s]);
        end += split.sizes[s];
        if (s + 1 == split.threads)
            break;
        unsigned& bound = split.bounds[s + 1];
        if (std::fabs(end - bound) > kBoundSlack)
            bound = static_cast<unsigned>(std::lround(std::min(end, static_cast<double>(split.runs))));
        bound = std::max(bound, split.bounds[s]);
    }
    split.bounds[split.threads] = split.runs;
    for (int s = split.threads - 1; s > 0; --s)
        split.bounds[s] = std::min(split.bounds[s], split.bounds[s + 1]);
}
} // namespace

AffineJobRuns::~AffineJobRuns()
{
    LearnFromLastPass();
    if (m_Shares)
        VELMO_FREE(kMemTempAlloc, m_Shares);
}

unsigned AffineJobRuns::RunLengthOf(unsigned count, unsigned runsPerPass)
{
    return std::max(1u, count / (std::max(1u, runsPerPass) * kRunsPerOwnerClaim));
}

void AffineJobRuns::GetLearnedShare(unsigned count, unsigned runsPerPass, int threads, int slot, unsigned& first, unsigned& shareCount)
{
    const unsigned length = RunLengthOf(count, runsPerPass);
    const unsigned runs = (count + length - 1) / length;
    LearnedSplits& all = GetLearnedSplits();
    std::lock_guard<std::mutex> lock(all.mutex);
    if (const LearnedSplit* split = threads <= kMaxLearnedThreads ? FindSplit(all, count, runs, threads) : nullptr)
    {
        first = split->bounds[slot];
        shareCount = split->bounds[slot + 1] - first;
        return;
    }
    GetShare(runs, threads, slot, first, shareCount);
}

void AffineJobRuns::ForgetLearnedShares()
{
    LearnedSplits& all = GetLearnedSplits();
    std::lock_guard<std::mutex> lock(all.mutex);
    for (LearnedSplit& split : all.splits)
        split = LearnedSplit();
}

uint64_t AffineJobRuns::GetRunsTakenFromOthers()
{
    return s_RunsTakenFromOthers.load(std::memory_order_relaxed);
}

void AffineJobRuns::LearnFromLastPass()
{
    if (!m_PassToLearn)
        return;
    m_PassToLearn = false;
    double done[kMaxLearnedThreads];
    double total = 0;
    uint64_t taken = 0;
    for (int s = 0; s < m_ShareCount; ++s)
    {
        const Share& share = m_Shares[s];
        const unsigned fromFront = static_cast<unsigned>(share.taken.load(std::memory_order_relaxed));
        const unsigned stolen = share.stolen.load(std::memory_order_relaxed);
        done[s] = std::min(fromFront, share.count) + stolen;
        total += done[s];
        taken += stolen;
    }
    s_RunsTakenFromOthers.fetch_add(taken, std::memory_order_relaxed);
    if (total <= 0)
        return;
    LearnedSplits& all = GetLearnedSplits();
    std::lock_guard<std::mutex> lock(all.mutex);
    LearnedSplit* split = FindSplit(all, m_Count, m_RunCount, m_ShareCount);
    Learn(split ? *split : MakeSplit(all, m_Count, m_RunCount, m_ShareCount), done, total);
}

void AffineJobRuns::GetShare(unsigned runs, int threads, int slot, unsigned& first, unsigned& count)
{
    const uint64_t n = static_cast<uint64_t>(threads);
    first = static_cast<unsigned>(runs * static_cast<uint64_t>(slot) / n);
    count = static_cast<unsigned>(runs * static_cast<uint64_t>(slot + 1) / n) - first;
}

void AffineJobRuns::Schedule(JobFence& fence, JobForEachFunc function, void* userData, unsigned count, unsigned runsPerPass)
{
    if (!fence.IsEmpty())
        SyncJobFence(fence);
    LearnFromLastPass();
    m_Function = function;
    m_UserData = userData;
    m_Count = count;
    m_RunLength = RunLengthOf(count, runsPerPass);
    const unsigned runs = (count + m_RunLength - 1) / m_RunLength;
    const JobQueue* queue = GetJobQueue();
    const int threads = std::max(1, std::min(queue ? queue->GetWorkerCount() + 1 : 1, static_cast<int>(runs)));
    if (threads > m_ShareCount)
    {
        if (m_Shares)
            VELMO_FREE(kMemTempAlloc, m_Shares);
        m_Shares = static_cast<Share*>(VELMO_MALLOC_ALIGNED(kMemTempAlloc, sizeof(Share) * threads, alignof(Share)));
    }
    m_ShareCount = threads;
    m_RunCount = runs;
    const LearnedSplit* learned = nullptr;
    LearnedSplits& all = GetLearnedSplits();
    std::unique_lock<std::mutex> lock(all.mutex, std::defer_lock);
    if (threads > 1 && threads <= kMaxLearnedThreads)
    {
        lock.lock();
        learned = FindSplit(all, count, runs, threads);
    }
    for (int s = 0; s < threads; ++s)
    {
        Share* share = new (&m_Shares[s]) Share();
        share->taken.store(0, std::memory_order_relaxed);
        share->stolen.store(0, std::memory_order_relaxed);
        if (learned)
        {
            share->first = learned->bounds[s];
            share->count = learned->bounds[s + 1] - learned->bounds[s];
        }
        else
            GetShare(runs, threads, s, share->first, share->count);
    }
    if (lock.owns_lock())
        lock.unlock();
    m_PassToLearn = runs > 0 && threads > 1 && threads <= kMaxLearnedThreads;
    // One job per thread, each taking runs until none is left: the runs are
    // handed out by the shares, not by one queued job each.
    if (runs > 0)
        ScheduleJobForEach(fence, &AffineJobRuns::RunJob, this, threads);
}

// The owner claims up to kRunsPerOwnerClaim runs per counter update (fewer
// as its share runs out), a thief one run: the share's line moves between
// cores about as often as with runs of the owner's claim, while the last
// runs a frame's threads finish apart are a quarter as long.
bool AffineJobRuns::TakeFromShare(Share& share, bool front, unsigned& run, unsigned& runs)
{
    uint64_t taken = share.taken.load(std::memory_order_relaxed);
    for (;;)
    {
        const unsigned fromFront = static_cast<unsigned>(taken);
        const unsigned fromBack = static_cast<unsigned>(taken >> 32);
        if (fromFront + fromBack >= share.count)
            return false;
        const unsigned left = share.count - fromFront - fromBack;
        const unsigned claim = front ? std::min(kRunsPerOwnerClaim, std::max(1u, left / kRunsPerOwnerClaim)) : 1u;
        const uint64_t next = front ? taken + claim : taken + (uint64_t(1) << 32);
        if (share.taken.compare_exchange_weak(taken, next, std::memory_order_relaxed))
        {
            run = share.first + (front ? fromFront : share.count - 1 - fromBack);
            runs = claim;
            return true;
        }
    }
}

// The thread's own share first, from its front; then the others', from
// their backs, starting with the next thread's.
bool AffineJobRuns::TakeRun(int slot, unsigned& run, unsigned& runs)
{
    const bool owner = slot >= 0 && slot < m_ShareCount;
    if (owner && TakeFromShare(m_Shares[slot], true, run, runs))
        return true;
    const int start = owner ? slot + 1 : 0;
    for (int i = 0; i < m_ShareCount; ++i)
        if (TakeFromShare(m_Shares[(start + i) % m_ShareCount], false, run, runs))
        {
            // Counted on the taker's own share, whose line it touches anyway.
            if (owner)
                m_Shares[slot].stolen.fetch_add(runs, std::memory_order_relaxed);
            return true;
        }
    return false;
}

void AffineJobRuns::RunJob(void* self, unsigned)
{
    AffineJobRuns& r = *static_cast<AffineJobRuns*>(self);
    const JobQueue* queue = GetJobQueue();
    const int slot = queue ? queue->GetCurrentThreadSlot() : 0;
    unsigned run;
    unsigned runs;
    while (r.TakeRun(slot, run, runs))
    {
        const unsigned end = std::min(r.m_Count, (run + runs) * r.m_RunLength);
        for (unsigned i = run * r.m_RunLength; i < end; ++i)
            r.m_Function(r.m_UserData, i);
    }
}
