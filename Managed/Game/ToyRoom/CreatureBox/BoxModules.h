#pragma once
// The creature box's touch and material modules.
//
// BoxTouchModule is how the box gets its touches: while the box takes
// touches it adopts every new unclaimed one and forwards its begin, moves
// and end to the box's listeners (newest first). Each call it also puts
// every finger on the box's plane and keeps their centre, which pokes the
// box's material while fingers are held. A quick upward flick that no
// listener claimed advances the room's mechanism.
//
// BoxGrabHandlesModule lets fingers pull the box by several points: a
// finger that lands on the box takes the nearest free handle, whose target
// joint then follows it until it lifts. Each frame every handle measures
// its offset from rest and how that changed; the box's other modules lean,
// look and keep clear by them.
//
// BoxMaterialModule makes the box's skin glow where it is poked: a point
// chases the poke on a damped spring and a pulse swells while pokes keep
// coming and decays after them; the shader gets the point in the box's
// space with the pulse as its w. As a listener it swaps the materials of
// slimes going into the box (or hides their parts) and swaps them back as
// they come out. It also says whether the mechanism lets the box's swarm
// move.

#include <cstdint>

#include "Managed/Game/ToyRoom/CreatureBox/CreatureBox.h"
#include "Managed/VelmoEngine/ValueTypes.h"

class XentraList;

namespace VelmoEngine
{
class AnimationCurve;
class Component;
class Material;
class Renderer;
class TargetJoint2D;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class BoxTouchModule : public CreatureModule
{
public:
    static constexpr int32_t kPointCapacity = 20;

    XentraListRef<TouchRecord*> heldTouches;
    XentraArrayRef<VelmoEngine::Vector3> touchPoints;
    VelmoEngine::Vector3 touchCentre = {};
    float touchBlend = 0.0f;
    VelmoEngine::Plane boxPlane = {};
    bool beganClaimed = false;

    VelmoEngine::Vector3 get_TouchCentre() { return touchCentre; }
    void set_TouchCentre(VelmoEngine::Vector3 value) { touchCentre = value; }
    float get_TouchBlend() { return touchBlend; }
    void set_TouchBlend(float value) { touchBlend = value; }

    void OnBeginHook() override;
    void OnUpdateHook() override;
    bool HasTouches();
    void OnTouches(XentraList* touchList);
    void NotifyTapped(TouchRecord* touch);
    static bool CheckFlick(TouchRecord* touch);
};

class GrabHandle : public XentraObject
{
public:
    VelmoEngine::Transform* transform = nullptr;
    VelmoEngine::Vector3 restPosition = {};
    VelmoEngine::Vector3 position = {};
    VelmoEngine::TargetJoint2D* joint = nullptr;
    TouchRecord* touch = nullptr;
    float grabTime = 0.0f;
    VelmoEngine::Vector3 lastOffset = {};
    VelmoEngine::Vector3 motion = {};
    float motionSize = 0.0f;

    static GrabHandle* New(VelmoEngine::Transform* t);
    VelmoEngine::Vector3 GetOffset();
    VelmoEngine::Vector3 GetMotion() { return motion; }
    float GetMotionSize() { return motionSize; }
    bool IsHeld() { return touch != nullptr; }
    void Track();
    void FollowTouch();
    void Grab(TouchRecord* record);
    void Release();
};

class BoxGrabHandlesModule : public CreatureModule
{
public:
    XentraArrayRef<VelmoEngine::Transform*> handleTransforms;
    XentraArrayRef<GrabHandle*> handles;

    void OnAttachHook() override;
    void OnBeginHook() override;
    void OnUpdateHook() override;
    // The joints follow the fingers in the second step, after every
    // module's first.
    void OnUpdate2Hook() override { DriveJoints(); }
    void DriveJoints();
    void OnTouchBegan(TouchRecord* touch) override;
    void OnTouchEnded(TouchRecord* touch) override;
    XentraArrayRef<GrabHandle*> GetHandles() { return handles; }
    GrabHandle* GetLeadHandle();
    VelmoEngine::Transform* GetLeadHandleTransform();
    VelmoEngine::Vector3 GetMeanMotion();
    VelmoEngine::Vector3 GetMeanOffset();
    VelmoEngine::Vector3 GetGrabPoint();
    GrabHandle* FindNearestFreeHandle(TouchRecord* touch);
};

class BoxMaterialSwap : public XentraObject
{
public:
    VelmoEngine::Material* source = nullptr;
    VelmoEngine::Material* replacement = nullptr;
};

class BoxMaterialSwapEntry : public XentraObject
{
public:
    VelmoEngine::Component* swapCreature = nullptr;
    XentraListRef<VelmoEngine::Renderer*> renderers;
    XentraListRef<BoxMaterialSwap*> swaps;
};

class BoxMaterialModule : public CreatureModule
{
public:
    // The box shader's chase point (xyz in the box's space, w the pulse).
    static const char* const kVectorProperty;

    VelmoEngine::Renderer* boxRenderer = nullptr;
    XentraListRef<BoxMaterialSwap*> materialSwaps;
    VelmoEngine::AnimationCurve* reachCurve = nullptr;
    VelmoEngine::AnimationCurve* pulseCurve = nullptr;
    VelmoEngine::AnimationCurve* decayCurve = nullptr;
    VelmoEngine::Material* boxMaterial = nullptr;
    int32_t vectorPropertyId = 0;
    VelmoEngine::Vector3 chasePoint = {};
    float amplitude = 0.0f;
    VelmoEngine::Vector3 targetPoint = {};
    bool poked = false;
    float pulseTime = 0.0f;
    float decayTime = 0.0f;
    float pulseAmplitude = 0.0f;
    float chaseAcceleration = 250.0f;
    float chaseDamping = 9.0f;
    VelmoEngine::Vector3 chaseVelocity = {};
    float maxChaseSpeed = 300.0f;
    XentraListRef<BoxMaterialSwapEntry*> swapEntries;
    LevelLinkBehaviour* levelLink = nullptr;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;
    void OnCreatureAdded(SlimeMonster* slime) override;
    void OnCreatureRemoved(SlimeMonster* slime) override;
    void Poke(float x, float y, float z);
    bool IsActive();
    void ApplySwaps(VelmoEngine::Component* creature);
    void RestoreSwaps(VelmoEngine::Component* creature);
    BoxMaterialSwapEntry* FindEntry(VelmoEngine::Component* creature);
};

void RegisterBoxModuleClasses(XentraImage* image);
} // namespace Game
