// The device client's command ring (ThreadedStreamBuffer between a writer
// and a reader thread) beside a plain single-producer single-consumer byte
// queue carrying the same records: 16 B, 64 B and 1 KiB records through 1
// and 16 MiB blocks, 64 MiB per run (many wraps), every record checksummed
// on the reading side. Each side publishes after every record.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
// Two benchmarks pass identical records from the calling thread to a reader thread they start, one
// through ThreadedStreamBuffer and one through PlainQueue. The writer copies a prebuilt record in
// and publishes it; the reader checksums it in place and only then gives the space back. After the
// join, the reader's sum is compared with a value worked out beforehand.
const size_t kBytesPerRun = 64u << 20;

// Reads 8 bytes at a time, so size must be a multiple of 8, as 16, 64 and 1024 are. The factor 31
// makes the result depend on the order of the words.
uint64_t Checksum(const uint8_t* bytes, size_t size)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < size; i += 8)
    {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        sum = sum * 31 + word;
    }
    return sum;
}

std::vector<uint8_t> Record(size_t size)
{
    std::vector<uint8_t> record(size);
    for (size_t i = 0; i < size; ++i)
        record[i] = static_cast<uint8_t>(i * 7 + 3);
    return record;
}

// A byte ring with one atomic position per side; a side that finds no room
// or no data yields its processor and looks again.
class PlainQueue
{
public:
    // The capacity must be a multiple of the record size, since Write and Read treat a record as
    // one unbroken span and do not split it at the end of m_Bytes.
    explicit PlainQueue(size_t capacity) : m_Bytes(capacity), m_Capacity(capacity) {}

    void Write(const uint8_t* data, size_t size)
    {
        const uint64_t head = m_Head.load(std::memory_order_relaxed);
        // Positions only grow, so head - tail is the bytes in use. With a full 1 MiB ring and a
        // 1024-byte record, 1049600 exceeds 1048576 and the writer waits. The acquire pairs with
        // the release store in Read, so the reader is done with the bytes about to be overwritten.
        while (head + size - m_Tail.load(std::memory_order_acquire) > m_Capacity)
            std::this_thread::yield();
        std::memcpy(m_Bytes.data() + head % m_Capacity, data, size);
        // Stored after the copy, so a reader that sees the new head also sees the record's bytes.
        m_Head.store(head + size, std::memory_order_release);
    }
    uint64_t Read(size_t size)
    {
        const uint64_t tail = m_Tail.load(std::memory_order_relaxed);
        while (m_Head.load(std::memory_order_acquire) - tail < size)
            std::this_thread::yield();
        const uint64_t sum = Checksum(m_Bytes.data() + tail % m_Capacity, size);
        m_Tail.store(tail + size, std::memory_order_release);
        return sum;
    }

private:
    std::vector<uint8_t> m_Bytes;
    size_t m_Capacity;
    // The alignment keeps the two sides' positions off a shared 64-byte cache line.
    alignas(64) std::atomic<uint64_t> m_Head{0};
    alignas(64) std::atomic<uint64_t> m_Tail{0};
};

void BM_CommandRing(benchmark::State& state)
{
    const size_t recordSize = static_cast<size_t>(state.range(0));
    const size_t ringSize = static_cast<size_t>(state.range(1)) << 20;
    const size_t records = kBytesPerRun / recordSize;
    const std::vector<uint8_t> record = Record(recordSize);
    // The records are identical, so the total is one checksum times their count; both computations
    // wrap modulo 2^64 alike.
    const uint64_t expected = Checksum(record.data(), recordSize) * records;
    for (auto _ : state)
    {
        ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, ringSize, kMemDefault);
        // Needs no atomic: only the reader touches it until join, which makes its value visible to
        // this thread.
        uint64_t sum = 0;
        std::thread reader([&] {
            for (size_t i = 0; i < records; ++i)
            {
                const void* bytes = ring.GetReadDataPointer(recordSize, 8);
                sum += Checksum(static_cast<const uint8_t*>(bytes), recordSize);
                ring.ReadReleaseData();
            }
        });
        for (size_t i = 0; i < records; ++i)
        {
            std::memcpy(ring.GetWriteDataPointer(recordSize, 8), record.data(), recordSize);
            ring.WriteSubmitData();
        }
        reader.join();
        if (sum != expected)
            state.SkipWithError("checksum mismatch");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * records * recordSize));
}

void BM_PlainQueue(benchmark::State& state)
{
    const size_t recordSize = static_cast<size_t>(state.range(0));
    const size_t ringSize = static_cast<size_t>(state.range(1)) << 20;
    const size_t records = kBytesPerRun / recordSize;
    const std::vector<uint8_t> record = Record(recordSize);
    const uint64_t expected = Checksum(record.data(), recordSize) * records;
    for (auto _ : state)
    {
        PlainQueue queue(ringSize);
        uint64_t sum = 0;
        std::thread reader([&] {
            for (size_t i = 0; i < records; ++i)
                sum += queue.Read(recordSize);
        });
        for (size_t i = 0; i < records; ++i)
            queue.Write(record.data(), recordSize);
        reader.join();
        if (sum != expected)
            state.SkipWithError("checksum mismatch");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * records * recordSize));
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t record : {16, 64, 1024})
        for (int64_t megabytes : {1, 16})
            b->Args({record, megabytes});
}
} // namespace

// Wall time is measured because the work is split over two threads.
BENCHMARK(BM_CommandRing)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainQueue)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
VELMO_BENCH_MAIN();
