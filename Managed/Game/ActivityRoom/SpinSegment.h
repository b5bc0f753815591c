#pragma once
// One of the contraption's three spin segments: a creature face on a drum
// turning about the vertical axis. It reads the finger (drag, fling, tap),
// integrates the spin, ticks at every full turn, and poses the segment:
// squash and stretch while spinning, a bob, a dip below the machine's lower
// reference, and the entry, exit and move motions the handle step drives.
// Its face turns happy while aligned with the others, blinks, and glances
// around once the puzzle is solved.
//
// States: 1 waiting, 2 pressed (the handle holds it), 3 launched, 4
// spinning, 5 collapsing, 6 releasing (a pressed segment let go).

#include <cstdint>

#include "Managed/Game/ActivityRoom/Contraption.h"

namespace Game
{
class FaceFeature : public XentraObject
{
public:
    VelmoEngine::Transform* featureTransform = nullptr;
    VelmoEngine::Transform* secondLid = nullptr;
    VelmoEngine::Transform* firstLid = nullptr;
    VelmoEngine::Vector3 restScale = {};
    VelmoEngine::Vector3 restPosition = {};
    VelmoEngine::Vector3 glanceTarget = {};
    VelmoEngine::Vector3 glanceOffset = {};
    float glanceSpeed = 0.0f;
    float nextGlanceTimer = 0.0f;
    VelmoEngine::Quaternion secondLidRest = {};
    VelmoEngine::Quaternion firstLidRest = {};
    VelmoEngine::Quaternion featureRest = {};
    VelmoEngine::Vector3 lastHappySquash = {1.0f, 1.0f, 1.0f};
};

class SegmentFace : public XentraObject
{
public:
    VelmoEngine::Transform* faceTransform = nullptr;
    XentraListRef<FaceFeature*> features;
    float lidAmplitudeA = 5.0f;
    float lidAmplitudeB = 40.0f;
    float happyBlend = 0.0f;
    float timeSinceMoodChange = 0.0f;
    bool happy = false;
    VelmoEngine::Vector3 restPosition = {};
    VelmoEngine::Vector3 restScale = {};
    float blinkTimer = -1.0f;
    float blinkRate = 1.0f;

    void Ctor()
    {
        lidAmplitudeA = 5.0f;
        lidAmplitudeB = 40.0f;
        blinkTimer = -1.0f;
        blinkRate = 1.0f;
    }
};

class SegmentBody : public XentraObject
{
public:
    VelmoEngine::Transform* bodyTransform = nullptr;
    VelmoEngine::Transform* probeTransform = nullptr;
    VelmoEngine::Vector3 restPosition = {};
    VelmoEngine::Vector3 restScale = {};
};

class SpinSegment : public OwnerComponentModule2<ContraptionActivity>
{
public:
    VelmoEngine::Transform* drum = nullptr;
    int32_t index = 0;
    SegmentFace* face = nullptr;
    SegmentBody* body = nullptr;

    SegmentStackModule* stack = nullptr;
    SegmentAlignmentStep* alignment = nullptr;
    TouchRecord* heldTouch = nullptr;
    VelmoEngine::Vector3 grabStart = {};
    VelmoEngine::Vector3 lastGrab = {};
    float spinSpeedTarget = 0.0f;
    float spinSpeed = 0.0f;
    float lastFlingSpeed = 0.0f;
    int32_t tapCount = 0;
    VelmoEngine::Bounds rendererBounds = {};
    float verticalOffset = 0.0f;
    VelmoEngine::Vector3 baseEuler = {};
    float angle = 0.0f;
    float previousAngle = 0.0f;
    float grabTimer = 0.0f;
    float releaseTimer = 0.0f;
    VelmoEngine::Vector3 releaseWobble = {};
    float wrapLength = 360.0f;
    float tickPhase = 0.0f;
    float collapseTimer = -1.0f;
    float pressProgress = 0.0f;
    float launchTimer = -1.0f;
    float sinceLaunch = -1.0f;
    float sinceCollapse = -1.0f;
    float unhappyTime = -1.0f;
    float happyTime = -1.0f;
    int32_t state = 1;
    float collapseDuration = 0.0f;
    float launchDuration = 0.0f;
    VelmoEngine::Vector3 facePivot = {};
    float faceScaleRatio = 0.0f;
    float heightRatio = 0.0f;
    float dipBlend = 0.0f;
    float dipTimer = 0.0f;
    float dipBlendStart = 0.0f;
    bool dipped = false;
    float dipScaleStart = 1.0f;
    float idleTime = 0.0f;
    float celebrationBlend = 0.0f;
    VelmoEngine::Vector2 wobble = {};
    float wobbleTimer = 0.0f;
    bool aligned = false;
    float alignedTime = 0.0f;
    VelmoEngine::Vector3 drumRestScale = {};
    VelmoEngine::Vector3 drumRestPosition = {};
    VelmoEngine::Vector3 capturedFace = {};
    VelmoEngine::Vector3 capturedBody = {};

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnTouchBegan(TouchRecord* touch) override { Grab(touch); }
    void OnTouchEnded(TouchRecord* touch) override;

    bool CanGrab(TouchRecord* touch);
    bool Grab(TouchRecord* touch);
    VelmoEngine::Vector3 TouchPoint(TouchRecord* touch);
    void AddAngle(float degrees) { angle += degrees; }
    VelmoEngine::Vector2 GetWobble(float offset);
    void SetIdle() { state = 1; }
    void StartMoveIn();
    void StartEntry();
    void SetPlayable() { state = 4; }
    void EnterState5or6();
    bool IsPlayable() { return state == 4; }
    void ResetPose();
    void DrawGizmo();
    // One frame's spin and pose with the frame time given.
    void UpdateSpin(float dt);
    void UpdatePose(float dt);
    void UpdateFace(float dt);
    void TriggerBlink(bool force);

private:
    // A let-go finger: a swipe keeps the fling, a tap pushes by its side.
    void Release(TouchRecord* touch);
    // The handle's fill past this segment's threshold.
    float FillLevel();
    void UpdateDip(float dt, VelmoEngine::Vector3& scale);
    void UpdateStateMotion(float dt, VelmoEngine::Vector3& facePosition, VelmoEngine::Vector3& faceScale, VelmoEngine::Vector3& bodyPosition,
                           VelmoEngine::Vector3& bodyScale);
    VelmoEngine::Vector3 FaceScale(VelmoEngine::Vector3 speedSquash, VelmoEngine::Vector3 bob);
    void UpdateMood(float dt);
    void PoseFeature(FaceFeature* feature, float m, float dt);
};

} // namespace Game
