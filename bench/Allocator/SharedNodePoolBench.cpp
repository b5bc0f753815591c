// The shared 72- and 80-byte node pools inside std::list and std::map beside
// the same containers with std::allocator: a free list of 256 entries
// released and taken again, and a map of 256 handed-out entries filled and
// emptied, as the temporary render-texture pool uses them.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <list>
#include <map>

#include "Runtime/Allocator/SharedNodePool.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"

VELMO_USES_SHARED_NODE_POOL(72)
VELMO_USES_SHARED_NODE_POOL(80)

namespace
{
const int kEntries = 256;

struct FreeEntry
{
    int32_t frame, id;
    int32_t desc[12];
};
struct HandedOut
{
    int32_t words[11];
};

template<class List>
void ListWorkload(benchmark::State& state)
{
    List list;
    for (auto _ : state)
    {
        for (int i = 0; i < kEntries; ++i)
            list.push_back(FreeEntry{i, i, {}});
        while (!list.empty())
            list.pop_front();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

template<class Map>
void MapWorkload(benchmark::State& state)
{
    Map map;
    for (auto _ : state)
    {
        for (int i = 0; i < kEntries; ++i)
            map[(i * 37) % kEntries] = HandedOut{};
        for (int i = 0; i < kEntries; ++i)
            map.erase((i * 53) % kEntries);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

typedef std::list<FreeEntry, SharedNodeAllocator<FreeEntry, 72>> PoolList;
typedef std::map<int32_t, HandedOut, std::less<int32_t>, SharedNodeAllocator<std::pair<const int32_t, HandedOut>, 80>> PoolMap;

void BM_SharedPool72_List(benchmark::State& s) { ListWorkload<PoolList>(s); }
void BM_StdAllocator_List(benchmark::State& s) { ListWorkload<std::list<FreeEntry>>(s); }
void BM_SharedPool80_Map(benchmark::State& s) { MapWorkload<PoolMap>(s); }
void BM_StdAllocator_Map(benchmark::State& s) { MapWorkload<std::map<int32_t, HandedOut>>(s); }
} // namespace

BENCHMARK(BM_SharedPool72_List);
BENCHMARK(BM_StdAllocator_List);
BENCHMARK(BM_SharedPool80_Map);
BENCHMARK(BM_StdAllocator_Map);

int main(int argc, char** argv)
{
    StartMemoryAsThePlayer();
    // The pools live between the runtime's initialisation and clean-up.
    ExecuteInitializations();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ExecuteCleanup();
    return 0;
}
