#pragma once
// The route room's cargo: small 3D toys that a dispenser hands out in its
// slots. A finger drags one and lets it go, or taps it: a tap throws it in
// an arc toward the route traveller. A toy that lands in the traveller's
// sensor while the traveller stands still is drawn in and delivered (the
// traveller moves on by a fifth of its path); one that hits the traveller
// while it moves bounces off and, fallen below the floor, goes back to the
// pool; one that touches anything else after being
// let go (but a toy of its own size) vanishes and goes back to the pool.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/RouteRoom/TagAssets.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Collider;
class Collision;
class GameObject;
class Material;
class Mesh;
class MeshFilter;
class ParticleSystem;
class Rigidbody;
} // namespace VelmoEngine

namespace Game
{
class CargoToy;
class DropShadow;
class RouteTraveller;
class ToyDispenser;
class TouchRecord;
class TravellerSensor;

// A size class (8, 16 or 32) and the tag its delivery adds.
class CargoKind : public VelmoEngine::ScriptableObject
{
public:
    int32_t size = 8;
    TagKind tag = TagKind::None;
    VelmoEngine::Material* look = nullptr;

    void Ctor() { size = 8; }
};

class CargoRecord : public XentraObject
{
public:
    int32_t size = 0;
    TagKind tag = TagKind::None;
    VelmoEngine::Object* dataA = nullptr;
    VelmoEngine::Object* dataB = nullptr;
};

// An effect moved to a pose and played with an intensity.
class PoseBurst : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::ParticleSystem* particles = nullptr;
    int32_t playCount = 0;

    void PlayAt(VelmoEngine::Vector3 position, VelmoEngine::Quaternion rotation, float intensity);
};

// The dispenser's hold on a toy under a finger.
class CargoGrabHandle : public XentraObject
{
public:
    TouchRecord* touch = nullptr;
    CargoToy* toy = nullptr;
    ToyDispenser* dispenser = nullptr;
    VelmoEngine::Vector3 grabOffset = {};

    bool IsTap();
    // Lets go of the toy without a release of the toy (its flight or
    // bounce takes over): the toy is no longer held.
    void Release();
};

class CargoToy : public ModularBehaviour
{
public:
    XentraArrayRef<VelmoEngine::Mesh*> meshes;
    VelmoEngine::Rigidbody* body = nullptr;
    VelmoEngine::Collider* toyCollider = nullptr;
    VelmoEngine::MeshFilter* meshFilter = nullptr;
    RouteTraveller* traveller = nullptr;
    ToyDispenser* dispenser = nullptr;
    PoseBurst* vanishEffect = nullptr;
    CargoGrabHandle* grabHandle = nullptr;
    DropShadow* shadow = nullptr;
    CargoKind* kind = nullptr;
    VelmoEngine::Object* cargoDataA = nullptr;
    VelmoEngine::Object* cargoDataB = nullptr;
    int32_t shadowMeshId = 0;
    float launchFactor = 1.0f;
    VelmoEngine::AnimationCurve* speedCurve = nullptr;
    int32_t state = 0;
    CargoRecord* cargoRecord = nullptr;
    bool isGrabbed = false;
    TravellerSensor* ownSensor = nullptr;
    float baseDrag = 0.0f;
    float baseAngularDrag = 0.0f;
    VelmoEngine::Vector3 entryVelocity = {};
    bool arcFlight = false;
    VelmoEngine::Vector3 arcVelocity = {};
    VelmoEngine::Vector3 spinAxis = {};
    bool grabbedAtImpact = false;
    float flightSpeed = 0.0f;
    float flightTime = 0.0f;
    float grabTime = 0.0f;
    float popTimer = -1.0f;
    VelmoEngine::Vector3 baseScale = {};
    bool releaseTiming = false;
    float timeSinceRelease = 0.0f;

    static int32_t tossCount;

    void Ctor()
    {
        launchFactor = 1.0f;
        popTimer = -1.0f;
    }
    void OnInitHook() override;
    void OnDeferredStartHook() override;
    void OnUpdateHook() override;

    void Setup();
    void LinkRoom();
    // A new kind: its delivery record and its look.
    void SetKind(CargoKind* newKind);
    void SetState(int32_t s);
    void SetMesh(int32_t index);
    VelmoEngine::Collider* GetCollider() { return toyCollider; }
    VelmoEngine::Rigidbody* GetBody() { return body; }
    bool IsActive();
    void Show();
    void Hide();
    void OnPoolUpdate() {}
    bool HitTest(TouchRecord* touch);
    void OnGrabbed(CargoGrabHandle* handle);
    void OnReleased();
    bool WasTapped();
    void UpdateToy();
    virtual void CheckReleaseTiming();
    virtual void BeginFlight();
    virtual void UpdateFlight();
    void Bounce();
    void OnCollisionEnter(VelmoEngine::Collision* collision);
    void OnCollisionStay(VelmoEngine::Collision* collision);
    bool VanishesOn(VelmoEngine::GameObject* other);
    bool IsNearSensor();
    void Vanish();
    void PlayImpactSound(VelmoEngine::Collision* collision);

private:
    void Deliver();
    // Wholly below the room's floor.
    bool FellOutOfRoom();
};

class ToySlot : public XentraObject
{
public:
    XentraArrayRef<VelmoEngine::Transform*> anchors;
    XentraArrayRef<VelmoEngine::Transform*> holdPoints;
    int32_t meshIndex = -1;
    float launchFactor = 1.0f;
    bool pinned = false;
    // Ours: the kind of the toys this slot hands out (the toy's own when null).
    CargoKind* kind = nullptr;
    CargoToy* toy = nullptr;
    int32_t slotIndex = 0;
    float refillTimer = 0.0f;

    void Ctor()
    {
        meshIndex = -1;
        launchFactor = 1.0f;
    }
    // One of the anchors at random; an empty list raises the index error.
    VelmoEngine::Transform* PickAnchor();
    // A pinned slot holds its toy at the first hold point.
    void HoldToy();
};

class ToyDispenser : public ModularBehaviour
{
public:
    XentraArrayRef<ToySlot*> slots;
    CargoToy* toyPrefab = nullptr;
    int32_t poolSize = 6;
    PoseBurst* vanishEffect = nullptr;
    bool popIn = true;
    VelmoEngine::AnimationCurve* popInCurve = nullptr;
    float popInEndTime = 0.0f;
    float popInGrabTime = 0.0f;
    float refillDelay = 0.5f;
    float dragDepth = 0.0f;
    XentraListRef<CargoToy*> freeToys;
    XentraListRef<CargoToy*> toysInUse;
    XentraListRef<CargoGrabHandle*> handles;
    int32_t dispensed = 0;
    int32_t returned = 0;

    void Ctor()
    {
        poolSize = 6;
        popIn = true;
        refillDelay = 0.5f;
    }
    void OnBeginHook() override;
    void OnDeferredStartHook() override;
    void OnUpdateHook() override;
    void OnTouches(XentraList* touches);
    void FillSlot(ToySlot* slot);
    // Back into the pool: stored (state 1) and hidden for reuse.
    void Return(CargoToy* toy);
    void EndGrab(CargoGrabHandle* handle);

private:
    CargoToy* TakeToy();
    void Grab(TouchRecord* touch, ToySlot* slot);
    void Drag(CargoGrabHandle* handle);
};

void DeclareCargoToyClasses(XentraImage* image);
void RegisterCargoToyClasses(XentraImage* image);
} // namespace Game
