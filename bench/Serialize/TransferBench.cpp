// Throughput of the transfer streams on one object of mixed fields: plain
// binary write and read (both byte orders), the safe read through the stored
// tree (same layout, and a layout with a removed and a reordered field), and
// type-tree generation. Baseline: memcpy of the same number of bytes.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <cstring>

#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferInstantiation.h"

namespace
{
// A filled MeshLike is pushed through the engine's transfer classes, and its one Transfer method
// serves writer, readers and tree builder alike. Write turns an object into bytes, SwappedCopy
// builds the byte-reversed twin by hand, and ReadBinary and SafeRead hold the timed read loops.
// The benchmarks share the object that Source fills on first use, except the changed-layout one,
// which fills an OldMeshLike of its own. Buffers and trees for the read benchmarks are made before
// their loops, so those figures hold reading alone. main must start memory and the runtime before
// a benchmark touches these classes.
struct Keyframe
{
    DECLARE_SERIALIZE_NO_PPTR(Keyframe)
    float time = 0, value = 0, inSlope = 0, outSlope = 0;
};
template<class T> void Keyframe::Transfer(T& transfer) { TRANSFER(time); TRANSFER(value); TRANSFER(inSlope); TRANSFER(outSlope); }

// An object reference that goes through TransferPPtr instead of a plain field transfer.
// SwappedCopy lays it out as 12 bytes: the 4-byte id, then 8 zero bytes.
struct Ref
{
    SInt32 id = 0;
    static const char* GetTypeString() { return "PPtr<Object>"; }
    template<class T> void Transfer(T& transfer) { transfer.TransferPPtr(id); }
};

struct MeshLike
{
    SInt32 m_Count = 7;
    bool m_Enabled = true;
    float m_Scale = 1.5f;
    SInt64 m_Id = 99;
    core::string m_Name;
    dynamic_array<float> m_Vertices;
    dynamic_array<Keyframe> m_Keys;
    dynamic_array<core::string> m_Tags;
    dynamic_array<Ref> m_Refs;
    SInt32 m_Tail = 5;

    // The order of these lines is the stored layout. SwappedCopy repeats it by hand and
    // OldMeshLike varies it, so a field added or moved here must be carried into both.
    template<class T> void Transfer(T& transfer)
    {
        TRANSFER(m_Count);
        TRANSFER(m_Enabled);
        // The bool takes one byte at offset 4. Aligning moves m_Scale to offset 8 instead of 5,
        // and SwappedCopy's pad() after m_Enabled has to match.
        transfer.Align();
        TRANSFER(m_Scale);
        TRANSFER(m_Id);
        TRANSFER(m_Name);
        TRANSFER(m_Vertices);
        TRANSFER(m_Keys);
        TRANSFER(m_Tags);
        TRANSFER(m_Refs);
        TRANSFER(m_Tail);
    }

    // The float array dominates the result: 4096 floats are 16384 bytes, against 4096 bytes for
    // the 256 keys. The 64 short tags add many small strings, which cost more per byte than a flat
    // array.
    void Fill()
    {
        m_Name = "a mesh-like object with a name";
        m_Vertices.resize_initialized(4096);
        for (size_t i = 0; i < m_Vertices.size(); ++i)
            m_Vertices[i] = float(i) * 0.25f;
        m_Keys.resize_initialized(256);
        m_Tags.resize_initialized(64);
        for (size_t i = 0; i < m_Tags.size(); ++i)
            m_Tags[i] = "tag";
        m_Refs.resize_initialized(64);
    }
};

// The same class as stored by an older version: one more field, m_Scale
// after m_Id.
struct OldMeshLike
{
    MeshLike now;
    SInt32 m_Removed = 3;
    // Field names are spelled out because the members sit inside now, and the stored tree has to
    // carry the names MeshLike uses. With m_Removed in second place, m_Enabled moves from offset 4
    // to 8, m_Id stays at 12 and m_Scale lands at 20.
    template<class T> void Transfer(T& transfer)
    {
        transfer.Transfer(now.m_Count, "m_Count");
        transfer.Transfer(m_Removed, "m_Removed");
        transfer.Transfer(now.m_Enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(now.m_Id, "m_Id");
        transfer.Transfer(now.m_Scale, "m_Scale");
        transfer.Transfer(now.m_Name, "m_Name");
        transfer.Transfer(now.m_Vertices, "m_Vertices");
        transfer.Transfer(now.m_Keys, "m_Keys");
        transfer.Transfer(now.m_Tags, "m_Tags");
        transfer.Transfer(now.m_Refs, "m_Refs");
        transfer.Transfer(now.m_Tail, "m_Tail");
    }
};

// Takes a non-const object because Transfer is a non-const member shared with the readers.
// CompleteWriting has to run before data is returned, as it ends the cached write into the array.
template<class T>
dynamic_array<UInt8> Write(T& object)
{
    dynamic_array<UInt8> data(kMemDefault);
    MemoryCacheWriter cacher(data);
    BinaryStreamWriter writer;
    writer.GetCachedWriter().InitWrite(cacher);
    writer.TransferRoot(object, "MeshLike");
    writer.GetCachedWriter().CompleteWriting();
    return data;
}

// The same bytes in the other byte order (every field swapped by hand).
dynamic_array<UInt8> SwappedCopy(const MeshLike& m, size_t size)
{
    dynamic_array<UInt8> out(kMemDefault);
    out.reserve(size);
    // Copies a value last byte first. On a little-endian host the count 7, stored as 07 00 00 00,
    // comes out as 00 00 00 07. It must be called once per scalar, since a whole struct would have
    // its fields reversed too.
    auto put = [&](const void* p, size_t n) {
        const UInt8* b = static_cast<const UInt8*>(p);
        for (size_t i = 0; i < n; ++i)
            out.push_back(b[n - 1 - i]);
    };
    auto pad = [&]() { while (out.size() % 4) out.push_back(0); };
    // The length is swapped but the characters are not, as single bytes have no order. "tag"
    // becomes 4 length bytes, 3 characters and 1 byte of padding.
    auto putString = [&](const core::string& s) {
        SInt32 n = SInt32(s.size());
        put(&n, 4);
        for (char c : s)
            out.push_back(UInt8(c));
        pad();
    };
    put(&m.m_Count, 4);
    out.push_back(m.m_Enabled);
    pad();
    put(&m.m_Scale, 4);
    put(&m.m_Id, 8);
    putString(m.m_Name);
    SInt32 n = SInt32(m.m_Vertices.size());
    put(&n, 4);
    for (float f : m.m_Vertices)
        put(&f, 4);
    n = SInt32(m.m_Keys.size());
    put(&n, 4);
    for (const Keyframe& k : m.m_Keys)
        put(&k.time, 4), put(&k.value, 4), put(&k.inSlope, 4), put(&k.outSlope, 4);
    n = SInt32(m.m_Tags.size());
    put(&n, 4);
    for (const core::string& s : m.m_Tags)
        putString(s);
    n = SInt32(m.m_Refs.size());
    put(&n, 4);
    for (const Ref& r : m.m_Refs)
    {
        SInt64 zero = 0;
        put(&r.id, 4);
        put(&zero, 8);
    }
    put(&m.m_Tail, 4);
    return out;
}

template<class Reader>
void ReadBinary(benchmark::State& state, const dynamic_array<UInt8>& data, TransferInstructionFlags flags)
{
    // The target outlives the iterations, so from the second one on the reader fills an object
    // that already holds the arrays and strings of the previous read.
    MeshLike target;
    for (auto _ : state)
    {
        MemoryCacheReader cacher(data);
        Reader reader(flags);
        reader.GetCachedReader().InitRead(cacher, 0, data.size());
        reader.TransferRoot(target, "MeshLike");
        // Using the result of End keeps the compiler from treating the read as unused work.
        benchmark::DoNotOptimize(reader.GetCachedReader().End());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void SafeRead(benchmark::State& state, const TypeTree& tree, const dynamic_array<UInt8>& data)
{
    MeshLike target;
    for (auto _ : state)
    {
        MemoryCacheReader cacher(data);
        TypeTreeReader reader;
        reader.InitRead(tree.Root(), cacher, 0, data.size());
        reader.TransferRoot(target, "MeshLike");
        benchmark::DoNotOptimize(reader.End());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

// The fill test makes repeated calls cheap: once m_Vertices has elements, the same object is
// handed back unchanged.
MeshLike& Source()
{
    static MeshLike mesh;
    if (mesh.m_Vertices.empty())
        mesh.Fill();
    return mesh;
}
}

static void BM_MemcpyBaseline(benchmark::State& state)
{
    dynamic_array<UInt8> data = Write(Source());
    dynamic_array<UInt8> copy(data.size(), kMemDefault);
    for (auto _ : state)
    {
        memcpy(copy.data(), data.data(), data.size());
        // Tells the compiler that memory may be observed here, so it cannot drop the repeated copy
        // as a dead store.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_MemcpyBaseline);

static void BM_BinaryWrite(benchmark::State& state)
{
    size_t size = 0;
    dynamic_array<UInt8> data(kMemDefault);
    for (auto _ : state)
    {
        MemoryCacheWriter cacher(data);
        BinaryStreamWriter writer;
        writer.GetCachedWriter().InitWrite(cacher);
        writer.TransferRoot(Source(), "MeshLike");
        writer.GetCachedWriter().CompleteWriting();
        // The size is taken after CompleteWriting and before clear(), which empties the array so
        // that the next iteration starts from zero bytes again.
        size = data.size();
        data.clear();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_BinaryWrite);

static void BM_BinaryRead(benchmark::State& state)
{
    // The temporary array lives until ReadBinary returns, so it stays valid for the whole loop.
    ReadBinary<BinaryStreamReader>(state, Write(Source()), kNoTransferInstructionFlags);
}
BENCHMARK(BM_BinaryRead);

static void BM_SwappedBinaryRead(benchmark::State& state)
{
    // Written in host order just to learn the byte count; the benchmark reads the swapped copy.
    dynamic_array<UInt8> data = Write(Source());
    ReadBinary<SwappedBinaryStreamReader>(state, SwappedCopy(Source(), data.size()), kNoTransferInstructionFlags);
}
BENCHMARK(BM_SwappedBinaryRead);

static void BM_SafeReadSameLayout(benchmark::State& state)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferInstructionFlags);
    builder.TransferRoot(Source(), "MeshLike");
    SafeRead(state, tree, Write(Source()));
}
BENCHMARK(BM_SafeReadSameLayout);

static void BM_SafeReadChangedLayout(benchmark::State& state)
{
    OldMeshLike old;
    old.now.Fill();
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferInstructionFlags);
    // The root is named "MeshLike" although the object is an OldMeshLike, so that tree and data
    // look like an earlier MeshLike to SafeRead, whose target is the current struct.
    builder.TransferRoot(old, "MeshLike");
    SafeRead(state, tree, Write(old));
}
BENCHMARK(BM_SafeReadChangedLayout);

static void BM_TypeTreeGeneration(benchmark::State& state)
{
    for (auto _ : state)
    {
        TypeTree tree;
        TypeTreeBuilder builder(tree, kNoTransferInstructionFlags, &Source(), sizeof(MeshLike));
        builder.TransferRoot(Source(), "MeshLike");
        benchmark::DoNotOptimize(tree.GetNodeCount());
    }
}
BENCHMARK(BM_TypeTreeGeneration);

// The engine's runtime is started first, as in the player (common-string
// lookup table, serialization registries).
int main(int argc, char** argv)
{
    StartMemoryAsThePlayer();
    ExecuteInitializations();
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken out the flags it knows, so an argument still left over is a
    // mistake and ends the run with code 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ExecuteCleanup();
    return 0;
}
