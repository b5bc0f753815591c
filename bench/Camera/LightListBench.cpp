// Per-object light candidates of 1,000 render nodes against 64 point lights
// through the candidate jobs, beside a plain single-threaded loop doing the
// same sphere tests and keys; and the light-probe sample of 1,000 positions
// through the cell walk and SH mix, beside a plain lookup that finds the
// tetrahedron from the grid cell and mixes the same coefficients.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/ObjectLightList.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
// Times two lighting steps, each beside a plain loop that does the same arithmetic on the same
// data. The light pair shares one LightScene, made of nodes and point lights at scattered places.
// The probe pair shares one ProbeScene, a grid of tetrahedra with sample positions and one
// remembered cell per position. Both scenes are built on first use and kept for the whole process,
// so StartOnce must run before either is asked for. The plain probe lookup also depends on the
// order in which ProbeScene lists its cells.
const int kNodes = 1000;
const int kLights = 64;
const int kPositions = 1000;
const int kGrid = 4; // cubes per axis of the probe grid

void StartOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    ExecuteInitializations();
    InitializeJobSystem();
    RegisterLightingClasses();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetTypeRegistry().CallInitCallbacks();
}

// Gives a repeatable spread from -50 to 49.5 in steps of 0.5 for non-negative input. With i = 7
// and k = 37, 259 % 200 = 59, which gives -20.5. The result depends on i % 200 alone, so the 1,000
// nodes occupy 200 distinct places with five nodes in each.
float Scatter(int i, int k)
{
    return static_cast<float>((i * k) % 200) * 0.5f - 50.0f;
}

// All the lights point to one SharedLightData, which this struct creates and releases. The
// destructor empties the light list before it gives up its own reference, so the data outlives the
// lights that refer to it.
struct LightScene
{
    std::vector<RenderNode> nodes;
    ActiveLights lights{kMemDefault};
    SharedLightData* data = nullptr;

    LightScene()
    {
        nodes.resize(kNodes);
        for (int i = 0; i < kNodes; ++i)
        {
            RenderNode& n = nodes[static_cast<size_t>(i)];
            // Clears the fields that are not set below, so no job reads an indeterminate value
            // from a node. The fields that matter here are then written over the zeros.
            std::memset(static_cast<void*>(&n), 0, sizeof(n));
            // The height is scaled down to the range -10 to 9.9. The lights lie at height 0 with a
            // range of 12, so the sideways distance mostly decides whether a light reaches a node.
            const Vector3f c(Scatter(i, 37), Scatter(i, 11) * 0.2f, Scatter(i, 23));
            n.worldBounds = AABB(c, Vector3f(0.5f, 0.5f, 0.5f));
            n.localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
            n.worldMatrix.SetTranslate(c);
            n.lightmapIndex = 0xFFFF;
            n.realtimeLightmapIndex = 0xFFFF;
        }
        data = SharedLightData::Create(kMemDefault);
        data->m_Type = kLightPoint;
        data->m_Range = 12.0f;
        data->m_Intensity = 1.0f;
        data->m_FinalColor = ColorRGBAf(1, 1, 1, 1);
        // Called after the type, range, intensity and colour are set, since derived values can
        // follow only from fields already filled in.
        data->UpdateDerivedValues();
        for (int l = 0; l < kLights; ++l)
        {
            ActiveLight a;
            a.lightData = data;
            a.type = kLightPoint;
            a.cullingMask = 0xFFFFFFFFu;
            a.position = Vector3f(Scatter(l, 53), 0.0f, Scatter(l, 29));
            a.range = 12.0f;
            a.boundingSphere = Sphere(a.position, a.range);
            // The half size equals the range of 12, so the box just encloses the light's sphere.
            // If the range is changed, the sphere, this box and the shared data have to change
            // together.
            a.bounds = AABB(a.position, Vector3f(12, 12, 12));
            // The luminance rises from 1.00 for light 0 to 1.63 for light 63, so two lights at the
            // same distance from a node still get different keys.
            a.luminance = 1.0f + 0.01f * static_cast<float>(l);
            a.inView = true;
            lights.AppendCopy(a);
        }
        // AppendCopy is given no count, so this is set by hand and must match the number of point
        // lights appended.
        lights.numVisiblePointLights = kLights;
    }
    ~LightScene()
    {
        lights.Clear();
        data->Release();
    }
};

// The scene is made on the first call and shared by both light benchmarks. It is held by a plain
// pointer, so its destructor does not run at process exit, when the engine parts it relies on may
// be gone.
LightScene& Scene()
{
    static LightScene* scene = new LightScene();
    return *scene;
}

void BM_PerObjectLightCandidateJobs(benchmark::State& state)
{
    StartOnce();
    LightScene& scene = Scene();
    size_t total = 0;
    for (auto _ : state)
    {
        // The output and the fence are new in each round, so the time includes building and
        // freeing the candidate arrays as well as running the jobs.
        PerObjectLightCandidates output;
        JobFence fence;
        SchedulePerObjectLightJobs(1, scene.nodes.data(), kNodes, nullptr, scene.lights, output, fence);
        // The jobs write into output, so the fence must be waited for before the candidates are
        // read and before output goes out of scope.
        SyncJobFence(fence);
        total = output.candidates.size();
        benchmark::DoNotOptimize(output.candidates.data());
    }
    state.counters["candidates"] = static_cast<double>(total);
    // An item is one pair of node and light, which makes 64,000 per round. The plain loop counts
    // the same way, so the two rates can be compared directly.
    state.SetItemsProcessed(state.iterations() * kNodes * kLights);
}

void BM_PlainLightDistanceLoop(benchmark::State& state)
{
    StartOnce();
    LightScene& scene = Scene();
    std::vector<LightCandidate> candidates;
    // clear keeps the capacity, so once the vector has grown to fit one round, the later rounds do
    // not allocate.
    candidates.reserve(kNodes * 5);
    std::vector<uint32_t> offsets(kNodes + 1);
    for (auto _ : state)
    {
        candidates.clear();
        for (int i = 0; i < kNodes; ++i)
        {
            const RenderNode& n = scene.nodes[static_cast<size_t>(i)];
            const size_t first = candidates.size();
            // Node i owns the candidates from offsets[i] up to, but not including, offsets[i + 1].
            // A node that no light reaches gets two equal offsets.
            offsets[static_cast<size_t>(i)] = static_cast<uint32_t>(first);
            const Vector3f c = n.worldBounds.GetCenter();
            for (int l = 0; l < kLights; ++l)
            {
                const ActiveLight& a = scene.lights.lights[static_cast<size_t>(l)];
                if (!IntersectAABBSphere(n.worldBounds, a.boundingSphere))
                    continue;
                const float d2 = SqrMagnitude(c - a.position);
                // The key is the luminance times the falloff at the squared distance over the
                // squared range. Light 10 at distance 6 gives 1.1 * LightFalloff(36 / 144). The
                // test above uses the node's box but the distance uses its centre, so the ratio
                // can go slightly over 1 for a box that just touches the sphere.
                candidates.push_back({static_cast<uint32_t>(l), a.luminance * LightFalloff(d2 / (a.range * a.range))});
            }
            // Sorts just the entries this node added, strongest first. Starting at first leaves
            // the earlier nodes' ranges as they are.
            std::sort(candidates.begin() + static_cast<std::ptrdiff_t>(first), candidates.end(),
                      [](const LightCandidate& x, const LightCandidate& y) { return x.key > y.key; });
        }
        // The extra last entry closes the range of the final node.
        offsets[kNodes] = static_cast<uint32_t>(candidates.size());
        benchmark::DoNotOptimize(candidates.data());
    }
    state.counters["candidates"] = static_cast<double>(candidates.size());
    state.SetItemsProcessed(state.iterations() * kNodes * kLights);
}

// ---- Probes: a 5 x 5 x 5 grid of probes, each cube cut into the six
// tetrahedra around its main diagonal, so neighbouring cubes share faces.

int ProbeIndex(int x, int y, int z)
{
    // x runs fastest, then y, then z, with five probes on each axis. Probe (1, 2, 3) has index (3
    // * 5 + 2) * 5 + 1 = 86. The constructor's loops push the probes in this same order.
    return (z * (kGrid + 1) + y) * (kGrid + 1) + x;
}

// The six tetrahedra of cube (x, y, z): each walks from corner 000 to 111
// along the axes in one order.
std::array<std::array<int, 4>, 6> CubeTetrahedra(int x, int y, int z)
{
    static const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    std::array<std::array<int, 4>, 6> out;
    for (int t = 0; t < 6; ++t)
    {
        int p[3] = {x, y, z};
        out[static_cast<size_t>(t)][0] = ProbeIndex(p[0], p[1], p[2]);
        for (int s = 0; s < 3; ++s)
        {
            // Each step moves one axis further, so the four corners of a tetrahedron come from
            // three steps. For cube (0, 0, 0) and the order {0, 2, 1}, the corners are 000, 100,
            // 101 and 111, which are probes 0, 1, 26 and 31.
            ++p[orders[t][s]];
            out[static_cast<size_t>(t)][static_cast<size_t>(s) + 1] = ProbeIndex(p[0], p[1], p[2]);
        }
    }
    return out;
}

// Builds the probe set in the order its parts depend on each other: positions and coefficients,
// cells, neighbours, Rebuild, and then the snapshot. The snapshot only points at the data of
// probes, so the probe object must live as long as the snapshot is used. hints is changed by the
// interpolation benchmark and keeps its values between runs.
struct ProbeScene
{
    LightProbes* probes = nullptr;
    LightingSnapshot snapshot;
    std::vector<Vector3f> positions;
    std::vector<int32_t> hints;

    ProbeScene()
    {
        probes = static_cast<LightProbes*>(
            Object::Produce(TypeOf<LightProbes>(), TypeOf<LightProbes>(), 0, kMemBaseObject, kCreateObjectDefault));
        for (int z = 0; z <= kGrid; ++z)
            for (int y = 0; y <= kGrid; ++y)
                for (int x = 0; x <= kGrid; ++x)
                {
                    probes->m_Positions.push_back(Vector3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
                    // Each probe adds 27 coefficients in step with its position, so probe n owns
                    // the values from 27 * n on. The formula gives values from 0 to 0.6 that
                    // differ between neighbouring probes.
                    for (int k = 0; k < 27; ++k)
                        probes->m_BakedCoefficients.push_back(static_cast<float>((x + 2 * y + 3 * z + k) % 7) * 0.1f);
                }
        // Cells with neighbours found through their shared faces.
        std::vector<std::array<int, 4>> cells;
        // The cells are listed by z, y, x and then tetrahedron, 4 * 4 * 4 * 6 = 384 in all.
        // BM_PlainTetrahedralLookup computes cell numbers from this order, so the two must be
        // changed together.
        for (int z = 0; z < kGrid; ++z)
            for (int y = 0; y < kGrid; ++y)
                for (int x = 0; x < kGrid; ++x)
                    for (const auto& t : CubeTetrahedra(x, y, z))
                        cells.push_back(t);
        // The key is a face's three probe indices. The value lists the cells that have this face,
        // each with the number k of the corner opposite to it.
        std::map<std::array<int, 3>, std::vector<std::pair<int, int>>> faces;
        for (size_t c = 0; c < cells.size(); ++c)
            for (int k = 0; k < 4; ++k)
            {
                std::array<int, 3> f;
                for (int j = 0, o = 0; j < 4; ++j)
                    if (j != k)
                        f[static_cast<size_t>(o++)] = cells[c][static_cast<size_t>(j)];
                // Two cells can list a shared face in different orders. Sorting gives both the
                // same key, and without it they would not be found as neighbours.
                std::sort(f.begin(), f.end());
                faces[f].push_back({static_cast<int>(c), k});
            }
        // A face on the outside of the grid belongs to one cell alone and keeps -1. A face found
        // twice links its two cells, each in the slot of the corner opposite the face.
        std::vector<std::array<int, 4>> neighbours(cells.size(), {-1, -1, -1, -1});
        for (const auto& f : faces)
            if (f.second.size() == 2)
            {
                neighbours[static_cast<size_t>(f.second[0].first)][static_cast<size_t>(f.second[0].second)] = f.second[1].first;
                neighbours[static_cast<size_t>(f.second[1].first)][static_cast<size_t>(f.second[1].second)] = f.second[0].first;
            }
        for (size_t c = 0; c < cells.size(); ++c)
        {
            // Each cell takes eight integers: its four probe indices, then the four neighbours in
            // matching order, so neighbour k lies across from corner k.
            for (int k = 0; k < 4; ++k)
                probes->m_Cells.push_back(cells[c][static_cast<size_t>(k)]);
            for (int k = 0; k < 4; ++k)
                probes->m_Cells.push_back(neighbours[c][static_cast<size_t>(k)]);
        }
        // Runs after the arrays are complete and before the data pointer is taken, so the snapshot
        // refers to data built from these cells.
        probes->Rebuild();
        snapshot.probes = &probes->GetData();
        for (int i = 0; i < kPositions; ++i)
        {
            // The remainders keep the result at or above 0 and below 4 * 0.999 = 3.996, inside the
            // grid. For i = 10, x = 370 / 397 * 3.996, about 3.72. The three divisors differ, so
            // the axes do not repeat together.
            const float x = static_cast<float>((i * 37) % 397) / 397.0f * kGrid * 0.999f;
            const float y = static_cast<float>((i * 53) % 389) / 389.0f * kGrid * 0.999f;
            const float z = static_cast<float>((i * 71) % 401) / 401.0f * kGrid * 0.999f;
            positions.push_back(Vector3f(x, y, z));
        }
        // No walk has been made yet, so there is no cell to start from. The first timed pass fills
        // these in.
        hints.assign(kPositions, -1);
    }
};

ProbeScene& Probes()
{
    static ProbeScene* scene = new ProbeScene();
    return *scene;
}

// Positions drift a little each frame, as moving renderers do; each keeps
// its last cell as the start of its next walk.
Vector3f Drift(const Vector3f& p, int frame)
{
    // The shift goes from 0 to 0.35 over eight frames and then falls back to 0. A position near
    // the far side wraps round: 3.9 + 0.35 = 4.25 becomes about 0.25, so its remembered cell is
    // then far away and the next walk is long.
    const float d = 0.05f * static_cast<float>(frame % 8);
    return Vector3f(std::fmod(p.x + d, kGrid * 0.999f), p.y, p.z);
}

void BM_ProbeInterpolation(benchmark::State& state)
{
    StartOnce();
    ProbeScene& scene = Probes();
    int frame = 0;
    float sum = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < kPositions; ++i)
        {
            ProbeSample sample;
            InterpolateLightProbes(scene.snapshot, Drift(scene.positions[static_cast<size_t>(i)], frame),
                                   scene.hints[static_cast<size_t>(i)], sample);
            // Stored for the next frame. The scene outlives this function, so a later call by the
            // benchmark library starts with the cells found earlier.
            scene.hints[static_cast<size_t>(i)] = sample.cell;
            SphericalHarmonicsL2 sh;
            GetInterpolatedProbeSH(scene.snapshot, sample, 2, sh);
            // Adding up one coefficient and passing the sum to DoNotOptimize keeps the compiler
            // from discarding the mix. The plain lookup does the same.
            sum += sh.sh[0];
        }
        ++frame;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPositions);
}

void BM_PlainTetrahedralLookup(benchmark::State& state)
{
    StartOnce();
    ProbeScene& scene = Probes();
    const LightProbeSetData& data = *scene.snapshot.probes;
    int frame = 0;
    float sum = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < kPositions; ++i)
        {
            const Vector3f p = Drift(scene.positions[static_cast<size_t>(i)], frame);
            const int cx = std::min(kGrid - 1, static_cast<int>(p.x));
            const int cy = std::min(kGrid - 1, static_cast<int>(p.y));
            const int cz = std::min(kGrid - 1, static_cast<int>(p.z));
            // Skips the walk by computing the first of the six tetrahedra in the cube. For the
            // point (1.5, 0.2, 2.7) the cube is (1, 0, 2), and the cell is ((2 * 4 + 0) * 4 + 1) *
            // 6 = 198.
            const int firstCell = ((cz * kGrid + cy) * kGrid + cx) * 6;
            float w[4] = {0, 0, 0, 0};
            int cell = firstCell;
            for (int t = 0; t < 6; ++t)
            {
                const ProbeCell& c = data.tetrahedralization.cells[firstCell + t];
                const Vector3f d = p - data.tetrahedralization.positions[c.indices[3]];
                // The matrix is stored by columns and turns the offset from the fourth corner into
                // the weights of the first three. The fourth weight is what remains to make the
                // sum 1.
                for (int j = 0; j < 3; ++j)
                    w[j] = c.matrix[j] * d.x + c.matrix[j + 3] * d.y + c.matrix[j + 6] * d.z;
                w[3] = 1.0f - w[0] - w[1] - w[2];
                cell = firstCell + t;
                // A point lies inside when no weight is negative. The small tolerance accepts
                // points on a shared face whose weight rounds to just below zero. If none of the
                // six passes, the last one tried is used, since cell and w still hold its values.
                if (w[0] >= -1e-6f && w[1] >= -1e-6f && w[2] >= -1e-6f && w[3] >= -1e-6f)
                    break;
            }
            const ProbeCell& c = data.tetrahedralization.cells[cell];
            SphericalHarmonicsL2 sh;
            sh.SetZero();
            for (int k = 0; k < 4; ++k)
                sh.AddWeighted(data.bakedSH[c.indices[k]], w[k]);
            sum += sh.sh[0];
        }
        ++frame;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPositions);
}
}

BENCHMARK(BM_PerObjectLightCandidateJobs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLightDistanceLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProbeInterpolation)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTetrahedralLookup)->Unit(benchmark::kMicrosecond);
VELMO_BENCH_MAIN();
