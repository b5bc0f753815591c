// Instance-id lookup through the object registry against std::unordered_map
// holding the same keys, both probed in the same shuffled order. A reference
// puts the same keys in a map of the registry's kind grown from empty (2,048
// buckets for 1,000 ids, 32 KB, against the registry's 4 MB), which tells
// what the registry's starting size costs apart from its hash and probing.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

#include "BenchObjectModel.h"
#include "Runtime/Containers/HashMap.h"

namespace
{
struct Population
{
    std::vector<Object*> objects;
    std::vector<int32_t> probes;
    std::unordered_map<int32_t, Object*> baseline;
    HashMap<int32_t, Object*> grownFromEmpty;
};

Population& GetPopulation(size_t count)
{
    static std::vector<std::pair<size_t, Population*>> s_Populations;
    for (auto& p : s_Populations)
        if (p.first == count)
            return *p.second;
    StartObjectModelForBench();
    Population* p = new Population;
    for (size_t i = 0; i < count; ++i)
    {
        Object* o = Object::Produce(nullptr, TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault);
        p->objects.push_back(o);
        p->baseline.emplace(o->GetInstanceID(), o);
        p->grownFromEmpty.insert(o->GetInstanceID(), o);
        p->probes.push_back(o->GetInstanceID());
    }
    std::mt19937 rng(1234);
    std::shuffle(p->probes.begin(), p->probes.end(), rng);
    s_Populations.emplace_back(count, p);
    return *p;
}

void BM_RegistryLookup(benchmark::State& state)
{
    Population& p = GetPopulation(static_cast<size_t>(state.range(0)));
    size_t i = 0;
    for (auto _ : state)
    {
        Object* o = DereferenceInstanceID(p.probes[i]);
        benchmark::DoNotOptimize(o);
        if (++i == p.probes.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GrownMapLookupReference(benchmark::State& state)
{
    Population& p = GetPopulation(static_cast<size_t>(state.range(0)));
    size_t i = 0;
    for (auto _ : state)
    {
        Object* const* found = p.grownFromEmpty.find_value(p.probes[i]);
        Object* o = found ? *found : nullptr;
        benchmark::DoNotOptimize(o);
        if (++i == p.probes.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_UnorderedMapLookup(benchmark::State& state)
{
    Population& p = GetPopulation(static_cast<size_t>(state.range(0)));
    size_t i = 0;
    for (auto _ : state)
    {
        auto it = p.baseline.find(p.probes[i]);
        Object* o = it != p.baseline.end() ? it->second : nullptr;
        benchmark::DoNotOptimize(o);
        if (++i == p.probes.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
}

BENCHMARK(BM_RegistryLookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_GrownMapLookupReference)->Arg(1000)->Arg(100000);
BENCHMARK(BM_UnorderedMapLookup)->Arg(1000)->Arg(100000);
VELMO_BENCH_MAIN();
