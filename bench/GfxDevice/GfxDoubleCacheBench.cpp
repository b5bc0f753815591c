// Texture id lookups as every bind does them: the lock-free double cache
// (one acquire load, a 4-byte hash and a short probe) against the baseline
// of a std::unordered_map behind a mutex; hits and misses at 64 and 4096
// entries, and hits from two threads reading at once.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
typedef GfxDoubleCache<int32_t, intptr_t> Cache;

struct LockedMap
{
    std::mutex mutex;
    std::unordered_map<int32_t, intptr_t> map;

    intptr_t Find(int32_t id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = map.find(id);
        return it != map.end() ? it->second : 0;
    }
};

// One filled map of each kind per size, shared by the threads of a run.
Cache& SharedCache(int32_t count)
{
    static Cache* small = nullptr;
    static Cache* large = nullptr;
    Cache*& cache = count <= 64 ? small : large;
    static std::mutex creation;
    std::lock_guard<std::mutex> lock(creation);
    if (cache == nullptr)
    {
        cache = new Cache(TextureIdMap::kEmptyKey, TextureIdMap::kDeletedKey);
        for (int32_t key = 1; key <= count; ++key)
            cache->GetOrInsert(key, 0x1000 + key);
    }
    return *cache;
}

LockedMap& SharedLockedMap(int32_t count)
{
    static LockedMap* small = nullptr;
    static LockedMap* large = nullptr;
    LockedMap*& map = count <= 64 ? small : large;
    static std::mutex creation;
    std::lock_guard<std::mutex> lock(creation);
    if (map == nullptr)
    {
        map = new LockedMap();
        for (int32_t key = 1; key <= count; ++key)
            map->map[key] = 0x1000 + key;
    }
    return *map;
}

void BM_DoubleCacheGetHit(benchmark::State& state)
{
    const int32_t count = (int32_t)state.range(0);
    Cache& cache = SharedCache(count);
    int32_t key = 1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(cache.Get(key, nullptr));
        key = key == count ? 1 : key + 1;
    }
}
BENCHMARK(BM_DoubleCacheGetHit)->Arg(64)->Arg(4096)->Threads(1)->Threads(2);

void BM_DoubleCacheGetMiss(benchmark::State& state)
{
    Cache& cache = SharedCache((int32_t)state.range(0));
    int32_t key = 100000;
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.Get(key++, nullptr));
}
BENCHMARK(BM_DoubleCacheGetMiss)->Arg(64)->Arg(4096);

void BM_LockedUnorderedMapGetHit(benchmark::State& state)
{
    const int32_t count = (int32_t)state.range(0);
    LockedMap& map = SharedLockedMap(count);
    int32_t key = 1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.Find(key));
        key = key == count ? 1 : key + 1;
    }
}
BENCHMARK(BM_LockedUnorderedMapGetHit)->Arg(64)->Arg(4096)->Threads(1)->Threads(2);

void BM_LockedUnorderedMapGetMiss(benchmark::State& state)
{
    LockedMap& map = SharedLockedMap((int32_t)state.range(0));
    int32_t key = 100000;
    for (auto _ : state)
        benchmark::DoNotOptimize(map.Find(key++));
}
BENCHMARK(BM_LockedUnorderedMapGetMiss)->Arg(64)->Arg(4096);
} // namespace

int main(int argc, char** argv)
{
    StartMemoryAsThePlayer();
    // The end-of-frame queue takes the tables that growth retires.
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
