// A managed method called through a scripting invocation (arguments,
// method, target, exception check) beside the same C++ function called
// directly.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include "Platform/Xentra/XentraRegistration.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
class Counter : public XentraObject
{
public:
    int32_t total = 0;
    void Add(int32_t value) { total += value; }
};

XentraClass* CounterClass()
{
    // The class is built once, on the first call; later calls return the same pointer, so both
    // benchmarks use one class.
    static XentraClass* k = [] {
        xentra_domain_get();
        return XentraClassBuilder<Counter, XentraObject>(nullptr, "Bench", "Counter").Field("total", &Counter::total).Method("Add", &Counter::Add).Get();
    }();
    return k;
}

void BM_DirectCall(benchmark::State& state)
{
    Counter* counter = static_cast<Counter*>(xentra_object_new(CounterClass()));
    // The volatile pointer is reloaded for each call, which keeps the compiler from binding the
    // call to Add and inlining it.
    void (Counter::*volatile add)(int32_t) = &Counter::Add;
    int32_t value = 1;
    for (auto _ : state)
    {
        (counter->*add)(value);
        benchmark::DoNotOptimize(counter->total);
    }
}
BENCHMARK(BM_DirectCall);

void BM_InvocationCall(benchmark::State& state)
{
    Counter* counter = static_cast<Counter*>(xentra_object_new(CounterClass()));
    // Looked up by name and argument count before the loop, so the search is not part of the
    // measured cost.
    const XentraMethod* method = CounterClass()->FindMethod("Add", 1);
    for (auto _ : state)
    {
        // A new invocation per iteration puts its construction and the argument's packing inside
        // the timing.
        ScriptingInvocation invocation(counter, method);
        invocation.AddInt(1);
        ScriptingExceptionPtr exception = nullptr;
        benchmark::DoNotOptimize(invocation.Invoke(&exception));
    }
    benchmark::DoNotOptimize(counter->total);
}
BENCHMARK(BM_InvocationCall);
} // namespace

VELMO_BENCH_MAIN();
