#pragma once
// ChallengeTarget: the object a child must touch and hold, used by the
// target-touch level and the corridor's level door button.
//
// Its callers own the touch logic: they ask IsTouchOnTarget, then drive one
// hold with BeginHold, UpdateHold every frame, and CompleteHold or
// CancelHold. The target itself only shows it: it appears by growing from
// zero scale, shrinks to pressedScale while a held finger is on it, and
// pulses on the beat while a caller drives its beat phase.

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Camera;
class Collider;
class Renderer;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class OneShotSoundAsset;
class TouchRecord;

class ChallengeTarget : public VelmoEngine::MonoBehaviour
{
public:
    enum HoldResult : int32_t
    {
        kNoResult = 0,
        kCompleted = 1,
        kCancelled = 2
    };
    // The renderer's visibility on BeginHold; the door button's class-wide
    // switch, never changed.
    static bool showOnHold;

    VelmoEngine::Transform* visual = nullptr; // else the target's own transform
    VelmoEngine::Renderer* targetRenderer = nullptr;
    VelmoEngine::Collider* targetCollider = nullptr;
    OneShotSoundAsset* appearSound = nullptr;
    float appearDuration = 0.3f;
    float pressedScale = 0.85f;
    float beatPulse = 0.08f;
    float hitDistance = 100.0f;

    TouchRecord* currentTouch = nullptr;
    bool holding = false;
    bool touchInside = false;
    int32_t holdMode = 0;
    int32_t lastResult = kNoResult;
    bool beatDriven = false;
    float beatPhase = 0.0f;
    float appearProgress = 1.0f;
    bool hasRestScale = false;
    VelmoEngine::Vector3 restScale{1.0f, 1.0f, 1.0f};

    void Awake();
    void Update();

    void Appear();
    void SetBeatPhase(float phase);
    // The touch's ray through the camera (the touch manager's when none)
    // hits the target's collider within hitDistance. A new touch must be
    // unclaimed; a continuing one is tested wherever it is.
    virtual bool IsTouchOnTarget(TouchRecord* touch, int32_t newTouch, VelmoEngine::Camera* camera);
    void TakeTouch(TouchRecord* touch);
    TouchRecord* GetCurrentTouch() { return currentTouch; }
    void ClearTouch() { currentTouch = nullptr; }
    virtual void BeginHold(int32_t mode, bool show);
    virtual void UpdateHold(bool inside);
    virtual void CompleteHold(int32_t mode);
    virtual void CancelHold(int32_t mode);
    bool IsHolding() { return holding; }
    int32_t GetLastResult() { return lastResult; }

private:
    VelmoEngine::Transform* Visual();
    void EndHold(int32_t result);
    void ApplyScale();
};

void RegisterChallengeTargetClasses(XentraImage* image);
} // namespace Game
