#pragma once
// Toy cars on the route room's floor tracks.
//
// A PathDriver is a path mover with a current node (a transform and a
// radius: the pad where a rider joins it), colour settings and a body. A
// car's own driver carries the car's stretch of track: a car fresh from a
// dispenser stands at its path's end. Held over a track's pad (its node
// above the pad, facing it), the car joins the track: its path is wound off
// its own driver onto the track's, which carries the car along it, and the
// car's top rises as it goes.
//
// PathCarManager owns the pools of cars (5 made, 30 nominal) and floor
// markers (5, 10) and the crash effect. A car let go that hits something
// at more than 3 units a second crashes: a burst in its colour, and back to
// the pool. When more than 30 cars are out, taking one more crashes the
// oldest cars that nobody holds.
//
// PathCarMarker is the ring shown under a car joining a track, faded by its
// curve over its duration.

#include <cstdint>

#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/Game/Framework/ObjectPool.h"
#include "Managed/Game/RouteRoom/PathMover.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Collider;
class Collision;
class Material;
class ParticleSystem;
class Renderer;
class Rigidbody;
} // namespace VelmoEngine

namespace Game
{
class CarDispenser;
class DropShadow;
class OneShotSoundAsset;
class PathCar;
class PathCarManager;
class PathCarMarker;
class DragTracker;
class TouchBehaviour;

class PathNodeRef : public XentraObject
{
public:
    VelmoEngine::Transform* transform = nullptr;
    float radius = 1.0f;

    void Ctor() { radius = 1.0f; }
};

class PathDriver : public PathMover
{
public:
    PathNodeRef* node = nullptr;
    VelmoEngine::Rigidbody* body = nullptr;
    VelmoEngine::Transform* model = nullptr;
    VelmoEngine::Renderer* firstRenderer = nullptr;
    VelmoEngine::Renderer* secondRenderer = nullptr;
    float speed = 0.0f;
    float speedSetting = 4.0f;
    float speedFactor = 1.0f;
    // Whether the driver sets its own transform on its path (a track's
    // carrier does; a car, which only carries its path, does not).
    bool placesTransform = true;
    VelmoEngine::Vector3 modelScale = {1.0f, 1.0f, 1.0f};
    int32_t lastMovedFrame = -100;
    PathDriver* rider = nullptr;

    void Ctor();
    void OnInitHook() override;
    void OnUpdateHook() override;
    void OnMoved(float moved) override;

    bool IsIdle();
    bool IsNear(PathNodeRef* other, float factor);
    bool CanJoin(PathNodeRef* other);
    void ResetMotion();
    void CopyLookFrom(PathDriver* other);
    // The rider joins: it is carried at this driver's point until its
    // path ends here or somebody takes it.
    void Join(PathDriver* riding);
    void LetRiderGo();
    bool IsAtStart() { return position <= 0.0f; }
    float AdvanceWithDirection(int32_t direction, float distance);
    VelmoEngine::Color PathColour();
    int32_t direction = 0;
};

class PathCar : public ModularBehaviour
{
public:
    VelmoEngine::Rigidbody* carBody = nullptr;
    bool isHeld = false;
    PathDriver* pathDriver = nullptr;
    PathCarManager* manager = nullptr;
    DropShadow* dropShadow = nullptr;
    VelmoEngine::Collider* carCollider = nullptr;
    VelmoEngine::Transform* markerAnchor = nullptr;
    VelmoEngine::Transform* topPart = nullptr;
    PathDriver* trackDriver = nullptr;
    CarDispenser* dispenser = nullptr;
    VelmoEngine::AnimationCurve* impactVolumeCurve = nullptr;
    float dragFactor = 0.5f;
    float angularDragFactor = 0.8f;
    VelmoEngine::Vector3 lookTarget = {};
    bool joinedPath = false;
    bool inUse = false;
    bool crashed = false;
    bool releaseSoundPlayed = false;
    float releaseTime = -10.0f;
    bool markerRequested = false;
    bool onPath = false;
    PathCarMarker* marker = nullptr;
    VelmoEngine::Vector3 topRestPosition = {};
    VelmoEngine::Vector3 topRaisedPosition = {};
    // Ours: the template's id, for the log.
    int32_t id = 0;
    // Ours: the renderers the drop shadow follows, made on the first spawn.
    XentraArrayRef<VelmoEngine::Renderer*> shadowRenderers;

    void Ctor();
    void OnInitHook() override;
    void OnBeginHook() override;
    void OnUpdateHook() override;
    // The start hook's work, run again when the car goes back to the pool.
    void BeginCar();

    void OnSpawned();
    void OnGrabbed();
    void OnDropped();
    void SetLookTarget(VelmoEngine::Vector3 target) { lookTarget = target; }
    PathDriver* GetPathDriver() { return pathDriver; }
    bool IsMarkerRequested() { return markerRequested; }
    bool IsBusy();
    VelmoEngine::Color GetColour();
    void CopyFrom(PathCar* templateCar);
    void RefreshJoinState();
    void Crash();
    void ReleaseMarker();
    void Deactivate();
    void Despawn();
    void PhysicsStep();
    void UpdateVisuals();
    void OnCollisionEnter(VelmoEngine::Collision* collision);

    // The pool's item calls.
    void OnTaken() { inUse = true; }
    void OnReleased() { Despawn(); }
    void OnFirstUpdate() {}
    bool IsInUse() { return inUse; }

private:
    void PlayImpact(float relativeSpeed);
};

class PathCarMarker : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Renderer* markerRenderer = nullptr;
    PathCar* car = nullptr;
    PathDriver* carDriver = nullptr;
    VelmoEngine::AnimationCurve* fadeCurve = nullptr;
    VelmoEngine::AnimationCurve* heightCurve = nullptr;
    float timer = -1.0f;
    float duration = 0.0f;
    PathDriver* floorReference = nullptr;
    int32_t inUseValue = 0;
    VelmoEngine::Material* material = nullptr;
    int32_t colourId = 0;
    int32_t heightId = 0;
    int32_t fadeId = 0;
    int32_t scrollId = 0;
    int32_t scrollSpeedId = 0;
    float fade = 0.0f;
    float scrollSpeed = 0.0f;
    bool clampOnce = true;

    void Ctor()
    {
        timer = -1.0f;
        clampOnce = true;
    }
    void Awake();
    void Start();
    void Update();
    void Attach(PathCar* target);
    void Detach();
    void UpdateMarker(float dt);

    void OnTaken() { inUseValue = 1; }
    void OnReleased();
    void OnFirstUpdate() {}
    bool IsInUse() { return inUseValue != 0; }
};

class PathCarManager : public Singleton<PathCarManager>
{
public:
    ObjectPool<PathCar>* carPool = nullptr;
    PathCar* carPrefab = nullptr;
    ObjectPool<PathCarMarker>* markerPool = nullptr;
    PathCarMarker* markerPrefab = nullptr;
    VelmoEngine::ParticleSystem* crashEffect = nullptr;
    // The level content's parts the cars use: the template cars, the
    // crash-effect prefab and the floor reference.
    XentraArrayRef<PathCar*> templates;
    VelmoEngine::ParticleSystem* crashEffectPrefab = nullptr;
    PathDriver* floorReference = nullptr;
    VelmoEngine::Collider* floorCollider = nullptr;
    // The drag service whose trackers hold the cars, and the sounds.
    TouchBehaviour* dragHandler = nullptr;
    OneShotSoundAsset* releaseSound = nullptr;
    OneShotSoundAsset* landingSound = nullptr;
    OneShotSoundAsset* impactSound = nullptr;
    OneShotSoundAsset* crashSound = nullptr;
    int32_t spawnCount = 0;
    int32_t crashCount = 0;

    static constexpr int32_t kMaxCars = 30;

    void Awake();
    void Start();
    void Update();
    XentraObject* CreateCar();
    XentraObject* CreateMarker();
    static PathCar* FindTemplateCar(int32_t id);
    PathCar* SpawnCar(PathCar* templateCar);
    PathCarMarker* SpawnMarker(PathCar* car);
    void UpdateCars();
    void PlayCrash(PathCar* car);
    void ReleaseMarker(PathCarMarker* marker);
    int32_t CarsOut() { return carPool ? carPool->GetInUseCount() : 0; }
    void LetFingersGoOf(VelmoEngine::GameObject* car);

private:
    void UpdateHolds();
    void KeepAboveFloor(DragTracker* tracker, PathCar* car);
};

void RegisterPathCarClasses(XentraImage* image);
} // namespace Game
