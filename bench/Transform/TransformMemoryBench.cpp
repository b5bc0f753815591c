// Creating and destroying 10,000 game objects with transforms under one root,
// against new/delete of plain objects of the same sizes. The memory per game
// object with its transform is reported as a counter: the game object and
// its component array, the transform and its child array, its share of the
// hierarchy block and of the instance-id map (16-byte buckets at the map's
// two-thirds load, two objects).

#include <benchmark/benchmark.h>

#include <vector>

#include "BenchTransform.h"

namespace
{
enum { kCount = 10000 };

size_t BlockBytesPerNode()
{
    return sizeof(TransformTRS) + 2 * sizeof(uint64_t) + sizeof(Transform*) + sizeof(uint32_t) + 5 * sizeof(int32_t);
}

void BM_GameObjectsWithTransforms(benchmark::State& state)
{
    StartTransformsForBench();
    std::vector<Transform*> transforms(kCount);
    double bytesPerObject = 0.0;
    for (auto _ : state)
    {
        Transform* root = NewBenchTransform(nullptr);
        for (int i = 0; i < kCount; ++i)
            transforms[i] = NewBenchTransform(root);
        state.PauseTiming();
        const TransformHierarchy& h = *root->GetHierarchy();
        const Transform* probe = transforms[kCount / 2];
        const GameObject& go = probe->GetGameObject();
        const double block = static_cast<double>(sizeof(TransformHierarchy) + h.capacity * BlockBytesPerNode()) / (kCount + 1);
        const double mapShare = 16.0 * 3.0 / 2.0 * 2.0;
        bytesPerObject = static_cast<double>(sizeof(GameObject) + go.GetRuntimeMemorySize() + sizeof(Transform) +
                                             probe->GetChildren().capacity() * sizeof(void*)) + block + mapShare;
        state.ResumeTiming();
        // Destroying the root's game object hierarchy: leaves first.
        for (int i = kCount - 1; i >= 0; --i)
        {
            GameObject* g = transforms[i]->GetGameObjectPtr();
            DestroyObject(transforms[i]);
            DestroyObject(g);
        }
        GameObject* g = root->GetGameObjectPtr();
        DestroyObject(root);
        DestroyObject(g);
    }
    state.counters["bytes_per_game_object"] = bytesPerObject;
    state.counters["block_bytes_per_node"] = static_cast<double>(BlockBytesPerNode());
    state.counters["sizeof_transform"] = static_cast<double>(sizeof(Transform));
    state.counters["sizeof_game_object"] = static_cast<double>(sizeof(GameObject));
    state.SetItemsProcessed(state.iterations() * kCount);
}

template<size_t N>
struct Plain
{
    virtual ~Plain() {}
    char bytes[N - sizeof(void*)];
};

void BM_NewDeleteSameSizes(benchmark::State& state)
{
    StartTransformsForBench();
    typedef Plain<sizeof(GameObject)> PlainGameObject;
    typedef Plain<sizeof(Transform)> PlainTransform;
    std::vector<PlainGameObject*> objects(kCount);
    std::vector<PlainTransform*> transforms(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            objects[i] = new PlainGameObject;
            transforms[i] = new PlainTransform;
        }
        benchmark::ClobberMemory();
        for (int i = kCount - 1; i >= 0; --i)
        {
            delete transforms[i];
            delete objects[i];
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK(BM_GameObjectsWithTransforms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewDeleteSameSizes)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
