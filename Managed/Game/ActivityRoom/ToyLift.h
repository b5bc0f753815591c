#pragma once
// The toy character's lift step.
//
// LiftStep: once the lid's opening squash is over, the opening's rim swells
// and squashes as a held popping toy comes near. Held just above the rim,
// the toy is taken out of the child's hand, lifted to a drop point inside
// the opening and bobs there for one to two seconds; then a toy marked
// keepWhenLifted sinks away and disappears (the step is done), any other is
// spat out at its own size and relaunched. While a toy is carried the lid
// pieces are pushed through the lid step's extra squash and the tilt module
// leans the character and pauses its launches; the step's end arms the
// launcher's slots.

#include <cstdint>

#include "Managed/Game/ActivityRoom/ToyActivity.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Transform;
}

namespace Game
{
class PoppingToy;
class ToyPlayArea;
class Vector2Curve;

class LiftStep : public ToyActivityStep
{
public:
    Vector2Curve* approachSquashCurve = nullptr;
    Vector2Curve* awaySquashCurve = nullptr;
    VelmoEngine::AnimationCurve* liftBulgeCurve = nullptr;
    VelmoEngine::AnimationCurve* releaseBulgeCurve = nullptr;
    VelmoEngine::AnimationCurve* proximityCurve = nullptr;
    float liftBulge = 0.0f;
    Vector2Curve* liftSquashCurve = nullptr;
    VelmoEngine::AnimationCurve* liftCurve = nullptr;
    VelmoEngine::AnimationCurve* bobCurve = nullptr;
    Vector2Curve* releaseScaleCurve = nullptr;
    VelmoEngine::AnimationCurve* releaseHeightCurve = nullptr;
    VelmoEngine::AnimationCurve* stashCurve = nullptr;
    float liftTimer = 0.0f;
    float liftDuration = 0.0f;
    float releaseTimer = -1.0f;
    float releaseDuration = 0.0f;
    float hoverTimer = 0.0f;
    float hoverDuration = 1.0f;
    float stashTimer = 0.0f;
    float stashDuration = 0.0f;
    float hoverTime = 0.0f;
    Vector2Curve* hoverSquashCurve = nullptr;
    Vector2Curve* hoverPushCurve = nullptr;
    VelmoEngine::AnimationCurve* releasePushCurve = nullptr;
    VelmoEngine::AnimationCurve* gulpPushCurve = nullptr;
    float gulpTimer = -1.0f;
    VelmoEngine::Vector2 lastPush = {};
    VelmoEngine::Vector3 approachSquash = {};
    ToyPlayArea* playArea = nullptr;
    float approachTime = 0.0f;
    float awayTime = 0.0f;
    VelmoEngine::Vector3 rimRestScale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Transform* rim = nullptr;
    float proximity = 0.0f;
    VelmoEngine::Transform* rimInner = nullptr;
    PoppingToy* toy = nullptr;
    bool carrying = false;
    VelmoEngine::Vector3 toyRestScale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Vector3 liftedScale = {1.0f, 1.0f, 1.0f};
    VelmoEngine::Vector3 toyStartPosition = {};
    VelmoEngine::Quaternion toyStartRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    VelmoEngine::Vector3 dropPoint = {};
    VelmoEngine::Vector3 localDropPoint = {};

    void Ctor();
    void OnBeginHook() override;
    void OnEnterState1() override;
    void OnUpdateState1() override { UpdateRunning(); }
    void OnUpdateHook() override;
    void OnEnterState2() override;
    void OnActivityEnded() override;

    void UpdateRunning();
    void UpdateCarry();
    void TakeToy(PoppingToy* taken);

private:
    VelmoEngine::Vector2 PushOnLid(float dt);
    void Lift(float dt);
    void Hover(float dt);
    void Release(float dt);
    void Stash(float dt);
};

void RegisterToyLiftClasses(XentraImage* image);
} // namespace Game
