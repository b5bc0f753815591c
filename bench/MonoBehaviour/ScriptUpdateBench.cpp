// The per-frame update of 10,000 script behaviours through the behaviour
// manager, beside a plain C++ virtual call loop over the same script objects
// doing the same work, and beside the same manager updating 10,000 native
// C++ behaviours (what the manager's own walk costs).

#include <benchmark/benchmark.h>

#include <vector>

#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "bench/MonoBehaviour/BenchScripts.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Mono/MonoBehaviour.h"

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
    BehaviourListNode m_Node;
};

} // namespace

TypeRecord NativeSpinner::s_TypeRecord;
void NativeSpinner::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<NativeSpinner>("NativeSpinner", "", 9001, 0)); }

namespace
{
struct World
{
    std::vector<Spinner*> scripts;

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
        }
        // The first update starts every behaviour.
        GetBehaviourManager().Update();
    }

    // Swaps the script behaviours out of the manager for native ones.
    void UseNativeBehaviours()
    {
        if (!natives.empty())
            return;
        for (Spinner* script : scripts)
            static_cast<::MonoBehaviour*>(script->m_NativeObject)->SetEnabled(false);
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

    std::vector<NativeSpinner*> natives;
};

World& GetWorld()
{
    static World s_World;
    return s_World;
}

void BM_ScriptBehaviourUpdate(benchmark::State& state)
{
    World& world = GetWorld();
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

// Runs last: it takes the script behaviours out of the manager.
void BM_NativeBehaviourManagerUpdate(benchmark::State& state)
{
    World& world = GetWorld();
    world.UseNativeBehaviours();
    for (auto _ : state)
        GetBehaviourManager().Update();
    benchmark::DoNotOptimize(world.natives[0]->counter);
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_NativeBehaviourManagerUpdate)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
