#include "Runtime/Jobs/AffineJobRuns.h"

#include <algorithm>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
// The shares of the last schedules of a few shapes (item count, run length,
// threads), per scheduling thread: each run's owner slot. A shape of more
// runs than this is split evenly every time.
const unsigned kMaxKeptRuns = 256;
const int kKeptShapes = 4;

struct KeptShape
{
    unsigned count;
    unsigned runLength;
    int threads;
    uint64_t lastUse;
    uint8_t owner[kMaxKeptRuns];
};

struct KeptShapes
{
    KeptShape shapes[kKeptShapes];
    uint64_t uses;
};

thread_local KeptShapes t_Shapes;

const size_t kLine = 64;

size_t RoundToLine(size_t bytes)
{
    return (bytes + kLine - 1) / kLine * kLine;
}

// Each slot's list of the runs it took from the others: its count, then
// the runs, on lines of its own.
size_t TookStride(unsigned runs)
{
    return RoundToLine((static_cast<size_t>(runs) + 1) * sizeof(uint32_t));
}
} // namespace

AffineJobRuns::~AffineJobRuns()
{
    KeepWhatWasTaken();
    if (m_Block)
        VELMO_FREE(kMemTempAlloc, m_Block);
}

void AffineJobRuns::GetShare(unsigned runs, int threads, int slot, unsigned& first, unsigned& count)
{
    const uint64_t n = static_cast<uint64_t>(threads);
    first = static_cast<unsigned>(runs * static_cast<uint64_t>(slot) / n);
    count = static_cast<unsigned>(runs * static_cast<uint64_t>(slot + 1) / n) - first;
}

void AffineJobRuns::ForgetShares()
{
    t_Shapes = KeptShapes();
}

namespace
{
// The kept shape for a schedule, made with the even split when new (the
// least recently used one gives way); -1 when it has too many runs.
int FindShape(unsigned count, unsigned runLength, int threads, unsigned runs)
{
    if (runs > kMaxKeptRuns || threads > 255)
        return -1;
    KeptShapes& kept = t_Shapes;
    ++kept.uses;
    int oldest = 0;
    for (int i = 0; i < kKeptShapes; ++i)
    {
        KeptShape& s = kept.shapes[i];
        if (s.threads == threads && s.count == count && s.runLength == runLength)
        {
            s.lastUse = kept.uses;
            return i;
        }
        if (s.lastUse < kept.shapes[oldest].lastUse)
            oldest = i;
    }
    KeptShape& s = kept.shapes[oldest];
    s.count = count;
    s.runLength = runLength;
    s.threads = threads;
    s.lastUse = kept.uses;
    for (int t = 0; t < threads; ++t)
    {
        unsigned first, n;
        AffineJobRuns::GetShare(runs, threads, t, first, n);
        std::fill(s.owner + first, s.owner + first + n, static_cast<uint8_t>(t));
    }
    return oldest;
}
} // namespace

void AffineJobRuns::Reserve(unsigned runs, int threads)
{
    const size_t bytes = sizeof(Share) * threads + RoundToLine(runs * sizeof(uint32_t)) + TookStride(runs) * threads;
    if (bytes <= m_BlockSize)
        return;
    if (m_Block)
        VELMO_FREE(kMemTempAlloc, m_Block);
    m_Block = VELMO_MALLOC_ALIGNED(kMemTempAlloc, bytes, kLine);
    m_BlockSize = bytes;
}

uint32_t* AffineJobRuns::TookList(int slot) const
{
    uint32_t* lists = m_RunOrder + RoundToLine(m_Runs * sizeof(uint32_t)) / sizeof(uint32_t);
    return lists + TookStride(m_Runs) / sizeof(uint32_t) * slot;
}

void AffineJobRuns::KeepWhatWasTaken()
{
    const int shape = m_Shape;
    m_Shape = -1;
    if (shape < 0)
        return;
    KeptShape& s = t_Shapes.shapes[shape];
    // Another schedule of this thread may have taken the slot for another shape.
    if (s.count != m_Count || s.runLength != m_RunLength || s.threads != m_ShareCount)
        return;
    for (int slot = 0; slot < m_ShareCount; ++slot)
    {
        const uint32_t* list = TookList(slot);
        for (unsigned k = 0; k < list[0]; ++k)
            s.owner[list[1 + k]] = static_cast<uint8_t>(slot);
    }
}

void AffineJobRuns::Schedule(JobFence& fence, JobForEachFunc function, void* userData, unsigned count, unsigned runsPerPass)
{
    if (!fence.IsEmpty())
        SyncJobFence(fence);
    KeepWhatWasTaken();
    m_Function = function;
    m_UserData = userData;
    m_Count = count;
    m_RunLength = std::max(1u, count / std::max(1u, runsPerPass));
    const unsigned runs = (count + m_RunLength - 1) / m_RunLength;
    const JobQueue* queue = GetJobQueue();
    const int threads = std::max(1, std::min(queue ? queue->GetWorkerCount() + 1 : 1, static_cast<int>(runs)));
    Reserve(runs, threads);
    m_Runs = runs;
    m_ShareCount = threads;
    m_Shares = static_cast<Share*>(m_Block);
    m_RunOrder = reinterpret_cast<uint32_t*>(static_cast<char*>(m_Block) + sizeof(Share) * threads);
    m_Shape = FindShape(count, m_RunLength, threads, runs);
    const uint8_t* owner = m_Shape >= 0 ? t_Shapes.shapes[m_Shape].owner : nullptr;
    // Each share's runs in order, the shares one after another.
    unsigned next = 0;
    for (int s = 0; s < threads; ++s)
    {
        Share* share = new (&m_Shares[s]) Share();
        share->taken.store(0, std::memory_order_relaxed);
        share->first = next;
        if (owner)
        {
            for (unsigned r = 0; r < runs; ++r)
                if (owner[r] == s)
                    m_RunOrder[next++] = static_cast<uint32_t>(r);
        }
        else
        {
            unsigned first, n;
            GetShare(runs, threads, s, first, n);
            for (unsigned r = first; r < first + n; ++r)
                m_RunOrder[next++] = static_cast<uint32_t>(r);
        }
        share->count = next - share->first;
        TookList(s)[0] = 0;
    }
    // One job per thread, each taking runs until none is left: the runs are
    // handed out by the shares, not by one queued job each.
    if (runs > 0)
        ScheduleJobForEach(fence, &AffineJobRuns::RunJob, this, threads);
}

bool AffineJobRuns::TakeFromShare(Share& share, bool front, unsigned& run) const
{
    uint64_t taken = share.taken.load(std::memory_order_relaxed);
    for (;;)
    {
        const unsigned fromFront = static_cast<unsigned>(taken);
        const unsigned fromBack = static_cast<unsigned>(taken >> 32);
        if (fromFront + fromBack >= share.count)
            return false;
        const uint64_t next = front ? taken + 1 : taken + (uint64_t(1) << 32);
        if (share.taken.compare_exchange_weak(taken, next, std::memory_order_relaxed))
        {
            run = m_RunOrder[share.first + (front ? fromFront : share.count - 1 - fromBack)];
            return true;
        }
    }
}

// The thread's own share first, from its front; then the others', from
// their backs, starting with the next thread's. What a thread with a share
// takes from another's is noted as its own for the next time.
bool AffineJobRuns::TakeRun(int slot, unsigned& run)
{
    const bool owner = slot >= 0 && slot < m_ShareCount;
    if (owner && TakeFromShare(m_Shares[slot], true, run))
        return true;
    const int start = owner ? slot + 1 : 0;
    for (int i = 0; i < m_ShareCount; ++i)
    {
        const int from = (start + i) % m_ShareCount;
        if (!TakeFromShare(m_Shares[from], false, run))
            continue;
        if (owner && from != slot)
        {
            uint32_t* list = TookList(slot);
            list[1 + list[0]++] = run;
        }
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
    while (r.TakeRun(slot, run))
    {
        const unsigned end = std::min(r.m_Count, (run + 1) * r.m_RunLength);
        for (unsigned i = run * r.m_RunLength; i < end; ++i)
            r.m_Function(r.m_UserData, i);
    }
}
