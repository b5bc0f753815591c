// Particle systems at the sizes a busy scene meets.
//  - Update: 100,000 particles a frame through the manager's job chains
//    (1 x 100,000, 10 x 10,000 and 100 x 1,000) at 1 worker and at all
//    workers, beside a plain loop doing the same gravity, integration and
//    removal test on the same arrays.
//  - Geometry: 10,000 and 100,000 view-facing billboards, unsorted and
//    sorted by depth, written by the renderer's job body, beside a plain loop
//    filling the same 36-byte vertices.
//  - The fast curve form beside AnimationCurve::Evaluate, and the sort of the
//    draw order beside std::sort.
//  - The modules on one system of 100,000 particles at 1, 2, 4, 8 and all
//    workers: none (the baseline), the fountain's colour and size over
//    lifetime (beside the same two as a plain scalar loop), and noise by
//    dimensions and octaves; world collision with its probes per frame.
//  - Velocity, force, rotation, size and colour over lifetime alone, by
//    value source, beside plain scalar loops doing the same arithmetic.
//  - The sample fountain's modules in the update, noise off and on.
// Every figure is also given in particles per millisecond; the update rows
// carry the live heap allocations a frame leaves behind (the temporary
// allocators left out) and the geometry rows the jobs one camera schedules.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/ParticleSystem/Modules/ForceModule.h"
#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include "Runtime/ParticleSystem/Modules/VelocityModule.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/ParticleSystem/MinMaxGradient.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/ParticleSystem/ParticleBillboards.h"
#include "Runtime/ParticleSystem/ParticleGeometryJobs.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticlesModule.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"

namespace
{
const float kFrameTime = 1.0f / 60.0f;
const float kGravity = -9.81f;

TimeManager* StartOnce()
{
    static TimeManager* time = nullptr;
    if (time)
        return time;
    ExecuteInitializations();
    RegisterGameObjectClasses();
    RegisterTransformClasses();
    RegisterGameManagerClasses();
    Behaviour::RegisterClass();
    RegisterCameraModuleClasses();
    Mesh::RegisterClass();
    Shader::RegisterClass();
    Material::RegisterClass();
    TimeManager::RegisterClass();
    RegisterPhysicsClasses();
    RegisterParticleSystemClasses();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    InitGameManagerTypes();
    GetTypeRegistry().CallInitCallbacks();
    GetMessageHandler().Initialize();
    ResetStartupClock();
    SetVirtualClockStep(kFrameTime);
    time = static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetGameManager(kTimeManager, time);
    time->SetMaximumDeltaTime(1.0f);
    time->Update();
    time->Update();
    return time;
}

void RestartJobs(int workers)
{
    if (GetJobQueue())
    {
        ShutdownJobSystemThreads();
        CleanupJobSystem();
    }
    CreateJobQueue("Bench Jobs", "Worker Thread", workers);
}

void StopJobs()
{
    ShutdownJobSystemThreads();
    CleanupJobSystem();
}

int64_t LiveHeapAllocations()
{
    MemoryManager& m = GetMemoryManager();
    int64_t live = 0;
    for (int i = 0; i < m.GetAllocatorCount(); ++i)
        if (BaseAllocator* a = m.GetAllocator(i))
            if (!std::strstr(a->GetName(), "_TEMP"))
                live += a->GetAllocationCount();
    return live;
}

// A playing system of `count` particles spread in a box in front of the
// camera, falling, with lifetimes long enough that none dies while measured
// (the removal test still runs on every particle).
ParticleSystem& MakeSystem(int count, uint32_t seed)
{
    GameObject* go = CreateGameObjectWithComponents("Particles", {"Transform", "ParticleSystem"});
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    system.Stop(kStopEmittingAndClear);
    ParticleSystemSettings& settings = system.GetSettings();
    settings.autoRandomSeed = false;
    settings.randomSeed = int32_t(seed);
    settings.looping = true;
    ParticleModuleSet& m = system.GetModules();
    m.emission.enabled = false;
    m.initial.maxNumParticles = count;
    m.initial.gravityModifier.Reset(kCurveFixedValue, 1.0f);
    system.Play(false);
    EmitParams p = {};
    p.particle.startLifetime = p.particle.remainingLifetime = 1e6f;
    p.particle.startSize = Vector3f(0.2f, 0.2f, 0.2f);
    p.particle.startColor = 0xFFFFFFFFu;
    p.particle.axisOfRotation = Vector3f(0, 0, 1);
    p.positionSet = p.velocitySet = p.axisOfRotationSet = p.rotationSet = p.rotationalSpeedSet = true;
    p.startSizeSet = p.startColorSet = p.startLifetimeSet = true;
    system.EmitWithParams(p, count);
    ParticleArrays& ps = system.GetParticles();
    ParticleRandom random;
    random.Seed(seed);
    for (size_t i = 0; i < ps.GetParticleCount(); ++i)
    {
        ps.position[0][i] = random.NextFloat() * 20.0f - 10.0f;
        ps.position[1][i] = random.NextFloat() * 20.0f - 10.0f;
        ps.position[2][i] = -5.0f - random.NextFloat() * 50.0f;
        ps.velocity[0][i] = random.NextFloat() - 0.5f;
        ps.velocity[1][i] = random.NextFloat() * 4.0f;
        ps.velocity[2][i] = random.NextFloat() - 0.5f;
    }
    return system;
}

void DestroySystems(std::vector<ParticleSystem*>& systems)
{
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        manager->SyncAllJobs();
    for (ParticleSystem* s : systems)
        DestroyGameObjectHierarchy(s->GetGameObject());
    systems.clear();
}

void Frame(TimeManager& time)
{
    time.Update();
    ParticleSystemManager::UpdateAllSystems();
    ParticleSystemManager::EndUpdateAllSystems();
}

void ParticleCounters(benchmark::State& state, double particles)
{
    state.counters["particles_per_ms"] = benchmark::Counter(particles * 1e-3, benchmark::Counter::kIsIterationInvariantRate);
}

// Frames of the manager's update over the systems after 5 to settle, with
// the live heap allocations each leaves behind and the workers used.
void MeasureFrames(benchmark::State& state, TimeManager& time)
{
    for (int i = 0; i < 5; ++i)
        Frame(time);
    const int64_t before = LiveHeapAllocations();
    int64_t frames = 0;
    for (auto _ : state)
    {
        Frame(time);
        ++frames;
    }
    state.counters["heap_live_allocs_growth_per_frame"] = frames > 0 ? double(LiveHeapAllocations() - before) / double(frames) : 0.0;
    state.counters["workers"] = double(GetJobQueue() ? GetJobQueue()->GetWorkerCount() : 0);
}

// range(0) systems, range(1) particles each, range(2) workers (-1 all).
void BM_ParticleUpdate(benchmark::State& state)
{
    TimeManager& time = *StartOnce();
    RestartJobs(int(state.range(2)));
    std::vector<ParticleSystem*> systems;
    for (int i = 0; i < state.range(0); ++i)
        systems.push_back(&MakeSystem(int(state.range(1)), uint32_t(i + 1)));
    MeasureFrames(state, time);
    ParticleCounters(state, double(state.range(0) * state.range(1)));
    DestroySystems(systems);
    StopJobs();
}
BENCHMARK(BM_ParticleUpdate)
    ->Args({1, 100000, 1})
    ->Args({10, 10000, 1})
    ->Args({100, 1000, 1})
    ->Args({1, 100000, -1})
    ->Args({10, 10000, -1})
    ->Args({100, 1000, -1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same step on the same arrays as a plain scalar loop: gravity into the
// velocity, age and position integration, and the removal test.
void PlainStep(ParticleArrays& ps, float dt)
{
    size_t n = ps.GetParticleCount();
    const float gv = kGravity * dt;
    float* age = ps.agePercent.data();
    const float* invLife = ps.invStartLifetime.data();
    float* v[3] = {ps.velocity[0].data(), ps.velocity[1].data(), ps.velocity[2].data()};
    const float* mv[3] = {ps.moduleVelocity[0].data(), ps.moduleVelocity[1].data(), ps.moduleVelocity[2].data()};
    float* p[3] = {ps.position[0].data(), ps.position[1].data(), ps.position[2].data()};
    for (size_t i = 0; i < n; ++i)
    {
        v[1][i] += gv;
        age[i] = std::min(age[i] + 100.0f * dt * invLife[i], 100.00001f);
        for (int c = 0; c < 3; ++c)
            p[c][i] += (v[c][i] + mv[c][i]) * dt;
    }
    for (size_t i = 0; i < n;)
    {
        if (age[i] > 100.0f)
        {
            ps.CopyParticle(i, n - 1);
            --n;
        }
        else
            ++i;
    }
    ps.Resize(n);
}

void BM_PlainParticleStep(benchmark::State& state)
{
    StartOnce();
    std::vector<ParticleSystem*> systems;
    for (int i = 0; i < state.range(0); ++i)
        systems.push_back(&MakeSystem(int(state.range(1)), uint32_t(i + 1)));
    for (auto _ : state)
        for (ParticleSystem* s : systems)
            PlainStep(s->GetParticles(), kFrameTime);
    ParticleCounters(state, double(state.range(0) * state.range(1)));
    DestroySystems(systems);
}
BENCHMARK(BM_PlainParticleStep)->Args({1, 100000})->Args({10, 10000})->Args({100, 1000})->Unit(benchmark::kMillisecond)->UseRealTime();

// The modules on top of the same update: range(0) picks them (0 none, the
// baseline; 1 the fountain's colour and size over lifetime; 2-4 noise in
// 1, 2 and 3 dimensions with one octave; 5 noise in 3 dimensions with three
// octaves), range(1) the workers (-1 all); 1 x 100,000 particles.
void EnableModules(ParticleModuleSet& m, int set)
{
    if (set == 1)
    {
        m.color.enabled = true;
        m.color.gradient.SetMode(1);
        const Gradient::ColorKey keys[2] = {{ColorRGBAf(0.1f, 0.4f, 1, 1), 0.0f}, {ColorRGBAf(1, 1, 0, 1), 1.0f}};
        m.color.gradient.EnsureMaxGradient().SetColorKeys(keys, 2);
        m.size.enabled = true;
        m.size.curve.SetMode(kCurveScaledCurve);
        m.size.curve.scalar = 1.0f;
        AnimationCurve& shrink = m.size.curve.EnsureMaxCurve();
        shrink.RemoveKeys(0, shrink.GetKeyCount());
        shrink.AddKey(Keyframe(0.0f, 1.0f));
        shrink.AddKey(Keyframe(1.0f, 0.4f));
        m.size.curve.UpdateOptimized();
    }
    else if (set >= 2)
    {
        m.noise.enabled = true;
        m.noise.strength.Reset(kCurveFixedValue, 0.8f);
        m.noise.quality = set == 5 ? 2 : set - 2;
        m.noise.octaves = set == 5 ? 3 : 1;
    }
}

void BM_ParticleModuleUpdate(benchmark::State& state)
{
    TimeManager& time = *StartOnce();
    RestartJobs(int(state.range(1)));
    std::vector<ParticleSystem*> systems{&MakeSystem(100000, 1)};
    EnableModules(systems[0]->GetModules(), int(state.range(0)));
    MeasureFrames(state, time);
    ParticleCounters(state, 100000.0);
    DestroySystems(systems);
    StopJobs();
}
BENCHMARK(BM_ParticleModuleUpdate)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 2, 4, 8, -1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The fountain's two modules as a plain scalar loop over the same 100,000
// particles: the two-key gradient lerped per particle times the start
// colour, and the size curve evaluated per particle.
void BM_PlainColorAndSize(benchmark::State& state)
{
    StartOnce();
    std::vector<ParticleSystem*> systems{&MakeSystem(100000, 1)};
    ParticleArrays& ps = systems[0]->GetParticles();
    ps.EnableSize();
    AnimationCurve shrink;
    shrink.AddKey(Keyframe(0.0f, 1.0f));
    shrink.AddKey(Keyframe(1.0f, 0.4f));
    const ColorRGBAf from(0.1f, 0.4f, 1, 1), to(1, 1, 0, 1);
    ParticleRandom random;
    random.Seed(7);
    for (size_t i = 0; i < ps.GetParticleCount(); ++i)
        ps.agePercent[i] = random.NextFloat() * 100.0f;
    for (auto _ : state)
    {
        const size_t n = ps.GetParticleCount();
        for (size_t i = 0; i < n; ++i)
        {
            const float t = ps.agePercent[i] * 0.01f;
            const ColorRGBAf c = from + (to - from) * t;
            const ColorRGBA32 start = ColorRGBA32::FromUInt32(ps.color[i]);
            const ColorRGBA32 tint(uint8_t(c.r * start.r), uint8_t(c.g * start.g), uint8_t(c.b * start.b), uint8_t(c.a * start.a));
            ps.color[i] = tint.GetUInt32();
            ps.currentSize[0][i] = ps.size[0][i] * shrink.Evaluate(t);
        }
        benchmark::DoNotOptimize(ps.color.data());
        benchmark::DoNotOptimize(ps.currentSize[0].data());
    }
    ParticleCounters(state, 100000.0);
    DestroySystems(systems);
}
BENCHMARK(BM_PlainColorAndSize)->Unit(benchmark::kMillisecond)->UseRealTime();

// 3D gradient noise with its gradient, one lattice cell at a time: the
// scalar form of what the noise module evaluates four particles at once.
struct PlainNoise
{
    float value, dx, dy, dz;
};

int PlainHash(int i)
{
    // Any fixed permutation of 0-255 gives the same cost.
    static const std::vector<int> table = [] {
        std::vector<int> t(256);
        ParticleRandom random;
        random.Seed(99);
        for (int k = 0; k < 256; ++k)
            t[size_t(k)] = k;
        for (int k = 255; k > 0; --k)
            std::swap(t[size_t(k)], t[size_t(random.Next() % uint32_t(k + 1))]);
        return t;
    }();
    return table[size_t(i & 255)];
}

PlainNoise PlainGradientNoise(float x, float y, float z)
{
    static const float g[16][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1}, {1, 0, -1},  {-1, 0, -1},
                                   {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {0, -1, -1}};
    const float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int ix = int(fx), iy = int(fy), iz = int(fz);
    const float u[3] = {x - fx, y - fy, z - fz};
    float w[3], dw[3];
    for (int c = 0; c < 3; ++c)
    {
        w[c] = u[c] * u[c] * u[c] * (u[c] * (u[c] * 6.0f - 15.0f) + 10.0f);
        dw[c] = 30.0f * u[c] * u[c] * (u[c] * (u[c] - 2.0f) + 1.0f);
    }
    float n[8];
    float grad[8][3];
    for (int k = 0; k < 8; ++k)
    {
        const int ox = k & 1, oy = (k >> 1) & 1, oz = (k >> 2) & 1;
        const float* gk = g[PlainHash(PlainHash(PlainHash(ix + ox) + iy + oy) + iz + oz) & 15];
        n[k] = gk[0] * (u[0] - float(ox)) + gk[1] * (u[1] - float(oy)) + gk[2] * (u[2] - float(oz));
        for (int c = 0; c < 3; ++c)
            grad[k][c] = gk[c];
    }
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    PlainNoise r;
    const float x00 = lerp(n[0], n[1], w[0]), x10 = lerp(n[2], n[3], w[0]), x01 = lerp(n[4], n[5], w[0]), x11 = lerp(n[6], n[7], w[0]);
    const float y0 = lerp(x00, x10, w[1]), y1 = lerp(x01, x11, w[1]);
    r.value = lerp(y0, y1, w[2]);
    // The gradient: the blended corner gradients plus the fade's slope
    // times each axis's difference.
    float d[3] = {0, 0, 0};
    for (int k = 0; k < 8; ++k)
    {
        const int o[3] = {k & 1, (k >> 1) & 1, (k >> 2) & 1};
        float weight = 1.0f;
        for (int c = 0; c < 3; ++c)
            weight *= o[c] ? w[c] : 1.0f - w[c];
        for (int c = 0; c < 3; ++c)
            d[c] += weight * grad[k][c];
    }
    d[0] += dw[0] * lerp(lerp(n[1] - n[0], n[3] - n[2], w[1]), lerp(n[5] - n[4], n[7] - n[6], w[1]), w[2]);
    d[1] += dw[1] * lerp(x10 - x00, x11 - x01, w[2]);
    d[2] += dw[2] * (y1 - y0);
    r.dx = d[0];
    r.dy = d[1];
    r.dz = d[2];
    return r;
}

// Noise in 3 dimensions with one octave (the module row 4 above) as a plain
// scalar loop: per particle the curl of three potentials of gradient noise
// at the particle's position, added to its velocity; 100,000 particles.
void BM_PlainNoise(benchmark::State& state)
{
    StartOnce();
    std::vector<ParticleSystem*> systems{&MakeSystem(100000, 1)};
    ParticleArrays& ps = systems[0]->GetParticles();
    const float frequency = 0.5f, strength = 0.8f;
    for (auto _ : state)
    {
        const size_t n = ps.GetParticleCount();
        for (size_t i = 0; i < n; ++i)
        {
            const float x = ps.position[0][i] * frequency, y = ps.position[1][i] * frequency, z = ps.position[2][i] * frequency;
            const PlainNoise n1 = PlainGradientNoise(z, y, x);
            const PlainNoise n2 = PlainGradientNoise(x + 100.0f, z, y);
            const PlainNoise n3 = PlainGradientNoise(y, x + 100.0f, z);
            ps.velocity[0][i] += (n3.dx - n2.dy) * strength * kFrameTime;
            ps.velocity[1][i] += (n1.dx - n3.dy) * strength * kFrameTime;
            ps.velocity[2][i] += (n2.dx - n1.dy) * strength * kFrameTime;
        }
        benchmark::DoNotOptimize(ps.velocity[0].data());
    }
    ParticleCounters(state, 100000.0);
    DestroySystems(systems);
}
BENCHMARK(BM_PlainNoise)->Unit(benchmark::kMillisecond)->UseRealTime();

// World collision: 10,000 particles raining onto a floor collider through
// the 3D physics queries; range(0) the quality (0 high: every particle swept
// every frame; 1 medium: a budgeted window probed, the remembered surfaces
// answering the rest), one worker. The manager's whole update is measured,
// so the module-free update of the same particles is the baseline (row -1).
// The kit's raycast interface, counting the particles each batch probes.
class CountingRaycast : public PhysXRaycast
{
public:
    explicit CountingRaycast(PhysXRaycast& kit) : m_Kit(kit) {}
    void BatchParticleCollision(const float* time, const ParticleCollisionBlock* blocks, int particleCount, const ParticleCollisionParameters& parameters,
                                dynamic_array<ParticleCollisionRecord>& collisions, dynamic_array<ParticleForceRecord>& forces) const override
    {
        probes += particleCount;
        m_Kit.BatchParticleCollision(time, blocks, particleCount, parameters, collisions, forces);
    }
    void ApplyParticleForces(const dynamic_array<ParticleForceRecord>& forces) const override { m_Kit.ApplyParticleForces(forces); }
    void BatchParticleInsideTest(ParticleInsideBlock* blocks, int blockCount, Collider* const* colliders, int colliderCount) const override
    {
        m_Kit.BatchParticleInsideTest(blocks, blockCount, colliders, colliderCount);
    }
    bool Raycast(const Ray& ray, int layerMask, int triggerInteraction, RaycastHit& hit, float maxDistance) override
    {
        return m_Kit.Raycast(ray, layerMask, triggerInteraction, hit, maxDistance);
    }
    void RaycastAll(const Ray& ray, int layerMask, int triggerInteraction, dynamic_array<RaycastHit>& out, float maxDistance) override
    {
        m_Kit.RaycastAll(ray, layerMask, triggerInteraction, out, maxDistance);
    }
    GameObject* GetHitGameObject(const RaycastHit& hit) const override { return m_Kit.GetHitGameObject(hit); }

    mutable std::atomic<int64_t> probes{0};

private:
    PhysXRaycast& m_Kit;
};

void BM_ParticleWorldCollision(benchmark::State& state)
{
    TimeManager& time = *StartOnce();
    static PhysicsManager* physics = [] {
        auto* manager = static_cast<PhysicsManager*>(Object::Produce(TypeOf<PhysicsManager>(), TypeOf<PhysicsManager>(), 0, kMemBaseObject,
                                                                     kCreateObjectDefault));
        SetGameManager(kPhysicsManager, manager);
        manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
        return manager;
    }();
    RestartJobs(1);
    GameObject* floor = CreateGameObjectWithComponents("Floor", {"Transform", "BoxCollider"});
    floor->QueryComponent<Transform>()->SetPosition(Vector3f(0, -10.5f, -30));
    floor->QueryComponent<BoxCollider>()->SetSize(Vector3f(100, 1, 100));
    physics->SyncTransforms();
    std::vector<ParticleSystem*> systems{&MakeSystem(10000, 3)};
    const int quality = int(state.range(0));
    if (quality >= 0)
    {
        CollisionModule& c = systems[0]->GetModules().collision;
        c.enabled = true;
        c.type = kCollisionWorld;
        c.quality = quality == 0 ? kCollisionQualityHigh : kCollisionQualityMedium;
        c.radiusScale = 0.5f;
        c.m_Bounce.SetScalar(0.8f);
    }
    PhysXRaycast* kit = GetIRaycast();
    if (kit == nullptr)
    {
        state.SkipWithError("no raycast interface");
        return;
    }
    CountingRaycast counting(*kit);
    SetIRaycast(&counting);
    MeasureFrames(state, time);
    SetIRaycast(kit);
    ParticleCounters(state, 10000.0);
    // The frames MeasureFrames runs: five to settle, then the measured ones.
    state.counters["probes_per_frame"] = double(counting.probes.load()) / double(state.iterations() + 5);
    DestroySystems(systems);
    DestroyGameObjectHierarchy(*floor);
    StopJobs();
}
BENCHMARK(BM_ParticleWorldCollision)->Arg(-1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A camera at the origin looking down -z.
ParticleCameraData Camera()
{
    ParticleCameraData camera;
    camera.projectionValue = 1.7f;
    camera.sizeScale = 2.0f;
    return camera;
}

struct GeometryRun
{
    ParticleSystem* system;
    ParticleSystemRenderer* renderer;
    std::vector<uint8_t> vertices;
};

GeometryRun MakeGeometryRun(int count, bool sorted)
{
    ParticleSystem& system = MakeSystem(count, 7);
    ParticleSystemRenderer& renderer = *system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
    renderer.SetSortMode(sorted ? 1 : 0);
    renderer.UpdateVertexFormat();
    GeometryRun run{&system, &renderer, {}};
    run.vertices.resize(size_t((count + 3) & ~3) * 4 * renderer.GetVertexStride());
    return run;
}

// The renderer's particle job body: preparation (colours, sort) then the
// billboard generator, into memory.
void RunBillboardJob(GeometryRun& run)
{
    ParticleSystem& system = *run.system;
    ParticleArrays& ps = system.GetParticles();
    ParticleGeometryJobData job = {};
    job.label = system.GetMemoryLabel();
    job.particles = &ps;
    job.modules = &system.GetModules();
    run.renderer->FillGeometryParams(system, Camera(), job.params, job.snapshot);
    ParticleGeometryScratch scratch;
    scratch.Allocate(ps.GetParticleCount(), false, job.snapshot.sortMode != 0);
    ParticleSystemRenderer::PrepareGeometryJob(*job.modules, scratch, ps, job.params, job.snapshot);
    GenerateBillboardGeometry(job, scratch, run.vertices.data(), (ps.GetParticleCount() + 3) & ~size_t(3));
    scratch.Release();
}

// range(0) particles, range(1) sorted by depth.
void BM_ParticleGeometry(benchmark::State& state)
{
    StartOnce();
    GeometryRun run = MakeGeometryRun(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state)
    {
        RunBillboardJob(run);
        benchmark::DoNotOptimize(run.vertices.data());
    }
    // One camera's preparation without a device: the jobs it would
    // schedule (the renderer's and the shared quad list).
    ParticleSystemRenderer* list[] = {run.renderer};
    PrepareParticleGeometryJobs(list, 1, Camera());
    state.counters["geometry_jobs_per_camera"] = double(GetParticleGeometryStats().particleJobs + GetParticleGeometryStats().trailJobs);
    state.counters["vertex_bytes"] = double(run.renderer->GetVertexStride());
    ParticleCounters(state, double(state.range(0)));
    std::vector<ParticleSystem*> systems = {run.system};
    DestroySystems(systems);
}
BENCHMARK(BM_ParticleGeometry)->Args({10000, 0})->Args({10000, 1})->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMicrosecond);

struct Vertex36
{
    float position[3];
    float normal[3];
    uint32_t color;
    float uv[2];
};
static_assert(sizeof(Vertex36) == 36, "the billboard vertex is 36 bytes");

// The same quads from the same arrays as a plain loop: a view-facing square
// of the particle's size with the camera's axes, normal, colour and corner
// coordinates.
void PlainBillboards(const ParticleArrays& ps, const Matrix4x4f& cameraToWorld, Vertex36* out)
{
    const Vector3f right = cameraToWorld.GetAxisX(), up = cameraToWorld.GetAxisY(), back = cameraToWorld.GetAxisZ();
    static const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    static const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (size_t i = 0; i < ps.GetParticleCount(); ++i)
    {
        const float h = ps.size[0][i] * 0.5f;
        const Vector3f c(ps.position[0][i], ps.position[1][i], ps.position[2][i]);
        for (int k = 0; k < 4; ++k)
        {
            Vertex36& v = out[i * 4 + size_t(k)];
            const Vector3f p = c + right * (corners[k][0] * h) + up * (corners[k][1] * h);
            v.position[0] = p.x, v.position[1] = p.y, v.position[2] = p.z;
            v.normal[0] = back.x, v.normal[1] = back.y, v.normal[2] = back.z;
            v.color = ps.color[i];
            v.uv[0] = uvs[k][0], v.uv[1] = uvs[k][1];
        }
    }
}

// range(0) particles, range(1) sorted by depth (std::sort of the keys).
void BM_PlainBillboards(benchmark::State& state)
{
    StartOnce();
    GeometryRun run = MakeGeometryRun(int(state.range(0)), false);
    const ParticleArrays& ps = run.system->GetParticles();
    std::vector<Vertex36> out(ps.GetParticleCount() * 4);
    std::vector<ParticleSortPair> pairs(ps.GetParticleCount());
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetIdentity();
    for (auto _ : state)
    {
        if (state.range(1) != 0)
        {
            for (size_t i = 0; i < pairs.size(); ++i)
                pairs[i] = ParticleSortPair{uint32_t(i), ps.position[2][i]};
            std::sort(pairs.begin(), pairs.end(), [](const ParticleSortPair& a, const ParticleSortPair& b) { return a.key < b.key; });
            benchmark::DoNotOptimize(pairs.data());
        }
        PlainBillboards(ps, cameraToWorld, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    ParticleCounters(state, double(state.range(0)));
    std::vector<ParticleSystem*> systems = {run.system};
    DestroySystems(systems);
}
BENCHMARK(BM_PlainBillboards)->Args({10000, 0})->Args({10000, 1})->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMicrosecond);

// A three-key curve: the particle form (polynomial segments, four lanes at
// a time) beside the animation curve's own evaluation.
const int kCurveSamples = 10000;

void MakeCurve(MinMaxCurve& curve)
{
    curve.SetMode(kCurveScaledCurve);
    AnimationCurve& c = curve.EnsureMaxCurve();
    c.AddKey(Keyframe(0.4f, 2.0f));
    curve.UpdateOptimized();
}

void BM_FastCurveEvaluate4(benchmark::State& state)
{
    MinMaxCurve curve;
    MakeCurve(curve);
    std::vector<float> out(kCurveSamples);
    for (auto _ : state)
    {
        for (int i = 0; i < kCurveSamples; i += 4)
        {
            const simd::float4 t(float(i) / kCurveSamples, float(i + 1) / kCurveSamples, float(i + 2) / kCurveSamples, float(i + 3) / kCurveSamples);
            simd::Store(&out[size_t(i)], curve.Evaluate4(t, simd::float4(0.5f)));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["fast_form"] = curve.IsOptimized() ? 1.0 : 0.0;
    state.SetItemsProcessed(state.iterations() * kCurveSamples);
}
BENCHMARK(BM_FastCurveEvaluate4);

void BM_AnimationCurveEvaluate(benchmark::State& state)
{
    MinMaxCurve curve;
    MakeCurve(curve);
    const AnimationCurve& c = *curve.GetMaxCurve();
    std::vector<float> out(kCurveSamples);
    for (auto _ : state)
    {
        for (int i = 0; i < kCurveSamples; ++i)
            out[size_t(i)] = c.Evaluate(float(i) / kCurveSamples);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kCurveSamples);
}
BENCHMARK(BM_AnimationCurveEvaluate);

// The draw-order sort of 100,000 depth keys beside std::sort of the same.
std::vector<ParticleSortPair> SortKeys()
{
    std::vector<ParticleSortPair> pairs(100000);
    ParticleRandom random;
    random.Seed(3);
    for (size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = ParticleSortPair{uint32_t(i), -1.0f - random.NextFloat() * 100.0f};
    return pairs;
}

void BM_ParticleSort(benchmark::State& state)
{
    const std::vector<ParticleSortPair> keys = SortKeys();
    std::vector<ParticleSortPair> pairs(keys.size());
    for (auto _ : state)
    {
        std::copy(keys.begin(), keys.end(), pairs.begin());
        SortParticleKeysDescending(pairs.data(), pairs.data() + pairs.size(), int64_t(pairs.size()));
        benchmark::DoNotOptimize(pairs.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_ParticleSort)->Unit(benchmark::kMicrosecond);

void BM_StdSort(benchmark::State& state)
{
    const std::vector<ParticleSortPair> keys = SortKeys();
    std::vector<ParticleSortPair> pairs(keys.size());
    for (auto _ : state)
    {
        std::copy(keys.begin(), keys.end(), pairs.begin());
        std::sort(pairs.begin(), pairs.end(), [](const ParticleSortPair& a, const ParticleSortPair& b) { return a.key < b.key; });
        benchmark::DoNotOptimize(pairs.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_StdSort)->Unit(benchmark::kMicrosecond);

// ---- The per-particle modules alone ----------------------------------------
// Velocity, force, rotation and size over lifetime and colour over lifetime,
// each over the particle arrays by itself: range(0) the module (0 velocity,
// 1 force, 2 rotation, 3 size, 4 colour), range(1) its value source (0 a
// constant, 1 two constants, 2 a curve of three keys in its fast form, 3 a
// curve of five keys that only the general path evaluates; for the colour:
// a colour, two colours, a gradient of two keys and two gradients of five),
// range(2) the particles. BM_PlainModule does the same arithmetic on the
// same arrays as a plain scalar loop, one particle at a time, with its value
// source chosen once before the loop.
enum ModuleRow { kVelocityRow, kForceRow, kRotationRow, kSizeRow, kColorRow };
enum SourceRow { kConstantSource, kTwoConstantsSource, kFastCurveSource, kGeneralCurveSource };

void FillCurveKeys(AnimationCurve& k, bool general)
{
    k.RemoveKeys(0, k.GetKeyCount());
    k.AddKey(Keyframe(0.0f, 1.0f));
    if (general)
    {
        k.AddKey(Keyframe(0.25f, 0.6f));
        k.AddKey(Keyframe(0.5f, 0.9f));
        k.AddKey(Keyframe(0.75f, 0.3f));
    }
    else
        k.AddKey(Keyframe(0.5f, 0.7f));
    k.AddKey(Keyframe(1.0f, 0.4f));
}

void SetCurveSource(MinMaxCurve& c, int source, float scale)
{
    const int modes[4] = {kCurveFixedValue, kCurveRandomBetweenValues, kCurveScaledCurve, kCurveScaledCurve};
    c.SetMode(modes[source]);
    c.minScalar = 0.5f * scale;
    c.scalar = (source <= kTwoConstantsSource ? 2.0f : 1.0f) * scale;
    if (source >= kFastCurveSource)
        FillCurveKeys(c.EnsureMaxCurve(), source == kGeneralCurveSource);
    c.UpdateOptimized();
}

void FillGradientKeys(Gradient& g, bool general, float shift)
{
    Gradient::ColorKey keys[5] = {{ColorRGBAf(0.1f, 0.4f + shift, 1, 1), 0.0f},
                                  {ColorRGBAf(1, 0.2f, 0.5f, 1), 0.25f},
                                  {ColorRGBAf(0.3f, 1, shift, 1), 0.5f},
                                  {ColorRGBAf(0.9f, 0.6f, 0.1f, 1), 0.75f},
                                  {ColorRGBAf(1, 1, 0, 1), 1.0f}};
    if (!general)
        keys[1] = keys[4];
    g.SetColorKeys(keys, general ? 5 : 2);
    const Gradient::AlphaKey alphas[2] = {{1.0f, 0.0f}, {0.5f, 1.0f}};
    g.SetAlphaKeys(alphas, 2);
}

void SetColorSource(MinMaxGradient& g, int source)
{
    const int modes[4] = {kColorFixed, kColorRandomBetweenColors, kColorGradient, kColorRandomBetweenGradients};
    g.SetMode(modes[source]);
    g.minColor = ColorRGBAf(0.2f, 0.9f, 0.4f, 1);
    g.maxColor = ColorRGBAf(1, 0.5f, 0.1f, 0.8f);
    if (source >= kFastCurveSource)
        FillGradientKeys(g.EnsureMaxGradient(), source == kGeneralCurveSource, 0.0f);
    if (source == kGeneralCurveSource)
        FillGradientKeys(g.EnsureMinGradient(), true, 0.3f);
}

// One system of `count` particles with the row's module set to the source;
// ages spread over the lifetime, sizes and rotational speeds on.
ParticleSystem& MakeModuleSystem(int row, int source, int count)
{
    ParticleSystem& system = MakeSystem(count, 11);
    ParticleArrays& ps = system.GetParticles();
    ps.EnableSize();
    ps.EnableRotationalSpeed();
    ParticleRandom random;
    random.Seed(5);
    for (size_t i = 0; i < ps.GetParticleCount(); ++i)
        ps.agePercent[i] = random.NextFloat() * 100.0f;
    ParticleModuleSet& m = system.GetModules();
    const float scales[3] = {1.0f, 0.5f, -0.25f};
    MinMaxCurve* axes[3] = {row == kVelocityRow ? &m.velocity.x : &m.force.x, row == kVelocityRow ? &m.velocity.y : &m.force.y,
                            row == kVelocityRow ? &m.velocity.z : &m.force.z};
    if (row == kVelocityRow || row == kForceRow)
        for (int k = 0; k < 3; ++k)
            SetCurveSource(*axes[k], source, scales[k]);
    else if (row == kRotationRow)
        SetCurveSource(m.rotation.curve, source, 2.0f);
    else if (row == kSizeRow)
        SetCurveSource(m.size.curve, source, 1.0f);
    else
        SetColorSource(m.color.gradient, source);
    return system;
}

void ModuleCounters(benchmark::State& state, const ParticleSystem& system, int row)
{
    ParticleCounters(state, double(state.range(2)));
    const ParticleModuleSet& m = system.GetModules();
    const MinMaxCurve* curves[4] = {&m.velocity.x, &m.force.x, &m.rotation.curve, &m.size.curve};
    state.counters["fast_form"] = row < kColorRow && curves[row]->IsOptimized() ? 1.0 : 0.0;
}

void BM_ModuleUpdate(benchmark::State& state)
{
    StartOnce();
    const int row = int(state.range(0)), source = int(state.range(1)), count = int(state.range(2));
    std::vector<ParticleSystem*> systems{&MakeModuleSystem(row, source, count)};
    ParticleSystem& system = *systems[0];
    ParticleArrays& ps = system.GetParticles();
    ParticleSystemUpdateData data;
    data.Init(system);
    ParticleModuleSet& m = system.GetModules();
    const simd::float4 dt(kFrameTime);
    const float threshold = m.initial.randomizeRotationDirection;
    std::vector<uint32_t> colors(ps.color.data(), ps.color.data() + count);
    const size_t n = size_t(count);
    for (auto _ : state)
    {
        switch (row)
        {
        case kVelocityRow: m.velocity.Update(data, ps, 0, n, dt); break;
        case kForceRow: m.force.Update(data, ps, 0, n, dt); break;
        case kRotationRow: m.rotation.Update(data, ps, 0, n, dt, threshold); break;
        case kSizeRow: m.size.Update(data, ps, 0, n); break;
        default: m.color.Update(ps, colors.data(), n); break;
        }
        benchmark::ClobberMemory();
    }
    ModuleCounters(state, system, row);
    DestroySystems(systems);
}

// The plain value sources: the value at age t for the particle's random
// fraction r, which the loops draw only for a source that reads it.
struct PlainConstant
{
    static constexpr bool kRandom = false;
    float value;
    float operator()(float, float) const { return value; }
};
struct PlainTwoConstants
{
    static constexpr bool kRandom = true;
    float lo, range;
    float operator()(float, float r) const { return lo + r * range; }
};
struct PlainFastCurve
{
    static constexpr bool kRandom = false;
    const FastCurvePolynomial* form;
    float operator()(float t, float) const { return form->Evaluate(t); }
};
struct PlainGeneralCurve
{
    static constexpr bool kRandom = false;
    const AnimationCurve* curve;
    float scale;
    float operator()(float t, float) const { return curve->Evaluate(t) * scale; }
};

template<class Body>
void WithPlainSource(const MinMaxCurve& c, int source, Body&& body)
{
    switch (source)
    {
    case kConstantSource: body(PlainConstant{c.scalar}); break;
    case kTwoConstantsSource: body(PlainTwoConstants{c.minScalar, c.scalar - c.minScalar}); break;
    case kFastCurveSource: body(PlainFastCurve{c.GetMaxFast()}); break;
    default: body(PlainGeneralCurve{c.GetMaxCurve(), c.scalar}); break;
    }
}

// Velocity and force: three axes (all of the first axis's kind, as the
// module picks them) through the module's space matrix; three fractions
// from one stream per particle.
void PlainAxes(ParticleArrays& ps, size_t n, const MinMaxCurve* const axes[3], int source, uint32_t salt, bool force)
{
    WithPlainSource(*axes[0], source, [&](const auto& ex) {
        WithPlainSource(*axes[1], source, [&](const auto& ey) {
            WithPlainSource(*axes[2], source, [&](const auto& ez) {
                const float M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
                float* out[3] = {force ? ps.velocity[0].data() : ps.moduleVelocity[0].data(),
                                 force ? ps.velocity[1].data() : ps.moduleVelocity[1].data(),
                                 force ? ps.velocity[2].data() : ps.moduleVelocity[2].data()};
                const float scale = force ? kFrameTime : 1.0f;
                for (size_t i = 0; i < n; ++i)
                {
                    const float t = ps.agePercent[i] * 0.01f;
                    float r[3] = {0, 0, 0};
                    if constexpr (std::decay_t<decltype(ex)>::kRandom)
                    {
                        ParticleRandom stream(ps.randomSeed[i] + salt);
                        for (float& f : r)
                            f = stream.NextFloat();
                    }
                    const float v[3] = {ex(t, r[0]), ey(t, r[1]), ez(t, r[2])};
                    for (int k = 0; k < 3; ++k)
                        out[k][i] += scale * (M[k * 3] * v[0] + M[k * 3 + 1] * v[1] + M[k * 3 + 2] * v[2]);
                }
            });
        });
    });
}

// The fraction of a one-value module's particle, drawn only when read.
template<class Source>
float PlainFraction(const Source&, uint32_t seed, uint32_t salt)
{
    if constexpr (Source::kRandom)
        return ParticleRandom::Value(seed, salt);
    else
        return 0.0f;
}

// One colour of the gradient at t: its keys searched and blended.
ColorRGBAf PlainGradientAt(const Gradient& g, float t)
{
    const int keys = g.GetNumColorKeys();
    ColorRGBAf c = g.GetKey(keys - 1);
    const float tk = t * 65535.0f;
    for (int k = 1; k < keys; ++k)
        if (tk <= float(g.GetColorTime(k)))
        {
            const float t0 = float(g.GetColorTime(k - 1)), t1 = float(g.GetColorTime(k));
            const float f = t1 > t0 ? (tk - t0) / (t1 - t0) : 0.0f;
            c = g.GetKey(k - 1) + (g.GetKey(k) - g.GetKey(k - 1)) * f;
            break;
        }
    const float a0 = g.GetKey(0).a, a1 = g.GetKey(g.GetNumAlphaKeys() - 1).a;
    c.a = a0 + (a1 - a0) * t;
    return c;
}

uint32_t PlainPack(const ColorRGBAf& c)
{
    return ColorRGBA32(uint8_t(c.r * 255.0f + 0.5f), uint8_t(c.g * 255.0f + 0.5f), uint8_t(c.b * 255.0f + 0.5f), uint8_t(c.a * 255.0f + 0.5f)).GetUInt32();
}

void PlainColors(const MinMaxGradient& g, int source, const ParticleArrays& ps, uint32_t* colors, size_t n)
{
    const uint32_t salt = ParticleRandomOffset::kColor;
    for (size_t i = 0; i < n; ++i)
    {
        const float t = ps.agePercent[i] * 0.01f;
        ColorRGBAf c = g.maxColor;
        if (source == kTwoConstantsSource)
            c = g.minColor + (g.maxColor - g.minColor) * ParticleRandom::Value(ps.randomSeed[i], salt);
        else if (source == kFastCurveSource)
            c = PlainGradientAt(*g.GetMaxGradient(), t);
        else if (source == kGeneralCurveSource)
        {
            const ColorRGBAf lo = PlainGradientAt(*g.GetMinGradient(), t);
            c = lo + (PlainGradientAt(*g.GetMaxGradient(), t) - lo) * ParticleRandom::Value(ps.randomSeed[i], salt);
        }
        colors[i] = MultiplyColorBytes(colors[i], PlainPack(c));
    }
}

void BM_PlainModule(benchmark::State& state)
{
    StartOnce();
    const int row = int(state.range(0)), source = int(state.range(1)), count = int(state.range(2));
    std::vector<ParticleSystem*> systems{&MakeModuleSystem(row, source, count)};
    ParticleSystem& system = *systems[0];
    ParticleArrays& ps = system.GetParticles();
    const ParticleModuleSet& m = system.GetModules();
    const float threshold = m.initial.randomizeRotationDirection;
    std::vector<uint32_t> colors(ps.color.data(), ps.color.data() + count);
    const size_t n = size_t(count);
    const MinMaxCurve* velocity[3] = {&m.velocity.x, &m.velocity.y, &m.velocity.z};
    const MinMaxCurve* force[3] = {&m.force.x, &m.force.y, &m.force.z};
    for (auto _ : state)
    {
        if (row == kVelocityRow)
            PlainAxes(ps, n, velocity, source, ParticleRandomOffset::kVelocity, false);
        else if (row == kForceRow)
            PlainAxes(ps, n, force, source, ParticleRandomOffset::kForce, true);
        else if (row == kRotationRow)
            WithPlainSource(m.rotation.curve, source, [&](const auto& speed) {
                float* out = ps.rotationalSpeed[2].data();
                for (size_t i = 0; i < n; ++i)
                {
                    const uint32_t seed = ps.randomSeed[i];
                    const float d = ParticleRandom::Value(seed, ParticleRandomOffset::kRotationDirection) > threshold ? 1.0f : -1.0f;
                    out[i] += d * speed(ps.agePercent[i] * 0.01f, PlainFraction(speed, seed, ParticleRandomOffset::kRotation));
                }
            });
        else if (row == kSizeRow)
            WithPlainSource(m.size.curve, source, [&](const auto& factor) {
                for (size_t i = 0; i < n; ++i)
                {
                    const float r = PlainFraction(factor, ps.randomSeed[i], ParticleRandomOffset::kSize);
                    ps.currentSize[0][i] = ps.size[0][i] * std::max(0.0f, factor(ps.agePercent[i] * 0.01f, r));
                }
            });
        else
            PlainColors(m.color.gradient, source, ps, colors.data(), n);
        benchmark::ClobberMemory();
    }
    ModuleCounters(state, system, row);
    DestroySystems(systems);
}

void ModuleRows(benchmark::internal::Benchmark* b)
{
    b->ArgsProduct({{kVelocityRow, kForceRow, kRotationRow, kSizeRow, kColorRow},
                    {kConstantSource, kTwoConstantsSource, kFastCurveSource, kGeneralCurveSource},
                    {10000, 100000}});
    b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_ModuleUpdate)->Apply(ModuleRows);
BENCHMARK(BM_PlainModule)->Apply(ModuleRows);


// The sample fountain's modules in the manager's update: a cone shape
// emitting count / 2 particles a second that live 2 s (about `count` alive
// once two seconds have run), colour and size over lifetime and a velocity
// over lifetime; range(0) the particles, range(1) noise (0 off, 1 on: 3D,
// one octave), range(2) the workers (-1 all).
void BM_FountainUpdate(benchmark::State& state)
{
    TimeManager& time = *StartOnce();
    RestartJobs(int(state.range(2)));
    const int count = int(state.range(0));
    GameObject* go = CreateGameObjectWithComponents("Fountain", {"Transform", "ParticleSystem"});
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    system.Stop(kStopEmittingAndClear);
    ParticleSystemSettings& settings = system.GetSettings();
    settings.autoRandomSeed = false;
    settings.randomSeed = 3;
    settings.looping = true;
    // In world space: a local-space system with these modules runs in closed
    // form and, seen by no camera here, would be culled instead of updated.
    settings.moveWithTransform = kSimulationSpaceWorld;
    ParticleModuleSet& m = system.GetModules();
    m.initial.maxNumParticles = count + count / 4;
    m.initial.startLifetime.Reset(kCurveFixedValue, 2.0f);
    m.initial.startSpeed.Reset(kCurveFixedValue, 5.0f);
    m.initial.gravityModifier.Reset(kCurveFixedValue, 1.0f);
    m.emission.enabled = true;
    m.emission.rateOverTime.Reset(kCurveFixedValue, float(count) / 2.0f);
    m.shape.enabled = true;
    EnableModules(m, 1);
    m.velocity.enabled = true;
    SetCurveSource(m.velocity.x, kFastCurveSource, 0.0f);
    SetCurveSource(m.velocity.y, kFastCurveSource, 2.0f);
    SetCurveSource(m.velocity.z, kFastCurveSource, 0.0f);
    if (state.range(1) != 0)
    {
        m.noise.enabled = true;
        m.noise.strength.Reset(kCurveFixedValue, 0.8f);
        m.noise.quality = 2;
        m.noise.octaves = 1;
    }
    system.Play(false);
    for (int i = 0; i < 130; ++i)
        Frame(time);
    MeasureFrames(state, time);
    const double alive = double(system.GetParticles().GetParticleCount());
    state.counters["particles"] = alive;
    ParticleCounters(state, alive);
    std::vector<ParticleSystem*> systems{&system};
    DestroySystems(systems);
    StopJobs();
}
BENCHMARK(BM_FountainUpdate)->ArgsProduct({{10000, 100000}, {0, 1}, {1, -1}})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

VELMO_BENCH_MAIN();
