// A camera culls N renderers (about half inside its frustum) through the
// renderer scene: node tests, frustum planes and layer distances, in job
// batches. Beside it, in the same run, a copy of the node and bounds bytes
// the culling reads is the memory-bandwidth floor.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Transform/Transform.h"

// Times Camera::Cull over a scene that holds one renderer registered many times, and a memcpy of
// the same count of nodes and bounds. Both benchmarks call StartOnce, which starts the engine and
// makes the camera and the renderer, and then FillScene, which tops up the one shared scene and
// rewrites its bounds. The scene grows but is not shrunk here, so the counts given to the culling
// benchmark need to stay in ascending order. The renderer's own transform plays no part in the
// layout, because the bounds are written straight into the scene's array.
class BenchRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(BenchRenderer, Renderer)
public:
    BenchRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
};
TypeRecord BenchRenderer::s_TypeRecord;
void BenchRenderer::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<BenchRenderer>("BenchRenderer", "", 9102, 0));
}

namespace
{
Camera* s_Camera = nullptr;
BenchRenderer* s_Renderer = nullptr;

// Both benchmarks call this before touching the scene, and the flag lets the second call return at
// once. The classes are registered before the type indices are assigned, and the two objects are
// made last because they look up their components by class name. "BenchRenderer" must therefore
// match the name given in RegisterClass.
void StartOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    ExecuteInitializations();
    InitializeJobSystem();
    RegisterGameObjectClasses();
    RegisterTransformClasses();
    RegisterGameManagerClasses();
    Behaviour::RegisterClass();
    RegisterCameraModuleClasses();
    BenchRenderer::RegisterClass();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    InitGameManagerTypes();
    GetTypeRegistry().CallInitCallbacks();
    GetMessageHandler().Initialize();
    s_Camera = CreateGameObjectWithComponents("Camera", {"Transform", "Camera"})->QueryComponent<Camera>();
    s_Renderer = CreateGameObjectWithComponents("R", {"Transform", "BenchRenderer"})->QueryComponent<BenchRenderer>();
}

// The scene holds `count` nodes; their bounds lie in a slab in front of
// the camera, every other one behind it.
void FillScene(int count)
{
    RendererScene& scene = *GetRendererScenePtr();
    scene.ApplyPendingChanges();
    // The loop ends only if the node count rises with each AddRenderer. The changes are applied
    // again afterwards, before the bounds pointer is taken, so the pointer belongs to the final
    // array.
    while (scene.GetNodeCount() < count)
        scene.AddRenderer(*s_Renderer);
    scene.ApplyPendingChanges();
    AABB* bounds = scene.GetBounds();
    for (int i = 0; i < count; ++i)
    {
        const float x = static_cast<float>((i * 37) % 200) - 100.0f;
        const float y = static_cast<float>((i * 11) % 100) - 50.0f;
        // Odd nodes get a depth from 51 to 449 and even ones sit at -50. Node 3, for example,
        // lands at x = 111 - 100 = 11, y = 33 - 50 = -17 and z = 50 + 3 = 53.
        const float z = (i & 1) ? 50.0f + static_cast<float>(i % 400) : -50.0f;
        bounds[i] = AABB(Vector3f(x, y, z), Vector3f(0.5f, 0.5f, 0.5f));
    }
}

void BM_CullRenderers(benchmark::State& state)
{
    StartOnce();
    const int count = static_cast<int>(state.range(0));
    FillScene(count);
    CullingResults results;
    int visible = 0;
    for (auto _ : state)
    {
        s_Camera->Cull(results);
        // Reset in each round, so the counter reports what one cull found and not a sum over the
        // rounds.
        visible = 0;
        for (const VisibleIndices& list : results.visible)
            visible += list.count;
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = visible;
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_CopyNodeAndBoundsBytes(benchmark::State& state)
{
    StartOnce();
    const int count = static_cast<int>(state.range(0));
    FillScene(count);
    RendererScene& scene = *GetRendererScenePtr();
    const size_t nodeBytes = sizeof(RenderSceneNode) * static_cast<size_t>(count);
    const size_t boundsBytes = sizeof(AABB) * static_cast<size_t>(count);
    // Allocated outside the timed loop, so the loop measures the two copies alone.
    std::vector<char> out(nodeBytes + boundsBytes);
    for (auto _ : state)
    {
        std::memcpy(out.data(), scene.GetNodes(), nodeBytes);
        std::memcpy(out.data() + nodeBytes, scene.GetBounds(), boundsBytes);
        // Nothing reads the copy, so without this barrier the compiler could drop the writes.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
}

BENCHMARK(BM_CullRenderers)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyNodeAndBoundsBytes)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
VELMO_BENCH_MAIN();
