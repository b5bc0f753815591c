/*
 * Keeps a car on offer in a box and brings out a new one after the last is taken. The deferred
 * start measures the template car and the door, then hangs the first car on the hold joint. From
 * then on the joint's connected body tells whether the box is full. Once it is gone, state 1 opens
 * the door and brings out the next car, state 2 closes the door, and state 0 waits. The start has
 * to finish before updates do any work, since the door poses and the lid's rest position come from
 * it.
 */
#include "Managed/Game/RouteRoom/CarDispenser.h"

#include <cstdio>
#include <limits>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameRoot.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/LevelLoader.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/RouteRoom/PathCars.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Random;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

// ---- ClipWithSoundBehaviour ---------------------------------------------------------

void ClipWithSoundBehaviour::PlayClip()
{
    // A missing loader counts as not loading. During a load just the sound is held back; the
    // animation still plays.
    LevelLoader* loader = SingletonGetInstance<LevelLoader>();
    const bool loading = Object::op_Implicit(loader) && loader->IsLoading();
    if (sound && !loading)
        SoundPlayAtWorldPosition(sound, Transform::Of(this)->get_position(), -1.0f, -1.0f);
    if (Object::op_Implicit(clipAnimation) && Object::op_Implicit(clip))
        clipAnimation->PlayName(clip->get_name());
}

// ---- CarDispenser -------------------------------------------------------------------

// After the manager's pools and the template cars stand.
void CarDispenser::OnDeferredStartHook()
{
    ModularBehaviour::OnDeferredStartHook();
    manager = Required(SingletonGetInstance<PathCarManager>());
    door = Transform::Of(Required(pointer));
    doorRestRotation = door->get_localRotation();
    // The template is found by the box's id and must exist, since each later car is spawned from
    // it.
    templateCar = Required(PathCarManager::FindTemplateCar(templateId));
    Transform* templateTransform = Transform::Of(templateCar);
    // Measured in the door's space while the door is still at rest, so that BringOutCar can place
    // a car in the same spot relative to the door wherever the door then stands. The rotation is
    // kept in world space.
    templateLocalPosition = door->InverseTransformPoint(templateTransform->get_position());
    templateRotation = templateTransform->get_rotation();
    doorRestPosition = door->get_localPosition();
    // The door opens by 0.9 along its parent's negative z axis: a rest z of 0.4 becomes -0.5.
    doorOpenPosition = doorRestPosition + Vector3{0.0f, 0.0f, -0.9f};
    // The motion lasts as long as the curve has keys. Without a curve it is zero, which StepDoor
    // handles as already complete.
    doorDuration = doorCurve ? CurveGetEndTime(doorCurve) : 0.0f;
    // No load can break the joint, so a car does not tear loose by force; ReleaseCar lets go by
    // clearing the connected body.
    Required(holdJoint)->set_breakForce(std::numeric_limits<float>::infinity());
    // The template's pose has been read by now, so it can be switched off and serve purely as the
    // source for SpawnCar.
    templateCar->get_gameObject()->SetActive(false);
    // BringOutCar leaves the car's collisions off until a door has closed behind it. No door moves
    // for this first car, so they are switched on directly.
    BringOutCar();
    EnableCarCollisions();
    if (Object::op_Implicit(lid))
    {
        // Must be read before PlaceLid, which adds its offset to this position. Progress 1 on the
        // closing curve puts the lid where a finished closing leaves it.
        lidRestPosition = lid->get_localPosition();
        PlaceLid(closeOffsetCurve, 1.0f);
    }
}

void CarDispenser::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    // The manager is set in the deferred start, so updates before that do nothing and cannot touch
    // an unset door.
    if (manager)
        UpdateDispenser(Time::get_deltaTime());
}

void CarDispenser::BringOutCar()
{
    offeredCar = Required(manager)->SpawnCar(templateCar);
    char line[112];
    // The buffer is fixed, and snprintf cuts a longer line short instead of writing past it.
    std::snprintf(line, sizeof line, "CarDispenser: box %d brings out car %d at %.2f s (spawn %d), %d cars out", templateId, templateCar->id,
                  Time::get_time(), manager->spawnCount, manager->CarsOut());
    VelmoEngine::Debug::Log(line, this);
    // Uses the door's present pose: after an opening the car appears at the template's spot
    // shifted along with the open door. It is placed and switched on before OnSpawned runs.
    Transform::Of(offeredCar)->SetPositionAndRotation(door->TransformPoint(templateLocalPosition), templateRotation);
    offeredCar->get_gameObject()->SetActive(true);
    offeredCar->OnSpawned();
    offeredCar->dispenser = this;
    pointer->target = Transform::Of(offeredCar);
    VelmoEngine::Rigidbody* body = Required(offeredCar->carBody);
    // Connecting the body marks the box as full for StepWaiting, ReleaseCar and AddSpin.
    // EnableCarCollisions also finds the car through this joint.
    holdJoint->set_connectedBody(body);
    body->set_detectCollisions(false);
}

void CarDispenser::ReleaseCar()
{
    // A second call finds no body and returns, so it cannot restart the door's motion.
    if (!Object::op_Implicit(holdJoint->get_connectedBody()))
        return;
    holdJoint->set_connectedBody(nullptr);
    SetState(1);
}

// State and timer change together because StepDoor reads the timer as time spent in the current
// state. Writing the state alone would start a motion partway through.
void CarDispenser::SetState(int32_t value)
{
    dispenserState = value;
    stateTimer = 0.0f;
}

void CarDispenser::SpinRandom(float amount)
{
    // A car is spun at random just while the box waits, not while its door moves.
    if (dispenserState != 0)
        return;
    const float sign = RandomSignBiased();
    // An amount of 0.5 gives a spin between 0.5 and 1.5 in size, in either direction.
    AddSpin(sign * Random::Range(1.0f, 3.0f) * amount);
}

void CarDispenser::AddSpin(float amount)
{
    VelmoEngine::Rigidbody* body = holdJoint->get_connectedBody();
    if (!Object::op_Implicit(body))
        return;
    // Added to the spin the car already has, about its own forward axis, so repeated calls build
    // up. Unlike SpinRandom this works in any state, as long as a car is held.
    body->set_angularVelocity(body->get_angularVelocity() + Transform::Of(body)->get_forward() * amount);
}

void CarDispenser::EnableCarCollisions()
{
    if (VelmoEngine::Rigidbody* body = holdJoint->get_connectedBody(); Object::op_Implicit(body))
        body->set_detectCollisions(true);
}

void CarDispenser::UpdateDispenser(float dt)
{
    // Advanced before the step, so the first step of a state already sees one frame of time.
    stateTimer += dt;
    switch (dispenserState)
    {
    // The states run 0, 1, 2 and back to 0. The two door steps swap their end poses, so closing
    // starts exactly where opening ended, with the door tilted by 2 degrees.
    case 0: StepWaiting(); break;
    case 1: StepDoor(doorRestPosition, doorOpenPosition, 0.0f, 2.0f, openOffsetCurve); break;
    case 2: StepDoor(doorOpenPosition, doorRestPosition, 2.0f, 0.0f, closeOffsetCurve); break;
    default: break;
    }
    // Comes after the step, so a car brought out in this frame already steers the pointer's
    // turning part. With no car held, that part keeps its last rotation.
    if (VelmoEngine::Rigidbody* body = holdJoint->get_connectedBody(); Object::op_Implicit(body) && Object::op_Implicit(pointer->turning))
    {
        Transform* held = Transform::Of(body);
        pointer->turning->set_rotation(Quaternion::LookRotation(held->get_forward(), held->get_up()));
    }
}

void CarDispenser::StepWaiting()
{
    // Catches a joint that has lost its car without ReleaseCar, for instance because the car was
    // destroyed.
    if (!Object::op_Implicit(holdJoint->get_connectedBody()))
        SetState(1);
}

// Opening and closing are one motion run either way; at its end an opening
// brings out the next car and a closing waits with the car's collisions on.
void CarDispenser::StepDoor(Vector3 from, Vector3 to, float fromAngle, float toAngle, Vector2Curve* lidCurve)
{
    const float c = CurveEvaluate(doorCurve, stateTimer);
    // Unclamped, so a curve that overshoots carries the door past its end: at 1.1 the opening
    // reaches 0.99 instead of 0.9.
    door->set_localPosition(Vector3::LerpUnclamped(from, to, c));
    door->set_localRotation(doorRestRotation * Quaternion::AngleAxis(Mathf::Lerp(fromAngle, toAngle, c), Vector3::forwardVector));
    // The lid takes progress, not seconds: 0.25 s into a motion of 0.5 s is 0.5. A motion of no
    // length counts as complete, which also avoids dividing by zero.
    PlaceLid(lidCurve, doorDuration > 0.0f ? stateTimer / doorDuration : 1.0f);
    // Tested after the pose is set, so the frame that passes the end still places the door and lid
    // for that time.
    if (stateTimer <= doorDuration)
        return;
    if (dispenserState == 1)
    {
        // Has to happen while the door stands open, because the car is placed relative to it. The
        // closing starts afterwards with a fresh timer.
        BringOutCar();
        SetState(2);
        return;
    }
    SetState(0);
    EnableCarCollisions();
}

void CarDispenser::PlaceLid(Vector2Curve* lidCurve, float t)
{
    // The lid is optional, and so is each of its curves; without one the lid stays where it was.
    if (!Object::op_Implicit(lid) || !lidCurve)
        return;
    // The door's progress is the curve's own time: a lid curve shorter than
    // the door's motion has the lid in place before the door is.
    const VelmoEngine::Vector2 v = lidCurve->Evaluate(t, 1.0f);
    // The curve's x moves the lid along z and its y along y: a value of (0.3, 0.1) gives the
    // offset (0, 0.1, 0.3). It is added to the rest position, so offsets do not pile up from frame
    // to frame.
    lid->set_localPosition(lidRestPosition + Vector3{0.0f, v.y, v.x});
}

void RegisterCarDispenserClasses(XentraImage* image)
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<ClipWithSoundBehaviour, ModularBehaviour>(image, "", "ClipWithSoundBehaviour")
        .Field("clipAnimation", &ClipWithSoundBehaviour::clipAnimation)
        .Field("clip", &ClipWithSoundBehaviour::clip)
        .Field("sound", &ClipWithSoundBehaviour::sound)
        .Method("PlayClip", &ClipWithSoundBehaviour::PlayClip);
    XentraClassBuilder<DispenserPointer, VelmoEngine::MonoBehaviour>(image, "", "DispenserPointer")
        .Field("target", &DispenserPointer::target)
        .Field("turning", &DispenserPointer::turning);
    // Registered after ClipWithSoundBehaviour, its base. Fields marked as state are measured or
    // set while running, while the joint, pointer, lid, curves and template id are set up with the
    // level.
    XentraClassBuilder<CarDispenser, ClipWithSoundBehaviour>(image, "", "CarDispenser")
        .Field("holdJoint", &CarDispenser::holdJoint)
        .Field("offeredCar", &CarDispenser::offeredCar, state)
        .Field("pointer", &CarDispenser::pointer)
        .Field("lid", &CarDispenser::lid)
        .Field("manager", &CarDispenser::manager, state)
        .Field("door", &CarDispenser::door, state)
        .Field("doorCurve", &CarDispenser::doorCurve)
        .Field("closeOffsetCurve", &CarDispenser::closeOffsetCurve)
        .Field("openOffsetCurve", &CarDispenser::openOffsetCurve)
        .Field("templateId", &CarDispenser::templateId)
        .Field("dispenserState", &CarDispenser::dispenserState, state)
        .Field("stateTimer", &CarDispenser::stateTimer, state)
        .Field("doorRestPosition", &CarDispenser::doorRestPosition, state)
        .Field("doorOpenPosition", &CarDispenser::doorOpenPosition, state)
        .Field("doorRestRotation", &CarDispenser::doorRestRotation, state)
        .Field("doorDuration", &CarDispenser::doorDuration, state)
        .Field("templateLocalPosition", &CarDispenser::templateLocalPosition, state)
        .Field("templateRotation", &CarDispenser::templateRotation, state)
        .Field("templateCar", &CarDispenser::templateCar, state)
        .Field("lidRestPosition", &CarDispenser::lidRestPosition, state)
        .Method("OnDeferredStartHook", &CarDispenser::OnDeferredStartHook, slot)
        .Method("OnUpdateHook", &CarDispenser::OnUpdateHook, slot)
        .Method("BringOutCar", &CarDispenser::BringOutCar)
        .Method("ReleaseCar", &CarDispenser::ReleaseCar)
        .Method("SetState", &CarDispenser::SetState)
        .Method("SpinRandom", &CarDispenser::SpinRandom)
        .Method("AddSpin", &CarDispenser::AddSpin)
        .Method("EnableCarCollisions", &CarDispenser::EnableCarCollisions);
}
} // namespace Game
