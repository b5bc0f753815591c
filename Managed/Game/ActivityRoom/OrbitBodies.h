#pragma once
// Toys that circle things.
//
// IOrbitAnchor: what a toy can circle (a host, the toy character). It gives
// its owner (the transform a body attaches to), its centre, axis and orbit
// radius, and hears when a body attaches and detaches. Implementers are
// components of the room; bodies call them through OrbitAnchorCalls, so an
// anchor class needs no common C++ base. OrbitAnchorModule is the plain
// geometry of a fixed point, which the implementers forward to.
//
// OrbitBodyModule: a popping toy's motion. Attached, it orbits its anchor at
// a speed that creeps to +-1.2, is boosted by a tap and by a flick (a swipe
// of the holding finger across the orbit), and settles onto the anchor's
// radius; held past a tap it follows the finger over the drag surface and,
// dragged away from its orbit, lets go of the anchor; released, it attaches
// to the anchor nearest the finger. Another finger swiping across it speeds
// it up or turns it round.
//
// OrbitSpace: the room's one space of bodies. It keeps the bodies apart,
// out of its obstacles (and, while the play area shows no toy, out of the
// room's reference object) and above its floor, and holds the curves the
// bodies share.
//
// OrbitBodySpinner: spins and wobbles two parts of a toy, calmer while held.
//
// A frame of no length keeps a body's velocity (dividing by it would give
// no position at all).

#include <cstdint>

#include "Managed/Game/Framework/GenericModules.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class AnimationCurve;
class Collider;
class Transform;
}

namespace Game
{
class OrbitBodyModule;
class OrbitSpace;
class PoppingToy;
class PooledSoundSource;
class TouchRecord;

class IOrbitAnchor : public XentraObject
{
};

struct OrbitAnchorCalls
{
    // The game object's component implementing the interface, or null.
    static VelmoEngine::Component* Find(VelmoEngine::Component* onObject);
    static VelmoEngine::Component* GetOwner(VelmoEngine::Component* anchor);
    static VelmoEngine::Vector3 GetCenter(VelmoEngine::Component* anchor);
    static VelmoEngine::Vector3 GetAxis(VelmoEngine::Component* anchor);
    static float GetRadius(VelmoEngine::Component* anchor);
    static void OnBodyAttached(VelmoEngine::Component* anchor, OrbitBodyModule* body);
    static void OnBodyDetached(VelmoEngine::Component* anchor, OrbitBodyModule* body);
};

class OrbitAnchorModule : public BehaviourModule
{
public:
    VelmoEngine::Transform* anchor = nullptr;
    float radius = 0.5f;

    void Ctor() { radius = 0.5f; }
    VelmoEngine::Component* GetOwner();
    VelmoEngine::Vector3 GetCenter();
    VelmoEngine::Vector3 GetAxis();
    float GetRadius() { return radius; }
    void OnBodyAttached(OrbitBodyModule*) {}
    void OnBodyDetached(OrbitBodyModule*) {}
};

class OrbitBodyModule : public BehaviourModule
{
public:
    float radius = 0.5f;
    VelmoEngine::Transform* target = nullptr;
    VelmoEngine::Collider* collider = nullptr;
    VelmoEngine::Component* anchor = nullptr;
    VelmoEngine::Vector3 position = {};
    VelmoEngine::Vector3 lastPosition = {};
    bool attached = false;
    float dragSpring = 100.0f;
    float dragDamping = 10.0f;
    VelmoEngine::AnimationCurve* loopVolumeCurve = nullptr;
    VelmoEngine::AnimationCurve* loopPitchCurve = nullptr;
    VelmoEngine::AnimationCurve* releaseSoundCurve = nullptr;
    VelmoEngine::Transform* home = nullptr;
    OrbitSpace* space = nullptr;
    PoppingToy* toy = nullptr;
    bool active = false;
    float speed = 0.0f;
    VelmoEngine::Vector3 velocity = {};
    VelmoEngine::Vector3 dragVelocity = {};
    TouchRecord* heldTouch = nullptr;
    float grabTime = 0.0f;
    float tapTime = 0.0f;
    float tapSpeedEnd = 0.0f;
    float attachTime = 0.0f;
    float flickStrength = 0.0f;
    float releaseTime = 0.0f;
    float flickTime = 0.0f;
    float flickSpeedEnd = 0.0f;
    float relaunchTime = -1000.0f;
    float lastReleaseSoundTime = -1000.0f;
    VelmoEngine::Vector3 bounceDirection = {};
    float bounceTime = -1.0f;
    float bounceEnd = 0.0f;
    PooledSoundSource* loopHandle = nullptr;
    VelmoEngine::Vector3 up = {0.0f, 1.0f, 0.0f};
    VelmoEngine::Vector3 dragOffset = {0.0f, -0.75f, 0.0f};
    float directionSign = 0.0f;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;

    void SetActive(bool value);
    void Grab(TouchRecord* touch);
    void OnTouches(XentraList* touches);
    void Relaunch();
    void ReturnHome() { target = home; }
    void AttachTo(VelmoEngine::Transform* transform);
    bool IsHeld() { return heldTouch != nullptr; }
    bool HasTouch() { return heldTouch != nullptr; }
    bool IsAttached() { return attached; }
    bool IsActive();
    bool IsLaunchLocked();
    float GetDirectionSign();
    bool HitsCollider(TouchRecord* touch);
    float GetRadius() { return radius; }

    // The orbit's geometry: the anchor's, else the target's (radius 2).
    VelmoEngine::Vector3 Center();
    VelmoEngine::Vector3 Axis();
    float AnchorRadius();

private:
    void Detach();
    VelmoEngine::Vector3 Orbit(float dt, float now);
    VelmoEngine::Vector3 Drag(float dt, float now);
    VelmoEngine::Vector3 Bounce(VelmoEngine::Vector3 result, float dt);
    void ReleaseHeld(float now, VelmoEngine::Vector3 tangent, VelmoEngine::Vector3 here);
    void Swipe(TouchRecord* touch, VelmoEngine::Vector3 tangent);
    void UpdateLoopSound();
};

class OrbitSpace : public ModularBehaviour
{
public:
    XentraListRef<PoppingToy*> bodies;
    XentraListRef<VelmoEngine::Collider*> obstacles;
    VelmoEngine::AnimationCurve* dragDepthByX = nullptr;
    VelmoEngine::AnimationCurve* dragDepthByY = nullptr;
    VelmoEngine::AnimationCurve* settleCurve = nullptr;
    VelmoEngine::AnimationCurve* bounceCurve = nullptr;
    VelmoEngine::AnimationCurve* flickStrengthCurve = nullptr;
    VelmoEngine::AnimationCurve* flickSpeedCurve = nullptr;
    VelmoEngine::AnimationCurve* tapSpeedCurve = nullptr;
    VelmoEngine::AnimationCurve* slowDownCurve = nullptr;
    int32_t bodyLayer = 0;
    VelmoEngine::Plane dragPlane = {};
    VelmoEngine::Plane floorPlane = {};
    VelmoEngine::Collider* referenceObject = nullptr;
    XentraArrayRef<VelmoEngine::Collider*> obstacleSource;

    void OnBeginHook() override;
    void OnDeferredStartHook() override;

    float GetDirectionSignOfBodyOn(VelmoEngine::Transform* anchorTransform, OrbitBodyModule* asking);
    VelmoEngine::Component* FindNearestAnchor(TouchRecord* touch);
    VelmoEngine::Vector3 DragPoint(TouchRecord* touch);
    // The position pushed apart from the other bodies, out of the colliders
    // and above the floor; *pushed tells whether anything moved it.
    VelmoEngine::Vector3 ResolvePosition(OrbitBodyModule* body, VelmoEngine::Vector3 p, bool* pushed);
    VelmoEngine::Vector3 PushOutOfCollider(VelmoEngine::Collider* collider, OrbitBodyModule* body, VelmoEngine::Vector3 p,
                                           VelmoEngine::Vector3 from, bool* pushed);
};

class OrbitBodySpinner : public ModularBehaviour
{
public:
    VelmoEngine::Transform* partA = nullptr;
    VelmoEngine::Transform* partB = nullptr;
    VelmoEngine::AnimationCurve* wobbleCurveB = nullptr;
    VelmoEngine::AnimationCurve* wobbleCurveA = nullptr;
    VelmoEngine::AnimationCurve* bobCurve = nullptr;
    PoppingToy* toy = nullptr;
    float speedB = 0.0f;
    float speedA = 0.0f;
    float angleB = 0.0f;
    float angleA = 0.0f;
    float tiltA = 0.0f;
    float tiltB = 0.0f;

    void OnBeginHook() override;
    void OnUpdateHook() override;
};

// The room content's orbit space, or null.
OrbitSpace* OrbitSpaceOfRoom();

void RegisterOrbitAnchorInterface(XentraImage* image);
void RegisterOrbitBodyClasses(XentraImage* image);
} // namespace Game
