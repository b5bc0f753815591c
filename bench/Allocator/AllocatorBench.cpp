// The engine's allocators beside the system heap on the same workloads:
// the default allocator with mixed small sizes (one thread and all cores,
// and beside plain loops of the work it must do on one thread, with and
// without its record of live blocks) and the per-thread "TempAlloc" stack
// allocator.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// The part of the default allocator's work before any record of live
// blocks, as a plain loop: the system heap with room for the 8-byte size
// header (and its padding length and fill), and the allocated bytes, count
// and peak. The default allocator cannot be faster than this loop, whatever
// its record costs.
struct HeaderAndStatsPlain
{
    static inline size_t s_Allocated = 0, s_Peak = 0;
    static inline int s_Count = 0;

    static void* Allocate(size_t n)
    {
        char* raw = static_cast<char*>(malloc(n + 16));
        char* user = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + 8 + 15) & ~uintptr_t(15));
        uint64_t header = uint64_t(n) << 1;
        if (user - 8 != raw)
        {
            const uint64_t fillAndLength = 0xAAAAAAAAull | (uint64_t(user - 8 - raw) << 32);
            memcpy(raw, &fillAndLength, sizeof(fillAndLength));
            header |= 1;
        }
        memcpy(user - 8, &header, sizeof(header));
        s_Allocated += n;
        ++s_Count;
        if (s_Allocated > s_Peak)
            s_Peak = s_Allocated;
        return user;
    }
    static void Free(void* p)
    {
        if (!p)
            return;
        uint64_t header;
        memcpy(&header, static_cast<char*>(p) - 8, sizeof(header));
        int32_t padding = 0;
        if (header & 1)
            memcpy(&padding, static_cast<char*>(p) - 12, sizeof(padding));
        s_Allocated -= size_t(header >> 1);
        --s_Count;
        free(static_cast<char*>(p) - 8 - padding);
    }
};

// The work the default allocator must do, as a plain loop on one thread:
// the loop above and an exact record of the block starts in the same sparse
// four-level tree per 4 GB region (one bit per 16 bytes; nodes counted, made
// on first use and freed when their count reaches 0, their bytes kept as
// overhead); no locking, no labels, no virtual calls.
struct RequiredWorkPlain
{
    struct Node
    {
        void* children[128];
        size_t count;
    };
    struct Level3
    {
        void* children[32];
        size_t count;
    };
    struct Leaf
    {
        uint64_t words[16]; // low 32 bits used
        size_t count;
    };
    struct Region
    {
        uint64_t high;
        Node* root;
    };
    static inline Region s_Regions[8] = {};
    static inline size_t s_Overhead = 0;

    template<class T>
    static T* NewNode()
    {
        s_Overhead += sizeof(T);
        return static_cast<T*>(calloc(1, sizeof(T)));
    }
    template<class T>
    static void FreeNode(T* n)
    {
        s_Overhead -= sizeof(T);
        free(n);
    }
    static Node* Root(uintptr_t a, bool create)
    {
        const uint64_t high = uint64_t(a) >> 32;
        for (Region& r : s_Regions)
        {
            if (r.root && r.high == high)
                return r.root;
            if (!r.root)
            {
                if (!create)
                    return nullptr;
                r.high = high;
                return r.root = NewNode<Node>();
            }
        }
        abort();
    }
    static void Record(uintptr_t a)
    {
        Node* root = Root(a, true);
        Node*& n2 = reinterpret_cast<Node*&>(root->children[(a >> 25) & 127]);
        if (!n2)
        {
            n2 = NewNode<Node>();
            ++root->count;
        }
        Level3*& n3 = reinterpret_cast<Level3*&>(n2->children[(a >> 18) & 127]);
        if (!n3)
        {
            n3 = NewNode<Level3>();
            ++n2->count;
        }
        Leaf*& leaf = reinterpret_cast<Leaf*&>(n3->children[(a >> 13) & 31]);
        if (!leaf)
        {
            leaf = NewNode<Leaf>();
            ++n3->count;
        }
        leaf->words[(a >> 9) & 15] |= uint64_t(1) << ((a >> 4) & 31);
        ++leaf->count;
    }
    static void Unrecord(uintptr_t a)
    {
        Node* root = Root(a, false);
        Node* n2 = root ? static_cast<Node*>(root->children[(a >> 25) & 127]) : nullptr;
        Level3* n3 = n2 ? static_cast<Level3*>(n2->children[(a >> 18) & 127]) : nullptr;
        Leaf* leaf = n3 ? static_cast<Leaf*>(n3->children[(a >> 13) & 31]) : nullptr;
        const uint64_t bit = uint64_t(1) << ((a >> 4) & 31);
        if (!leaf || !(leaf->words[(a >> 9) & 15] & bit))
            abort();
        leaf->words[(a >> 9) & 15] &= ~bit;
        if (--leaf->count != 0)
            return;
        FreeNode(leaf);
        n3->children[(a >> 13) & 31] = nullptr;
        if (--n3->count != 0)
            return;
        FreeNode(n3);
        n2->children[(a >> 18) & 127] = nullptr;
        if (--n2->count != 0)
            return;
        FreeNode(n2);
        root->children[(a >> 25) & 127] = nullptr;
        --root->count;
    }
    static void* Allocate(size_t n)
    {
        void* user = HeaderAndStatsPlain::Allocate(n);
        Record(reinterpret_cast<uintptr_t>(user));
        return user;
    }
    static void Free(void* p)
    {
        if (!p)
            return;
        Unrecord(reinterpret_cast<uintptr_t>(p));
        HeaderAndStatsPlain::Free(p);
    }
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
BENCHMARK_TEMPLATE(MixedSmallSizes, RequiredWorkPlain)->Name("MixedSmallSizes/RequiredWorkPlain");
BENCHMARK_TEMPLATE(MixedSmallSizes, HeaderAndStatsPlain)->Name("MixedSmallSizes/HeaderAndStatsPlain");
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
