#pragma once
// Splash marks: small textured quads stamped where drops hit surfaces,
// drawn together as one dynamic mesh.
//
// SplatDecal is one mark: it pops up, rests (wobbling when brushed, sliding
// down on sliding surfaces, riding along with moving ones), then shrinks
// away. It touches no engine object while it steps: what it needs of
// transforms is captured into snapshots on the main thread first.
//
// SplatDecalPool owns a fixed number of marks and their mesh, stamps them,
// fades those on an object, and steps them once a frame, by default on the
// background jobs' threads. The main thread waits for a running step before
// it starts another, uploads the mesh, stamps a mark or shuts down; the
// step itself reads nothing the main thread changes meanwhile (the loading
// flag is sampled when the step is queued) and what it raises is carried to
// the main thread, which logs it and quits at its next frame step.
//
// ParticleSplashDecals stamps a mark and throws a few splash particles
// wherever a particle of its system hits something.

#include <atomic>
#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Material;
class Mesh;
class MeshFilter;
class MeshRenderer;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class BackgroundJob;
class CurvePair;
class TransformSnapshot;

class SplatDecal : public XentraObject
{
public:
    enum State : int32_t
    {
        kInactive = 0,
        kAppearing = 1,
        kResting = 2,
        kFading = 3
    };

    static const VelmoEngine::Vector3 hiddenPosition;

    // What a step reads and writes of a mark comes first, together, so
    // that a step over the pool touches the fewest cache lines of each
    // mark; what only a spawn, a capture or the mesh's build reads follows
    // the quad's transform.
    int32_t state = kInactive;
    float appearTimer = 0.0f;
    float fadeTimer = 0.0f;
    float age = 0.0f;
    float size = 0.0f;
    float wobbleAmount = 0.0f;
    float wobblePhase = 0.0f;
    float slideTimer = 0.0f;
    bool wobbling = false;
    bool sliding = false;
    bool followsSurface = false;
    bool followRotation = false;
    bool attached = false;
    bool verticesChanged = false;
    VelmoEngine::Vector2 position{};
    VelmoEngine::Vector2 offset{};
    VelmoEngine::Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 scale{};
    float sizeMultiplier = 1.0f;
    float appearDuration = 0.0f;
    float fadeDuration = 0.0f;
    float slideDuration = 0.0f;
    float slideHeight = 0.0f;
    XentraArrayRef<VelmoEngine::Vector3> baseCorners;
    XentraArrayRef<VelmoEngine::Vector3> corners;
    TransformSnapshot* surfaceSnapshot = nullptr;
    TransformSnapshot* targetSnapshot = nullptr;
    VelmoEngine::Matrix4x4 trs{};
    VelmoEngine::Vector3 jitter{};
    XentraArrayRef<VelmoEngine::Vector2> uvs;
    XentraArrayRef<int32_t> triangles;
    VelmoEngine::Transform* attachTarget = nullptr;
    VelmoEngine::Vector3 normal{};
    VelmoEngine::Transform* surface = nullptr;
    VelmoEngine::Vector3 localPosition{};
    VelmoEngine::Quaternion surfaceRotationAtSpawn{0.0f, 0.0f, 0.0f, 0.0f};
    VelmoEngine::Quaternion rotationAtSpawn{0.0f, 0.0f, 0.0f, 0.0f};

    // The atlas cell spans (uMin, vMin) to (uMax, vMax).
    static SplatDecal* New(bool followRotation, float appearDuration, float fadeDuration, float size, float uMin, float vMin, float uMax,
                           float vMax, float slideDuration, float slideHeight);
    void Spawn(VelmoEngine::Transform* surface, bool follows, bool slides, VelmoEngine::Vector3 hitPoint, VelmoEngine::Vector3 hitNormal,
               float depthOffset, VelmoEngine::Quaternion spawnRotation, float multiplier);
    bool Tick(float dt);
    void UpdateQuad(float sx, float sy, float sz);
    void CaptureTransforms();
    void Reset();
    void StartFade() { state = kFading; }
    void AttachTo(VelmoEngine::Transform* target)
    {
        attached = true;
        attachTarget = target;
    }
    void Wobble(float amount)
    {
        wobbling = true;
        wobbleAmount = amount;
    }
    bool IsActive() { return state != kInactive; }
    bool IsInactive() { return state == kInactive; }
    bool IsAppearing() { return state == kAppearing; }
    bool IsResting() { return state == kResting; }
    bool IsFading() { return state == kFading; }
    bool IsFadeDone() { return fadeTimer < 0.0f; }
    bool FollowsSurface() { return followsSurface; }
    // (fraction, elapsed seconds); a duration of 0 is complete.
    VelmoEngine::Vector2 AppearProgress() { return Progress(appearDuration, appearTimer); }
    VelmoEngine::Vector2 FadeProgress() { return Progress(fadeDuration, fadeTimer); }
    VelmoEngine::Vector2 SlideProgress() { return Progress(slideDuration, slideTimer); }

private:
    // Here, not in the source: the pool's step asks it of every mark, and a
    // member defined there is an entry point of the scripts' library that
    // no caller can take in.
    static VelmoEngine::Vector2 Progress(float duration, float timer)
    {
        const float elapsed = duration - timer;
        return VelmoEngine::Vector2{duration > 0.0f ? elapsed / duration : 1.0f, elapsed};
    }
};

class SplatInteractionPoint : public XentraObject
{
public:
    bool armed = false;
    VelmoEngine::Vector2 center{};
    float radius = 0.0f;
    VelmoEngine::Transform* pickupTarget = nullptr;
};

class SplatDecalPool : public ModularBehaviour
{
public:
    int32_t decalCount = 100;
    int32_t spareCount = 10;
    int32_t followLayers = 0;
    VelmoEngine::Vector2 appearDurationRange{0.3f, 0.5f};
    CurvePair* appearCurve = nullptr;
    VelmoEngine::Vector2 fadeDurationRange{0.3f, 0.6f};
    CurvePair* fadeCurve = nullptr;
    CurvePair* wobbleCurve = nullptr;
    bool slideEnabled = true;
    int32_t slideLayers = 0;
    VelmoEngine::Vector2 slideDurationRange{1.0f, 1.2f};
    VelmoEngine::Vector2 slideHeightRange{0.2f, 0.5f};
    VelmoEngine::AnimationCurve* slideCurve = nullptr;
    float depthOffset = -0.1f;
    float followDepthOffset = -0.2f;
    bool alignToNormal = true;
    bool followRotation = true;
    VelmoEngine::Vector2 sizeRange{0.05f, 0.1f};
    int32_t atlasColumns = 2;
    int32_t atlasRows = 2;
    VelmoEngine::Material* material = nullptr;
    bool useWorkerThread = true;

    XentraArrayRef<SplatDecal*> decals;
    int32_t nextIndex = 0;
    int32_t oldestIndex = 0;
    int32_t aliveCount = 0;
    XentraListRef<int32_t> freeIndices;
    XentraArrayRef<VelmoEngine::Vector3> vertices;
    XentraArrayRef<VelmoEngine::Vector2> meshUvs;
    XentraArrayRef<int32_t> meshTriangles;
    VelmoEngine::MeshFilter* meshFilter = nullptr;
    VelmoEngine::MeshRenderer* meshRenderer = nullptr;
    VelmoEngine::Mesh* mesh = nullptr;
    bool meshDirty = false;
    SplatInteractionPoint* pushPoint = nullptr;
    SplatInteractionPoint* pickupPoint = nullptr;
    BackgroundJob* simulationJob = nullptr;
    float frameDeltaTime = 0.0f;
    // The loading flag as the frame step found it, for the step to read.
    bool loadingAtStep = false;
    // What the last step raised, for the main thread to report.
    XentraException* stepFailure = nullptr;
    std::atomic<bool> simulationDone{true};

    void Ctor();
    void OnUpdateHook() override { FrameStep(); }
    void OnTeardownHook() override { ShutdownWorkers(); }
    void Build();
    void EnsureBuilt();
    void SpawnDecal(VelmoEngine::Transform* surface, int32_t layer, VelmoEngine::Vector3 hitPoint, VelmoEngine::Vector3 hitNormal,
                    float multiplier);
    void FadeDecalsOn(VelmoEngine::Transform* target);
    void SetPushPoint(float x, float y, float radius);
    void SetPickupPoint(VelmoEngine::Transform* target, float x, float y, float radius);
    bool IsSimulationDone() { return simulationDone.load(std::memory_order_acquire); }
    void ShutdownWorkers();
    void FrameStep();
    void RunSimulation();
    void Simulate();
    void UploadMesh();
    // Blocks until a queued step has finished (a step is short).
    void WaitForStep();
    int32_t AliveCount() { return aliveCount; }
};

class ParticleSplashDecals : public ModularBehaviour
{
public:
    VelmoEngine::ParticleSystem* sourceParticles = nullptr;
    float normalOffset = -0.5f;
    SplatDecalPool* decalPool = nullptr;
    VelmoEngine::ParticleSystem* splashParticles = nullptr;
    XentraListRef<VelmoEngine::ParticleCollisionEvent> collisionEvents;

    void Ctor() { normalOffset = -0.5f; }
    void OnBeginHook() override;
    void OnParticleCollision(VelmoEngine::GameObject* other);
    // The splash particles' speed along the normal for a hit's velocity.
    static float SplashSpeed(VelmoEngine::Vector3 velocity);
};

void RegisterSplatDecalClasses(XentraImage* image);
} // namespace Game
