// 1000 curves x 1000 frames through the clip path: a legacy clip with one
// position curve for each of 1000 child transforms, played by an Animation
// component whose bound curves are sampled, blended and written every
// frame. Beside it, in the same run, a plain loop evaluates the same keys
// (Hermite segments of the same curves) into an array, and a plain loop
// does the clip path's required work after the evaluation too: each value
// stored as a local position where it changed, the node's changed bits set
// from its interest bits.

#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// One benchmark iteration covers kFrames frames of kCurves curves, so each reports 1,000 x 1,000 =
// 1,000,000 items and the per-item rates can be compared directly.
const int kCurves = 1000;
const int kFrames = 1000;

// Brings up the runtime and type system once per process; the static flag makes a later call
// return at once. Every class used here is registered before the type indices are assigned, so a
// new class belongs above that call.
void StartOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    ExecuteInitializations();
    RegisterGameObjectClasses();
    RegisterTransformClasses();
    RegisterGameManagerClasses();
    Behaviour::RegisterClass();
    RegisterCameraModuleClasses();
    RegisterAnimationModuleClasses();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    InitGameManagerTypes();
    GetTypeRegistry().CallInitCallbacks();
    GetMessageHandler().Initialize();
}

// Builds eight keys at k/7, spanning 0 to 1 second. The index i shifts the phase of x and y, so
// the curves differ, while z climbs from 0 to 3.5 alike in all of them.
AnimationCurveVector3 MakeCurve(int i)
{
    AnimationCurveVector3 curve;
    for (int k = 0; k < 8; ++k)
    {
        AnimationCurveVector3::Keyframe key;
        key.time = k * (1.0f / 7.0f);
        key.value = Vector3f(std::sin(i * 0.1f + k), std::cos(i * 0.2f + k), k * 0.5f);
        curve.AddKey(key);
    }
    return curve;
}

// State shared by all three benchmarks. `curves` keeps the same keys as the clip, in child order,
// for the plain loops to evaluate.
struct Scene
{
    GameObject* root = nullptr;
    AnimationClip* clip = nullptr;
    Animation* animation = nullptr;
    std::vector<AnimationCurveVector3> curves;
};

// Built on first use and kept, since the benchmark library may enter a function several times
// while it settles on an iteration count. A non-null root marks the scene as made, so the set-up
// stays out of the timed loops.
Scene& GetScene()
{
    static Scene scene;
    if (scene.root)
        return scene;
    StartOnce();
    scene.root = CreateGameObjectWithComponents("root", {"Transform", "Animation"});
    Transform* rootTransform = scene.root->QueryComponent<Transform>();
    scene.clip = static_cast<AnimationClip*>(
        Object::Produce(TypeOf<AnimationClip>(), TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    scene.clip->SetName("bench");
    scene.clip->SetLegacy(true);
    scene.clip->SetWrapMode(2);
    for (int i = 0; i < kCurves; ++i)
    {
        // One string names both the child and its curve's path: curve 7 has path "c7" and belongs
        // to the child "c7" directly under the root.
        const std::string name = "c" + std::to_string(i);
        GameObject* child = CreateGameObjectWithComponents(name.c_str(), {"Transform"});
        child->QueryComponent<Transform>()->SetParent(rootTransform);
        Vector3Curve curve;
        curve.path = name.c_str();
        curve.curve = MakeCurve(i);
        scene.clip->GetPositionCurves().push_back(curve);
        scene.curves.push_back(curve.curve);
    }
    scene.clip->AwakeAfterLoad(kDefaultAwakeFromLoad);
    scene.animation = scene.root->QueryComponent<Animation>();
    scene.animation->SetClip(scene.clip);
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    clips.push_back(PPtr<AnimationClip>(scene.clip));
    scene.animation->SetClips(clips);
    scene.animation->SetPlayAutomatically(false);
    scene.root->Activate();
    // The name must match the one given to the clip above. Automatic play is off, so this call is
    // what starts it.
    scene.animation->Play("bench", 0);
    scene.animation->UpdateAnimation(0.0);
    return scene;
}

// Time carries on across iterations: each advances it by 1000/60, about 16.7 seconds.
void BM_ClipPath(benchmark::State& state)
{
    Scene& scene = GetScene();
    double t = 0;
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            t += 1.0 / 60.0;
            scene.animation->UpdateAnimation(t);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCurves * kFrames);
}
BENCHMARK(BM_ClipPath)->Unit(benchmark::kMillisecond);

void BM_PlainHermite(benchmark::State& state)
{
    Scene& scene = GetScene();
    std::vector<Vector3f> out(kCurves);
    double t = 0;
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            t += 1.0 / 60.0;
            // Wraps the time into the keys' one-second span, so t = 1.25 samples at 0.25. The wrap
            // is done in double, before narrowing, so that precision doesn't fade as t grows.
            const float local = static_cast<float>(std::fmod(t, 1.0));
            for (int i = 0; i < kCurves; ++i)
                out[i] = scene.curves[i].Evaluate(local);
            // Nothing reads the array, so without this the compiler could drop the evaluations.
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kCurves * kFrames);
}
BENCHMARK(BM_PlainHermite)->Unit(benchmark::kMillisecond);

void BM_PlainHermiteWritten(benchmark::State& state)
{
    Scene& scene = GetScene();
    // Only position is written; rotation and scale widen the stride between nodes.
    struct Node
    {
        Vector4f position, rotation, scale;
    };
    std::vector<Node> nodes(kCurves);
    std::vector<uint64_t> interested(kCurves, 1), changed(kCurves, 0);
    uint64_t combined = 0;
    double t = 0;
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            t += 1.0 / 60.0;
            const float local = static_cast<float>(std::fmod(t, 1.0));
            for (int i = 0; i < kCurves; ++i)
            {
                const Vector3f v = scene.curves[i].Evaluate(local);
                Vector4f& stored = nodes[i].position;
                // An exact comparison: an unchanged value skips both the store and the bits.
                if (stored.x == v.x && stored.y == v.y && stored.z == v.z)
                    continue;
                // The stored w is carried over, as the curve yields three components only.
                stored = Vector4f(v.x, v.y, v.z, stored.w);
                changed[i] |= interested[i];
                combined |= interested[i];
            }
            benchmark::DoNotOptimize(nodes.data());
            benchmark::DoNotOptimize(changed.data());
        }
    }
    // Used once after the loop, so that the accumulated bits count as needed work.
    benchmark::DoNotOptimize(combined);
    state.SetItemsProcessed(state.iterations() * kCurves * kFrames);
}
BENCHMARK(BM_PlainHermiteWritten)->Unit(benchmark::kMillisecond);
}

VELMO_BENCH_MAIN();
