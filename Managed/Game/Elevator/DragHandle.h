#pragma once
// The elevator's lever and its helpers. DragHandle turns about its x axis
// toward the finger that holds it, through a spring, shivers while it moves
// and plays an idle swing after a tap; the car reads its normalised angle.
// IdleNudger starts that swing after 20 s without use and on taps nobody
// claimed. WiggleHost carries a WiggleModule: a short sideways wiggle of
// another object with a sound, on request or at random while the car
// climbs fast.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Collider;
}

namespace Game
{
class DragHandle : public ModularBehaviour
{
public:
    VelmoEngine::Transform* handle = nullptr;
    VelmoEngine::Collider* handleCollider = nullptr;
    VelmoEngine::AnimationCurve* angleCurve = nullptr;
    VelmoEngine::AnimationCurve* wobbleCurve = nullptr;
    VelmoEngine::AnimationCurve* idleCurve = nullptr;
    float spring = 10.0f;
    float damping = 10.0f;
    XentraListRef<TouchRecord*> heldTouches;
    float targetAngle = 0.0f;
    float angle = 0.0f;
    float angularVelocity = 0.0f;
    float idleTime = -1.0f;
    TouchHandlerDelegate* touchHandler = nullptr;

    static const int32_t kTouchPriority = 3;

    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnTouches(XentraList* touches);
    bool IsNearHandle(TouchRecord* touch);
    void StartIdle();
    float GetNormalizedAngle();
    static float ClampAngle(float x);
};

class IdleNudger : public ModularBehaviour
{
public:
    DragHandle* handle = nullptr;
    float lastUseTime = -18.0f;
    TouchHandlerDelegate* touchHandler = nullptr;

    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnTouches(XentraList* touches);
};

class WiggleModule : public BehaviourModule
{
public:
    VelmoEngine::Transform* target = nullptr;
    VelmoEngine::AnimationCurve* positionCurve = nullptr;
    VelmoEngine::AnimationCurve* rollCurve = nullptr;
    int32_t side = 0;
    VelmoEngine::Vector3 restPosition = {};
    VelmoEngine::Quaternion restRotation = {};
    float timer = -1.0f;
    float lastAutoTime = 0.0f;
    float nextInterval = 0.0f;
    VelmoEngine::Vector2 intervalRange = {0.5f, 2.0f};

    void OnBeginHook() override { CaptureRest(); }
    void OnUpdateHook() override { Update(); }
    void Play(int32_t wiggleSide);
    void AutoPlay();
    bool IsPlaying() { return timer >= 0.0f; }
    float GetSign() { return side == 1 ? 1.0f : -1.0f; }
    void CaptureRest();
    void Update();
};

class WiggleHost : public ModularBehaviour
{
public:
    WiggleModule* wiggle = nullptr;

    void OnInitHook() override;
    void OnUpdateHook() override;
    void PlayRandomSide();
    void AutoPlay();
};

void RegisterDragHandleClasses(XentraImage* image);
} // namespace Game
