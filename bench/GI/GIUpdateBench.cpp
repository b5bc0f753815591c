// The per-frame GI update as the kit runs it: the frame's light and sky
// commands copied into the ring, one update step, the worker's solve and
// its writes into the output textures, waited for. Beside it, in the same
// run, the solve alone on the same system, called directly.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <cstdio>
#include <vector>

#include "Platform/GIKit/GIKitPrecompute.h"
#include "Platform/GIKit/GIKitUpdateManager.h"

namespace
{
class BenchTexture : public Enlighten::IGpuTexture
{
public:
    BenchTexture(int32_t w, int32_t h) : m_W(w), m_H(h), m_Texels(static_cast<size_t>(w) * h) {}
    int32_t GetWidth() const override { return m_W; }
    int32_t GetHeight() const override { return m_H; }
    void* BeginUpdate() override { return m_Texels.data(); }
    void EndUpdate() override {}
    bool IsFormatCompatible(int32_t) const override { return true; }

private:
    int32_t m_W, m_H;
    std::vector<uint32_t> m_Texels;
};

// A floor and the wall beside it, as in the GI pixel test, at 64 x 64
// output texels in clusters of 2 x 2: 1,024 clusters.
const int kOutput = 64;

void AddQuad(Enlighten::PrecomputeInput& input, const float corners[12], const float normal[3], int rectX)
{
    Enlighten::PrecomputeInstance q;
    q.positions.assign(corners, corners + 12);
    for (int i = 0; i < 4; ++i)
        q.normals.insert(q.normals.end(), normal, normal + 3);
    q.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
    q.indices = {0, 2, 1, 0, 3, 2};
    q.albedo[0] = q.albedo[1] = q.albedo[2] = 0.8f;
    q.rectX = rectX;
    q.rectWidth = kOutput / 2;
    q.rectHeight = kOutput;
    input.instances.push_back(q);
}

struct Scene
{
    Enlighten::PrecomputeOutput data;
    std::vector<Enlighten::InputLight> lights;
    std::vector<float> environment;
    Enlighten::UpdateManagerWorkerProperties properties;
    bool ok = false;

    Scene()
    {
        Enlighten::PrecomputeInput input;
        input.systemGuid = Geo::GeoGuid::Create(1, 2);
        input.probeSetGuid = Geo::GeoGuid::Create(3, 4);
        input.outputWidth = input.outputHeight = kOutput;
        input.clusterTexels = 2;
        const float floor[12] = {-4, 0, -4, 4, 0, -4, 4, 0, 4, -4, 0, 4}, up[3] = {0, 1, 0};
        const float wall[12] = {4, 0, -4, 4, 0, 4, 4, 8, 4, 4, 8, -4}, left[3] = {-1, 0, 0};
        AddQuad(input, floor, up, 0);
        AddQuad(input, wall, left, kOutput / 2);
        const char* error = nullptr;
        ok = Enlighten::PrecomputeSystem(input, data, &error);
        if (!ok)
            std::fprintf(stderr, "precompute failed: %s\n", error ? error : "?");
        Enlighten::InputLight sun;
        sun.key = Geo::GeoGuid::Create(7, 7);
        sun.type = Enlighten::kLightTypeDirectional;
        sun.colour[0] = sun.colour[1] = sun.colour[2] = 1.0f;
        sun.direction[0] = 1;
        sun.direction[1] = 0;
        sun.direction[2] = 0;
        lights.push_back(sun);
        environment.assign(8 * 8 * 6 * 4, 0.1f);
        properties.m_MaxUpdatesInFlight = 2;
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void BM_KitSolveAlone(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ok)
    {
        state.SkipWithError("no precomputed system");
        return;
    }
    Enlighten::CpuSystem system(&scene.data.inputWorkspace, &scene.data.visibility, 0);
    for (auto _ : state)
    {
        system.Solve(scene.lights, scene.environment.data(), 8, scene.properties);
        benchmark::DoNotOptimize(system.GetClusterRadiance());
    }
    state.counters["clusters"] = system.GetClusterCount();
}
BENCHMARK(BM_KitSolveAlone)->Unit(benchmark::kMicrosecond);

void BM_GIUpdateStep(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ok)
    {
        state.SkipWithError("no precomputed system");
        return;
    }
    Enlighten::UpdateManagerProperties properties;
    Enlighten::MultithreadCpuUpdateManager* manager = new Enlighten::MultithreadCpuUpdateManager(properties);
    manager->EnqueueSetWorkerProperties(scene.properties);
    Enlighten::CpuSystem* system = manager->AllocateSystem(&scene.data.inputWorkspace, &scene.data.visibility, 0);
    // The kit owns the textures it is given.
    Enlighten::SolutionSpace* space = manager->AllocateSystemSolutionSpace(scene.data.systemCore, new BenchTexture(kOutput, kOutput),
                                                                          new BenchTexture(kOutput, kOutput), Enlighten::kIrradianceFormatRGB9E5);
    manager->AttachSolutionSpace(*system, space);
    manager->EnqueueAddSystem(system);
    manager->Flush();
    Geo::GeoGuid sky = Geo::GeoGuid::Create(0, 8);
    for (auto _ : state)
    {
        // A moving light and the sky resent, as a frame with changes does.
        manager->EnqueueUpdateLight(scene.lights[0]);
        manager->EnqueueUpdateEnvironment(sky, 8, scene.environment.data());
        manager->UpdateStep();
        manager->Flush();
    }
    manager->Release();
}
BENCHMARK(BM_GIUpdateStep)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

VELMO_BENCH_MAIN();
