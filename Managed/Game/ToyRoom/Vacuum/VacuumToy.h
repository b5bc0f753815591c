#pragma once
// The toy room's hand-held vacuum cleaner. Its nozzle is a toy: a finger
// takes it and the vacuum runs in its mode, 1 sucking, 2 blowing, its power
// ramping to +1 or -1 over `rampTime` and coasting back to 0 once let go.
// Sucking pulls loose bodies in front of the nozzle toward it (each body
// in between halves the pull) and catches a slime that comes nearer than
// `grabDistance`: the slime is drawn into the nozzle in 0.2 s, its own held
// handler (or the dissolve module) runs its suction, and when its object
// goes inactive it is stored in the creature box while a bulge runs up
// the hose. Blowing pushes bodies away (off the wall hit point when the
// stream meets a wall), drives the room's air effectors and, in mode 2,
// shoots the boxed slimes out of the nozzle one at a time; a tap with
// slimes in the box blows exactly one out and switches off.
//
// IVacuumHeldHandler (UpdateHeld(nozzle point, nozzle forward)) animates a
// held object; IVacuumTarget (CanBeVacuumed()) lets an object refuse the
// suction.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class AreaEffector2D;
class Collider2D;
class Component;
} // namespace VelmoEngine

namespace Game
{
class AirZoneBoard;
class CreatureBox;
class HoseBulge;
class PooledSoundSource;
class TouchDragController;
class Toy;
class VacuumDissolveModule;
class VacuumHoseModule;
class VacuumParticleModule;

class IVacuumHeldHandler : public XentraObject
{
};

class IVacuumTarget : public XentraObject
{
};

// Calls on objects implementing the two interfaces, by their managed
// methods (a component of a creature or the vacuum's dissolve module).
struct VacuumInterfaceCalls
{
    // The game object's component implementing the interface, or null.
    static VelmoEngine::Component* FindHeldHandler(VelmoEngine::Component* onObject);
    static VelmoEngine::Component* FindTarget(VelmoEngine::Component* onObject);
    static void UpdateHeld(XentraObject* handler, VelmoEngine::Vector3 nozzlePoint, VelmoEngine::Vector3 nozzleForward);
    static bool CanBeVacuumed(XentraObject* target);
};

class VacuumToy : public ModularBehaviour
{
public:
    VelmoEngine::Transform* pivot = nullptr;
    VelmoEngine::Transform* nozzle = nullptr;
    Toy* toy = nullptr;
    int32_t mode = 0;
    VelmoEngine::LayerMask suctionMask = {0};
    VelmoEngine::LayerMask wallMask = {0};
    float forceStrength = 3000.0f;
    float range = 4.0f;
    VelmoEngine::AnimationCurve* distanceFalloff = nullptr;
    VelmoEngine::AnimationCurve* angleFalloff = nullptr;
    VelmoEngine::AnimationCurve* powerCurve = nullptr;
    float rampTime = 1.0f;
    float grabDistance = 0.25f;
    float holdFactor = 0.5f;
    VelmoEngine::Collider2D* ignoredCollider = nullptr;
    VelmoEngine::AnimationCurve* storeBulgeCurve = nullptr;
    XentraArrayRef<VelmoEngine::AreaEffector2D*> effectors;
    float effectorForce = 3000.0f;
    VelmoEngine::AnimationCurve* ejectCurve = nullptr;
    float ejectTimer = 0.0f;
    float ejectDelayMin = 0.0f;
    float ejectDelayMax = 0.0f;
    float shootImpulse = 300.0f;
    float recoilImpulse = 300.0f;
    VacuumHoseModule* hoseModule = nullptr;
    VacuumDissolveModule* dissolveModule = nullptr;
    VacuumParticleModule* particleModule = nullptr;
    VelmoEngine::Transform* head = nullptr;
    VelmoEngine::Rigidbody2D* body = nullptr;
    VelmoEngine::AnchoredJoint2D* joint = nullptr;
    XentraArrayRef<VelmoEngine::Collider2D*> hits;
    XentraArrayRef<VelmoEngine::RaycastHit2D> rayHits;
    bool isOn = false;
    int32_t currentMode = 0;
    float power = 0.0f;
    VelmoEngine::Collider2D* held = nullptr;
    float heldSize = 0.0f;
    XentraObject* heldHandler = nullptr;
    float reelTimer = 0.0f;
    VelmoEngine::Vector3 heldStartPosition{};
    VelmoEngine::Quaternion heldStartRotation{0.0f, 0.0f, 0.0f, 0.0f};
    float ejectWait = 0.5f;
    HoseBulge* currentBulge = nullptr;
    bool effectorsActive = false;
    float heightFactor = 0.0f;
    float streamAngle = 90.0f;
    VelmoEngine::ContactFilter2D suctionFilter = {};
    VelmoEngine::ContactFilter2D wallFilter = {};
    CreatureBox* creatureBox = nullptr;
    AirZoneBoard* airZones = nullptr;
    PooledSoundSource* loopSound = nullptr;
    bool ejectOnce = false;
    bool touchHeld = false;
    float stampTime = -100000.0f;

    void Ctor();
    void OnInitHook() override;
    void OnBeginHook() override;
    void OnDeferredStartHook() override;
    // The presentation runs with the frame's first step, the physics with
    // its second.
    void OnUpdateHook() override { UpdatePresentation(); }
    void OnUpdate2Hook() override { UpdatePhysics(); }

    bool IsOn() { return isOn; }
    float GetPower() { return power; }
    float GetPowerLevel();
    bool IsHolding();
    float GetHoldFactor() { return IsHolding() ? holdFactor : 1.0f; }
    int32_t GetToyId();
    bool AreEffectorsActive() { return effectorsActive; }
    float GetStreamAngle() { return streamAngle; }
    float GetHeightFactor() { return heightFactor; }
    float GetStampTime() { return stampTime; }
    VelmoEngine::Vector3 OffsetAlongNozzle(VelmoEngine::Vector3 point);
    bool IsCameraAtFirstStation();
    static float ObstacleFactor(int32_t obstacles);

    void OnGrabbed(TouchDragController* handler);
    void OnReleased(TouchDragController* handler);
    // The drag listener's calls from the nozzle's spring drag.
    void DragBegan(TouchDragController* handler, VelmoEngine::Vector3 point) { OnGrabbed(handler); }
    void DragMoved(TouchDragController* handler, VelmoEngine::Vector3 point) {}
    void DragEnded(TouchDragController* handler, VelmoEngine::Vector3 point) { OnReleased(handler); }

    void UpdatePresentation();
    void UpdatePhysics();
    void UpdateLoopSound();
    void UpdateOrientation();
    void RampPower();
    void SuctionPass();
    void BlowPass();
    void Drop();
    void StampTime();

    void Grab(VelmoEngine::Collider2D* c);
    void ReelIn();
    void StepHeld();
    void Release(bool shoot);
    void StepEject();
    static void PlayPickUpSound(VelmoEngine::Collider2D* c);
    static void PlayEjectSound(VelmoEngine::Collider2D* c);

private:
    int32_t ObstaclesAlong(VelmoEngine::Collider2D* c, VelmoEngine::Vector2 direction, float distance);
    void DirectPush(VelmoEngine::Collider2D* c, VelmoEngine::Rigidbody2D* rb, VelmoEngine::Vector3 P, VelmoEngine::Vector3 F, float scale);
    void DeflectedPush(VelmoEngine::Collider2D* c, VelmoEngine::Rigidbody2D* rb, VelmoEngine::Vector3 W, VelmoEngine::Vector3 F, float scale);
};

// The interfaces and the class first, the modules and fields once every
// class they name stands.
void DeclareVacuumClasses(XentraImage* image);
void RegisterVacuumToyClasses(XentraImage* image);
} // namespace Game
