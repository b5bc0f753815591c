// Texture id lookups as every bind does them: the lock-free texture id map
// against the baseline of a std::unordered_map behind a mutex, on one and on
// two threads reading at once.

#include <benchmark/benchmark.h>

#include <mutex>
#include <unordered_map>

#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
enum { kTextureCount = 1024 };

TextureIdMap& SharedMap()
{
    static TextureIdMap* map = [] {
        // Growing tables retire through the end-of-frame queues.
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        TextureIdMap* m = new TextureIdMap();
        for (int i = 0; i < kTextureCount; ++i)
            m->Register(TextureID(11 + i), 0x1000 + i);
        return m;
    }();
    return *map;
}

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

LockedMap& SharedLockedMap()
{
    static LockedMap* map = [] {
        LockedMap* m = new LockedMap();
        for (int i = 0; i < kTextureCount; ++i)
            m->map[11 + i] = 0x1000 + i;
        return m;
    }();
    return *map;
}

void BM_TextureIdMapFind(benchmark::State& state)
{
    TextureIdMap& map = SharedMap();
    int i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.Find(TextureID(11 + (i & (kTextureCount - 1)))));
        i += 7;
    }
}
BENCHMARK(BM_TextureIdMapFind)->Threads(1)->Threads(2);

void BM_LockedUnorderedMapFind(benchmark::State& state)
{
    LockedMap& map = SharedLockedMap();
    int i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.Find(11 + (i & (kTextureCount - 1))));
        i += 7;
    }
}
BENCHMARK(BM_LockedUnorderedMapFind)->Threads(1)->Threads(2);
}

BENCHMARK_MAIN();
