#pragma once
// BouncingCharacter: a room character the child makes jump. A finger held
// on it charges a jump (the parts squash, a loop rises), letting go
// launches it; in the air a finger above pulls it higher, one below lets
// it fall, and taps freeze it for a squash and a new jump. Each landing
// squashes it, raises dust and sparks, shakes the camera and the body and
// costs energy; with none left it plays the room's reward and is finished.
// It moves in its parent's space: the ground is at height 0.47 and it stays
// within 4.6 of the middle.

#include <cstdint>

#include "Managed/Game/ActivityRoom/RoomCharacter.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/GenericModules.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Coroutine;
class Material;
class ParticleSystem;
class Renderer;
class TrailRenderer;
} // namespace VelmoEngine

namespace Game
{
class LoopSoundAsset;
class OneShotSoundAsset;
class PooledSoundSource;
class Vector3Curve;

// An emission point of the landing sparks, used once the character's
// tiredness reaches its threshold.
class ParticlePosition : public XentraObject
{
public:
    VelmoEngine::Transform* transform = nullptr;
    float threshold = 0.0f;

    // The record holds a reference: it has no native layout.
    [[noreturn]] static void MarshalToNative(ParticlePosition* value, void* native);
};

class BouncingCharacter : public RoomCharacter
{
public:
    float maxEnergy = 200.0f;
    bool drainFirstLanding = true;
    VelmoEngine::AnimationCurve* drainBySpeed = nullptr;
    VelmoEngine::Transform* feet = nullptr;
    VelmoEngine::Transform* body = nullptr;
    VelmoEngine::Transform* head = nullptr;
    Vector3Curve* chargeSquash = nullptr;
    VelmoEngine::AnimationCurve* chargeCurve = nullptr;
    VelmoEngine::AnimationCurve* chargeBounces = nullptr;
    VelmoEngine::AnimationCurve* launchSpeed = nullptr;
    VelmoEngine::AnimationCurve* releaseBlend = nullptr;
    VelmoEngine::AnimationCurve* bounceSquashTime = nullptr;
    VelmoEngine::AnimationCurve* bounceBlend = nullptr;
    VelmoEngine::AnimationCurve* bounceSpeedFactor = nullptr;
    VelmoEngine::AnimationCurve* fallGravity = nullptr;
    VelmoEngine::AnimationCurve* pullWhileFalling = nullptr;
    VelmoEngine::AnimationCurve* pullWhileRising = nullptr;
    VelmoEngine::AnimationCurve* gravityByBounce = nullptr;
    LoopSoundAsset* chargeLoopSound = nullptr;
    VelmoEngine::AnimationCurve* chargeLoopPitch = nullptr;
    VelmoEngine::AnimationCurve* chargeLoopVolume = nullptr;
    OneShotSoundAsset* jumpSound = nullptr;
    LoopSoundAsset* windLoopSound = nullptr;
    LoopSoundAsset* pullLoopSound = nullptr;
    OneShotSoundAsset* bounceSound = nullptr;
    OneShotSoundAsset* landSound = nullptr;
    OneShotSoundAsset* tapSound = nullptr;
    VelmoEngine::AnimationCurve* pullLoopPitch = nullptr;
    VelmoEngine::AnimationCurve* landVolume = nullptr;
    VelmoEngine::AnimationCurve* jumpPitchByCount = nullptr;
    VelmoEngine::AnimationCurve* tapPitchByCount = nullptr;
    VelmoEngine::AnimationCurve* shakeRadius = nullptr;
    VelmoEngine::AnimationCurve* shakeDuration = nullptr;
    VelmoEngine::Renderer* tiredRenderer = nullptr;
    VelmoEngine::AnimationCurve* tiredColour = nullptr;
    VelmoEngine::ParticleSystem* dustParticles = nullptr;
    VelmoEngine::ParticleSystem* sparkParticles = nullptr;
    XentraArrayRef<ParticlePosition*> sparkPoints;
    VelmoEngine::TrailRenderer* trail = nullptr;
    VelmoEngine::Transform* dropObject = nullptr;
    VelmoEngine::AnimationCurve* dropHeight = nullptr;
    Vector3Curve* dropScale = nullptr;
    float dropTimer = -1.0f;
    // Run time.
    XentraListRef<TouchRecord*> chargeTouches;
    XentraListRef<TouchRecord*> pullTouches;
    XentraListRef<TouchRecord*> tapTouches;
    XentraListRef<TouchRecord*> allTouches;
    bool skipDrain = false;
    float energy = 0.0f;
    float chargeTime = 0.0f;
    float releaseTimer = -1.0f;
    VelmoEngine::Vector3 velocity = {};
    float cooldown = 0.0f;
    bool pulling = false;
    int32_t bounceCount = 0;
    float squashTimer = -1.0f;
    int32_t earnedBounces = 0;
    int32_t autoBounceLevel = 0;
    PooledSoundSource* chargeLoop = nullptr;
    PooledSoundSource* windLoop = nullptr;
    PooledSoundSource* pullLoop = nullptr;
    VelmoEngine::Vector2 pitchRange = {};
    VelmoEngine::Coroutine* shakeRoutine = nullptr;
    VelmoEngine::Vector3 feetRest = {};
    VelmoEngine::Vector3 bodyRest = {};
    VelmoEngine::Vector3 headRest = {};
    VelmoEngine::Vector3 feetTarget = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Vector3 bodyTarget = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Vector3 headTarget = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Material* tiredMaterial = nullptr;
    int32_t tiredPropertyId = 0;
    float tiredness = 0.0f;
    VelmoEngine::Color trailColour = {};
    bool trailOn = false;
    float dropLength = 0.0f;
    bool landed = false;

    static constexpr float kGround = 0.47f;
    static constexpr float kEdge = 4.6f;
    static const char* const kTiredProperty;

    void Ctor();
    void Begin() override;
    void ManagedUpdate() override;
    void OnShown() override;
    // The frame's charge, flight and landing, whatever its step's state: a
    // character passed in mid-air still falls to its ground.
    void OnUpdate2Hook() override;
    void OnCompleted() override;
    void OnHidden() override;
    bool IsFinished() override { return IsExhausted(); }
    void OnTouchBegan(TouchRecord* touch) override;
    void OnTouchEnded(TouchRecord* touch) override;

    bool IsReady() { return cooldown <= 0.0f; }
    bool IsExhausted() { return energy <= 0.0f; }
    bool IsGrounded();
    void Jump(float speed, float cooldownAfter);
    void Tap();
    void StartShake(float duration, float step, float radius);
    // One frame of the shake: false once it has run out.
    bool StepShake(float& remaining, float& angle, float duration, float step, float radius);

private:
    VelmoEngine::Transform* Self();
    void ClearTouches();
    void ForgetTouch(TouchRecord* touch);
    void UpdateSquashAndGravity(float dt, VelmoEngine::Vector3& squash, bool& squashSet);
    void Land(float speed);
    void UpdateAirborne(float oldY, float newY, float oldVy);
    void EmitLandingParticles();
    void UpdateDrop(float dt);
};

// The shake of the body after a landing, one step a frame.
class BounceShakeRoutine : public XentraIEnumerator
{
public:
    BouncingCharacter* owner = nullptr;
    float duration = 0.0f;
    float step = 0.0f;
    float radius = 0.0f;
    float remaining = 0.0f;
    float angle = 0.0f;
    XentraObject* current = nullptr;
    bool done = false;

    bool MoveNext() override;
    XentraObject* get_Current() override { return current; }
    void Reset() override;
};

void RegisterBouncingCharacterClasses(XentraImage* image);
} // namespace Game
