// The video audio ring: PushSamples of 1024 stereo frames with the reader
// taking them out again, beside two memcpy calls in and out of a plain
// ring of the same size. Bytes per second; heap calls after warm-up.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <cstring>
#include <vector>

#include "Modules/Audio/Public/VideoAudioData.h"
#include "Runtime/Video/VideoAudioOutputTracks.h"
#include "bench/Support/HeapCounter.h"

namespace
{
const uint32_t kChannels = 2;
const uint32_t kRate = 48000;
const uint32_t kFrames = 1024;

void BM_VideoAudioRing_PushSamples(benchmark::State& state)
{
    VideoAudioData ring(kChannels, kRate);
    VideoAudioTrackTable table;
    table.entries.resize(1);
    // The table holds a plain pointer to the local ring, which is declared first and therefore
    // outlives the table.
    table.entries[0].output = &ring;
    table.entries[0].channels = kChannels;
    table.entries[0].toSource = true;
    std::vector<float> in(kFrames * kChannels, 0.25f), out(kFrames * kChannels);
    // One untimed push and render, so that first-use allocations fall before the heap count is
    // read.
    VideoAudioOutputTracks::PushSamples(table, 0, in.data(), kFrames);
    ring.Render(out.data(), kFrames);
    const uint64_t heapBefore = HeapAllocationCalls();
    for (auto _ : state)
    {
        VideoAudioOutputTracks::PushSamples(table, 0, in.data(), kFrames);
        // Takes out as many frames as were pushed, so the ring does not fill up however many
        // iterations run.
        ring.Render(out.data(), kFrames);
        benchmark::DoNotOptimize(out[0]);
    }
    // 1,024 frames of 2 floats are 8,192 bytes per iteration. They are counted once, although they
    // go both in and out.
    state.SetBytesProcessed(state.iterations() * kFrames * kChannels * sizeof(float));
    state.counters["heap_calls_per_push"] = double(HeapAllocationCalls() - heapBefore) / double(state.iterations());
}

void BM_PlainRing_Memcpy(benchmark::State& state)
{
    // Converted from bytes to floats, as all the indices below count floats.
    const size_t capacity = VideoAudioData::RingCapacityFor(kChannels, kRate) / sizeof(float);
    std::vector<float> ring(capacity), in(kFrames * kChannels, 0.25f), out(kFrames * kChannels);
    size_t write = 0, read = 0;
    const size_t n = in.size();
    for (auto _ : state)
    {
        // Splits the copy where the ring ends. With a capacity of 10, n = 4 and write = 8, two
        // floats go to the end, two to the start, and write becomes 2. Without a wrap the second
        // memcpy copies zero bytes. The capacity must be at least n, or the second part would
        // overrun the ring.
        const size_t first = std::min(n, capacity - write);
        std::memcpy(&ring[write], in.data(), first * sizeof(float));
        std::memcpy(&ring[0], in.data() + first, (n - first) * sizeof(float));
        write = (write + n) % capacity;
        const size_t firstOut = std::min(n, capacity - read);
        std::memcpy(out.data(), &ring[read], firstOut * sizeof(float));
        std::memcpy(out.data() + firstOut, &ring[0], (n - firstOut) * sizeof(float));
        // Advances by the same n as write, so both positions stay equal after each iteration and
        // below the capacity.
        read = (read + n) % capacity;
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetBytesProcessed(state.iterations() * n * sizeof(float));
}
} // namespace

BENCHMARK(BM_VideoAudioRing_PushSamples);
BENCHMARK(BM_PlainRing_Memcpy);
VELMO_BENCH_MAIN();
