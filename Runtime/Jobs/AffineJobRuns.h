#pragma once
// A parallel-for in runs of items where every thread that runs jobs (the
// main thread and each worker) owns a share of the runs: while the item
// count and the worker count stay the same, a thread takes the same items
// every time, so the data it wrote for them the last time is still in its
// own cache instead of another processor's. A thread done with its share
// takes runs from the back of the others' shares, so a slow or sleeping
// thread still holds nothing up; a run so taken is the taker's share the
// next time a schedule of the same shape runs from the same thread, so the
// shares follow the threads' speed and an item moves to another processor
// once, when the balance changes, not there and back every pass. The runs
// are handed out through the shares' counters, so the queue carries one
// job per thread, not one per run.

#include <atomic>
#include <cstdint>

#include "Runtime/Jobs/JobTypes.h"

class AffineJobRuns
{
public:
    AffineJobRuns() = default;
    // The caller has synced the fence of the last Schedule.
    ~AffineJobRuns();
    AffineJobRuns(const AffineJobRuns&) = delete;
    AffineJobRuns& operator=(const AffineJobRuns&) = delete;

    // Schedules function(userData, i) for every i below count, in runs of
    // count / runsPerPass items (at least one), with one job per thread that
    // takes runs until none is left; syncs the fence first when it is not
    // empty. The fence is synced before the next Schedule or the
    // destruction.
    void Schedule(JobFence& fence, JobForEachFunc function, void* userData, unsigned count, unsigned runsPerPass = 64);

    // The share of the runs that the thread of `slot` owns the first time a
    // shape is scheduled: runs [first, first + count). For tests.
    static void GetShare(unsigned runs, int threads, int slot, unsigned& first, unsigned& count);
    // The calling thread's schedules start again from those first shares.
    // For tests.
    static void ForgetShares();

private:
    struct alignas(64) Share
    {
        // Runs taken from the front (low half) and from the back (high half).
        std::atomic<uint64_t> taken;
        // The share's runs: m_RunOrder[first, first + count), in order.
        unsigned first;
        unsigned count;
    };

    static void RunJob(void* self, unsigned index);
    bool TakeRun(int slot, unsigned& run);
    bool TakeFromShare(Share& share, bool front, unsigned& run) const;
    void Reserve(unsigned runs, int threads);
    uint32_t* TookList(int slot) const;
    // Hands the runs the threads took from each other to the takers in the
    // shapes kept for the next schedule.
    void KeepWhatWasTaken();

    JobForEachFunc m_Function = nullptr;
    void* m_UserData = nullptr;
    unsigned m_Count = 0;
    unsigned m_RunLength = 1;
    unsigned m_Runs = 0;
    Share* m_Shares = nullptr;
    int m_ShareCount = 0;
    // Then, on lines of each slot's own, the runs the slot's thread took
    // from the others' shares (a count, then the runs), written by that
    // thread alone.
    uint32_t* m_RunOrder = nullptr;
    // The block holding the shares, the run order and the took lists.
    void* m_Block = nullptr;
    size_t m_BlockSize = 0;
    // The kept shape this schedule follows (an index into the scheduling
    // thread's shapes), or -1.
    int m_Shape = -1;
};
