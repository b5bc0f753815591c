#pragma once
// Touch toys of the rail levels.
//
// DoubleHopOnTouch: a touch plays a sound and makes two short hops, the
// body in world space and a part (a lid, a hat) in its parent's space with
// its own curve, height and length, so the two move out of step. A touch
// within the body's hop length of the last accepted one is ignored.
//
// SpinningLauncher: each touch spins the body (a capped random boost that
// slows by itself), makes it hop with a tilt and, at most every
// launchInterval, launches the next item of a shuffled pool along one of
// two paths (alternating by pool position): it flies for one second,
// turning once, then plays a finish sound and a particle burst and hides.

#include <cstdint>

#include "Managed/Game/Helpers/TouchHandlerBehaviour.h"

namespace VelmoEngine
{
class AnimationCurve;
class Component;
class GameObject;
} // namespace VelmoEngine

namespace Game
{
class BezierPath;
class OneShotSoundAsset;

class DoubleHopOnTouch : public TouchHandlerBehaviour
{
public:
    OneShotSoundAsset* touchSound = nullptr;
    VelmoEngine::Transform* body = nullptr;
    VelmoEngine::AnimationCurve* bodyCurve = nullptr;
    float bodyHeight = 0.1f;
    float bodyDuration = 0.3f;
    VelmoEngine::Transform* part = nullptr;
    VelmoEngine::AnimationCurve* partCurve = nullptr;
    float partHeight = 0.1f;
    float partDuration = 0.5f;
    float bodyProgress = -1.0f;
    float lastTouchTime = 0.0f;
    float partProgress = -1.0f;
    VelmoEngine::Vector3 bodyStart{};
    VelmoEngine::Vector3 partStart{};

    void Ctor();
    void OnBeginHook() override;
    void OnTouchBegan(TouchRecord* touch) override;
    void OnUpdateHook() override;
};

class LaunchEntry : public XentraObject
{
public:
    VelmoEngine::GameObject* prefab = nullptr;
    int32_t count = 0;
    OneShotSoundAsset* launchSound = nullptr;
};

class LaunchedItem : public XentraObject
{
public:
    VelmoEngine::GameObject* item = nullptr;
    VelmoEngine::Transform* itemTransform = nullptr;
    OneShotSoundAsset* launchSound = nullptr;
    OneShotSoundAsset* finishSound = nullptr;
    VelmoEngine::Component* finishParticles = nullptr;
    float progress = 0.0f;
    bool active = false;
    VelmoEngine::Quaternion createdRotation{0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 spinAxis{0.0f, 0.0f, 1.0f};
    float startAngle = 0.0f;
    TouchRecord* touch = nullptr;

    void Launch(TouchRecord* launching);
    float Advance();
    void Place(VelmoEngine::Vector3 position);
    void Finish();
    bool IsActive() { return active; }
};

class SpinningLauncher : public TouchHandlerBehaviour
{
public:
    OneShotSoundAsset* touchSound = nullptr;
    OneShotSoundAsset* finishSound = nullptr;
    XentraArrayRef<LaunchEntry*> entries;
    float launchInterval = 0.2f;
    BezierPath* pathA = nullptr;
    BezierPath* pathB = nullptr;
    VelmoEngine::Component* finishParticles = nullptr;
    VelmoEngine::Transform* body = nullptr;
    float bounceDuration = 0.3f;
    float bounceCooldown = 0.1f;
    VelmoEngine::AnimationCurve* bounceCurve = nullptr;
    float bounceHeight = 0.1f;
    VelmoEngine::AnimationCurve* tiltCurve = nullptr;
    float tiltAngle = 1.0f;
    float spinBoostMin = 0.0f;
    float spinBoostMax = 0.0f;
    float spinDeceleration = 500.0f;
    float maxSpinSpeed = 1000.0f;
    XentraArrayRef<LaunchedItem*> items;
    int32_t nextIndex = 0;
    float lastLaunchTime = 0.0f;
    float lastBounceTime = 0.0f;
    float bounceProgress = -1.0f;
    VelmoEngine::Vector3 basePosition{};
    VelmoEngine::Quaternion baseRotation{0.0f, 0.0f, 0.0f, 1.0f};
    float spinSpeed = 0.0f;
    float spinAngle = 0.0f;

    void Ctor();
    void OnBeginHook() override;
    void OnTouchBegan(TouchRecord* touch) override;
    void OnUpdateHook() override;

private:
    BezierPath* PathFor(int32_t index);
    void BuildPool();
};

void RegisterTouchToyClasses(XentraImage* image);
} // namespace Game
