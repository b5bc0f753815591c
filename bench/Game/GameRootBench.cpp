// The game root's three managed steps of one frame over 1,000 modular
// behaviours with two modules each, on engine objects (each behaviour a
// script behaviour on an active game object with a transform), beside a
// plain C++ loop making the same hook calls through real virtual calls with
// the same enabled and active tests. Counters after warm-up: C heap
// allocations and managed heap growth per frame.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <memory>
#include <vector>

#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/Game/GameAssembly.h"
#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "bench/Game/GameRootBenchLoops.h"
#include "bench/Support/FrameAllocations.h"
#include "bench/Support/HeapCounter.h"

namespace
{
const int kBehaviours = 1000;

// A module counting its three step hooks.
class StepModule : public Game::BehaviourModule
{
public:
    int64_t calls = 0;
    void OnUpdateHook() override { ++calls; }
    void OnUpdate2Hook() override { ++calls; }
    void OnUpdate3Hook() override { ++calls; }
};

// A behaviour as gameplay writes one: two modules attached at its
// initialisation, its own step hooks counting too.
class TwoModuleBehaviour : public Game::ModularBehaviour
{
public:
    StepModule* first = nullptr;
    StepModule* second = nullptr;
    int64_t calls = 0;

    void OnInitHook() override
    {
        GetOrAddModule(first);
        GetOrAddModule(second);
    }
    void OnUpdateHook() override { ++calls; }
    void OnUpdate2Hook() override { ++calls; }
    void OnUpdate3Hook() override { ++calls; }
};

class BenchRoot : public Game::GameRoot<BenchRoot>
{
};

void RegisterBenchClasses(XentraImage* image)
{
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoGame");
    XentraClassBuilder<StepModule, Game::BehaviourModule>(image, "GameRootBench", "StepModule");
    XentraClassBuilder<TwoModuleBehaviour, Game::ModularBehaviour>(image, "GameRootBench", "TwoModuleBehaviour")
        .Field("first", &TwoModuleBehaviour::first, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("second", &TwoModuleBehaviour::second, kXentraFieldPrivate | kXentraFieldNotSerialized);
    Game::GameRoot<BenchRoot>::RegisterClass(image, "GameRoot`1<BenchRoot>");
    XentraClassBuilder<BenchRoot, Game::GameRoot<BenchRoot> >(image, "GameRootBench", "BenchRoot");
}

::MonoBehaviour* AddScript(const char* name, XentraClass* klass)
{
    GameObject* go = CreateGameObjectWithComponents(name, {"Transform"});
    ::MonoBehaviour* behaviour =
        static_cast<::MonoBehaviour*>(Object::Produce(TypeOf<::MonoBehaviour>(), TypeOf<::MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->SetScriptByClass(klass);
    go->AddComponent(behaviour);
    return behaviour;
}

struct World
{
    BenchRoot* root = nullptr;
    std::vector<TwoModuleBehaviour*> behaviours;
    std::vector<std::unique_ptr<benchloops::PlainBehaviour> > plain;

    World()
    {
        xentra_domain_get();
        RegisterAllInternalCalls();
        DeclareVelmoEngineAssembly();
        DeclareGameScriptsAssembly();
        xentra_declare_assembly("GameRootBench.dll", &RegisterBenchClasses);
        StartScriptHostEngine();
        const char* const assemblies[] = {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "VelmoGame.dll", "GameRootBench.dll"};
        CreateScriptHostMonoManager(assemblies, 4);
        XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "GameRootBench.dll"));
        root = static_cast<BenchRoot*>(AddScript("Root", xentra_class_from_name(image, "GameRootBench", "BenchRoot"))->GetInstance());
        XentraClass* behaviourClass = xentra_class_from_name(image, "GameRootBench", "TwoModuleBehaviour");
        for (int i = 0; i < kBehaviours; ++i)
            behaviours.push_back(static_cast<TwoModuleBehaviour*>(AddScript("Behaviour", behaviourClass)->GetInstance()));
        // The first engine update starts the root; its deferred start walk
        // is not part of a frame's steps.
        GetBehaviourManager().Update();
        root->DeferredStart();
        for (int i = 0; i < kBehaviours; ++i)
            plain.push_back(benchloops::MakePlainBehaviour());
    }
};

World& TheWorld()
{
    static World* world = new World();
    return *world;
}

// The root's three steps as the engine's messages call them.
void Frame(BenchRoot* root)
{
    root->OnEngineFrame1();
    root->OnEngineFrame2();
    root->OnEngineFrame3();
}

void BM_GameRootThreeSteps(benchmark::State& state)
{
    World& world = TheWorld();
    if (Game::BehaviourRegistry::Count() != kBehaviours || world.behaviours[0]->modules.Count() != 2)
    {
        state.SkipWithError("the behaviours did not register with the root");
        return;
    }
    for (int i = 0; i < 10; ++i)
        Frame(world.root);
    const int64_t before = world.behaviours[kBehaviours - 1]->second->calls;
    const uint64_t mallocs = HeapAllocationCalls();
    const int64_t used = xentra_gc_get_used_size();
    for (auto _ : state)
        Frame(world.root);
    ReportAllocationsPerFrame(state, HeapAllocationCalls() - mallocs, xentra_gc_get_used_size() - used);
    if (world.behaviours[kBehaviours - 1]->second->calls - before != 3 * static_cast<int64_t>(state.iterations()))
        state.SkipWithError("a module missed a step");
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_GameRootThreeSteps)->Unit(benchmark::kMicrosecond);

void BM_PlainVirtualStepsBaseline(benchmark::State& state)
{
    World& world = TheWorld();
    const uint64_t mallocs = HeapAllocationCalls();
    for (auto _ : state)
        benchloops::PlainFrame(world.plain);
    ReportAllocationsPerFrame(state, HeapAllocationCalls() - mallocs, 0);
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_PlainVirtualStepsBaseline)->Unit(benchmark::kMicrosecond);
} // namespace

VELMO_BENCH_MAIN();
