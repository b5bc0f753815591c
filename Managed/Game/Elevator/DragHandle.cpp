/*
 * Drives a lever that fingers can pull, a helper that makes it move by itself when nobody uses it,
 * and a separate sideways wiggle for another object. Touches choose a target angle for the lever,
 * and a damped spring then carries the real angle there frame by frame. The helper asks the lever
 * for its normalized angle to see whether it is in use, and starts the idle movement after a quiet
 * spell or a stray tap. The wiggle has its own timer and is played on request or at random while
 * the elevator car moves.
 */
#include "Managed/Game/Elevator/DragHandle.h"

#include <climits>
#include <cmath>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Elevator/ElevatorRoom.h"
#include "Managed/Game/Elevator/ElevatorCar.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Time;
using VelmoEngine::Vector3;

namespace
{
namespace drag_handle_local
{
// Hands back the pointer it has checked, so a call can be chained to it directly.
VelmoEngine::Transform* Required(VelmoEngine::Transform* t)
{
    if (!Object::op_Implicit(t))
        RaiseNullReference();
    return t;
}
} // namespace drag_handle_local
} // namespace

// ---- DragHandle --------------------------------------------------------------

void DragHandle::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    heldTouches = NewList<TouchRecord*>();
    // The delegate is created once and reused if the hook runs again, while the list of held
    // touches starts empty each time.
    if (!touchHandler)
        touchHandler = TouchHandlerDelegate::Create(this, "OnTouches");
    TouchInputAddHandler(touchHandler, kTouchPriority);
}

// The touch is projected to the handle's depth and compared with the nearest point of the
// collider. A finger up to 1 unit outside the collider still counts, which makes the handle easier
// to catch.
bool DragHandle::IsNearHandle(TouchRecord* touch)
{
    if (!Object::op_Implicit(handleCollider))
        RaiseNullReference();
    const Vector3 w = TouchToWorldPointAtZ(touch, drag_handle_local::Required(handle)->get_position().z);
    return Vector3::Distance(w, handleCollider->ClosestPoint(w)) < 1.0f;
}

void DragHandle::OnTouches(XentraList* list)
{
    XentraListRef<TouchRecord*> touches{list};
    for (int32_t i = 0; i < touches.Count(); ++i)
    {
        TouchRecord* t = touches.At(i);
        if (t->phase == TouchRecord::kBegan && IsNearHandle(t))
        {
            ListAdd(heldTouches, t);
            t->claimed = true;
            // Grabbing the handle stops an idle movement that is under way.
            idleTime = -1.0f;
        }
        else if (t->phase == TouchRecord::kEnded && ListContains(heldTouches, t))
        {
            // The touch must leave the list before StartIdle is called, since that does nothing
            // while a finger is held. A tap with a second finger still on the handle therefore
            // starts no idle movement.
            ListRemove(heldTouches, t);
            if (TouchIsTap(t))
                StartIdle();
        }
    }
}

void DragHandle::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    const float dt = Time::get_deltaTime();
    VelmoEngine::Transform* own = VelmoEngine::Transform::Of(this);
    if (heldTouches.Count() == 0)
    {
        const float end = CurveGetEndTime(idleCurve);
        // With no finger on the handle the target comes from the idle curve while it plays and is
        // zero otherwise, so the spring brings the lever back to the middle.
        if (idleTime >= 0.0f && idleTime < end)
        {
            idleTime += dt;
            targetAngle = CurveEvaluate(idleCurve, idleTime);
            if (idleTime >= end)
                idleTime = -1.0f;
        }
        else
            targetAngle = 0.0f;
    }
    else
    {
        // With several fingers the one held longest leads; when it lifts, the next in the list
        // takes over.
        TouchRecord* first = heldTouches.At(0);
        const Vector3 pivot = drag_handle_local::Required(handle)->get_position();
        const Vector3 d = TouchToWorldPointAtZ(first, pivot.z) - pivot;
        // Angle has no sign by itself, so the side is taken from whether the finger lies towards
        // this object's down direction (positive) or its up direction.
        const float a = Vector3::Angle(own->get_forward(), d) * Mathf::Sign(Vector3::Dot(own->get_up() * -1.0f, d));
        // Near 180 degrees a tiny movement would flip the sign and throw the lever to the other
        // side. From 150 upwards the previous target is kept.
        if (std::fabs(a) < 150.0f)
            targetAngle = ClampAngle(Mathf::Sign(a) * CurveEvaluate(angleCurve, std::fabs(a)));
    }
    // A long frame is cut to a thirtieth of a second, because the spring would overshoot wildly on
    // large steps. The lever then moves slower than real time.
    const float h = Mathf::Min(1.0f / 30.0f, dt);
    // Velocity is updated first and the angle then uses the new velocity, an order that keeps the
    // spring steadier. With spring 100, damping 10, a step of 0.02 and a target 40 degrees away, a
    // lever at rest gets velocity 80 and moves 1.6 degrees.
    angularVelocity = angularVelocity - h * angularVelocity * damping + h * (targetAngle - angle) * spring;
    angle = ClampAngle(angle + h * angularVelocity);
    // A shake of 16 cycles per second whose size depends on the current angle. It is added to the
    // shown rotation alone, so it never feeds back into the spring.
    const float wobble = CurveEvaluate(wobbleCurve, angle) * std::sin(Time::get_time() * 3.14159265f * 2.0f * 4.0f * 4.0f) * 1.5f;
    drag_handle_local::Required(handle)->set_localRotation(VelmoEngine::Quaternion::Euler(angle + wobble, 0.0f, 0.0f));
}

// The limit of 80 is also the divisor in GetNormalizedAngle; change both together, or full travel
// no longer gives 1.
float DragHandle::ClampAngle(float x) { return Mathf::Clamp(x, -80.0f, 80.0f); }

// Calling this again during the idle movement does not restart it.
void DragHandle::StartIdle()
{
    if (idleTime < 0.0f && heldTouches.Count() == 0)
        idleTime = 0.0f;
}

// Reads zero as soon as the last finger lifts, even while the lever still swings back. An idle
// movement thus never looks like use to IdleNudger. A held angle of 40 gives 0.5.
float DragHandle::GetNormalizedAngle() { return heldTouches.Count() == 0 ? 0.0f : angle / 80.0f; }

// ---- IdleNudger --------------------------------------------------------------

void IdleNudger::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    ElevatorRoomContent* room = ElevatorRoomView();
    if (!room)
        RaiseNullReference();
    handle = room->lever;
    if (!touchHandler)
        touchHandler = TouchHandlerDelegate::Create(this, "OnTouches");
    // The smallest priority value there is, as this handler claims nothing and reacts just to taps
    // that others left unclaimed.
    TouchInputAddHandler(touchHandler, INT32_MIN);
}

void IdleNudger::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    if (!Object::op_Implicit(handle))
        RaiseNullReference();
    const float now = Time::get_time();
    if (handle->GetNormalizedAngle() != 0.0f)
        lastUseTime = now;
    // After more than 20 seconds without use the lever moves by itself. The clock restarts even if
    // StartIdle declined, so the next try comes 20 seconds later.
    if (now - lastUseTime > 20.0f)
    {
        handle->StartIdle();
        lastUseTime = now;
    }
}

void IdleNudger::OnTouches(XentraList* list)
{
    XentraListRef<TouchRecord*> touches{list};
    for (int32_t i = 0; i < touches.Count(); ++i)
    {
        TouchRecord* t = touches.At(i);
        // A tap on the handle itself was claimed by DragHandle, which starts the idle movement on
        // its own.
        if (t->phase != TouchRecord::kEnded || !TouchIsTap(t) || t->claimed)
            continue;
        if (!Object::op_Implicit(handle))
            RaiseNullReference();
        handle->StartIdle();
        lastUseTime = Time::get_time();
    }
}

// ---- WiggleModule ------------------------------------------------------------

void WiggleModule::Play(int32_t wiggleSide)
{
    // A wiggle in progress is never interrupted, and the call then makes no sound either.
    if (timer >= 0.0f)
        return;
    // Sides 0 and 1 are used as given; 2 picks one of them with even odds.
    side = wiggleSide == 2 ? (VelmoEngine::Random::get_value() < 0.5f ? 1 : 0) : wiggleSide;
    timer = 0.0f;
    RoomAudioSet6* sounds = SoundBankCache::roomSet6();
    SoundPlay(sounds ? sounds->wiggleSound : nullptr, 0.0f, -1.0f, -1.0f);
}

void WiggleModule::AutoPlay()
{
    const float now = Time::get_time();
    if (timer >= 0.0f || now - lastAutoTime <= nextInterval)
        return;
    ElevatorRoomContent* room = ElevatorRoomView();
    if (!room || !Object::op_Implicit(room->car))
        RaiseNullReference();
    // Returning before lastAutoTime is written leaves the wait expired, so the test repeats each
    // frame and a wiggle can come as soon as the car is fast enough.
    if (!(room->car->GetNormalizedSpeed() > 0.1f))
        return;
    lastAutoTime = now;
    nextInterval = RandomBetween(intervalRange.x, intervalRange.y);
    // Half of the expired waits lead to a wiggle. After one the next wait is 5 seconds in place of
    // the drawn value; otherwise the drawn value stands.
    if (VelmoEngine::Random::get_value() >= 0.5f)
    {
        Play(2);
        nextInterval = 5.0f;
    }
}

// Stores world values that Update builds every pose from. If the target is moved later, capture
// again, or the next wiggle puts it back at the old place.
void WiggleModule::CaptureRest()
{
    drag_handle_local::Required(target);
    restPosition = target->get_position();
    restRotation = target->get_rotation();
}

void WiggleModule::Update()
{
    if (timer < 0.0f)
        return;
    const float end = CurveGetEndTime(positionCurve);
    // The timer may pass the end inside this block, and the test below then finishes in the same
    // frame. A curve of zero length skips the movement and goes straight to the finish.
    if (timer < end)
    {
        timer += Time::get_deltaTime();
        const float s = GetSign();
        drag_handle_local::Required(target)->set_position(restPosition + Vector3{1.0f, 0.0f, 0.0f} * (s * CurveEvaluate(positionCurve, timer) * 1.5f));
        target->set_rotation(restRotation * VelmoEngine::Quaternion::Euler(0.0f, 0.0f, s * CurveEvaluate(rollCurve, timer) * 2.0f));
    }
    if (timer >= end)
    {
        timer = -1.0f;
        // The last curve sample need not be zero, so the position is set back exactly.
        drag_handle_local::Required(target)->set_position(restPosition);
    }
}

void WiggleHost::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    // The module has to exist before the first update or play request, as both raise a null
    // reference without it.
    GetOrAddModule(wiggle);
}

void WiggleHost::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    AutoPlay();
}

void WiggleHost::PlayRandomSide()
{
    if (!wiggle)
        RaiseNullReference();
    wiggle->Play(2);
}

void WiggleHost::AutoPlay()
{
    if (!wiggle)
        RaiseNullReference();
    wiggle->AutoPlay();
}

void RegisterDragHandleClasses(XentraImage* image)
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<DragHandle, ModularBehaviour>(image, "", "DragHandle")
        .Field("handle", &DragHandle::handle)
        .Field("handleCollider", &DragHandle::handleCollider)
        .Field("angleCurve", &DragHandle::angleCurve)
        .Field("wobbleCurve", &DragHandle::wobbleCurve)
        .Field("idleCurve", &DragHandle::idleCurve)
        .Field("spring", &DragHandle::spring)
        .Field("damping", &DragHandle::damping)
        .Field("heldTouches", &DragHandle::heldTouches, state)
        .Field("targetAngle", &DragHandle::targetAngle, state)
        .Field("angle", &DragHandle::angle, state)
        .Field("angularVelocity", &DragHandle::angularVelocity, state)
        .Field("idleTime", &DragHandle::idleTime, state)
        .Field("touchHandler", &DragHandle::touchHandler, state)
        .Method("OnBeginHook", &DragHandle::OnBeginHook, slot)
        .Method("OnUpdateHook", &DragHandle::OnUpdateHook, slot)
        .Method("OnTouches", &DragHandle::OnTouches)
        .Method("IsNearHandle", &DragHandle::IsNearHandle)
        .Method("StartIdle", &DragHandle::StartIdle)
        .Method("GetNormalizedAngle", &DragHandle::GetNormalizedAngle)
        .Method("ClampAngle", &DragHandle::ClampAngle);
    XentraClassBuilder<IdleNudger, ModularBehaviour>(image, "", "IdleNudger")
        .Field("handle", &IdleNudger::handle, state)
        .Field("lastUseTime", &IdleNudger::lastUseTime, state)
        .Field("touchHandler", &IdleNudger::touchHandler, state)
        .Method("OnBeginHook", &IdleNudger::OnBeginHook, slot)
        .Method("OnUpdateHook", &IdleNudger::OnUpdateHook, slot)
        .Method("OnTouches", &IdleNudger::OnTouches);
    // Registered as serializable because WiggleHost keeps its settings in a serialized field of
    // this type.
    XentraClassBuilder<WiggleModule, BehaviourModule>(image, "", "WiggleModule", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("target", &WiggleModule::target)
        .Field("positionCurve", &WiggleModule::positionCurve)
        .Field("rollCurve", &WiggleModule::rollCurve)
        .Field("side", &WiggleModule::side, state)
        .Field("restPosition", &WiggleModule::restPosition, state)
        .Field("restRotation", &WiggleModule::restRotation, state)
        .Field("timer", &WiggleModule::timer, state)
        .Field("lastAutoTime", &WiggleModule::lastAutoTime, state)
        .Field("nextInterval", &WiggleModule::nextInterval, state)
        .Field("intervalRange", &WiggleModule::intervalRange)
        .Method("OnBeginHook", &WiggleModule::OnBeginHook, slot)
        .Method("OnUpdateHook", &WiggleModule::OnUpdateHook, slot)
        .Method("Play", &WiggleModule::Play)
        .Method("AutoPlay", &WiggleModule::AutoPlay)
        .Method("IsPlaying", &WiggleModule::IsPlaying)
        .Method("GetSign", &WiggleModule::GetSign)
        .Method("CaptureRest", &WiggleModule::CaptureRest)
        .Method("Update", &WiggleModule::Update);
    XentraClassBuilder<WiggleHost, ModularBehaviour>(image, "", "WiggleHost")
        .Field("wiggle", &WiggleHost::wiggle)
        .Method("OnInitHook", &WiggleHost::OnInitHook, slot)
        .Method("OnUpdateHook", &WiggleHost::OnUpdateHook, slot)
        .Method("PlayRandomSide", &WiggleHost::PlayRandomSide)
        .Method("AutoPlay", &WiggleHost::AutoPlay);
}
} // namespace Game
