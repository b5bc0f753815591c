// One engine frame with an empty slot table, beside a loop that calls an
// empty function once per slot. A frame of the player's own slots without
// any manager shows the cost of their null checks.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include "Runtime/Misc/Player/PlayerLoopSlots.h"
#include "Runtime/Misc/PlayerLoop.h"

namespace
{
__attribute__((noinline)) void EmptyFunction()
{
    benchmark::ClobberMemory();
}

void BM_EmptyFunctionCallLoop(benchmark::State& state)
{
    void (*volatile function)() = &EmptyFunction;
    for (auto _ : state)
        for (int i = 0; i < kPlayerLoopSlotCount; ++i)
            function();
}
BENCHMARK(BM_EmptyFunctionCallLoop);

void BM_EmptyPlayerLoop(benchmark::State& state)
{
    ResetPlayerLoopState();
    for (auto _ : state)
        PlayerLoop();
}
BENCHMARK(BM_EmptyPlayerLoop);

void BM_PlayerLoopWithPlayerSlotsOnly(benchmark::State& state)
{
    ResetPlayerLoopState();
    RegisterPlayerLoopCallbacks();
    SetPlayerLoopRenderingEnabled(false);
    for (auto _ : state)
        PlayerLoop();
    UnregisterPlayerLoopCallbacks();
}
BENCHMARK(BM_PlayerLoopWithPlayerSlotsOnly);
}

VELMO_BENCH_MAIN();
