// CPU skinning of 10,000 vertices with 4 bones a vertex over a 32-bone
// palette, for packed 12, 24 and 40-byte vertices: the four-wide fused
// multiply-add kernels beside the scalar build of the same kernels, in the
// same run (both give the same bits; a test checks that). Without FMA and
// AVX the four-wide build is not selected and both rows run the scalar code.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <vector>

#include "Runtime/Math/BatchTransformsInternal.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

namespace
{
const int kVertices = 10000;
const int kBones = 32;

struct SkinFixture
{
    std::vector<Matrix4x4f> palette;
    std::vector<BoneInfluence4> weights;
    std::vector<float> source, destination;

    explicit SkinFixture(int stride)
    {
        palette.resize(kBones);
        for (int b = 0; b < kBones; ++b)
            palette[b].SetTRS(Vector3f(0.1f * b, -0.05f * b, 0.2f), Quaternionf(0.05f * b, 0.1f, 0.2f, 0.95f), Vector3f(1, 1, 1));
        weights.resize(kVertices);
        for (int v = 0; v < kVertices; ++v)
        {
            BoneInfluence4& w = weights[v];
            w.weight[0] = 0.4f, w.weight[1] = 0.3f, w.weight[2] = 0.2f, w.weight[3] = 0.1f;
            for (int k = 0; k < 4; ++k)
                w.boneIndex[k] = (v * 7 + k * 5) % kBones;
        }
        const size_t floats = static_cast<size_t>(kVertices) * stride / 4;
        source.resize(floats + 4);
        for (size_t i = 0; i < floats; ++i)
            source[i] = 0.001f * static_cast<float>(i % 997);
        destination.resize(floats);
    }
};

// kind 0 positions, 1 with normals, 2 with normals and tangents.
void Run(benchmark::State& state, bool scalar)
{
    const int kind = static_cast<int>(state.range(0));
    const int stride = kind == 0 ? 12 : (kind == 1 ? 24 : 40);
    SkinFixture f(stride);
    const BatchKernels& kernels = GetActiveBatchKernels(scalar);
    const SkinVerticesFunc skin = kernels.skin[2 * 3 + kind]; // 4 bones
    const uint8_t* in = reinterpret_cast<const uint8_t*>(f.source.data());
    for (auto _ : state)
    {
        skin(f.palette.data(), in, in + static_cast<size_t>(kVertices) * stride, f.weights.data(),
             reinterpret_cast<uint8_t*>(f.destination.data()));
        benchmark::DoNotOptimize(f.destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
    state.SetLabel(&kernels == &GetBatchKernelsScalar() ? "scalar code" : "four-wide code");
}

void BM_Skin4BonesFourWide(benchmark::State& state) { Run(state, false); }
void BM_Skin4BonesScalar(benchmark::State& state) { Run(state, true); }
} // namespace

BENCHMARK(BM_Skin4BonesFourWide)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_Skin4BonesScalar)->Arg(0)->Arg(1)->Arg(2);
VELMO_BENCH_MAIN();
