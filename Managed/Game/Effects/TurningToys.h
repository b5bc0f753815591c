#pragma once
// Touch toys of the creature room that turn.
//
// SwipeToggle: a two-state flap that turns about its forward axis. A finger
// on its collider grabs it and drags it by a curve of the horizontal drag on
// the flap's plane; a tap or a horizontal swipe toggles it, which plays the
// on or off curve once from the rest rotation. The touch steps are virtual
// so that a subclass can replace any of them (slot order is contract).
//
// SpinWheel: each tap adds spin, friction slows it; while it turns it
// throws particles, plays a loop that follows the speed, and a tap kicks a
// lever. Near top speed a row of items grows and rises and a material glows.
//
// DialWobble: rocks its object with a decaying sine whenever a crank dial
// turns, harder when the dial opens or closes, restarting the phase when
// the dial reverses.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/TouchHandlerBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Collider;
class Material;
class ParticleSystem;
} // namespace VelmoEngine

namespace Game
{
class CrankDial;
class LoopSoundAsset;
class PooledSoundSource;

class SwipeToggle : public ModularBehaviour
{
public:
    VelmoEngine::Transform* planeOrigin = nullptr;
    VelmoEngine::Collider* hitCollider = nullptr;
    VelmoEngine::Transform* turningPart = nullptr;
    VelmoEngine::AnimationCurve* onCurve = nullptr;
    VelmoEngine::AnimationCurve* offCurve = nullptr;
    VelmoEngine::AnimationCurve* dragCurve = nullptr;
    bool isOn = false;
    TouchRecord* activeTouch = nullptr;
    VelmoEngine::Quaternion restRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    float animTime = -1.0f;
    float animEnd = 0.0f;
    VelmoEngine::AnimationCurve* animCurve = nullptr;
    VelmoEngine::Vector3 grabPoint = {};
    VelmoEngine::Plane dragPlane = {};

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;
    // The start step (the framework's Begin is the base's own).
    void BeginToggle();
    void Step();
    void OnTouches(XentraList* touches);
    virtual void OnGrab(TouchRecord* touch);
    virtual void OnDrag(TouchRecord* touch);
    virtual void OnRelease(TouchRecord* touch);
    virtual void Toggle();
    virtual bool HitTest(VelmoEngine::Ray ray);
    virtual VelmoEngine::Vector3 GetDragPoint(TouchRecord* touch);
};

class SpinWheel : public TouchHandlerBehaviour
{
public:
    LoopSoundAsset* loopSound = nullptr;
    PooledSoundSource* loopHandle = nullptr;
    VelmoEngine::Transform* lever = nullptr;
    VelmoEngine::AnimationCurve* pushCurve = nullptr;
    VelmoEngine::Transform* wheel = nullptr;
    float spinMin = 0.0f;
    float spinMax = 0.0f;
    float maxSpin = 1000.0f;
    float friction = 500.0f;
    XentraListRef<VelmoEngine::Transform*> items;
    VelmoEngine::Vector3 itemGrowth = {1.0f, 0.2f, 0.0f};
    float itemRise = 0.0f;
    VelmoEngine::ParticleSystem* particles = nullptr;
    VelmoEngine::Quaternion leverRest = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Quaternion wheelRest = {0.0f, 0.0f, 0.0f, 1.0f};
    float pushTime = -1.0f;
    float spin = 0.0f;
    float wheelAngle = 0.0f;
    float speedRatio = 0.0f;
    float nextEmissionTime = 0.0f;
    float glow = 0.0f;
    XentraArrayRef<VelmoEngine::Vector3> itemScales;
    XentraArrayRef<VelmoEngine::Vector3> itemPositions;
    int32_t glowProperty = 0;
    VelmoEngine::Material* glowMaterial = nullptr;

    static constexpr const char* kGlowProperty = "_Glow";

    void Ctor();
    void OnBeginHook() override;
    void OnTouchEnded(TouchRecord* touch) override;
    void OnTap();
    void Update();
};

class DialWobble : public ModularBehaviour
{
public:
    CrankDial* dial = nullptr;
    VelmoEngine::Transform* second = nullptr;
    VelmoEngine::Vector3 axis = {0.0f, 0.0f, 1.0f};
    float frequency = 10.0f;
    float amplitude = 1.0f;
    float decay = 1.0f;
    float limit = 4.0f;
    VelmoEngine::Quaternion restRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Quaternion secondRestRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    float startTime = 0.0f;
    float amount = 0.0f;
    float offset = 0.0f;
    float previousChange = 0.0f;
    bool previousDialState = false;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;
};

void RegisterTurningToyClasses(XentraImage* image);
} // namespace Game
