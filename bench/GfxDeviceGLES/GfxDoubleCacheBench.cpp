// The texture-id map's read path (every texture bind): one acquire load, a
// 4-byte hash and a short probe, against a std::unordered_map lookup under a
// mutex as the locked alternative.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/opengles/GfxDoubleCache.h"

namespace
{
const uint32_t kEmpty = 0xFEFEFEFEu;
const uint32_t kDeleted = 0xFFFFFFFFu;

void BM_DoubleCacheGetHit(benchmark::State& state)
{
    const uint32_t count = (uint32_t)state.range(0);
    GfxDoubleCache<uint32_t, intptr_t> cache(kEmpty, kDeleted);
    for (uint32_t key = 1; key <= count; ++key)
        cache.GetOrInsert(key, (intptr_t)key);
    uint32_t key = 1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(cache.Get(key, nullptr));
        key = key == count ? 1 : key + 1;
    }
}
BENCHMARK(BM_DoubleCacheGetHit)->Arg(64)->Arg(4096);

void BM_DoubleCacheGetMiss(benchmark::State& state)
{
    GfxDoubleCache<uint32_t, intptr_t> cache(kEmpty, kDeleted);
    for (uint32_t key = 1; key <= (uint32_t)state.range(0); ++key)
        cache.GetOrInsert(key, (intptr_t)key);
    uint32_t key = 100000;
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.Get(key++, nullptr));
}
BENCHMARK(BM_DoubleCacheGetMiss)->Arg(64)->Arg(4096);

void BM_LockedUnorderedMapGet(benchmark::State& state)
{
    const uint32_t count = (uint32_t)state.range(0);
    std::unordered_map<uint32_t, intptr_t> map;
    std::mutex mutex;
    for (uint32_t key = 1; key <= count; ++key)
        map[key] = (intptr_t)key;
    uint32_t key = 1;
    for (auto _ : state)
    {
        std::lock_guard<std::mutex> lock(mutex);
        benchmark::DoNotOptimize(map.find(key));
        key = key == count ? 1 : key + 1;
    }
}
BENCHMARK(BM_LockedUnorderedMapGet)->Arg(64)->Arg(4096);
} // namespace

int main(int argc, char** argv)
{
    // The end-of-frame queue takes the tables that growth retires.
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
