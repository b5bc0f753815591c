#pragma once
// Every benchmark program starts its memory as the player does: the main
// thread is recorded and the memory manager's allocators are set up before
// anything is measured, so the engine's allocations (and global new, which
// routes through the memory manager) take the allocators the player runs
// with rather than the locked fallback used before start-up.

#include <benchmark/benchmark.h>

// The player's memory start-up (RuntimeInitialize's first steps).
void StartMemoryAsThePlayer();

// The memory start-up, then the benchmarks the command line selects.
int RunBenchmarksAsThePlayer(int argc, char** argv);

// A benchmark program's main, in place of BENCHMARK_MAIN.
#define VELMO_BENCH_MAIN() \
    int main(int argc, char** argv) { return RunBenchmarksAsThePlayer(argc, argv); } \
    int main(int, char**)
