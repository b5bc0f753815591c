// Throughput of the hash functions over a large buffer, beside memcpy of the
// same bytes as the baseline.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <cstring>
#include <vector>

#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/Hash128.h"

namespace
{
// 16 MiB, or 16,777,216 bytes.
const size_t kLarge = 16 << 20;

// Filled on the first call and shared by all the benchmarks. Each one calls it before its timed
// loop, so the fill is never measured.
const std::vector<uint8_t>& Input()
{
    static std::vector<uint8_t> data = [] {
        std::vector<uint8_t> v(kLarge);
        uint32_t s = 12345;
        for (uint8_t& b : v)
        {
            // A linear congruential generator that wraps at 32 bits. The fixed seed gives every
            // run the same bytes.
            s = s * 1664525u + 1013904223u;
            // Takes the top byte, because the low bits of such a generator repeat after short
            // periods.
            b = static_cast<uint8_t>(s >> 24);
        }
        return v;
    }();
    return data;
}

void BM_MemcpyBaseline(benchmark::State& state)
{
    const std::vector<uint8_t>& in = Input();
    // The vector zeroes its storage, so the pages are touched before timing begins.
    std::vector<uint8_t> out(in.size());
    for (auto _ : state)
    {
        memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the copied bytes as read, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * in.size());
}

void BM_SpookyHash128(benchmark::State& state)
{
    const std::vector<uint8_t>& in = Input();
    for (auto _ : state)
    {
        // Reset on every pass. SpookyHash128 takes its seeds and returns its result through these
        // two, so otherwise each hash would seed the next.
        uint64_t a = 0, b = 0;
        SpookyHash128(in.data(), in.size(), &a, &b);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * in.size());
}

void BM_CityHash64(benchmark::State& state)
{
    const std::vector<uint8_t>& in = Input();
    for (auto _ : state)
        benchmark::DoNotOptimize(CityHash64(in.data(), in.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * in.size());
}

void BM_Crc32(benchmark::State& state)
{
    const std::vector<uint8_t>& in = Input();
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32Finalize(Crc32Update(Crc32Init(), in.data(), in.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * in.size());
}

void BM_Crc32Bytewise(benchmark::State& state)
{
    const std::vector<uint8_t>& in = Input();
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32UpdateBytewise(Crc32Init(), in.data(), in.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * in.size());
}

// Small records: the size the 64-bit keys are made from.
void BM_CityHash64Small(benchmark::State& state)
{
    const std::vector<uint8_t>& in = Input();
    // The record length in bytes, 12 or 64 from the Arg calls below.
    size_t n = static_cast<size_t>(state.range(0));
    size_t offset = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(CityHash64(in.data() + offset, n));
        // Steps through 1,024 start positions and wraps from 65,472 back to 0. The furthest read
        // ends at byte 65,536, well inside the buffer, so the records stay within a small,
        // cache-friendly range.
        offset = (offset + 64) & 0xFFFF;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}
} // namespace

BENCHMARK(BM_MemcpyBaseline);
BENCHMARK(BM_SpookyHash128);
BENCHMARK(BM_CityHash64);
BENCHMARK(BM_Crc32);
BENCHMARK(BM_Crc32Bytewise);
BENCHMARK(BM_CityHash64Small)->Arg(12)->Arg(64);

VELMO_BENCH_MAIN();
