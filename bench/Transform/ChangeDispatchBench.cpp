// Collection of 100,000 changed transforms (1,000 trees of 100 nodes, every
// node watched by one system) through the change dispatch's parallel jobs,
// on every core against the same collection with the process pinned to one
// core (the job system's workers then share that core). Only the collection
// is timed; the marking before it is not. Between the two a large buffer is
// written, so that the collection of both variants starts from memory rather
// than from the main core's cache (which only the pinned variant shares).

#include <benchmark/benchmark.h>

#include <chrono>
#include <sched.h>
#include <vector>

#include "BenchTransform.h"

namespace
{
enum { kTrees = 1000, kNodesPerTree = 100 };

struct Scene
{
    std::vector<Transform*> roots;
    int system = -1;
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

void CollectChanged(benchmark::State& state, bool oneCore)
{
    Scene& scene = GetScene();
    UseCores(oneCore);
    dynamic_array<TransformAccess> out(kMemDefault);
    static std::vector<char> s_Evict(64 << 20);
    float x = 0.0f;
    size_t collected = 0;
    for (auto _ : state)
    {
        x += 1.0f;
        for (Transform* root : scene.roots)
            root->SetLocalPosition(Vector3f(x, 0, 0));
        for (size_t i = 0; i < s_Evict.size(); i += 64)
            s_Evict[i] = static_cast<char>(i + static_cast<size_t>(x));
        benchmark::ClobberMemory();
        const auto start = std::chrono::steady_clock::now();
        collected = GetTransformChangeDispatch().GetChangedTransforms(scene.system, out);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["collected"] = static_cast<double>(collected);
    state.counters["workers"] = GetJobWorkerCount();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(collected));
}

void BM_CollectChangedAllCores(benchmark::State& state) { CollectChanged(state, false); }
void BM_CollectChangedOneCore(benchmark::State& state) { CollectChanged(state, true); }

BENCHMARK(BM_CollectChangedOneCore)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollectChangedAllCores)->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
