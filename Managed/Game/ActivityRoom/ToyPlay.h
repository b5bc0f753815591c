#pragma once
// The toy character's playground.
//
// DraggableToy: a toy that follows a held finger inside the play area (it
// hangs 1.5 below the finger, softly clamped to the area), keeps a drop
// shadow under itself and remembers its first pose. A touch hits it within
// 1 of its collider's bounds.
//
// ToyPlayArea: the room's toys. After a restart it presents its queued
// entries one after another: each rises from the character's spawn point
// along a curve and grows to its size, then the next follows. It hands each
// new touch to the toy under the finger (the nearest and most forward),
// unless the character takes it first, and plays the toys' pop bursts and
// touch feedback.
//
// PoppingToy: the throwable toy. Its OrbitBodyModule flicks it and lets it
// circle the nearest anchor; a particle trail follows it while it is held
// or has just changed orbit; a step can pin it out of the orbit motion and
// let it go with an upward launch; a pop scales it through a curve, bursts
// at 85 % of the way and hides it.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Collider;
class ParticleSystem;
class Material;
class Transform;
}

namespace Game
{
class DropShadow;
class OneShotSoundAsset;
class OrbitBodyModule;
class PoppingToy;
class ToyActivity;
class TouchRecord;
class Vector2Curve;
class Vector3Curve;

class DraggableToy : public ModularBehaviour
{
public:
    VelmoEngine::Vector3 shadowSize = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Collider* hitCollider = nullptr;
    class ToyPlayArea* playArea = nullptr;
    TouchRecord* heldTouch = nullptr;
    DropShadow* shadow = nullptr;
    VelmoEngine::Vector3 initialLocalPosition = {};
    VelmoEngine::Quaternion initialLocalRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 initialLocalScale = {1.0f, 1.0f, 1.0f};

    void Ctor() { shadowSize = {1.0f, 1.0f, 1.0f}; }
    void Begin() override;
    void ManagedUpdate() override;

    // Virtual slots, in this order.
    virtual bool IsHeld() { return heldTouch != nullptr; }
    virtual void OnTouchBegan(TouchRecord*) {}
    virtual void OnTouchMoved(TouchRecord* touch);
    virtual void OnTouchEnded(TouchRecord*) {}
    virtual void BeginTouch(TouchRecord* touch);
    virtual void ReleaseTouch();
    virtual void ResetPose();
    virtual void UpdateTouch(XentraList* touches);
    virtual bool HitTest(TouchRecord* touch, float* distance);
};

class ToyDepthCurves : public VelmoEngine::ScriptableObject
{
public:
    VelmoEngine::AnimationCurve* depthByX = nullptr;
    VelmoEngine::AnimationCurve* depthByY = nullptr;
};

class ToyQueueEntry : public XentraObject
{
public:
    DraggableToy* toy = nullptr;
    bool queued = true;
    bool active = false;
    float timer = 0.0f;
    VelmoEngine::Vector3 savedScale = {1.0f, 1.0f, 1.0f};

    void Ctor() { queued = true; }
};

class ToyPlayArea : public ModularBehaviour
{
public:
    XentraListRef<ToyQueueEntry*> entries;
    DraggableToy* extraToy = nullptr;
    PoppingToy* spareToy = nullptr;
    PoppingToy* popToyA = nullptr;
    PoppingToy* popToyB = nullptr;
    ToyDepthCurves* depthCurves = nullptr;
    VelmoEngine::ParticleSystem* touchFeedbackParticles = nullptr;
    VelmoEngine::ParticleSystem* burstCoreParticles = nullptr;
    VelmoEngine::ParticleSystem* burstSprayParticles = nullptr;
    Vector2Curve* emergeScaleCurve = nullptr;
    VelmoEngine::AnimationCurve* emergeHeightCurve = nullptr;
    Vector3Curve* popScaleCurve = nullptr;
    float popDuration = 0.4f;
    float emergeDuration = 0.0f;
    ToyQueueEntry* current = nullptr;
    int32_t nextIndex = 0;
    VelmoEngine::Vector3 areaCenter = {};
    VelmoEngine::Vector3 spawnPoint = {};
    float areaHalfWidth = 7.0f;
    ToyActivity* character = nullptr;
    class TouchHandlerDelegate* touchHandler = nullptr;

    void Ctor();
    void OnDeferredStartHook() override;
    void OnUpdateHook() override;

    void SetUp();
    bool IsShowing() { return current != nullptr; }
    void ShowNext();
    void ResetQueue(bool restart);
    void ResetAllToys();
    bool AllShown();
    void OnTouches(XentraList* touches);
    VelmoEngine::Vector3 ClampToArea(VelmoEngine::Vector3 p, float weight);
    VelmoEngine::Vector3 TouchPoint(TouchRecord* touch);
    void PopBoth();
    void EmitPopBurst(VelmoEngine::Vector3 position);
    void PlayTouchFeedback(VelmoEngine::Vector3 position);
    // The nearest held toy of the class strictly within maxDistance, or null.
    DraggableToy* FindNearestHeld(XentraClass* toyClass, VelmoEngine::Vector3 point, float maxDistance);

private:
    void Emerge(ToyQueueEntry* entry);
    bool CharacterRunsAStep();
};

class PoppingToy : public DraggableToy
{
public:
    bool keepWhenLifted = false;
    OrbitBodyModule* motion = nullptr;
    OneShotSoundAsset* grabSound = nullptr;
    OneShotSoundAsset* releaseSound = nullptr;
    VelmoEngine::ParticleSystem* trail = nullptr;
    float trailTimer = 0.0f;
    bool trailHeld = false;
    bool trailAttached = false;
    bool pinned = false;
    bool popping = false;
    float popTimer = -1.0f;
    float popBurstPoint = 0.85f;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnUpdate2Hook() override;

    void OnTouchBegan(TouchRecord* touch) override;
    void OnTouchEnded(TouchRecord* touch) override;
    void ResetPose() override;
    void UpdateTouch(XentraList* touches) override;
    bool HitTest(TouchRecord* touch, float* distance) override;
    // Virtual slots after the draggable toy's, in this order.
    virtual void Pin();
    virtual void WhilePinned() {}
    virtual void Unpin();
    virtual void PinSpare() {}

    bool IsPopping() { return popping; }
    bool IsPinned() { return pinned; }
    void ShowTrail();
    void CreateTrail();
    void StopTrail();
    void StartPop();
    void UpdateTrail();

private:
    void UpdatePop();
};

// FloatingToy: the lighter-than-air toy. It enters along a path, then
// floats: a held finger pulls it on a spring, shaking excites it, and
// excitement makes it glow, drives its emitters, grows the follower effect
// behind it and lifts it until it leaves the top of the area and parks. A
// step can send it away. FloatingToyPart: a small part that trails it with
// a lag.
class FloatingToy;

class FloatingToyEmitter : public XentraObject
{
public:
    VelmoEngine::ParticleSystem* system = nullptr;
    float baseRate = 0.0f;
    bool followsResponse = false;
};

class FloatingToyPart : public BehaviourModule
{
public:
    VelmoEngine::Transform* part = nullptr;
    VelmoEngine::Transform* reference = nullptr;
    float followRate = 20.0f;
    float maxLag = 0.1f;
    VelmoEngine::Vector3 offset = {};
    VelmoEngine::Vector3 position = {};
    float swayTimer = 0.0f;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void Snap();
};

class FloatingToy : public DraggableToy
{
public:
    VelmoEngine::Transform* anchor = nullptr;
    VelmoEngine::Transform* wobbleTarget = nullptr;
    XentraListRef<FloatingToyPart*> parts;
    Vector2Curve* popInCurve = nullptr;
    VelmoEngine::AnimationCurve* pathCurve = nullptr;
    Vector2Curve* idleSquashCurve = nullptr;
    VelmoEngine::AnimationCurve* partSwayCurve = nullptr;
    float popInTimer = -1.0f;
    float popInDuration = 0.0f;
    float pathEndTime = 0.0f;
    float pathTimer = 0.0f;
    float idleTimer = 0.0f;
    Vector3Curve* wobbleCurve = nullptr;
    float wobbleAmplitude = 0.0f;
    VelmoEngine::Vector3 wobbleRestPosition = {};
    float dragGain = 100.0f;
    float dragDamping = 20.0f;
    float maxSpeed = 20.0f;
    float liftTargetSpeed = 2.0f;
    float liftAcceleration = 1.0f;
    float releaseDamping = 2.5f;
    VelmoEngine::Gradient* colorByExcitement = nullptr;
    VelmoEngine::AnimationCurve* responseCurve = nullptr;
    VelmoEngine::AnimationCurve* liftCurve = nullptr;
    float excitement = 0.0f;
    float smoothedExcitement = 0.0f;
    XentraArrayRef<FloatingToyEmitter*> emitters;
    VelmoEngine::Vector3 followerDrift = {};
    float followerMaxWidth = 0.0f;
    float followerHeight = 0.0f;
    float followerDepth = 0.0f;
    float followerWidth = 0.0f;
    bool trailFading = false;
    XentraArrayRef<VelmoEngine::GradientAlphaKey> trailAlphaKeys;
    VelmoEngine::Gradient* trailGradient = nullptr;
    bool fadedWhileLeaving = false;
    float shakeTimer = -1.0f;
    float response = 0.0f;
    VelmoEngine::Vector3 velocity = {};
    float liftSpeed = 0.0f;
    VelmoEngine::Vector3 lastTouchVelocity = {};
    VelmoEngine::Vector3 lastTouchPoint = {};
    VelmoEngine::Vector3 pathStart = {};
    VelmoEngine::Vector3 pathVector = {};
    VelmoEngine::Vector3 baseScale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Transform* follower = nullptr;
    VelmoEngine::Material* material = nullptr;
    class PooledSoundSource* followerLoop = nullptr;
    int32_t state = 4;
    bool durationsKnown = false;

    enum : int32_t
    {
        kEntering = 1,
        kFloating = 2,
        kLeaving = 3,
        kParked = 4
    };

    void Ctor();
    void OnInitHook() override;
    void OnDeferredStartHook() override;
    void OnUpdateHook() override;

    void OnTouchBegan(TouchRecord* touch) override;
    void OnTouchMoved(TouchRecord*) override {}
    void OnTouchEnded(TouchRecord* touch) override;
    // Sends the toy away.
    void ReleaseTouch() override;
    bool HitTest(TouchRecord* touch, float* distance) override;

    void SetUp();
    void ComputeDurations();
    void Launch(VelmoEngine::Vector3 start, VelmoEngine::Vector3 vector);
    bool IsParked() { return state == kParked; }
    bool IsRespondingWhileFloating() { return state == kFloating && response > 0.1f; }
    bool IsBelowAnchor(VelmoEngine::Vector3 point);
    void ClearTrailFade() { fadedWhileLeaving = trailFading = false; }
    float ScreenEdgeFactor();

private:
    void Float(float dt, VelmoEngine::Vector3& p);
    void UpdateExcitement(float dt);
    void UpdateWobbleAndResponse(float dt);
    void UpdateFollower(float dt);
    void PlaySound(OneShotSoundAsset* asset);
};

// The play area and the toys' classes first (the orbit bodies name them),
// their members once the orbit bodies stand.
void DeclareToyPlayClasses(XentraImage* image);
void DefineToyPlayClasses(XentraImage* image);
} // namespace Game
