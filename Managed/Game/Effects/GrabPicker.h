#pragma once
// A finger's grab on a surface that pushes things, impact sounds and a
// spinner.
//
// GrabPicker: a touch that begins on the grab surface is claimed; the
// follower and the push sphere's kinematic body jump to the touched point
// and follow the finger, and the push sphere grows to 0.13 under it so the
// picker's items (rigid bodies) are pushed aside. A finger that moves more
// than a growing share of the screen (0 at the grab, 0.25 from 0.25 s on)
// is handed to the room's swipe navigator. Every fixed step the items get
// a small extra downward force.
//
// ImpactSoundPlayer plays its set's impact sound at half volume from a
// relative speed of 10 (linear below); ImpactForwarder hands an object's
// collisions to it. SpinnerModule turns a transform by a fixed angle per
// step (no frame time); SpinnerHost carries one and steps it every frame.
// PooledSpawnerInstance is the framework's pooled prop spawner of plain
// pooled props (the meadow's pebbles).
//
// Registered with the arrival room (the sound set type is the elevator's).

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/Game/Framework/PooledPropSpawner.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Collider;
class Collision;
class Rigidbody;
class SphereCollider;
} // namespace VelmoEngine

namespace Game
{
class GrabPicker;
class RoomAudioSet;

// An object the picker pushes: its rigid body and the picker it belongs to.
class PickerItem : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Rigidbody* body = nullptr;
    GrabPicker* picker = nullptr;
};

class GrabPicker : public ModularBehaviour
{
public:
    XentraArrayRef<PickerItem*> items;
    VelmoEngine::Collider* grabSurface = nullptr;
    VelmoEngine::Transform* follower = nullptr;
    VelmoEngine::SphereCollider* pushSphere = nullptr;
    TouchRecord* heldTouch = nullptr;
    VelmoEngine::Rigidbody* pushBody = nullptr;
    VelmoEngine::Vector3 grabPoint = {};
    float holdTime = 0.0f;

    static constexpr float kMaxRadius = 0.13f;

    void Start();
    void OnBeginHook() override;
    void RegisterTouches();
    void HandleTouches(XentraList* touches);
    bool HitTest(TouchRecord* touch);
    void Grab(TouchRecord* touch);
    void Drag(TouchRecord* touch);
    void Release();
    void PhysicsStep();
    // The share of the screen a held finger may move before it becomes a swipe.
    static float SwipeThreshold(float heldSeconds);

private:
    bool HitPoint(TouchRecord* touch, VelmoEngine::Vector3& point);
};

class ImpactSoundPlayer : public ModularBehaviour
{
public:
    RoomAudioSet* soundSet = nullptr;

    void PlayImpact(VelmoEngine::Collision* collision);
    void SetSoundSet(RoomAudioSet* set) { soundSet = set; }
    static float ImpactVolume(float relativeSpeed);
};

class ImpactForwarder : public ModularBehaviour
{
public:
    ImpactSoundPlayer* player = nullptr;

    void OnCollisionEnter(VelmoEngine::Collision* collision);
};

class SpinnerModule : public BehaviourModule
{
public:
    VelmoEngine::Transform* spun = nullptr;
    float stepAngle = 100.0f;

    void OnUpdateHook() override { BehaviourModule::OnUpdateHook(); Step(); }
    void Step();
};

class SpinnerHost : public ModularBehaviour
{
public:
    SpinnerModule* spinner = nullptr;

    void OnBeginHook() override;
};

// No constructor of its own: the runtime runs the spawner's.
class PooledSpawnerInstance : public PooledPropSpawner<PooledProp>
{
};

class EmptyModularBehaviour : public ModularBehaviour
{
};

class MarkerRecord : public XentraObject
{
};

void RegisterGrabPickerClasses(XentraImage* image);
} // namespace Game
