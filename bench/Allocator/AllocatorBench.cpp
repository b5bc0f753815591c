// The engine's allocators beside the system heap on the same workloads:
// the default allocator with mixed small sizes (one thread and all cores)
// and the per-thread "TempAlloc" stack allocator.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"

namespace
{
const int kSlots = 256;
const int kSequence = 4096;

struct Workload
{
    uint16_t sizes[kSequence];
    uint16_t slots[kSequence];
    uint32_t bufferSizes[kSequence]; // 2,000 .. 65,535 bytes
    Workload()
    {
        uint32_t seed = 2463534242u;
        for (int i = 0; i < kSequence; ++i)
        {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            sizes[i] = uint16_t(16 + seed % 497); // 16 .. 512 bytes
            slots[i] = uint16_t((seed >> 9) % kSlots);
            bufferSizes[i] = 2000 + (seed >> 7) % (65536 - 2000);
        }
    }
};
const Workload s_Workload;

struct SystemHeap
{
    static void* Allocate(size_t n) { return malloc(n); }
    static void Free(void* p) { free(p); }
};

struct DefaultLabel
{
    static void* Allocate(size_t n) { return AllocateWithLabel(n, 16, kMemDefault, kAllocateOptionNone, "", __LINE__); }
    static void Free(void* p) { FreeWithLabel(p, kMemDefault); }
};

struct TempAllocLabel
{
    static void* Allocate(size_t n) { return AllocateWithLabel(n, 16, kMemTempAlloc, kAllocateOptionNone, "", __LINE__); }
    static void Free(void* p) { FreeWithLabel(p, kMemTempAlloc); }
};

// A working set of 256 live blocks; each step frees a random one and
// allocates a block of a random small size in its place.
template<class Heap>
void MixedSmallSizes(benchmark::State& state)
{
    void* live[kSlots] = {};
    int i = int(state.thread_index()) * 97 % kSequence;
    for (auto _ : state)
    {
        int slot = s_Workload.slots[i];
        Heap::Free(live[slot]);
        live[slot] = Heap::Allocate(s_Workload.sizes[i]);
        benchmark::DoNotOptimize(live[slot]);
        i = (i + 1) & (kSequence - 1);
    }
    for (void* p : live)
        Heap::Free(p);
    state.SetItemsProcessed(state.iterations());
}

// Scope-bound temporaries: four allocations freed in reverse order. Small
// sizes (16 .. 512 bytes), and the sizes engine code actually sends to
// "TempAlloc": buffers above 1,999 bytes (smaller ones live on the stack).
template<class Heap, bool kBuffers>
void ScopedTemporaries(benchmark::State& state)
{
    int i = 0;
    auto size = [](int k) { return kBuffers ? size_t(s_Workload.bufferSizes[k]) : size_t(s_Workload.sizes[k]); };
    for (auto _ : state)
    {
        void* a = Heap::Allocate(size(i));
        void* b = Heap::Allocate(size(i + 1));
        void* c = Heap::Allocate(size(i + 2));
        void* d = Heap::Allocate(size(i + 3));
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(d);
        Heap::Free(d);
        Heap::Free(c);
        Heap::Free(b);
        Heap::Free(a);
        i = (i + 4) & (kSequence - 1);
    }
    state.SetItemsProcessed(state.iterations() * 4);
}

const int kCores = int(std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 1);
} // namespace

BENCHMARK_TEMPLATE(MixedSmallSizes, SystemHeap)->Name("MixedSmallSizes/malloc");
BENCHMARK_TEMPLATE(MixedSmallSizes, DefaultLabel)->Name("MixedSmallSizes/ALLOC_DEFAULT");
BENCHMARK_TEMPLATE(MixedSmallSizes, SystemHeap)->Name("MixedSmallSizesAllCores/malloc")->Threads(kCores)->UseRealTime();
BENCHMARK_TEMPLATE(MixedSmallSizes, DefaultLabel)->Name("MixedSmallSizesAllCores/ALLOC_DEFAULT")->Threads(kCores)->UseRealTime();
BENCHMARK_TEMPLATE(ScopedTemporaries, SystemHeap, false)->Name("ScopedTemporariesSmall/malloc");
BENCHMARK_TEMPLATE(ScopedTemporaries, TempAllocLabel, false)->Name("ScopedTemporariesSmall/TempAlloc");
BENCHMARK_TEMPLATE(ScopedTemporaries, SystemHeap, true)->Name("ScopedTemporaryBuffers/malloc");
BENCHMARK_TEMPLATE(ScopedTemporaries, TempAllocLabel, true)->Name("ScopedTemporaryBuffers/TempAlloc");

int main(int argc, char** argv)
{
    StartMemoryAsThePlayer();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
