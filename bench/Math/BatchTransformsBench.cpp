// Batch vertex transforms beside the plain per-point loop over
// Matrix4x4f::MultiplyPoint3 that they replace.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <vector>

#include "Runtime/Math/BatchTransforms.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
// Times the transform of 4096 vertices by one matrix, first for positions alone and then for pairs
// of position and normal. Each group runs loops that leave the compiler different freedom to
// vectorise, and then one entry of s_TransformVerticesTable. Every benchmark builds the same
// matrix and the same kind of points before its timed loop, so the rows of a group differ only in
// the code that does the multiplies. Items are counted in vertices, which makes the rates within a
// group directly comparable.
const int kVertexCount = 4096;

Matrix4x4f BenchMatrix()
{
    Matrix4x4f m;
    // The squares of the four components add up to 0.90, not 1, so Normalize is needed to make
    // them a pure rotation. Without it the quaternion would not have unit length.
    m.SetTRS(Vector3f(1, 2, 3), Normalize(Quaternionf(0.1f, 0.7f, -0.2f, 0.6f)), Vector3f(1.5f, 1.5f, 1.5f));
    return m;
}

// Fills the points from three remainders with different periods, so neighbours differ while values
// stay small and repeatable between runs. Point 32 has remainders 1, 15 and 4 and becomes (0.1,
// -3.0, 4).
std::vector<Vector3f> MakePoints(int n)
{
    std::vector<Vector3f> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = Vector3f(float(i % 31) * 0.1f, float(i % 17) * -0.2f, float(i % 7));
    return v;
}

// Baselines: positions, one MultiplyPoint3 per point. The plain loop is
// kept scalar (as written); the second lets the compiler vectorise it.
__attribute__((noinline, optimize("no-tree-vectorize"))) void PositionsScalar(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = m.MultiplyPoint3(in[i]);
}

// Staying out of line keeps this body from merging into the benchmark, where the matrix is a local
// that out can be seen not to overlap. Here a write to out might change m or in as far as the
// signature tells.
__attribute__((noinline)) void PositionsAutoVectorised(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = m.MultiplyPoint3(in[i]);
}

void BM_Positions_ScalarLoop(benchmark::State& state)
{
    const Matrix4x4f m = BenchMatrix();
    std::vector<Vector3f> in = MakePoints(kVertexCount), out(kVertexCount);
    for (auto _ : state)
    {
        PositionsScalar(m, in.data(), out.data(), kVertexCount);
        // Nothing reads the results, so the transforms could be dropped as dead code.
        // DoNotOptimize makes the output pointer escape and ClobberMemory then forces the pending
        // writes to memory.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_Positions_ScalarLoop);

void BM_Positions_AutoVectorisedLoop(benchmark::State& state)
{
    const Matrix4x4f m = BenchMatrix();
    std::vector<Vector3f> in = MakePoints(kVertexCount), out(kVertexCount);
    for (auto _ : state)
    {
        PositionsAutoVectorised(m, in.data(), out.data(), kVertexCount);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_Positions_AutoVectorisedLoop);

// The same loop written inline with a local matrix: the compiler knows the
// output cannot alias the matrix and vectorises across points.
void BM_Positions_InlineLoop(benchmark::State& state)
{
    const Matrix4x4f m = BenchMatrix();
    std::vector<Vector3f> in = MakePoints(kVertexCount), out(kVertexCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kVertexCount; ++i)
            out[i] = m.MultiplyPoint3(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_Positions_InlineLoop);

void BM_Positions_Batch(benchmark::State& state)
{
    const Matrix4x4f m = BenchMatrix();
    std::vector<Vector3f> in = MakePoints(kVertexCount), out(kVertexCount);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(in.data());
    for (auto _ : state)
    {
        // The input is a byte range from p to its end, 4096 * 12 = 49152 bytes, which is all of
        // in. The 12 is the size of three packed floats and has to agree with the element type of
        // both vectors.
        s_TransformVerticesTable[0](p, p + kVertexCount * 12, nullptr, &m, reinterpret_cast<uint8_t*>(out.data()), 12, nullptr);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_Positions_Batch);

// Baseline: positions and normals (24-byte records) with a point and a
// direction multiply per vertex.
__attribute__((noinline, optimize("no-tree-vectorize"))) void PositionsNormalsScalar(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int n)
{
    for (int i = 0; i < n; ++i)
    {
        // Vertex i owns elements 2 * i and 2 * i + 1, so vertex 5 reads 10 and 11. Both arrays
        // must therefore hold 2 * n elements.
        out[2 * i] = m.MultiplyPoint3(in[2 * i]);
        out[2 * i + 1] = m.MultiplyVector3(in[2 * i + 1]);
    }
}

void BM_PositionsNormals_ScalarLoop(benchmark::State& state)
{
    const Matrix4x4f m = BenchMatrix();
    // Two Vector3f for each vertex make 8192 elements. The ones used as normals are ordinary
    // MakePoints values and do not have unit length.
    std::vector<Vector3f> in = MakePoints(kVertexCount * 2), out(kVertexCount * 2);
    for (auto _ : state)
    {
        PositionsNormalsScalar(m, in.data(), out.data(), kVertexCount);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // One item is a whole vertex, so its time covers two multiplies and is not like for like with
    // the rows for positions alone.
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_PositionsNormals_ScalarLoop);

void BM_PositionsNormals_InlineLoop(benchmark::State& state)
{
    const Matrix4x4f m = BenchMatrix();
    std::vector<Vector3f> in = MakePoints(kVertexCount * 2), out(kVertexCount * 2);
    for (auto _ : state)
    {
        for (int i = 0; i < kVertexCount; ++i)
        {
            out[2 * i] = m.MultiplyPoint3(in[2 * i]);
            out[2 * i + 1] = m.MultiplyVector3(in[2 * i + 1]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_PositionsNormals_InlineLoop);

void BM_PositionsNormals_Batch(benchmark::State& state)
{
    const Matrix4x4f m = BenchMatrix();
    std::vector<Vector3f> in = MakePoints(kVertexCount * 2), out(kVertexCount * 2);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(in.data());
    for (auto _ : state)
    {
        // Each record is now 24 bytes, a position followed by a normal, and the range covers 4096
        // * 24 = 98304 bytes.
        s_TransformVerticesTable[6](p, p + kVertexCount * 24, nullptr, &m, reinterpret_cast<uint8_t*>(out.data()), 24, nullptr);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_PositionsNormals_Batch);
}

VELMO_BENCH_MAIN();
