#pragma once
// A slime's arm and the factory that makes them.
//
// A Tentacle sits at its slime's skin pivot; every frame each of its bones
// turns toward the reach point (a spot on the target's near side, found by
// a ray, while reaching; the grab spot in the held toy's space once held),
// with a strength along the chain from followCurve, and the middle bones
// thin as the arm stretches. It sways with the room's beat once its tip has
// arrived at the toy it holds, and lets go of a toy more than 3 units away.
// A reach lapses after its timeout or beyond 4 units; a hold lapses when its
// joint or the joint's body disappears.
//
// The TentacleFactory prepares one template (a gradient written into the
// meshes' u coordinates), pools copies of it (made at y -666, out of sight)
// and keeps one tinted material per slime kind.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Collider2D;
class GameObject;
class Joint2D;
class Material;
class Renderer;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class SlimeMonster;
class Tentacle;
class Toy;
class Vector2Curve;
template<class T>
class ObjectPool;

class TentacleSegment : public XentraObject
{
public:
    VelmoEngine::Transform* bone = nullptr;
    VelmoEngine::Transform* previous = nullptr;
    VelmoEngine::Vector3 restOffset{};
    VelmoEngine::Quaternion restRotation{0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 restScale{};
    float t = 0.0f;

    static TentacleSegment* New(VelmoEngine::Transform* root, VelmoEngine::Transform* bone, float t);
};

class TentacleTipModule : public BehaviourModule
{
public:
    VelmoEngine::Transform* tipTransform = nullptr;
    Tentacle* tentacle = nullptr;
    Vector2Curve* pulseShape = nullptr;
    VelmoEngine::AnimationCurve* fadeCurve = nullptr;
    float pulseTime = -1.0f;
    float fadeTime = -1.0f;
    float fadeDuration = 0.0f;
    float pulseDuration = 0.0f;
    VelmoEngine::Vector3 pulseVector{};
    VelmoEngine::Vector3 baseScale{};
    float reachBlend = 0.0f;
    VelmoEngine::Vector3 tipScale{};

    void Ctor() { pulseTime = fadeTime = -1.0f; }
    void OnBeginHook() override;
    void StartPulse();
    void StartFade();
    bool IsArrived() { return reachBlend >= 0.99f; }
    void Update(VelmoEngine::Transform* target, bool animate, float scale);
};

class Tentacle : public ModularBehaviour
{
public:
    XentraArrayRef<VelmoEngine::Transform*> bones;
    TentacleTipModule* tip = nullptr;
    XentraArrayRef<VelmoEngine::Renderer*> renderers;
    SlimeMonster* owner = nullptr;
    Toy* heldToy = nullptr;
    VelmoEngine::Joint2D* holdJoint = nullptr;
    bool isHolding = false;
    VelmoEngine::GameObject* visual = nullptr;
    VelmoEngine::AnimationCurve* followCurve = nullptr;
    VelmoEngine::AnimationCurve* thicknessCurve = nullptr;
    XentraArrayRef<TentacleSegment*> segments;
    VelmoEngine::Collider2D* reachTarget = nullptr;
    float reachTimeout = 0.0f;
    float reachStartTime = 0.0f;
    float reachOffset = 0.0f;
    bool visible = false;
    float extension = 1.0f;
    float holdDistance = 0.0f;
    float springRestDistance = -1.0f;
    float anchorRestDistance = -1.0f;
    bool retracting = false;
    float retractTime = 0.0f;
    VelmoEngine::Vector3 reachPoint{};
    bool initialised = false;
    bool attached = false;
    float attachBlend = 0.0f;
    VelmoEngine::Vector3 localGrabPoint{};
    // The reach's ray results, made on the first reach and kept.
    XentraArrayRef<VelmoEngine::RaycastHit2D> reachHits;

    void Ctor();
    void OnInitHook() override;
    void OnBeginHook() override;
    void OnUpdateHook() override;

    void BuildSegments();
    void Step();
    void Reach(VelmoEngine::Collider2D* target, bool targetIsSlime, float timeout);
    void Attach(Toy* toy, VelmoEngine::Joint2D* joint, bool animate);
    void Release();
    // The stretch ratio (root to toy over the distance when the hold began).
    float GetStretch();
    void Lengthen(float x);
    void RestoreJoint();
    void SetCluster(XentraObject* cluster);
    Toy* GetHeldToy() { return heldToy; }
    bool IsHolding() { return isHolding; }
    bool IsHoldingTransform(VelmoEngine::Transform* t);
    SlimeMonster* GetHeldToySlime();
    XentraList* GetHeldToyHolders();
    bool IsHeldToyHeldByPlayer();
    bool IsOwnerHeldLong();
    bool IsPulled();
    bool IsTipAttached();
    void SetMaterial(VelmoEngine::Material* material);
    void Retract(VelmoEngine::Transform* parent);
    void StartPulse() { Required()->StartPulse(); }
    void StartFade() { Required()->StartFade(); }

    // The pool item's operations.
    void Hide();
    void OnPoolUpdate() {}
    void Show();
    bool IsShown();
    void OnReleased() { Hide(); }
    void OnFirstUpdate() { OnPoolUpdate(); }
    void OnTaken() { Show(); }
    bool IsInUse() { return IsShown(); }

private:
    TentacleTipModule* Required();
    VelmoEngine::Vector3 ReachPointFor(VelmoEngine::Transform* r, VelmoEngine::Vector3 p);
    void BendSegments(VelmoEngine::Vector3 p, float dt, float follow, float scaleSpeed);
};

class KindMaterial : public XentraObject
{
public:
    int32_t kind = 0;
    VelmoEngine::Material* material = nullptr;
};

class TentacleFactory : public ModularBehaviour
{
public:
    VelmoEngine::Transform* tentacleParent = nullptr;
    Tentacle* templateTentacle = nullptr;
    VelmoEngine::AnimationCurve* gradientCurve = nullptr;
    VelmoEngine::Material* baseMaterial = nullptr;
    XentraArrayRef<KindMaterial*> kindMaterials;
    ObjectPool<Tentacle>* pool = nullptr;

    void OnBeginHook() override;
    void PrepareTemplate();
    XentraObject* CreateTentacle();
    Tentacle* TakeTentacle();
    void BuildKindMaterials();
    VelmoEngine::Material* GetKindMaterial(int32_t kind);
};

void DeclareTentacleClasses(XentraImage* image);
void RegisterTentacleFields();
} // namespace Game
