#pragma once
// The creature box's rig and its stretch handles.
//
// BoxLookReachModule moves a rig of key transforms after the box's
// skeleton: each key trails its source bone's pose (lagging, and limited in
// distance and angle around it), and the body bone leans after the grab
// handles' pull and towards where fingers touch the box. It plays the box's
// touch and release sounds and counts the pulled stretch handles towards
// the box's collectible.
//
// BoxStretchHandlesModule gives four of the rig's keys to fingers: a finger
// landing within 0.5 of a key holds it, and the key follows it with a pull
// limit and a wobble (the box stretches); let go, it flies back to rest on
// a damped spring. While a handle with a body preset is held the box's
// slimes take that preset and the room's stream and bursts aim at the
// handle's effect point in the preset kind's colour.
//
// BoxGazeModule turns the box's three eyes: towards what its grab handles
// drag (after 0.2 s of dragging, and for up to 2 s after the last sight of
// it), else towards one of its slimes while its attention is caught.

#include <cstdint>

#include "Managed/Game/ToyRoom/CreatureBox/CreatureBox.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class BoxStretchHandlesModule;

class MirrorRecord : public XentraObject
{
public:
    VelmoEngine::Transform* target = nullptr;
    VelmoEngine::Transform* source = nullptr;
    VelmoEngine::Vector3 sourceStartPosition = {};
    VelmoEngine::Quaternion sourceStartRotation = {};
    VelmoEngine::Vector3 targetStartLocalPosition = {};

    static MirrorRecord* New(VelmoEngine::Transform* target, VelmoEngine::Transform* source);
};

class RigEntry : public XentraObject
{
public:
    VelmoEngine::Transform* key = nullptr;
    VelmoEngine::Transform* source = nullptr;
    float follow = 10.0f;
    float aimFollow = 2.0f;
    float maxDistance = -1.0f;
    float maxAngle = -1.0f;
    VelmoEngine::Quaternion startRotation = {};
    VelmoEngine::Vector3 localAnchor = {};
    VelmoEngine::Vector3 current = {};
    VelmoEngine::Quaternion rotationOffset = {};
    VelmoEngine::Vector3 position = {};
    VelmoEngine::Quaternion rotation = {};
    VelmoEngine::Vector3 previousPosition = {};
    VelmoEngine::Vector3 startPosition = {};
    VelmoEngine::Quaternion startPose = {};
    MirrorRecord* mirror = nullptr;
    XentraListRef<MirrorRecord*> childMirrors;
    VelmoEngine::Vector3 stretchOffset = {};

    void Ctor();
    // Where the entry rests: its anchor on the source bone.
    VelmoEngine::Vector3 RestPoint();
    void Step(float s);
};

class BoxLookReachModule : public CreatureModule
{
public:
    XentraArrayRef<RigEntry*> rigEntries;
    XentraListRef<MirrorRecord*> mirrorRecords;
    VelmoEngine::AnimationCurve* offsetCurve = nullptr;
    VelmoEngine::AnimationCurve* touchCurve = nullptr;
    VelmoEngine::Transform* body = nullptr;
    VelmoEngine::Vector3 bodyStart = {};
    VelmoEngine::Vector3 grabOffset = {};
    VelmoEngine::Vector3 grabStart = {};
    VelmoEngine::Vector3 lookOffset = {};
    VelmoEngine::Vector3 lookTarget = {};
    float quietTime = 0.0f;
    bool endSoundPending = false;
    bool holdSoundPlayed = false;
    bool holdContinues = false;

    void OnBeginHook() override;
    // The rig runs after every module's first step, so the stretch
    // handles' offsets of this frame are in it.
    void OnUpdate2Hook() override { UpdateRig(); }
    void UpdateRig();
    void OnTouch(TouchRecord* touch);
    void OnRelease();
    RigEntry* FindEntry(VelmoEngine::Transform* key);
    // The box's touches: a finger down or moving leans the box towards it,
    // a lifted one lets it go.
    void OnTouchBegan(TouchRecord* touch) override { OnTouch(touch); }
    void OnTouchMoved(TouchRecord* touch) override { OnTouch(touch); }
    void OnTouchEnded(TouchRecord* touch) override { OnRelease(); }

private:
    void SetUpEntry(RigEntry* entry, VelmoEngine::Transform* skeleton);
    void CountPulledHandles(BoxStretchHandlesModule* handles);
};

class HandlePresetRecord : public XentraObject
{
public:
    VelmoEngine::Transform* key = nullptr;
    int32_t presetId = 0;
    int32_t side = 0;
    VelmoEngine::Transform* effectPoint = nullptr;
};

class StretchHandle : public XentraObject
{
public:
    BoxStretchHandlesModule* module = nullptr;
    RigEntry* entry = nullptr;
    VelmoEngine::Transform* transform = nullptr;
    XentraListRef<TouchRecord*> touches;
    VelmoEngine::Vector3 offset = {};
    VelmoEngine::Vector3 velocity = {};
    float stiffness = 400.0f;
    float damping = 10.0f;
    float grabBlend = 0.0f;
    float wobblePhase = 0.0f;
    float pullScale = 1.0f;
    int32_t presetId = 0;
    int32_t side = 0;

    static StretchHandle* New(BoxStretchHandlesModule* module, RigEntry* entry);
    bool IsHeld();
    bool Holds(TouchRecord* touch);
    bool IsNear(float x, float y);
    bool HitTest(TouchRecord* touch);
    void OnTouchBegan(TouchRecord* touch);
    void OnTouchMoved(TouchRecord* touch);
    void OnTouchEnded(TouchRecord* touch);
    void Step();
    float LastGrabTime();
    VelmoEngine::Transform* GetTransform() { return transform; }
};

class BoxStretchHandlesModule : public CreatureModule
{
public:
    VelmoEngine::Transform* handleKey1 = nullptr;
    VelmoEngine::Transform* handleKey2 = nullptr;
    VelmoEngine::Transform* handleKey3 = nullptr;
    VelmoEngine::Transform* handleKey4 = nullptr;
    XentraArrayRef<HandlePresetRecord*> presetRecords;
    VelmoEngine::AnimationCurve* pullLimitCurve = nullptr;
    VelmoEngine::AnimationCurve* wobbleCurve = nullptr;
    VelmoEngine::AnimationCurve* wobbleRateCurve = nullptr;
    float stretchThreshold = 0.0f;
    VelmoEngine::AnimationCurve* burstIntervalCurve = nullptr;
    StretchHandle* handle1 = nullptr;
    StretchHandle* handle2 = nullptr;
    StretchHandle* handle3 = nullptr;
    XentraArrayRef<StretchHandle*> handles;
    float activeSince = 0.0f;
    StretchHandle* activeHandle = nullptr;
    float burstCountdown = 0.0f;

    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnTouchBegan(TouchRecord* touch) override;
    void OnTouchMoved(TouchRecord* touch) override;
    void OnTouchEnded(TouchRecord* touch) override;
    bool IsAnyHeld();
    bool IsMultiHeld();
    bool IsHandle1Held();
    bool IsHandle2Held();
    bool IsHandle3Held();
    bool AnyHandleHit(TouchRecord* touch);
    bool AnyHandleHolds(TouchRecord* touch);
    HandlePresetRecord* FindPresetRecord(VelmoEngine::Transform* key);

private:
    StretchHandle* PickPresetHandle();
    void DriveEffects(StretchHandle* h);
};

class EyeFollower;

class BoxGazeModule : public CreatureModule
{
public:
    float pupilScale = 0.3f;
    XentraListRef<EyeFollower*> eyePairs;
    VelmoEngine::Transform* touchTarget = nullptr;
    float touchTargetSince = 0.0f;
    float touchTargetSeen = 0.0f;
    VelmoEngine::Vector3 interestOffset{0.0f, -0.5f, 0.0f};
    VelmoEngine::Component* interestTarget = nullptr;
    float interestSince = 0.0f;
    float interestPicked = 0.0f;
    float attentionSeen = 0.0f;

    void Ctor();
    void OnAttachHook() override { SetUpEyes(); }
    void SetUpEyes();
    void AddEyePair(VelmoEngine::Transform* eye, VelmoEngine::Transform* pupil);
    void OnUpdate2Hook() override;
    bool GetLookTarget(VelmoEngine::Vector3* target);
    void UpdateEyes(bool hasTarget, VelmoEngine::Vector3 target);
    static bool NoTarget(VelmoEngine::Vector3* target);
    VelmoEngine::Component* PickRandomCreature();
    bool TouchTarget(VelmoEngine::Vector3* target);
    bool InterestTarget(VelmoEngine::Vector3* target);

private:
    bool AttentionActive();
};

void RegisterBoxRigClasses(XentraImage* image);
} // namespace Game
