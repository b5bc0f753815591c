#pragma once
// The pulled body parts and the room's pattern switch.
//
// DraggablePartVariant: the finger drags the handle's current point away
// from rest; the planar pull sets the handle's weight and, through curves,
// two music track values, and past the reach distance the pitch of a third
// track while the other two duck. Released, the handle springs back or
// settles at the reach distance. TiltPullPart also tilts a second channel
// by the drag and drives a track by how long it is held. SwingSwitchPart
// is a chain of SwitchSegment rotations the finger turns; a flick, a turn
// past the threshold or a tap starts a one-second swing whose sign the
// room's music controller reads to step the pattern.

#include "Managed/Game/CreatureRoom/DraggablePart.h"

namespace Game
{
class DraggablePartVariant : public DraggablePart
{
public:
    float dragScale = 1.0f;
    float reachDistance = 1.0f;
    float maxDistance = 2.0f;
    bool springBack = false;
    float followSpeed = 6.0f;
    VelmoEngine::Vector3 bounceAxis = {0.0f, 1.0f, 0.0f};
    VelmoEngine::AnimationCurve* bounceCurve = nullptr;
    bool depthFromOffset = false;
    bool depthUsesVertical = true;
    bool invertDepth = false;
    VelmoEngine::AnimationCurve* depthCurve = nullptr;
    float depthOffset = 0.0f;
    bool limitToBox = false;
    VelmoEngine::Vector3 boxMin = {};
    VelmoEngine::Vector3 boxMax = {};
    float pullDistance = 0.0f;
    VelmoEngine::Vector3 grabPoint = {};
    VelmoEngine::Vector3 lastTouchPoint = {};
    VelmoEngine::Vector3 anchorRest = {};
    VelmoEngine::Vector3 dragOffset = {};
    VelmoEngine::Vector3 previousOffset = {};
    bool recentring = false;
    float tapBounce = 0.0f;
    float tapPull = 0.0f;
    float normalizedPull = 0.0f;

    void Prepare() override;
    void OnGrab() override;
    void OnRelease() override { DraggablePart::OnRelease(); }
    void OnTap() override;
    void Step() override;
    void OnCue() override;
    VelmoEngine::Vector3 GetDragOffset() { return dragOffset; }
    float GetNormalizedPull() { return normalizedPull; }
    VelmoEngine::Vector3 LimitToBox(VelmoEngine::Vector3 offset, VelmoEngine::Quaternion rotation);

private:
    void StepTracks();
};

class TiltPullPart : public DraggablePartVariant
{
public:
    BoneChannel* tiltChannel = nullptr;
    VelmoEngine::AnimationCurve* tiltCurveX = nullptr;
    VelmoEngine::AnimationCurve* tiltCurveY = nullptr;
    VelmoEngine::Vector3 tiltAngles = {};
    float tiltX = 0.0f;
    float tiltY = 0.0f;
    float holdLevel = 0.0f;
    float wobble = 0.0f;

    void OnRelease() override;
    void Step() override;
};

class SwitchSegment : public XentraObject
{
public:
    int32_t inputAxis = 0;
    VelmoEngine::Vector3 axis = {0.0f, 0.0f, 1.0f};
    float dragGain = 10.0f;
    float followSpeed = 0.0f;
    bool resist = false;
    VelmoEngine::AnimationCurve* resistCurve = nullptr;
    float range = 45.0f;
    bool relaxAlways = true;
    bool relaxAfterTap = false;
    float relaxSpeed = 10.0f;
    bool reportsProgress = false;
    float angle = 0.0f;
    float targetAngle = 0.0f;

    VelmoEngine::Quaternion Drag(float x, float y);
    VelmoEngine::Quaternion Relax(bool tapped);
    float GetProgress() { return angle / range; }
};

class SwingSwitchPart : public DraggablePart
{
public:
    XentraArrayRef<SwitchSegment*> segments;
    bool armed = true;
    VelmoEngine::AnimationCurve* swingCurve = nullptr;
    float flickSpeed = 0.2f;
    float turnThreshold = 0.8f;
    float swingDuration = 1.0f;
    int32_t flickAxis = 0;
    VelmoEngine::Vector3 swingAxis = {0.0f, 1.0f, 0.0f};
    VelmoEngine::Quaternion restRotation = {0.0f, 0.0f, 0.0f, 0.0f};
    VelmoEngine::Vector3 grabPoint = {};
    VelmoEngine::Vector3 lastTouchPoint = {};
    float swingProgress = 0.0f;
    bool swinging = false;
    VelmoEngine::Vector3 swingDirection = {};
    int32_t swingSign = 0;
    bool tapped = false;
    bool flickedHard = false;
    bool analyticsSent = false;
    float referenceValue = 0.0f;
    float channelValue = 0.0f;

    void Prepare() override;
    void OnGrab() override;
    void OnRelease() override;
    void OnTap() override;
    void Step() override;
    bool IsSwinging() { return swinging; }
    float GetSwingProgress() { return swingProgress; }
    int32_t GetSwingSign() { return swingSign; }

private:
    // The finger's movement since the frame before, as a fraction of the
    // screen, scaled by the grab depth.
    VelmoEngine::Vector2 FingerSpeed();
    void StartSwing(int32_t sign);
};

void RegisterPullPartClasses(XentraImage* image);
} // namespace Game
