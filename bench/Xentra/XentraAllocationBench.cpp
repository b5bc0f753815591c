// Managed allocation of small objects beside the system allocator doing the
// same work (allocate, initialise, release); the managed figure includes
// the collections that reclaim the objects.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <cstdlib>
#include <new>

#include "Platform/Xentra/XentraRegistration.h"

namespace
{
class Small : public XentraObject
{
public:
    int32_t a = 1;
    float b = 2.0f;
    XentraObject* next = nullptr;
};

XentraClass* SmallClass()
{
    static XentraClass* k = [] {
        xentra_domain_get();
        return XentraClassBuilder<Small, XentraObject>(nullptr, "Bench", "Small")
            .Field("a", &Small::a)
            .Field("b", &Small::b)
            .Field("next", &Small::next)
            .Get();
    }();
    return k;
}

void BM_MallocSmallObject(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* memory = std::malloc(sizeof(Small));
        Small* s = ::new (memory) Small();
        benchmark::DoNotOptimize(s);
        s->~Small();
        std::free(memory);
    }
}
BENCHMARK(BM_MallocSmallObject);

void BM_ManagedSmallObject(benchmark::State& state)
{
    XentraClass* k = SmallClass();
    for (auto _ : state)
    {
        XentraObject* o = xentra_object_new(k);
        benchmark::DoNotOptimize(o);
    }
}
BENCHMARK(BM_ManagedSmallObject);

// Linked chains of 64 objects that stay alive until the chain is dropped:
// the heap carries live data while it allocates.
void BM_MallocSmallObjectChains(benchmark::State& state)
{
    for (auto _ : state)
    {
        Small* head = nullptr;
        for (int i = 0; i < 64; ++i)
        {
            Small* s = ::new (std::malloc(sizeof(Small))) Small();
            s->next = head;
            head = s;
        }
        benchmark::DoNotOptimize(head);
        while (head)
        {
            Small* next = static_cast<Small*>(head->next);
            head->~Small();
            std::free(head);
            head = next;
        }
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_MallocSmallObjectChains);

void BM_ManagedSmallObjectChains(benchmark::State& state)
{
    XentraClass* k = SmallClass();
    for (auto _ : state)
    {
        Small* head = nullptr;
        for (int i = 0; i < 64; ++i)
        {
            Small* s = static_cast<Small*>(xentra_object_new(k));
            s->next = head;
            head = s;
        }
        benchmark::DoNotOptimize(head);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_ManagedSmallObjectChains);
} // namespace
VELMO_BENCH_MAIN();
