#pragma once
// The soft creature of the toy room.
//
// A SlimeMonster is a 2D body with a skin drawn by its skin module, a face,
// eyes and a voice, and tentacles with which it reaches for toys and holds
// them by 2D joints. It is a toy itself (a Toy on its own object), so the
// finger and other slimes grab it with the same code. It is the hub of its
// modules: every SlimeMonsterModule in its module list hears its ten
// events, in module order.
//
// While the room was touched in the last 2 s it looks every frame for the
// best toy within 1.5 (a dragged toy, or one held by a busy slime, before
// any other; the farthest of those, else the nearest) and lets its free
// tentacle reach for it; the grab comes on the first frame the reason to
// reach ends (the finger lets go of the toy or of the slime) when the
// tentacle's tip has arrived. Held long by the player, it plays a tug of
// war when a toy it holds is pulled away elsewhere, and lets the toy go
// after half a second above 1.3 × the hold distance. Collisions stretch
// the skin, make the face react, stick kind-1 slimes, nudge the camera
// (kind 2 on static ground), leave marks and particles on hard hits and
// play an impact sound by speed.

#include <cstdint>

#include "Managed/Game/Helpers/MarkerBehaviour.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Behaviour;
class Collider2D;
class Collision2D;
class FrictionJoint2D;
class ParticleSystem;
class Renderer;
class Rigidbody2D;
} // namespace VelmoEngine

namespace Game
{
class DropShadow;
class ImpactEffectPool;
class SlimeCluster;
class SlimeFaceModule;
class SlimeGazeModule;
class SlimeManager;
class SlimeModelModule;
class SlimeMorphModule;
class SlimeSkinModule;
class SlimeStickModule;
class SlimeTouchModule;
class SlimeVoiceModule;
class SlimeMonsterModule;
class Tentacle;
class TentacleFactory;
class TouchDragController;
class TouchRecord;
class Toy;
class ToyRoomKindEntry;
class ToyTuning;

class SuctionRecord : public XentraObject
{
public:
    VelmoEngine::Vector3 nozzlePoint{};
    VelmoEngine::Vector3 nozzleDirection{};
    float suctionTime = -1.0f;
    float suctionAmount = 0.0f;

    void Ctor() { suctionTime = -1.0f; }
};

class TugRecord : public XentraObject
{
public:
    bool tugActive = false;
    float tugAmount = 0.0f;
    float tugPull = 0.0f;
    Toy* tugToy = nullptr;
};

class SlimeMonster : public MarkerBehaviour
{
public:
    // The room the arm list is made with: what its first add would give.
    static constexpr int32_t kArmListRoom = 4;

    VelmoEngine::Rigidbody2D* body = nullptr;
    VelmoEngine::Collider2D* mainCollider = nullptr;
    VelmoEngine::Behaviour* dragBehaviour = nullptr;
    VelmoEngine::FrictionJoint2D* stickJoint = nullptr;
    DropShadow* dropShadow = nullptr;
    SlimeCluster* cluster = nullptr;
    // While the manager rebuilds this slime's cluster: its first place in
    // the old cluster's list, plus one; 0 at every other time. Beside the
    // cluster, which the rebuild writes too, and the own toy and the arms,
    // which its walk reads, so the walk reads one line of the slime beyond
    // its first.
    int32_t rebuildPlace = 0;
    Toy* ownToy = nullptr;
    XentraListRef<Tentacle*> tentacles;
    bool notManaged = false;
    int32_t kind = 0;
    TentacleFactory* tentacleFactory = nullptr;
    SlimeManager* slimeManager = nullptr;
    ToyTuning* toyTuning = nullptr;
    Toy* targetToy = nullptr;
    bool targetIsPriority = false;
    Tentacle* freeTentacle = nullptr;
    Tentacle* tugTentacle = nullptr;
    float tugTimer = 0.0f;
    XentraArrayRef<VelmoEngine::Renderer*> renderers;
    ImpactEffectPool* impactEffects = nullptr;
    VelmoEngine::ParticleSystem* impactParticles = nullptr;
    XentraArrayRef<VelmoEngine::ContactPoint2D> contactBuffer;
    XentraListRef<SlimeMonsterModule*> listeners;
    SlimeModelModule* modelModule = nullptr;
    SlimeSkinModule* skinModule = nullptr;
    SlimeVoiceModule* voiceModule = nullptr;
    SlimeGazeModule* gazeModule = nullptr;
    SlimeTouchModule* touchModule = nullptr;
    SlimeStickModule* stickModule = nullptr;
    SlimeFaceModule* faceModule = nullptr;
    SlimeMorphModule* morphModule = nullptr;
    VelmoEngine::Color colourA{};
    VelmoEngine::Color colourB{};
    VelmoEngine::AnimationCurve* gravityByMass = nullptr;
    VelmoEngine::AnimationCurve* impactCurve = nullptr;
    VelmoEngine::AnimationCurve* impactSoundVolume = nullptr;
    XentraArrayRef<float> impactSpeedThresholds;
    int32_t pitchOffset = 0;
    ToyRoomKindEntry* soundEntry = nullptr;
    float armAngle = 0.0f;
    SuctionRecord* suctionRecord = nullptr;
    bool suckedThisFrame = false;
    float suctionDuration = 0.0f;
    TugRecord* tugRecord = nullptr;
    float tearTime = 0.5f;
    float baseGravityScale = 0.0f;
    bool resting = false;
    float impactTimer = -1.0f;
    float impactValue = 0.0f;

    static int32_t monsterCounter;
    static XentraArrayRef<VelmoEngine::Collider2D*> overlapBuffer;
    static VelmoEngine::ContactFilter2D reachFilter;

    void Ctor();
    void OnInitHook() override;
    void OnBeginHook() override;
    void OnDeferredStartHook() override;
    void OnUpdateHook() override;
    void OnEnabled();
    void OnCollisionEnter2D(VelmoEngine::Collision2D* collision);

    // Events, to every listener in list order.
    void BeginSuck();
    void UpdateSuck();
    void EndSuck();
    void BeginTug();
    void UpdateTug();
    void EndTug();
    void BeginHover(Toy* toy);
    void UpdateHover(Toy* toy);
    void EndHover(Toy* toy);

    void ApplyAppearance();
    void CreateDropShadow();
    void TakeFreeTentacle();
    void SetCluster(SlimeCluster* newCluster);
    void GrabToy(Toy* toy) { GrabToy(toy, false); }
    void GrabToy(Toy* toy, bool animated);
    Toy* GetToy() { return ownToy; }
    bool IsResting() { return resting; }
    Tentacle* GetFreeTentacle() { return freeTentacle; }
    float GetImpactValue() { return impactValue; }
    void SetImpactValue(float value) { impactValue = value; }
    XentraList* GetOwnToyHolders();
    Tentacle* FindTentacleHolding(VelmoEngine::Transform* t);
    bool IsHoldingTransform(VelmoEngine::Transform* t);
    bool IsBusy();
    void ReleaseAll();
    void UpdateHeld(VelmoEngine::Vector3 nozzlePoint, VelmoEngine::Vector3 nozzleDirection);
    void PlaceAt(bool onRest, VelmoEngine::Vector3 position);
    void Stow();
    void TakeOut();

    // The room's drag handling (the handle carries the finger's record).
    bool IsTouchInside(TouchRecord* touch);
    void OnTouchBegan(TouchDragController* handle);
    void OnTouchEnded(TouchDragController* handle);
    SlimeMonster* GetTouchOwner();
    VelmoEngine::Vector3 BlendTowardCentre(VelmoEngine::Vector3 v);
    // The drag point filter: the dragged point drawn toward the fingers'
    // centre while pinched.
    VelmoEngine::Vector3 FilterDragPoint(VelmoEngine::Vector3 point) { return BlendTowardCentre(point); }

    bool IsAwake();
    bool CanReach(Toy* toy);
    bool ShouldReach(Toy* toy);
    void PlayImpactSound(VelmoEngine::Collision2D* collision);

private:
    void StepReach();
    void StepSuctionEnd();
    void StepTug();
    void StepImpactAnimation();
    void Consume();
    void SpawnImpactEffects(VelmoEngine::Collision2D* collision, float b);
};

// The drag component a slime's drag handling switches (its target joint).
using SlimeDragComponent = VelmoEngine::TargetJoint2D;

// The classes first (the slimes, toys and tentacles name each other in
// their fields), their fields once every class they name stands.
void DeclareSlimeMonsterClasses(XentraImage* image);
void RegisterSlimeMonsterFields();
} // namespace Game
