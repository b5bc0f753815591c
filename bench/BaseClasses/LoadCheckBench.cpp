// The consistency checks a loader runs over freshly read transforms, which
// include the test for fathers that loop back: a chain of loaded transforms
// (each the father of the next, the deepest case) and a broad tree (a root
// with children that each have a short chain below them, the common case),
// checked one by one as a direct caller does, and within a loader's check
// pass, where each walk up stops at what the pass has already proven.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "bench/Transform/BenchTransform.h"

namespace
{
Transform* NewLoaded(Transform* father)
{
    GameObject* go = static_cast<GameObject*>(Object::Produce(nullptr, TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    Transform* t = static_cast<Transform*>(Object::Produce(nullptr, TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    t->Reset();
    go->AttachComponentWhileLoading(t);
    if (father)
    {
        t->SetParentInternal(father);
        father->GetChildrenInternal().push_back(t);
    }
    return t;
}

// depth 0: one chain of count transforms; otherwise chains of that depth
// under one root.
std::vector<Transform*> MakeLoaded(int count, int depth)
{
    std::vector<Transform*> loaded;
    loaded.reserve(static_cast<size_t>(count));
    Transform* root = NewLoaded(nullptr);
    loaded.push_back(root);
    Transform* father = root;
    for (int i = 1; i < count; ++i)
    {
        if (depth && i % depth == 1)
            father = root;
        father = NewLoaded(father);
        loaded.push_back(father);
    }
    return loaded;
}

void Destroy(std::vector<Transform*>& loaded)
{
    for (size_t i = loaded.size(); i-- > 0;)
    {
        GameObject* go = loaded[i]->GetGameObjectPtr();
        DestroyObject(loaded[i]);
        DestroyObject(go);
    }
}

void CheckAll(benchmark::State& state, bool inPass)
{
    StartTransformsForBench();
    const int count = static_cast<int>(state.range(0));
    std::vector<Transform*> loaded = MakeLoaded(count, static_cast<int>(state.range(1)));
    for (auto _ : state)
    {
        // The loaded links are consistent: every round checks the same ones.
        if (inPass)
        {
            ConsistencyCheckPass pass;
            for (Transform* t : loaded)
                t->CheckConsistency();
        }
        else
        {
            for (Transform* t : loaded)
                t->CheckConsistency();
        }
    }
    Destroy(loaded);
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_CheckLoadedTransformsOneByOne(benchmark::State& state) { CheckAll(state, false); }
void BM_CheckLoadedTransformsInAPass(benchmark::State& state) { CheckAll(state, true); }
} // namespace

// {count, depth}: one chain of 2,000; chains of 8 under one root.
BENCHMARK(BM_CheckLoadedTransformsOneByOne)->Args({ 2000, 0 })->Args({ 20000, 8 })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckLoadedTransformsInAPass)->Args({ 2000, 0 })->Args({ 20000, 8 })->Unit(benchmark::kMicrosecond);

VELMO_BENCH_MAIN();
