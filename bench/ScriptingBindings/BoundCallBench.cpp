// The scripting API's bound calls as game code makes them, each beside the
// engine's own C++ call doing the same work, in one run: a material colour
// set by property id (Material.SetColor) and a ray cast against one collider
// (Collider.Raycast, a hit, its collider handed back as a wrapper).

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApiRendering/RenderingScriptBindings.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Transform/Transform.h"

namespace
{
namespace VE = VelmoEngine;

// Compares two scripting calls with the engine calls beneath them, using one material and one box
// collider. The first benchmark to call TheWorld builds the World, which starts the engine, passes
// RegisterMore to that start-up, and creates the native objects with their managed wrappers. The
// bound benchmarks work on the wrappers and the engine benchmarks on the native pointers of the
// same objects. World's constructor depends on its order: engine start, internal calls, managers,
// then the objects.
void RegisterMore()
{
    InitializeJobSystem();
    Shader::RegisterClass();
    Material::RegisterClass();
    RegisterPhysicsClasses();
}

struct World
{
    ::Material* material = nullptr;
    // The VE types are the managed wrappers; names with a leading :: are the native engine classes
    // of the same name.
    VE::Material* materialWrapper = nullptr;
    ::Collider* collider = nullptr;
    VE::Collider* colliderWrapper = nullptr;
    int32_t colourId = 0;

    World()
    {
        xentra_domain_get();
        DeclareVelmoEngineAssembly();
        StartScriptHostEngine(&RegisterMore);
        RegisterAllInternalCalls();
        RegisterRenderingInternalCalls();
        const char* const assemblies[] = {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "VelmoEngine.PhysicsModule.dll"};
        // The count has to match the number of names in the array above.
        CreateScriptHostMonoManager(assemblies, 3);
        auto* physics = static_cast<PhysicsManager*>(
            Object::Produce(TypeOf<PhysicsManager>(), TypeOf<PhysicsManager>(), 0, kMemManager, kCreateObjectDefault));
        // The physics manager is put in its slot and awakened before the box gets its collider.
        SetGameManager(kPhysicsManager, physics);
        physics->AwakeAfterLoad(kDefaultAwakeFromLoad);

        material = ::Material::CreateMaterial(nullptr, 0);
        materialWrapper = static_cast<VE::Material*>(GetOrCreateManagedWrapper(material));
        // The name is looked up once here, so neither colour benchmark includes the string lookup
        // in its time.
        colourId = PropertyNameToID("_Color");

        GameObject* box = CreateGameObjectWithComponents("Box", {"Transform"});
        // Placed five units along +z, in the path of the rays that the benchmarks send from the
        // origin in that direction. The position is set before the collider is added.
        static_cast<Transform*>(box->QueryTransform())->SetPosition(Vector3f(0, 0, 5));
        AddComponentByName(*box, "BoxCollider", nullptr);
        collider = box->QueryComponent<BoxCollider>();
        colliderWrapper = static_cast<VE::Collider*>(GetOrCreateManagedWrapper(collider));
        // Wrappers live in the collector's heap; the benchmark holds them.
        xentra_gchandle_new(materialWrapper, true);
        // The returned handles are not stored, and nothing releases them, so both wrappers stay
        // held until the process ends.
        xentra_gchandle_new(colliderWrapper, true);
    }
};

World& TheWorld()
{
    // Allocated on the heap and never deleted, so no destructor runs at exit. The benchmarks call
    // this ahead of their loops, which keeps the construction out of the timing.
    static World* world = new World();
    return *world;
}

// The mask keeps red between 0 and 1 as i grows: 51 gives 0.2, 255 gives 1 and 256 starts again at
// 0. Neighbouring values of i differ, so consecutive calls set different colours.
VE::Color Shade(int i) { return VE::Color{(i & 255) / 255.0f, 0.5f, 0.25f, 1.0f}; }

void BM_MaterialSetColorBound(benchmark::State& st)
{
    World& w = TheWorld();
    int i = 0;
    for (auto _ : st)
        w.materialWrapper->SetColorID(w.colourId, Shade(++i));
}

void BM_MaterialSetColorEngine(benchmark::State& st)
{
    World& w = TheWorld();
    int i = 0;
    for (auto _ : st)
    {
        // Uses the same colour source as the bound version, so the conversion to ColorRGBAf is
        // timed here as well.
        const VE::Color c = Shade(++i);
        w.material->SetColor(w.colourId, ColorRGBAf(c.r, c.g, c.b, c.a));
    }
}

void BM_ColliderRaycastBound(benchmark::State& st)
{
    World& w = TheWorld();
    VE::Ray ray{};
    // The ray is built once, outside the loop; origin and direction match those of the engine
    // version.
    ray.Ctor(VE::Vector3{0, 0, 0}, VE::Vector3{0, 0, 1});
    int hits = 0;
    for (auto _ : st)
    {
        VE::RaycastHit hit{};
        hits += w.colliderWrapper->Raycast(ray, &hit, 100.0f) ? 1 : 0;
        benchmark::DoNotOptimize(hit);
    }
    // Each iteration must hit. A single miss makes the counts differ and marks the run as failed,
    // so a time for missed casts is not reported as a valid result.
    if (hits != st.iterations())
        st.SkipWithError("the bound ray cast missed the box");
}

void BM_ColliderRaycastEngine(benchmark::State& st)
{
    World& w = TheWorld();
    int hits = 0;
    for (auto _ : st)
    {
        ::RaycastHit hit{};
        hits += w.collider->Raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), hit, 100.0f) ? 1 : 0;
        benchmark::DoNotOptimize(hit);
    }
    // The same check as for the bound version, which ensures that both times stand for casts that
    // hit.
    if (hits != st.iterations())
        st.SkipWithError("the engine's ray cast missed the box");
}

BENCHMARK(BM_MaterialSetColorBound);
BENCHMARK(BM_MaterialSetColorEngine);
BENCHMARK(BM_ColliderRaycastBound);
BENCHMARK(BM_ColliderRaycastEngine);
} // namespace

VELMO_BENCH_MAIN();
