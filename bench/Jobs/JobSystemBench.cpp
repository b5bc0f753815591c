// The job system beside TBB on the same machine and in the same run:
//  - 100,000 empty jobs scheduled one by one and all completed, against
//    TBB's task_group;
//  - a parallel for over 1,000,000 items, against tbb::parallel_for and the
//    serial loop on the same work (speed-ups = serial time / parallel time);
//  - the processor time the whole process takes over one idle second right
//    after a burst of jobs (workers going back to sleep), against TBB after
//    the same burst, with the machine's core count.
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving
// so that the trials of the contenders alternate (this machine's cores
// change speed within seconds); the "min" statistic is the best trial.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include <chrono>
#include <thread>

#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "Runtime/Jobs/BatchedJobScheduler.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
const int kEmptyJobs = 100000;
const int kItems = 1000000;

double Minimum(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

// The job system lives for the whole run, as in the engine.
struct JobSystemSetup
{
    JobSystemSetup() { InitializeJobSystem(); }
    ~JobSystemSetup()
    {
        ShutdownJobSystemThreads();
        CleanupJobSystem();
    }
};

void EnsureJobSystem()
{
    static JobSystemSetup setup;
}

void EmptyJob(void*)
{
}

void BM_EmptyJobs_Velmo(benchmark::State& state)
{
    EnsureJobSystem();
    const int flags = static_cast<int>(state.range(0));
    std::vector<JobFence> fences(kEmptyJobs);
    double scheduleSeconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (JobFence& fence : fences)
            ScheduleJob(fence, EmptyJob, nullptr, flags);
        scheduleSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (JobFence& fence : fences)
            SyncJobFence(fence);
    }
    // The scheduling loop's share of the wall time; the rest is the syncs.
    state.counters["schedule_ms"] = scheduleSeconds * 1000.0 / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}

// The same jobs handed over through a batch: groups are linked on the
// scheduling thread and enqueued a few at a time with one operation.
void BM_EmptyJobs_VelmoBatched(benchmark::State& state)
{
    EnsureJobSystem();
    std::vector<JobFence> fences(kEmptyJobs);
    for (auto _ : state)
    {
        {
            BatchedJobScheduler batch(kJobFlagNone, static_cast<int>(state.range(0)));
            for (JobFence& fence : fences)
                batch.ScheduleJob(fence, EmptyJob, nullptr);
        }
        for (JobFence& fence : fences)
            SyncJobFence(fence);
    }
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}

void BM_EmptyJobs_TBB(benchmark::State& state)
{
    for (auto _ : state)
    {
        tbb::task_group group;
        for (int i = 0; i < kEmptyJobs; ++i)
            group.run([] {});
        group.wait();
    }
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}

// The work per item: a few dependent floating-point operations.
struct ItemWork
{
    std::vector<float> input;
    std::vector<float> output;

    ItemWork() : input(kItems), output(kItems)
    {
        for (int i = 0; i < kItems; ++i)
            input[i] = static_cast<float>(i % 1000) * 0.001f;
    }

    void Run(int begin, int end)
    {
        for (int i = begin; i < end; ++i)
        {
            float x = input[i];
            float y = std::sqrt(x * x + 1.0f);
            y = std::sin(y) * std::cos(x) + std::exp(-x);
            output[i] = y;
        }
    }
};

ItemWork& Work()
{
    static ItemWork work;
    return work;
}

void BM_ParallelFor_Serial(benchmark::State& state)
{
    ItemWork& work = Work();
    for (auto _ : state)
    {
        work.Run(0, kItems);
        benchmark::DoNotOptimize(work.output.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

struct BatchedFor
{
    ItemWork* work;
    JobBatchRange ranges[16];
};

void RunBatch(void* data, unsigned index)
{
    BatchedFor* f = static_cast<BatchedFor*>(data);
    const JobBatchRange& range = f->ranges[index];
    f->work->Run(range.start, range.start + range.count);
}

void BM_ParallelFor_Velmo(benchmark::State& state)
{
    EnsureJobSystem();
    BatchedFor batched;
    batched.work = &Work();
    for (auto _ : state)
    {
        int batches = SplitIntoJobBatches(batched.ranges, kItems, 1024);
        JobFence fence;
        ScheduleJobForEach(fence, RunBatch, &batched, batches, nullptr, kJobFlagImmediate);
        SyncJobFence(fence);
        benchmark::DoNotOptimize(batched.work->output.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

// The same loop cut into a chosen number of equal chunks, one for-each
// iteration per chunk: finer pieces balance better when some cores are
// slower or busy with other work.
struct ChunkedFor
{
    ItemWork* work;
    int chunkSize;
};

void RunChunk(void* data, unsigned index)
{
    ChunkedFor* f = static_cast<ChunkedFor*>(data);
    int begin = static_cast<int>(index) * f->chunkSize;
    int end = std::min(begin + f->chunkSize, kItems);
    f->work->Run(begin, end);
}

void BM_ParallelFor_VelmoChunks(benchmark::State& state)
{
    EnsureJobSystem();
    const int chunks = static_cast<int>(state.range(0));
    ChunkedFor chunked = {&Work(), (kItems + chunks - 1) / chunks};
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleJobForEach(fence, RunChunk, &chunked, chunks, nullptr, kJobFlagImmediate);
        SyncJobFence(fence);
        benchmark::DoNotOptimize(chunked.work->output.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_ParallelFor_TBB(benchmark::State& state)
{
    ItemWork& work = Work();
    for (auto _ : state)
    {
        tbb::parallel_for(tbb::blocked_range<int>(0, kItems), [&](const tbb::blocked_range<int>& r) {
            work.Run(r.begin(), r.end());
        });
        benchmark::DoNotOptimize(work.output.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
} // namespace

// The threads of this process, each by its own scheduler clock (the
// kernel's encoding of a thread's clock: its negated id shifted by three,
// with the per-thread and scheduler bits).
std::vector<clockid_t> ThreadClocks()
{
    std::vector<clockid_t> clocks;
    if (DIR* d = opendir("/proc/self/task"))
    {
        while (dirent* e = readdir(d))
            if (const int tid = std::atoi(e->d_name); tid > 0)
                clocks.push_back(static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u));
        closedir(d);
    }
    return clocks;
}

// The processor time of the given threads. The process clock is no good
// here: it adds what a thread running on another processor used since that
// processor last accounted for it only once it is accounted, so the end of a
// burst's work would land in the idle second read after it; a thread's own
// clock includes it at once.
double CpuSeconds(const std::vector<clockid_t>& clocks)
{
    double total = 0.0;
    for (clockid_t clock : clocks)
    {
        timespec t;
        if (clock_gettime(clock, &t) == 0)
            total += t.tv_sec + t.tv_nsec * 1e-9;
    }
    return total;
}

// One idle second after a burst: the processor time of the process's threads
// in it (what idle workers watching for work cost), in milliseconds. A first
// burst starts every thread the contender makes, so that all are counted.
template<class Burst>
void IdleSecondAfter(benchmark::State& state, Burst burst)
{
    burst();
    const std::vector<clockid_t> clocks = ThreadClocks();
    double idleMs = 0.0;
    for (auto _ : state)
    {
        burst();
        const double before = CpuSeconds(clocks);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        idleMs += (CpuSeconds(clocks) - before) * 1000.0;
    }
    state.counters["idle_cpu_ms"] = idleMs / static_cast<double>(state.iterations());
    state.counters["cores"] = static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN));
    state.counters["threads"] = static_cast<double>(clocks.size());
}

void BM_IdleSecond_Velmo(benchmark::State& state)
{
    EnsureJobSystem();
    std::vector<JobFence> fences(1000);
    IdleSecondAfter(state, [&] {
        for (JobFence& fence : fences)
            ScheduleJob(fence, EmptyJob, nullptr, kJobFlagNone);
        for (JobFence& fence : fences)
            SyncJobFence(fence);
    });
}

void BM_IdleSecond_TBB(benchmark::State& state)
{
    IdleSecondAfter(state, [] {
        tbb::task_group group;
        for (int i = 0; i < 1000; ++i)
            group.run([] {});
        group.wait();
    });
}

BENCHMARK(BM_EmptyJobs_Velmo)->Arg(kJobFlagNone)->Arg(kJobFlagImmediate)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Minimum);
BENCHMARK(BM_EmptyJobs_VelmoBatched)->Arg(-2)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Minimum);
BENCHMARK(BM_EmptyJobs_TBB)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Minimum);
BENCHMARK(BM_ParallelFor_Serial)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Minimum);
BENCHMARK(BM_ParallelFor_Velmo)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Minimum);
BENCHMARK(BM_ParallelFor_VelmoChunks)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Minimum);
BENCHMARK(BM_ParallelFor_TBB)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Minimum);

BENCHMARK(BM_IdleSecond_Velmo)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleSecond_TBB)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

VELMO_BENCH_MAIN();
