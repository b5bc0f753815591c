#pragma once
// Steps of the toy character.
//
// LidStep (the first): the character stands closed with its cap on. A
// child grabs it and pulls up: the top squashes with the finger and the
// pull loop plays, louder the farther; pulled more than one unit above the
// grab for over 0.2 s, or swiped upward, it opens: the character bounces,
// the cap flies off spinning and the play area starts bringing its toys
// out. A tap beside it makes its top wobble. Its squash and the cap's
// flight run every frame whatever the step's state, so the opening plays
// out after the step is done; the lift step adds its own squash here.
//
// TrioStep: waits until the three creatures have held ready items for more
// than two seconds; ended early, it places the landing tray's free items
// into their creatures.

#include <cstdint>

#include "Managed/Game/ActivityRoom/ToyActivity.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Collider;
class Transform;
}

namespace Game
{
class ActivityRoomContent;
class CreatureTrio;
class PooledSoundSource;
class Vector2Curve;

class LidStep : public ToyActivityStep
{
public:
    Vector2Curve* grabSquashCurve = nullptr;
    Vector2Curve* releaseSquashCurve = nullptr;
    Vector2Curve* missTapCurve = nullptr;
    Vector2Curve* pullResponseCurve = nullptr;
    VelmoEngine::AnimationCurve* pullCurve = nullptr;
    VelmoEngine::AnimationCurve* jitterTimeCurve = nullptr;
    VelmoEngine::AnimationCurve* jitterAmountCurve = nullptr;
    Vector2Curve* openScaleCurve = nullptr;
    Vector2Curve* openBaseCurve = nullptr;
    float openTimer = -1.0f;
    float openDuration = 0.0f;
    VelmoEngine::Vector3 topRestScale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Vector3 baseRestScale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Transform* topPiece = nullptr;
    VelmoEngine::Transform* basePiece = nullptr;
    VelmoEngine::Collider* characterCollider = nullptr;
    VelmoEngine::Vector3 restScale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Vector2 topExtraSquash = {};
    VelmoEngine::Vector2 baseExtraSquash = {};
    TouchRecord* heldTouch = nullptr;
    VelmoEngine::Vector3 grabPoint = {};
    VelmoEngine::Vector2 squash = {};
    float releaseTime = 0.0f;
    float missTapTimer = -1.0f;
    float missTapDuration = 0.0f;
    float pullTimer = 0.0f;
    VelmoEngine::Transform* cap = nullptr;
    VelmoEngine::Transform* capRest = nullptr;
    VelmoEngine::Vector3 capPosition = {};
    VelmoEngine::Vector3 capVelocity = {};
    int32_t phase = 1;
    PooledSoundSource* pullLoop = nullptr;
    ActivityRoomContent* roomContent = nullptr;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override
    {
        ToyActivityStep::OnUpdateHook();
        UpdateLid();
    }
    void OnEnterState1() override;
    void OnEnterState2() override;
    void OnUpdateState1() override {}
    void OnTouchBegan(TouchRecord* touch) override;
    void OnTouchEnded(TouchRecord* touch) override;

    void UpdateLid();
    VelmoEngine::Vector3 TouchPoint(TouchRecord* touch);
    void Open();
    bool AcceptsInput() { return openTimer < openDuration; }

private:
    VelmoEngine::Vector3 TopScaleWhileHeld();
    void UpdateCap(float dt);
};

class TrioStep : public ToyActivityStep
{
public:
    bool settled = false;
    CreatureTrio* trio = nullptr;

    void OnBeginHook() override;
    void OnEnterState1() override { settled = false; }
    void OnUpdateState1() override;
    void OnEnterState2() override;
    void OnActivityEnded() override;
};

void RegisterToyStepClasses(XentraImage* image);
} // namespace Game
