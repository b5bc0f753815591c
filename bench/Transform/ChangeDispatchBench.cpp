// Collection of 100,000 changed transforms (1,000 trees of 100 nodes, every
// node watched by one system) through the change dispatch's parallel jobs,
// on every core against the same collection with the process pinned to one
// core (the job system's workers then share that core). Only the collection
// is timed; the marking before it is not. Between the two a large buffer is
// written, so that the collection of both variants starts from memory rather
// than from the main core's cache (which only the pinned variant shares).
//
// Two ways of collecting are measured:
//  - PerBatch: CollectChangesWithJobs with an output function that appends
//    to storage the system keeps per batch index. Each batch index is run by
//    exactly one job, so the appends need no atomics or locks; each batch's
//    storage sits on cache lines of its own and keeps its capacity from one
//    collection to the next. This is how a system that consumes its changes
//    batch by batch uses the dispatch, and the figure the dispatch itself
//    is judged by.
//  - CountOnly: CollectChangesWithJobs with an output function that only
//    adds the entries it is given to a count its batch keeps on a line of
//    its own: the collection alone, without a consumer's stores. It is the
//    figure to read beside the plain reference below, which keeps a count
//    the same way; what PerBatch takes beyond it is its storage, whose lines
//    the batch that runs on another core next time must fetch from the core
//    that wrote them last.
//  - GetChangedTransforms: the built-in collector, which first sums an upper
//    bound over the listed blocks on the calling thread and then has every
//    output call reserve its place in one shared array with an atomic add on
//    one shared counter (3,125 adds for 100,000 entries, all on one cache
//    line that moves between the cores).
//  - PlainWalk: the reference for what this machine allows. The same walk
//    (1,000 separately allocated blocks of 100 nodes, a depth-first chain
//    and a change word per node, every word found and cleared) over plain
//    arrays, in as many batches as the collection's most (16), through the
//    same job system and after the same marking and eviction, keeping only
//    a count per batch.
//    Its all-cores speed-up is the most a walk of this memory shape gains
//    here; the dispatch's own speed-up is read beside it.
//
// Each is measured twice on all cores and on one:
//  - Cold: the workers have been idle since the last collection (the
//    writing of the large buffer takes milliseconds), so the collection
//    starts by waking sleeping threads.
//  - Warm: as in a frame, the collection follows other parallel work by a
//    short gap: just before the timed collection a for-each with one
//    iteration per thread keeps every thread busy until a common end time
//    (300 us after it was scheduled, or later, when the last worker was
//    later than that to wake: in a virtual machine the last of seven
//    sleepers woken at once may run 600 us after the call) and is waited
//    for. An iteration ends only when all of them have started, so every
//    worker runs one and none is still on its way out of a sleep when the
//    collection starts.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <sched.h>
#include <string>
#include <vector>

#include "BenchTransform.h"
#include "Runtime/Utilities/PlatformDevice.h"

namespace
{
enum { kTrees = 1000, kNodesPerTree = 100, kWatchedNodes = kTrees * kNodesPerTree };

struct Scene
{
    std::vector<Transform*> roots;
    int system = -1;
    // The roots' last x: every benchmark moves them on from it, since a
    // position set to the value it holds marks nothing (a benchmark's
    // counter starting again at 1 after a one-iteration run would).
    float x = 0.0f;
};

Scene& GetScene()
{
    static Scene s_Scene;
    if (!s_Scene.roots.empty())
        return s_Scene;
    StartTransformsForBench();
    s_Scene.system = GetTransformChangeDispatch().RegisterSystem(kInterestPosition);
    for (int t = 0; t < kTrees; ++t)
    {
        Transform* root = NewBenchTransform(nullptr);
        Transform* chain = root;
        for (int n = 1; n < kNodesPerTree; ++n)
            chain = NewBenchTransform(n % 10 == 0 ? root : chain);
        TransformHierarchy& h = *root->GetHierarchy();
        for (int n = 0; n != -1; n = h.next[n])
            GetTransformChangeDispatch().SetSystemInterested(h, n, s_Scene.system, true);
        s_Scene.roots.push_back(root);
    }
    return s_Scene;
}

// The job system in the wanted mode: pinned to one core or free.
void UseCores(bool oneCore)
{
    static int s_Mode = -1;
    const int mode = oneCore ? 1 : 0;
    if (s_Mode == mode)
        return;
    if (s_Mode != -1)
    {
        ShutdownJobSystemThreads();
        CleanupJobSystem();
    }
    static cpu_set_t s_All;
    static bool s_Saved = false;
    if (!s_Saved)
    {
        sched_getaffinity(0, sizeof(s_All), &s_All);
        // The processor count is read once and kept: read it before the
        // first pinning, so that both variants size the job system to every
        // core (pinned, its workers share the one core).
        GetProcessorCount();
        s_Saved = true;
    }
    if (oneCore)
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &s_All))
            {
                CPU_SET(c, &one);
                break;
            }
        sched_setaffinity(0, sizeof(one), &one);
    }
    else
    {
        sched_setaffinity(0, sizeof(s_All), &s_All);
    }
    // Workers inherit the creating thread's affinity.
    InitializeJobSystem();
    s_Mode = mode;
}

// A system's output of one batch: written only by the job that runs that
// batch, so no other batch's appends touch its lines.
struct alignas(64) BatchOutput
{
    dynamic_array<TransformAccess> entries{ kMemDefault };
};

struct PerBatchOutput
{
    BatchOutput batches[TransformChangeDispatch::kMaxJobs];

    PerBatchOutput()
    {
        // Room for an even share of every watched node, twice over; a batch
        // that needs more grows once and keeps the capacity.
        for (BatchOutput& batch : batches)
            batch.entries.reserve(2 * kWatchedNodes / TransformChangeDispatch::kMaxJobs);
    }

    void Clear()
    {
        for (BatchOutput& batch : batches)
            batch.entries.resize_uninitialized(0);
    }

    size_t Count() const
    {
        size_t count = 0;
        for (const BatchOutput& batch : batches)
            count += batch.entries.size();
        return count;
    }

    static void Append(void* userData, int batchIndex, const TransformAccess* entries, const uint64_t*, int count)
    {
        dynamic_array<TransformAccess>& out = static_cast<PerBatchOutput*>(userData)->batches[batchIndex].entries;
        const size_t at = out.size();
        out.resize_uninitialized(at + static_cast<size_t>(count));
        std::memcpy(out.data() + at, entries, sizeof(TransformAccess) * static_cast<size_t>(count));
    }
};

enum Collector
{
    kCollectPerBatch,
    kCollectCountOnly,
    kCollectGetChangedTransforms,
    kCollectPlainWalk
};

// The plain reference: per block a small header and its two node arrays,
// each block allocated apart, as the hierarchy blocks are.
struct PlainBlock
{
    uint64_t combinedChanged;
    uint64_t* changed;
    int32_t* next;
};

struct alignas(64) PlainBatchCount
{
    size_t found = 0;
};

// The counting output: per batch index a count on a line of its own.
struct CountOnlyOutput
{
    PlainBatchCount counts[TransformChangeDispatch::kMaxJobs];

    void Clear()
    {
        for (PlainBatchCount& count : counts)
            count.found = 0;
    }

    size_t Count() const
    {
        size_t total = 0;
        for (const PlainBatchCount& count : counts)
            total += count.found;
        return total;
    }

    static void Add(void* userData, int batchIndex, const TransformAccess*, const uint64_t*, int count)
    {
        static_cast<CountOnlyOutput*>(userData)->counts[batchIndex].found += static_cast<size_t>(count);
    }
};

struct PlainWalk
{
    enum { kBatches = TransformChangeDispatch::kMaxJobs };

    std::vector<PlainBlock*> blocks;
    CountOnlyOutput counts;

    PlainWalk()
    {
        for (int b = 0; b < kTrees; ++b)
        {
            PlainBlock* block = new PlainBlock;
            block->changed = new uint64_t[kNodesPerTree];
            block->next = new int32_t[kNodesPerTree];
            for (int n = 0; n < kNodesPerTree; ++n)
            {
                block->changed[n] = 0;
                block->next[n] = n + 1 < kNodesPerTree ? n + 1 : -1;
            }
            block->combinedChanged = 0;
            blocks.push_back(block);
        }
    }

    void Mark()
    {
        for (PlainBlock* block : blocks)
        {
            for (int n = 0; n != -1; n = block->next[n])
                block->changed[n] |= 1;
            block->combinedChanged |= 1;
        }
    }

    // One batch: the same prefetching ahead as the collection, the same
    // chain walk, the same clearing.
    static void Batch(void* userData, unsigned index)
    {
        PlainWalk& walk = *static_cast<PlainWalk*>(userData);
        const int start = static_cast<int>(index) * kTrees / kBatches;
        const int end = (static_cast<int>(index) + 1) * kTrees / kBatches;
        PlainBlock* const* list = walk.blocks.data();
        size_t found = 0;
        for (int i = start; i < end; ++i)
        {
            if (i + 8 < end)
                __builtin_prefetch(list[i + 8]);
            if (i + 3 < end)
            {
                for (int offset = 0; offset < kNodesPerTree * 8; offset += 64)
                    __builtin_prefetch(reinterpret_cast<const char*>(list[i + 3]->changed) + offset, 1);
                for (int offset = 0; offset < kNodesPerTree * 4; offset += 64)
                    __builtin_prefetch(reinterpret_cast<const char*>(list[i + 3]->next) + offset);
            }
            PlainBlock* block = list[i];
            if ((block->combinedChanged & 1) == 0)
                continue;
            for (int n = 0; n != -1; n = block->next[n])
            {
                if (block->changed[n] & 1)
                {
                    block->changed[n] &= ~uint64_t(1);
                    ++found;
                }
            }
            block->combinedChanged = 0;
        }
        walk.counts.counts[index].found = found;
    }

    void Run()
    {
        JobFence fence;
        ScheduleJobForEach(fence, &Batch, this, kBatches);
        SyncJobFence(fence);
    }
};

enum Start
{
    kStartCold,
    kStartWarm
};

// The parallel work before a warm collection: every iteration does about
// 20 us of arithmetic in registers (leaving the caches to the collection)
// and then goes on until a common end time and until every iteration has
// started, so that all threads end together, as the jobs of a frame's
// previous phase do, however late a sleeping worker woke for it. After the
// first 20 us it looks at the clock every 2 us or so: the iterations then
// end within microseconds of each other, well inside the time that the
// waiting main thread watches the group before it sleeps. While it waits
// for the others it yields: on one core they need its processor. A far
// deadline ends the wait should a thread never come; the runs that reached
// it are counted, since their collection did not start warm.
struct BusyWork
{
    std::chrono::steady_clock::time_point end;
    std::chrono::steady_clock::time_point giveUp;
    int iterations = 0;
    std::atomic<int> started{0};
    std::atomic<bool> gaveUp{false};
    std::atomic<uint64_t> sink{0};
};

void BusyIteration(void* userData, unsigned index)
{
    BusyWork& work = *static_cast<BusyWork*>(userData);
    work.started.fetch_add(1, std::memory_order_relaxed);
    uint64_t value = index + 1;
    for (int i = 0; i < 20000; ++i)
        value = value * 6364136223846793005ull + 1442695040888963407ull;
    for (;;)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= work.giveUp)
        {
            work.gaveUp.store(true, std::memory_order_relaxed);
            break;
        }
        if (work.started.load(std::memory_order_relaxed) < work.iterations)
        {
            sched_yield();
            continue;
        }
        if (now >= work.end)
            break;
        for (int i = 0; i < 2000; ++i)
            value = value * 6364136223846793005ull + 1442695040888963407ull;
    }
    work.sink.fetch_add(value, std::memory_order_relaxed);
}

// False when the far deadline ended the busy phase.
bool KeepWorkersBusy()
{
    static BusyWork s_Work;
    const auto now = std::chrono::steady_clock::now();
    s_Work.end = now + std::chrono::microseconds(300);
    s_Work.giveUp = now + std::chrono::milliseconds(50);
    s_Work.iterations = GetJobWorkerCount() + 1;
    s_Work.started.store(0, std::memory_order_relaxed);
    s_Work.gaveUp.store(false, std::memory_order_relaxed);
    JobFence fence;
    ScheduleJobForEach(fence, &BusyIteration, &s_Work, s_Work.iterations);
    SyncJobFence(fence);
    return !s_Work.gaveUp.load(std::memory_order_relaxed);
}

void CollectChanged(benchmark::State& state, bool oneCore, Collector collector, Start start = kStartCold)
{
    Scene& scene = GetScene();
    UseCores(oneCore);
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    const uint64_t mask = uint64_t(1) << scene.system;
    dynamic_array<TransformAccess> out(kMemDefault);
    static PerBatchOutput s_PerBatch;
    static std::vector<char> s_Evict(64 << 20);
    size_t collected = 0;
    int shortCollections = 0;
    int busyGiveUps = 0;
    static PlainWalk s_Plain;
    static CountOnlyOutput s_CountOnly;
    for (auto _ : state)
    {
        scene.x += 1.0f;
        if (collector == kCollectPlainWalk)
            s_Plain.Mark();
        else
            for (Transform* root : scene.roots)
                root->SetLocalPosition(Vector3f(scene.x, 0, 0));
        for (size_t i = 0; i < s_Evict.size(); i += 64)
            s_Evict[i] = static_cast<char>(i + static_cast<size_t>(scene.x));
        s_PerBatch.Clear();
        s_CountOnly.Clear();
        if (start == kStartWarm && !KeepWorkersBusy())
            ++busyGiveUps;
        benchmark::ClobberMemory();
        const auto begin = std::chrono::steady_clock::now();
        if (collector == kCollectPerBatch)
            dispatch.CollectChangesWithJobs(mask, &PerBatchOutput::Append, &s_PerBatch);
        else if (collector == kCollectCountOnly)
            dispatch.CollectChangesWithJobs(mask, &CountOnlyOutput::Add, &s_CountOnly);
        else if (collector == kCollectPlainWalk)
            s_Plain.Run();
        else
            collected = dispatch.GetChangedTransforms(scene.system, out);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        if (collector == kCollectPerBatch)
            collected = s_PerBatch.Count();
        else if (collector == kCollectCountOnly)
            collected = s_CountOnly.Count();
        else if (collector == kCollectPlainWalk)
            collected = s_Plain.counts.Count();
        if (collected != kWatchedNodes)
            ++shortCollections;
    }
    if (shortCollections != 0)
        state.SkipWithError("the collection did not deliver every changed transform");
    state.counters["collected"] = static_cast<double>(collected);
    state.counters["workers"] = GetJobWorkerCount();
    if (start == kStartWarm)
        state.counters["busy_give_ups"] = busyGiveUps;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(collected));
}

// Each way of collecting, from a cold and from a warm start, on one core and
// on all: BM_<way>[Warm]OneCore and BM_<way>[Warm]AllCores.
int RegisterCollections()
{
    struct Way
    {
        const char* name;
        Collector collector;
        double minTime; // 0: the library's default
    };
    const Way ways[] = {
        {"CollectPerBatch", kCollectPerBatch, 0.0},
        {"GetChangedTransforms", kCollectGetChangedTransforms, 0.0},
        {"CollectCountOnly", kCollectCountOnly, 0.1},
        {"PlainWalk", kCollectPlainWalk, 0.1},
    };
    for (Start start : {kStartCold, kStartWarm})
        for (const Way& way : ways)
            for (bool oneCore : {true, false})
            {
                const std::string name = std::string("BM_") + way.name + (start == kStartWarm ? "Warm" : "") + (oneCore ? "OneCore" : "AllCores");
                const Collector collector = way.collector;
                benchmark::internal::Benchmark* registered = benchmark::RegisterBenchmark(
                    name.c_str(), [=](benchmark::State& state) { CollectChanged(state, oneCore, collector, start); });
                registered->UseManualTime()->Unit(benchmark::kMicrosecond);
                if (way.minTime > 0.0)
                    registered->MinTime(way.minTime);
            }
    return 0;
}

const int s_Registered = RegisterCollections();
}

VELMO_BENCH_MAIN();
