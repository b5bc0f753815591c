// The per-frame update of 10,000 script behaviours through the behaviour
// manager, beside a plain C++ virtual call loop over the same script objects
// doing the same work, and beside the same manager updating 10,000 native
// C++ behaviours (what the manager's own walk costs). The virtual call loop
// is measured twice: as the compiler builds it when it sees the one class
// (a check of the function and the body inlined, no call made), and with
// real virtual calls (VirtualCallLoops.h); the native behaviours get the same
// real virtual call loop, so the manager's walk can be read beside it. The
// reference loops between them take the update apart over the first N
// behaviours: the same work through a call the compiler cannot inline, the
// reads an update makes without any call, the invocation of the script
// method alone, and the behaviour's update called from a plain array. At
// N = 1,000 what they touch stays in a core's own caches; at 10,000 it does
// not. Each benchmark puts the kind of behaviour it updates in the manager
// itself, so they may run in any order.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <vector>

#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "bench/MonoBehaviour/BenchScripts.h"
#include "bench/MonoBehaviour/VirtualCallLoops.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
using namespace benchscripts;

const int kBehaviours = 10000;

// The same work as a native behaviour in the same manager.
class NativeSpinner : public Behaviour
{
    DECLARE_OBJECT_CLASS(NativeSpinner, Behaviour)
public:
    NativeSpinner(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode), m_Node(this) {}
    void Update() override
    {
        ++counter;
        value = value * 0.5f + 1.0f;
    }
    void AddToManager() override { GetBehaviourManager().AddBehaviour(m_Node, 1); }
    void RemoveFromManager() override { m_Node.RemoveFromList(); }

    int32_t counter = 0;
    float value = 0.0f;

private:
    BehaviourUpdateNode m_Node;
};

} // namespace

TypeRecord NativeSpinner::s_TypeRecord;
void NativeSpinner::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<NativeSpinner>("NativeSpinner", "", 9001, 0)); }

namespace
{
struct World
{
    std::vector<Spinner*> scripts;
    std::vector<::MonoBehaviour*> behaviours;
    std::vector<NativeSpinner*> natives;

    World()
    {
        DeclareBenchAssemblies();

        StartScriptHostEngine(&NativeSpinner::RegisterClass);
        DelayedCallManager* delayed = static_cast<DelayedCallManager*>(
            Object::Produce(TypeOf<DelayedCallManager>(), TypeOf<DelayedCallManager>(), 0, kMemManager, kCreateObjectDefault));
        SetGameManager(kDelayedCallManager, delayed);
        const char* const assemblies[] = {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "BenchScripts.dll"};
        CreateScriptHostMonoManager(assemblies, 3);

        XentraClass* spinner = SpinnerClass();
        for (int i = 0; i < kBehaviours; ++i)
        {
            GameObject* go =
                static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
            go->Activate();
            ::MonoBehaviour* behaviour = static_cast<::MonoBehaviour*>(
                Object::Produce(TypeOf<::MonoBehaviour>(), TypeOf<::MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
            behaviour->SetScriptByClass(spinner);
            go->AddComponent(behaviour);
            // Kept alive by the behaviour's strong handle.
            scripts.push_back(static_cast<Spinner*>(behaviour->GetInstance()));
            behaviours.push_back(behaviour);
        }
        // The first update starts every behaviour.
        GetBehaviourManager().Update();
    }

    // Puts the script behaviours or the native ones (made on first use) in
    // the manager, the others out of it.
    void UseNativeBehaviours(bool native)
    {
        if (native && natives.empty())
            MakeNativeBehaviours();
        for (::MonoBehaviour* behaviour : behaviours)
            behaviour->SetEnabled(!native);
        for (NativeSpinner* behaviour : natives)
            behaviour->SetEnabled(native);
        GetBehaviourManager().Update();
    }

    void MakeNativeBehaviours()
    {
        for (int i = 0; i < kBehaviours; ++i)
        {
            GameObject* go =
                static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
            go->Activate();
            NativeSpinner* native = static_cast<NativeSpinner*>(
                Object::Produce(TypeOf<NativeSpinner>(), TypeOf<NativeSpinner>(), 0, kMemBaseObject, kCreateObjectDefault));
            go->AddComponent(native);
            natives.push_back(native);
        }
    }
};

World& GetWorld()
{
    static World s_World;
    return s_World;
}

void BM_ScriptBehaviourUpdate(benchmark::State& state)
{
    World& world = GetWorld();
    world.UseNativeBehaviours(false);
    for (auto _ : state)
        GetBehaviourManager().Update();
    benchmark::DoNotOptimize(world.scripts[0]->counter);
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_ScriptBehaviourUpdate)->Unit(benchmark::kMicrosecond);

void BM_VirtualCallLoopBaseline(benchmark::State& state)
{
    World& world = GetWorld();
    for (auto _ : state)
        for (Spinner* script : world.scripts)
            script->Tick();
    benchmark::DoNotOptimize(world.scripts[0]->counter);
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_VirtualCallLoopBaseline)->Unit(benchmark::kMicrosecond);

void BM_VirtualCallLoopRealCalls(benchmark::State& state)
{
    World& world = GetWorld();
    for (auto _ : state)
        TickEachVirtually(world.scripts.data(), world.scripts.size());
    benchmark::DoNotOptimize(world.scripts[0]->counter);
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_VirtualCallLoopRealCalls)->Unit(benchmark::kMicrosecond);

// The reference loops below run over the first N behaviours.
void Sizes(benchmark::internal::Benchmark* benchmark) { benchmark->Arg(1000)->Arg(kBehaviours)->Unit(benchmark::kMicrosecond); }

// The baseline's work through a real call per object: the compiler sees
// through the baseline's virtual call and inlines the work behind a check
// of the function, which no script call can have.
__attribute__((noinline)) void StepSpinner(Spinner* script) { script->Step(); }

void BM_OutOfLineCallLoopReference(benchmark::State& state)
{
    World& world = GetWorld();
    const size_t count = static_cast<size_t>(state.range(0));
    void (*step)(Spinner*) = &StepSpinner;
    benchmark::DoNotOptimize(step);
    for (auto _ : state)
        for (size_t i = 0; i < count; ++i)
            step(world.scripts[i]);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OutOfLineCallLoopReference)->Apply(Sizes);

// What an update reads, without a call: the behaviour's handle and start
// flag, its game object's active state and the instance's native pointer.
void BM_ScriptUpdateReadsReference(benchmark::State& state)
{
    World& world = GetWorld();
    const size_t count = static_cast<size_t>(state.range(0));
    for (auto _ : state)
    {
        int live = 0;
        for (size_t i = 0; i < count; ++i)
        {
            const ::MonoBehaviour* behaviour = world.behaviours[i];
            live += behaviour->DidStart() && behaviour->GetGameObjectPtr()->IsActive() && behaviour->IsInstanceAlive();
        }
        benchmark::DoNotOptimize(live);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScriptUpdateReadsReference)->Apply(Sizes);

// The invocation alone: the script's "Update" on each instance, with its
// managed frame and exception scope.
void BM_ScriptInvocationLoopReference(benchmark::State& state)
{
    World& world = GetWorld();
    const size_t count = static_cast<size_t>(state.range(0));
    ScriptingMethodPtr update = world.behaviours[0]->GetMethod(0);
    for (auto _ : state)
        for (size_t i = 0; i < count; ++i)
            ScriptingInvocation::InvokeWithoutArguments(update, world.scripts[i], 0);
    benchmark::DoNotOptimize(world.scripts[0]->counter);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScriptInvocationLoopReference)->Apply(Sizes);

// The behaviour's update (its checks and the invocation) from a plain array,
// without the manager.
void BM_ScriptBehaviourUpdateCallsReference(benchmark::State& state)
{
    World& world = GetWorld();
    const size_t count = static_cast<size_t>(state.range(0));
    for (auto _ : state)
        for (size_t i = 0; i < count; ++i)
            world.behaviours[i]->Update();
    benchmark::DoNotOptimize(world.scripts[0]->counter);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScriptBehaviourUpdateCallsReference)->Apply(Sizes);

void BM_NativeBehaviourManagerUpdate(benchmark::State& state)
{
    World& world = GetWorld();
    world.UseNativeBehaviours(true);
    for (auto _ : state)
        GetBehaviourManager().Update();
    benchmark::DoNotOptimize(world.natives[0]->counter);
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_NativeBehaviourManagerUpdate)->Unit(benchmark::kMicrosecond);

// The native behaviours' Update in a plain loop of real virtual calls: what
// the manager's walk adds is the difference to the benchmark above.
void BM_NativeBehaviourVirtualCallLoop(benchmark::State& state)
{
    World& world = GetWorld();
    world.UseNativeBehaviours(true);
    std::vector<Behaviour*> natives(world.natives.begin(), world.natives.end());
    for (auto _ : state)
        UpdateEachVirtually(natives.data(), natives.size());
    benchmark::DoNotOptimize(world.natives[0]->counter);
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_NativeBehaviourVirtualCallLoop)->Unit(benchmark::kMicrosecond);
} // namespace

VELMO_BENCH_MAIN();
