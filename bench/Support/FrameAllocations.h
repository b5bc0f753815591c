#pragma once
// The per-frame allocation counters of benchmarks that claim a steady state
// without allocations: C heap calls (HeapCounter.h) and managed heap growth
// over the timed frames.

#include <benchmark/benchmark.h>

#include <cstdint>

inline void ReportAllocationsPerFrame(benchmark::State& state, uint64_t heapCalls, int64_t managedBytes)
{
    const double frames = static_cast<double>(state.iterations());
    state.counters["heap_allocations_per_frame"] = frames > 0 ? static_cast<double>(heapCalls) / frames : 0;
    state.counters["managed_bytes_per_frame"] = frames > 0 ? static_cast<double>(managedBytes) / frames : 0;
}
