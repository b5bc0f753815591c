#pragma once
// A parallel-for in runs of items where every thread that runs jobs (the
// main thread and each worker) owns a share of the runs: while the item
// count and the worker count stay the same, a thread takes the same items
// every time, so the data it wrote for them the last time is still in its
// own cache instead of another processor's. A thread done with its share
// takes runs from the back of the others' shares, so a slow or sleeping
// thread still holds nothing up. The runs are handed out through the
// shares' counters, so the queue carries one job per thread, not one per
// run.
//
// A run taken from another's share carries its items' data to the taker's
// processor and back again the next time, so the shares are not kept
// equal: the runs each thread did are remembered per item and thread count
// (the passes over the same items learn one split together), and the
// shares' sizes follow them slowly, so a thread that is slower or later to
// every pass owns less and little is taken from it.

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

    // Schedules function(userData, i) for every i below count, with one job
    // per thread that takes runs until none is left: a thread takes about
    // count / runsPerPass items at a time from its own share and a quarter
    // of that from another's (at least one item); syncs the fence first
    // when it is not empty. The fence is synced before the next Schedule or the
    // destruction.
    void Schedule(JobFence& fence, JobForEachFunc function, void* userData, unsigned count, unsigned runsPerPass = 64);

    // The even share of the runs that the thread of `slot` owns before any
    // pass over the same count has run: runs [first, first + count). For tests.
    static void GetShare(unsigned runs, int threads, int slot, unsigned& first, unsigned& count);

    // The share the next Schedule of `count` items on `threads` threads
    // (the learned split, or the even one) gives `slot`, in runs. For tests.
    static void GetLearnedShare(unsigned count, unsigned runsPerPass, int threads, int slot, unsigned& first, unsigned& shareCount);
    // Forgets every learned split: the next passes start even. For tests.
    static void ForgetLearnedShares();
    // Runs the shares' owners have taken from the others' shares in the
    // passes learned from so far, in the whole process. For benchmarks.
    static uint64_t GetRunsTakenFromOthers();

private:
    struct alignas(64) Share
    {
        // Runs taken from the front (low half) and from the back (high half).
        std::atomic<uint64_t> taken;
        // Runs this share's owner took from the others' shares.
        std::atomic<unsigned> stolen;
        unsigned first;
        unsigned count;
    };

    // Runs an owner claims at once while its share lasts.
    static constexpr unsigned kRunsPerOwnerClaim = 4;

    static void RunJob(void* self, unsigned index);
    static unsigned RunLengthOf(unsigned count, unsigned runsPerPass);
    // Notes what each thread did in the last pass (its fence synced) into
    // the learned split of its count.
    void LearnFromLastPass();
    bool TakeRun(int slot, unsigned& run, unsigned& runs);
    static bool TakeFromShare(Share& share, bool front, unsigned& run, unsigned& runs);

    JobForEachFunc m_Function = nullptr;
    void* m_UserData = nullptr;
    unsigned m_Count = 0;
    unsigned m_RunLength = 1;
    Share* m_Shares = nullptr;
    int m_ShareCount = 0;
    unsigned m_RunCount = 0;
    bool m_PassToLearn = false;
};
