#include "Runtime/Jobs/AffineJobRuns.h"

#include <algorithm>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"

AffineJobRuns::~AffineJobRuns()
{
    if (m_Shares)
        VELMO_FREE(kMemTempAlloc, m_Shares);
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
    m_Function = function;
    m_UserData = userData;
    m_Count = count;
    m_RunLength = std::max(1u, count / (std::max(1u, runsPerPass) * kRunsPerOwnerClaim));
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
    for (int s = 0; s < threads; ++s)
    {
        Share* share = new (&m_Shares[s]) Share();
        share->taken.store(0, std::memory_order_relaxed);
        GetShare(runs, threads, s, share->first, share->count);
    }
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
            return true;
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
