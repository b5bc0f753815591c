// The transport's single-producer queue beside a mutex around a std::deque:
// one producer thread and one consumer thread passing element pointers, and
// the same pair of operations on one thread (the queue's own cost). Heap
// calls after warm-up are counters; the queue reuses its nodes.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "Runtime/Transport/SpscQueue.h"
#include "bench/Support/HeapCounter.h"

namespace
{
const int kBatch = 1024;
int s_Elements[kBatch];

struct MutexDeque
{
    std::mutex lock;
    std::deque<void*> items;
    bool Enqueue(void* e)
    {
        std::lock_guard<std::mutex> g(lock);
        items.push_back(e);
        return true;
    }
    void* Dequeue()
    {
        std::lock_guard<std::mutex> g(lock);
        if (items.empty())
            return nullptr;
        void* e = items.front();
        items.pop_front();
        return e;
    }
};

// Pushes and pops kBatch elements per iteration on one thread.
template<class Queue>
void OneThread(benchmark::State& state)
{
    Queue q;
    for (int i = 0; i < kBatch; ++i)
        q.Enqueue(&s_Elements[i]);
    while (q.Dequeue())
    {
    }
    const uint64_t heapBefore = HeapAllocationCalls();
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            q.Enqueue(&s_Elements[i]);
        for (int i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(q.Dequeue());
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["heap_calls_per_op"] = double(HeapAllocationCalls() - heapBefore) / double(state.iterations() * kBatch);
}

// A consumer thread drains what the benchmark thread produces.
template<class Queue>
void TwoThreads(benchmark::State& state)
{
    Queue q;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> consumed{0};
    std::thread consumer([&] {
        while (!stop.load(std::memory_order_relaxed))
            if (q.Dequeue())
                consumed.fetch_add(1, std::memory_order_relaxed);
        while (q.Dequeue())
            consumed.fetch_add(1, std::memory_order_relaxed);
    });
    int64_t produced = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            q.Enqueue(&s_Elements[i]);
        produced += kBatch;
        // Keep the queue short, as a steady stream would.
        while (produced - consumed.load(std::memory_order_relaxed) > 4 * kBatch)
        {
        }
    }
    stop.store(true);
    consumer.join();
    state.SetItemsProcessed(produced);
}

void BM_SpscQueue_OneThread(benchmark::State& s) { OneThread<SpscQueue>(s); }
void BM_MutexDeque_OneThread(benchmark::State& s) { OneThread<MutexDeque>(s); }
void BM_SpscQueue_TwoThreads(benchmark::State& s) { TwoThreads<SpscQueue>(s); }
void BM_MutexDeque_TwoThreads(benchmark::State& s) { TwoThreads<MutexDeque>(s); }
} // namespace

BENCHMARK(BM_SpscQueue_OneThread);
BENCHMARK(BM_MutexDeque_OneThread);
BENCHMARK(BM_SpscQueue_TwoThreads)->UseRealTime();
BENCHMARK(BM_MutexDeque_TwoThreads)->UseRealTime();
VELMO_BENCH_MAIN();
