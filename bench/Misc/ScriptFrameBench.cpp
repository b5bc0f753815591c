// A player-loop frame (the player's own slots, without rendering) with
// 10,000 script behaviours that update, beside the Update of the same
// behaviours called in a plain loop.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <vector>

#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "bench/MonoBehaviour/BenchScripts.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Misc/Player/PlayerLoopSlots.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"

namespace
{
using namespace benchscripts;

const int kBehaviours = 10000;

template<class T>
T* NewObject(MemLabelId label)
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, label, kCreateObjectDefault));
}

// The constructor builds the whole scene in a fixed order: assemblies declared, engine started,
// managers set, then the script objects and one frame. SpinnerClass looks the script up in
// BenchScripts.dll, so the declarations have to come first.
struct World
{
    // Raw pointers in creation order. The baseline walks them and FirstCounter reads entry 0, so
    // the list must not be empty.
    std::vector<::MonoBehaviour*> behaviours;

    World()
    {
        DeclareBenchAssemblies();

        StartScriptHostEngine();
        SetGameManager(kTimeManager, NewObject<TimeManager>(kMemManager));
        SetGameManager(kDelayedCallManager, NewObject<DelayedCallManager>(kMemManager));
        const char* const assemblies[] = {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "BenchScripts.dll"};
        CreateScriptHostMonoManager(assemblies, 3);

        XentraClass* spinner = SpinnerClass();
        for (int i = 0; i < kBehaviours; ++i)
        {
            GameObject* go = NewObject<GameObject>(kMemBaseObject);
            go->Activate();
            ::MonoBehaviour* behaviour = NewObject<::MonoBehaviour>(kMemBaseObject);
            behaviour->SetScriptByClass(spinner);
            go->AddComponent(behaviour);
            behaviours.push_back(behaviour);
        }

        ResetPlayerLoopState();
        RegisterPlayerLoopCallbacks();
        // Rendering goes off before the first PlayerLoop call, so neither that frame nor the timed
        // ones include it.
        SetPlayerLoopRenderingEnabled(false);
        // The first frame starts every behaviour.
        PlayerLoop();
    }

    // The cast holds because the constructor gives each behaviour the Spinner class.
    int32_t FirstCounter() const { return static_cast<Spinner*>(behaviours[0]->GetInstance())->counter; }
};

World& GetWorld()
{
    // Built on the first call and shared by both benchmarks, so counters run on from one to the
    // other.
    static World s_World;
    return s_World;
}

void BM_FrameWithScriptBehaviours(benchmark::State& state)
{
    World& world = GetWorld();
    for (auto _ : state)
        PlayerLoop();
    benchmark::DoNotOptimize(world.FirstCounter());
    // One iteration counts as 10,000 items: 50 iterations report 500,000, which makes the rate per
    // behaviour.
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_FrameWithScriptBehaviours)->Unit(benchmark::kMicrosecond);

void BM_ScriptBehaviourUpdateLoopBaseline(benchmark::State& state)
{
    // Fetched before the timed loop, so setup is not measured even when this benchmark runs alone.
    World& world = GetWorld();
    for (auto _ : state)
        for (::MonoBehaviour* behaviour : world.behaviours)
            behaviour->Update();
    benchmark::DoNotOptimize(world.FirstCounter());
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_ScriptBehaviourUpdateLoopBaseline)->Unit(benchmark::kMicrosecond);
} // namespace

VELMO_BENCH_MAIN();
