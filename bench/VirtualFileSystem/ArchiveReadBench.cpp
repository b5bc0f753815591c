// Reading an archive's payload against the bare decompressor on the same
// blocks: the reader's file reads, block cache and copies should cost little
// beside the decoding itself.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include "Runtime/AssetBundles/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/Decompressor.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/AssetBundles/ArchiveTestSupport.h"

using namespace testsupport;

namespace
{
// One archive per block type, kept in memory for the raw decoder and on disk for the reader, so
// both benchmarks work on the same stored blocks.
struct Fixture
{
    TempFolder folder;
    CurrentArchiveSpec spec;
    BuiltArchive built;
    std::string path;
};

Fixture& GetFixture(int type)
{
    // Indexed by block type, so type must be 0 to 3. A slot is filled on first use and then shared
    // by every benchmark of that type.
    static Fixture* fixtures[4] = {};
    if (!fixtures[type])
    {
        if (!GetFileSystem())
            CreateFileSystem();
        Fixture* f = new Fixture;
        // Type 1 gets 4 MiB and the other types 32 MiB. The rates stay comparable because they are
        // reported in bytes per second.
        f->spec.payload = MakePayload(type == 1 ? (4u << 20) : (32u << 20), 7);
        f->spec.blockSize = 128 * 1024;
        f->spec.blockType = type;
        f->spec.nodes = {{"payload", 0, f->spec.payload.size(), 0}};
        f->built = BuildCurrentArchive(f->spec);
        f->path = f->folder / "bench.bundle";
        WriteWholeFile(f->path, f->built.bytes);
        fixtures[type] = f;
    }
    return *fixtures[type];
}

// A multiple of the 128 KiB block size: eight blocks fill one chunk, so in the raw loop no block
// straddles the end of the destination.
const uint64_t kReadChunk = 1 << 20;

// The decompressor alone over the stored blocks in memory, each block
// decoded to its place in a 1 MiB destination, as the archive read below
// delivers it.
void RawDecompress(benchmark::State& state, int type)
{
    Fixture& f = GetFixture(type);
    IDecompressor* d = CreateDecompressor(type, kMemFile);
    Bytes out(kReadChunk);
    for (auto _ : state)
    {
        uint64_t at = 0;
        for (const Bytes& block : f.built.storedBlocks)
        {
            // dst starts as the smaller of a block and the room left. At 917504 the room is
            // 131072, one whole block, and the next block begins at offset 0 again.
            uint64_t src = block.size(), dst = std::min<uint64_t>(f.spec.blockSize, kReadChunk - at % kReadChunk);
            if (!d->Decompress(block.data(), src, out.data() + at % kReadChunk, dst))
                state.SkipWithError("decode failed");
            at += dst;
            benchmark::DoNotOptimize(out.data());
        }
    }
    // Counts decoded bytes rather than stored ones, the same measure the archive read uses.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.spec.payload.size()));
    VELMO_DELETE(d, kMemFile);
}

// The whole payload read through the archive reader, 1 MiB at a time.
void ArchiveRead(benchmark::State& state, int type)
{
    Fixture& f = GetFixture(type);
    ArchiveStorageReader* reader = VELMO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    // Opening and parsing the header stay outside the timed loop.
    if (reader->ReadHeader(f.path.c_str(), 0, true) != kArchiveReadOk)
    {
        state.SkipWithError("header");
        reader->Release();
        return;
    }
    const uint64_t chunk = kReadChunk;
    Bytes out(chunk);
    uint64_t length = reader->GetPayloadLength();
    for (auto _ : state)
    {
        for (uint64_t at = 0; at < length; at += chunk)
        {
            uint64_t got = 0;
            if (!reader->ReadAt(at, std::min(chunk, length - at), out.data(), &got))
                state.SkipWithError("read failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(length));
    reader->Close();
    reader->Release();
}

// The number selects both the decompressor and the fixture, so each raw and archive pair must pass
// the same one.
void BM_Lz4RawDecompress(benchmark::State& s) { RawDecompress(s, 2); }
void BM_Lz4ArchiveRead(benchmark::State& s) { ArchiveRead(s, 2); }
void BM_LzmaRawDecompress(benchmark::State& s) { RawDecompress(s, 1); }
void BM_LzmaArchiveRead(benchmark::State& s) { ArchiveRead(s, 1); }
} // namespace

BENCHMARK(BM_Lz4RawDecompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lz4ArchiveRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzmaRawDecompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzmaArchiveRead)->Unit(benchmark::kMillisecond);

VELMO_BENCH_MAIN();
