#pragma once
// RelayChain: a room character made of a row of pads (RelayLink). The
// first pad stands ready; a rider attached to a pad and detached again
// launches it: it bursts toward the next pad, which pops up a tone higher
// per position. A pad advanced while it is busy is passed on instead: it
// hides its body and travels onto the next pad's place, passing that one on
// in turn. Passing on the second pad starts the finale; passing on the last
// starts the end run to the end point, after which the room's reward plays
// and the chain reports finished.
//
// In this room the rider is the child's finger: a touch near a pad attaches
// it, its release detaches it. Walks round the ring stop after one round,
// and a chain without material slots keeps the pads' base material.

#include <cstdint>

#include "Managed/Game/ActivityRoom/RoomCharacter.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Material;
class ParticleSystem;
class Texture;
class TrailRenderer;
} // namespace VelmoEngine

namespace Game
{
class DropShadow;
class OneShotSoundAsset;
class PooledSoundSource;
class RelayChain;
class Vector2Curve;
class Vector3Curve;

// What rides the pads: anything with a riding flag.
class RelayRider : public XentraObject
{
public:
    bool riding = false;
};

class RotationSnapshot : public XentraObject
{
public:
    VelmoEngine::Transform* target = nullptr;
    VelmoEngine::Quaternion localRotation = {0.0f, 0.0f, 0.0f, 1.0f};

    static RotationSnapshot* Of(VelmoEngine::Transform* target);
    void Restore();
};

class RelayLink : public ModularBehaviour
{
public:
    VelmoEngine::Transform* root = nullptr;
    VelmoEngine::Transform* anchor = nullptr;
    VelmoEngine::Transform* marker = nullptr;
    VelmoEngine::Transform* body = nullptr;
    VelmoEngine::Transform* part = nullptr;
    VelmoEngine::Transform* shadowTarget = nullptr;
    int32_t index = 0;
    RelayChain* owner = nullptr;
    RelayLink* next = nullptr;
    XentraArrayRef<VelmoEngine::Transform*> tiltPartsA;
    XentraArrayRef<VelmoEngine::Transform*> tiltPartsB;
    XentraArrayRef<RotationSnapshot*> snapshotsA;
    XentraArrayRef<RotationSnapshot*> snapshotsB;
    VelmoEngine::Vector3 homePosition = {};
    VelmoEngine::Vector3 anchorOffset = {};
    VelmoEngine::Quaternion homeRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 homeScale = {1.0f, 1.0f, 1.0f};
    float launchTimer = -1.0f;
    int32_t bouncePhase = 1;
    float landTimer = -1.0f;
    float landDuration = 0.0f;
    VelmoEngine::Vector3 bodyHome = {};
    float bounceTimer = -1.0f;
    float shrink = 0.0f;
    float speed = 1.0f;
    float popInTimer = -1.0f;
    float popInDuration = 0.0f;
    float popOutTimer = -1.0f;
    float popOutDuration = 0.0f;
    float travelDelay = 0.0f;
    bool pushed = true;
    RelayRider* rider = nullptr;
    VelmoEngine::Vector3 hopTarget = {};
    int32_t beepCount = 0;
    float beepTimer = -1.0f;
    bool beepAlt = false;
    int32_t state = 0;
    bool passedOn = false;
    bool lastPassed = false;
    float entranceTimer = -1.0f;
    float travelTimer = -1.0f;
    float travelTimerPrev = -1.0f;
    float finaleScaleTimer = -1.0f;
    float finaleTime = -1.0f;
    float beepSquashTimer = -1.0f;
    DropShadow* mainShadow = nullptr;
    DropShadow* bodyShadow = nullptr;
    VelmoEngine::TrailRenderer* trail = nullptr;
    VelmoEngine::Color trailColour = {1.0f, 1.0f, 1.0f, 1.0f};
    float pan = 0.0f;
    bool handedOver = false;

    void Ctor();
    void OnInitHook() override;
    void OnUpdateHook() override;

    void Setup(RelayChain* chain, RelayLink* nextLink, int32_t position);
    void CaptureHome();
    void Activate();
    bool Advance(bool push);
    void ResetLink();
    void HideLink();
    void ReturnToIdle();
    bool IsActive();
    float GetPassFactor();
    void PlaySound(OneShotSoundAsset* sound, float pitch);
    void PlayPassSound();
    void SetPartScale(VelmoEngine::Transform* t, VelmoEngine::Vector3 s);
    void SetBodyScale(VelmoEngine::Vector3 s);
    void AttachRider(RelayRider* newRider);
    void DetachRider(RelayRider* oldRider);
    VelmoEngine::Vector3 TouchPointAtAnchor(TouchRecord* touch);
    bool IsTouchNear(TouchRecord* touch);
    void UpdateFinale();
    void UpdateState();
    void UpdateBeeps();
    bool IsLast();

private:
    void UpdateLaunch(float dt);
    float UpdateTravel(float& extra);
    void UpdateBody(float x, float extra, float dt);
    void UpdateTrail(float dt);
    void UpdateScales(float x, float dt);
    void Catch();
    void Land();
    void Burst();
};

class RelayLinkGroup : public XentraObject
{
public:
    VelmoEngine::Transform* root = nullptr;
    XentraArrayRef<RelayLink*> links;

    void SetUp(RelayChain* chain);
    VelmoEngine::Vector3 FirstLinkPosition();
};

class RelayMaterialSlot : public XentraObject
{
public:
    VelmoEngine::Material* material = nullptr;
    VelmoEngine::Texture* texture = nullptr;
    VelmoEngine::Color colourA = {1.0f, 1.0f, 1.0f, 1.0f};
    VelmoEngine::Color colourB = {1.0f, 1.0f, 1.0f, 1.0f};
    VelmoEngine::Color colourC = {1.0f, 1.0f, 1.0f, 1.0f};
    float floatA = 0.0f;
    float floatB = 0.0f;
};

class RelayChain : public RoomCharacter
{
public:
    XentraArrayRef<RelayLink*> links;
    VelmoEngine::Transform* endPoint = nullptr;
    VelmoEngine::Transform* dropReference = nullptr;
    XentraArrayRef<RelayLinkGroup*> groups;
    VelmoEngine::Material* baseMaterial = nullptr;
    XentraArrayRef<RelayMaterialSlot*> materialSlots;
    PooledSoundSource* loopHandle = nullptr;
    Vector2Curve* entranceScale = nullptr;
    Vector2Curve* launchSquash = nullptr;
    float holdTime = 0.3f;
    float passTime = 0.8f;
    float lastPassTime = 0.6f;
    VelmoEngine::AnimationCurve* hopCurve = nullptr;
    Vector2Curve* landSquash = nullptr;
    VelmoEngine::AnimationCurve* bounceCurve = nullptr;
    Vector2Curve* popInScale = nullptr;
    Vector2Curve* popOutScale = nullptr;
    VelmoEngine::AnimationCurve* travelDelayCurve = nullptr;
    float travelSoundTime = 0.3f;
    Vector2Curve* beepSquash = nullptr;
    Vector2Curve* travelScale = nullptr;
    Vector2Curve* finaleScale = nullptr;
    VelmoEngine::AnimationCurve* finaleScaleTime = nullptr;
    VelmoEngine::AnimationCurve* finaleScaleAmount = nullptr;
    Vector3Curve* wobbleOffset = nullptr;
    Vector2Curve* wobbleScale = nullptr;
    VelmoEngine::AnimationCurve* wobbleTime = nullptr;
    VelmoEngine::AnimationCurve* wobbleAmount = nullptr;
    VelmoEngine::AnimationCurve* travelProgress = nullptr;
    VelmoEngine::AnimationCurve* arrivalCurve = nullptr;
    VelmoEngine::AnimationCurve* settleCurve = nullptr;
    bool done = false;
    int32_t pushCount = 0;
    float finaleTimer = -1.0f;
    float endTimer = -1.0f;
    float arrivalDuration = 0.0f;
    float endDuration = 0.0f;
    // The room's rider: the finger that holds a pad.
    RelayRider* rider = nullptr;
    TouchRecord* heldTouch = nullptr;

    static const char* const kTextureProperty;
    static const char* const kColourProperties[3];
    static const char* const kFloatProperties[2];
    static const char* const kScrollProperty;

    void Ctor();
    void Begin() override;
    void Prepare();
    VelmoEngine::Vector3 SelectFarthestGroup(VelmoEngine::Vector3 point);
    void OnShown() override;
    void UpdateActive() override;
    void OnCompleted() override;
    void OnHidden() override;
    bool IsFinished() override { return done; }
    void OnTouchBegan(TouchRecord* touch) override;
    void OnTouchEnded(TouchRecord* touch) override;
    void ResetLinks();
    void AttachRider(RelayRider* r);
    void DetachRider(RelayRider* r);
    void CountPush() { ++pushCount; }
    int32_t TakePushCount();
    void StartFinale() { finaleTimer = 0.0f; }
    void StartEndRun() { endTimer = 0.0f; }
    // The slot pad i uses, or null without slots.
    RelayMaterialSlot* SlotFor(int32_t i);
    VelmoEngine::ParticleSystem* BurstParticles();
    RelayLink* FirstLink();
    RelayLink* LastLink();
};

void RegisterRelayChainClasses(XentraImage* image);
} // namespace Game
