/*
 * Moves toys around anchors in the activity room and lets a finger tap, flick, drag or swipe them.
 * Touch handling changes the speed or starts a timer, and a drag changes its state each frame; the
 * next update reads these to choose between orbiting and dragging, adds a bounce and writes the
 * transform. Proposed positions pass through the shared space, which pushes them out of other
 * bodies, obstacles and the floor. Anchors are reached through an interface called by method name,
 * so code and registration must agree on the strings. The interface has to be registered before
 * the body classes, because that step creates the body's class entry.
 */
#include "Managed/Game/ActivityRoom/InterfaceCalls.h"
#include "Managed/Game/ActivityRoom/OrbitBodies.h"

#include <algorithm>
#include <cmath>

#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/ActivityRoom/ToyActivity.h"
#include "Managed/Game/ActivityRoom/ToyPlay.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Collider;
using VelmoEngine::Component;
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::RaycastHit;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
namespace orbit_bodies_local
{
float Dt() { return VelmoEngine::Time::get_deltaTime(); }
float Now() { return VelmoEngine::Time::get_time(); }
// A missing curve fails in Required, so callers with optional curves test the pointer first.
float Sample(VelmoEngine::AnimationCurve* curve, float t) { return VelmoEngine::CurveMembers::Evaluate(Required(curve), t); }
// Asks the engine's own bool conversion instead of comparing the pointer, and accepts null.
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace orbit_bodies_local
// Callers pass the whole travel vector as direction and give its length to the cast separately.
VelmoEngine::Ray MakeRay(Vector3 origin, Vector3 direction)
{
    VelmoEngine::Ray ray{};
    ray.Ctor(origin, direction);
    return ray;
}
} // namespace

// ---- the anchor interface ----------------------------------------------------------------

Component* OrbitAnchorCalls::Find(Component* onObject)
{
    // The search covers the whole game object, not just the component passed in. A null result is
    // normal: the body then orbits the bare transform with the default radius.
    if (!orbit_bodies_local::Alive(onObject))
        return nullptr;
    return VelmoEngine::Generic::FirstComponentImplementing<IOrbitAnchor>(onObject->get_gameObject());
}

// These wrappers find the method by its string at run time, so the compiler can't catch a
// mismatch. Renaming one means changing the string here and in both registration functions below.
Component* OrbitAnchorCalls::GetOwner(Component* anchor) { return static_cast<Component*>(CallByName(anchor, "GetOwner", 0, nullptr)); }
Vector3 OrbitAnchorCalls::GetCenter(Component* anchor) { return CallValueByName<Vector3>(anchor, "GetCenter"); }
Vector3 OrbitAnchorCalls::GetAxis(Component* anchor) { return CallValueByName<Vector3>(anchor, "GetAxis"); }
float OrbitAnchorCalls::GetRadius(Component* anchor) { return CallValueByName<float>(anchor, "GetRadius"); }
void OrbitAnchorCalls::OnBodyAttached(Component* anchor, OrbitBodyModule* body)
{
    // The body is a reference, so its pointer goes into the argument array directly, not the
    // address of a variable holding it.
    void* args[1] = {body};
    CallByName(anchor, "OnBodyAttached", 1, args);
}
void OrbitAnchorCalls::OnBodyDetached(Component* anchor, OrbitBodyModule* body)
{
    void* args[1] = {body};
    CallByName(anchor, "OnBodyDetached", 1, args);
}

// The owner is handed out as its Transform, which is what ReleaseHeld needs when it attaches a
// body to the anchor found.
Component* OrbitAnchorModule::GetOwner() { return VelmoEngine::Transform::Of(Required(owner)); }
Vector3 OrbitAnchorModule::GetCenter() { return Required(anchor)->get_position(); }
// The orbit plane is perpendicular to this axis, so tilting the anchor's transform tilts the
// orbit.
Vector3 OrbitAnchorModule::GetAxis() { return Required(anchor)->get_up(); }

OrbitSpace* OrbitSpaceOfRoom()
{
    // Null when the room has no content. The body's begin hook copes with that by giving its timed
    // curves a length of zero.
    ActivityRoomContent* content = ActivityRoomContentGet();
    return content ? content->orbitSpace : nullptr;
}

// ---- the body ----------------------------------------------------------------------------

void OrbitBodyModule::Ctor()
{
    radius = 0.5f;
    dragSpring = 100.0f;
    dragDamping = 10.0f;
    // A negative bounceTime means that no bounce is running; ReleaseHeld starts one by setting it
    // to zero.
    bounceTime = -1.0f;
    // Far enough in the past that neither the launch lock nor the sound gap applies at startup. At
    // time 0.2 the elapsed time is 1000.2, well over the 0.5 and 0.1 second limits.
    relaunchTime = lastReleaseSoundTime = -1000.0f;
    up = {0.0f, 1.0f, 0.0f};
    // Keeps the dragged body 0.75 below the touched point.
    dragOffset = {0.0f, -0.75f, 0.0f};
}

void OrbitBodyModule::OnBeginHook()
{
    BehaviourModule::OnBeginHook();
    // An owner of another class leaves toy and collider null. Swipe then ignores every touch, and
    // the launch lock depends on its timer alone.
    toy = owner && xentra_object_isinst(owner, XentraClassBinding<PoppingToy>::klass) ? static_cast<PoppingToy*>(owner) : nullptr;
    collider = toy ? toy->hitCollider : nullptr;
    space = OrbitSpaceOfRoom();
    // Without a home of its own the body takes its first target as home. This must come before
    // later attachments change target.
    if (!home)
        home = target;
    if (orbit_bodies_local::Alive(target))
        AttachTo(target);
    flickSpeedEnd = space ? CurveGetEndTime(space->flickSpeedCurve) : 0.0f;
    // Starts with the flick already over. With a curve end of 2 and a time of 0, the elapsed time
    // is 2, which is not below 2, so Orbit skips the flick branch. The tap time below works the
    // same way.
    flickTime = -flickSpeedEnd;
    bounceEnd = space ? CurveGetEndTime(space->bounceCurve) : 0.0f;
    tapSpeedEnd = space ? CurveGetEndTime(space->tapSpeedCurve) : 0.0f;
    tapTime = -tapSpeedEnd;
}

// Switching off drops the held touch without a release, so no tap, flick or new attachment
// follows. Switching on does not attach the body; it only lets the hooks run again.
void OrbitBodyModule::SetActive(bool value)
{
    active = value;
    heldTouch = nullptr;
    if (!value)
        Detach();
    // Cleared after Detach, which still needs the anchor to send its notification.
    if (!value)
        anchor = nullptr;
}

// Clears only the flag. The anchor and target stay, so Center and Axis keep answering for the
// orbit the body has left until AttachTo replaces them.
void OrbitBodyModule::Detach()
{
    if (anchor)
        OrbitAnchorCalls::OnBodyDetached(anchor, this);
    attached = false;
}

// The first touch wins: while one is held, a second is ignored and not marked as claimed. The time
// stored here opens the 0.4 second window in which Drag does not detach the body.
void OrbitBodyModule::Grab(TouchRecord* touch)
{
    if (heldTouch)
        return;
    heldTouch = Required(touch);
    touch->claimed = true;
    grabTime = orbit_bodies_local::Now();
}

void OrbitBodyModule::Relaunch()
{
    // AttachTo copies the size of the velocity into the orbit speed, so it runs before the upward
    // kick is set and the kick doesn't become orbit speed.
    AttachTo(target);
    // Orbit damps this kick each frame. With a step of 0.02 it falls from 25 to 22.5 and lifts the
    // body by 0.45 before the pull back to the ring takes over.
    velocity = up * 25.0f;
    relaunchTime = orbit_bodies_local::Now();
}

// Begins a new orbit from where the transform stands now. The size of the current velocity becomes
// the orbit speed, so a thrown toy keeps its pace. A null transform is accepted: with no target,
// the update skips Orbit.
void OrbitBodyModule::AttachTo(Transform* transform)
{
    target = transform;
    speed = velocity.get_magnitude();
    // Zero means undecided; GetDirectionSign works out the direction from the velocity when it is
    // next asked.
    directionSign = 0.0f;
    position = lastPosition = Required(ownerTransform)->get_position();
    attached = true;
    // Restarts the settle curve, which sets how fast the body is drawn to the new ring.
    attachTime = orbit_bodies_local::Now();
    anchor = OrbitAnchorCalls::Find(transform);
    if (anchor)
        OrbitAnchorCalls::OnBodyAttached(anchor, this);
}

// ResolvePosition uses this to ignore bodies that are switched off or hidden, so they don't push
// others away.
bool OrbitBodyModule::IsActive()
{
    if (!orbit_bodies_local::Alive(owner))
        return false;
    VelmoEngine::GameObject* go = owner->get_gameObject();
    return go && go->get_activeInHierarchy() && active;
}

// True for half a second after a relaunch and for as long as the toy is pinned. Meanwhile
// ResolvePosition lets the body pass through the reference object.
bool OrbitBodyModule::IsLaunchLocked()
{
    if (orbit_bodies_local::Now() - relaunchTime < 0.5f)
        return true;
    return toy && toy->IsPinned();
}

// The anchor's answer takes precedence over the target's own transform, and with neither the
// center is the world origin.
Vector3 OrbitBodyModule::Center()
{
    if (anchor)
        return OrbitAnchorCalls::GetCenter(anchor);
    return orbit_bodies_local::Alive(target) ? target->get_position() : Vector3{};
}

Vector3 OrbitBodyModule::Axis()
{
    if (anchor)
        return OrbitAnchorCalls::GetAxis(anchor);
    return orbit_bodies_local::Alive(target) ? target->get_up() : Vector3{0.0f, 1.0f, 0.0f};
}

// A target without an anchor gets a ring of radius 2.
float OrbitBodyModule::AnchorRadius() { return anchor ? OrbitAnchorCalls::GetRadius(anchor) : 2.0f; }

float OrbitBodyModule::GetDirectionSign()
{
    // The stored sign is reused until something resets it to zero, so the direction doesn't flip
    // from frame to frame.
    if (std::fabs(directionSign) >= 0.001f)
        return directionSign;
    const Vector3 axis = Axis();
    // The direction of travel for a positive turn about the axis. With axis (0, 1, 0) and the body
    // at (1, 0, 0) from the center, this is (0, 0, -1), so a velocity of (0, 0, 3) gives a sign of
    // -1.
    const Vector3 n = Vector3::Cross(axis, position - Center()).get_normalized();
    Vector3 p = Vector3::ProjectOnPlane(velocity, axis);
    if (p.get_magnitude() > 0.001f)
        directionSign = Vector3::Angle(p, n) > 90.0f ? -1.0f : 1.0f;
    else
        directionSign = VelmoEngine::Random::get_value() >= 0.5f ? 1.0f : -1.0f;
    return directionSign;
}

Vector3 OrbitBodyModule::Orbit(float dt, float now)
{
    // Picks the speed, turns the stored position about the axis, draws it to the ring, adds
    // leftover velocity and resolves collisions. It works on position rather than the transform,
    // so the bounce offset does not build up in the orbit.
    const float sign = GetDirectionSign();
    const bool tapBoost = now - tapTime < tapSpeedEnd;
    OrbitSpace* s = Required(space);
    // The order sets priority: a tap overrides a flick, and both override the normal speed.
    // Without either, a slow body gains 0.5 per second up to 1.2, about 2.4 seconds from rest,
    // while a faster one loses speed by the slow-down curve.
    if (tapBoost)
        speed = sign * orbit_bodies_local::Sample(s->tapSpeedCurve, now - tapTime) * 1.2f;
    else if (now - flickTime < flickSpeedEnd)
        speed = sign * orbit_bodies_local::Sample(s->flickSpeedCurve, now - flickTime) * flickStrength * 1.2f;
    else if (std::fabs(speed) <= 1.2f)
        speed = Mathf::Clamp(speed + sign * 0.5f * dt, -1.2f, 1.2f);
    else
        speed = sign * (std::fabs(speed) - orbit_bodies_local::Sample(s->slowDownCurve, std::fabs(speed)) * dt);

    const Vector3 center = Center();
    const Vector3 axis = Axis();
    const float anchorRadius = AnchorRadius();
    // Taking at least the ring radius stops a body close to the center from spinning wildly, since
    // the angular speed is divided by this distance.
    const float distance = std::max(Vector3::Distance(Required(ownerTransform)->get_position(), center), anchorRadius);
    // Turns speed along the ring into degrees per second. A speed of 1.2 at distance 2 is 0.6
    // radians, or about 34.4 degrees, per second. The test avoids a division by zero.
    const float degreesPerSecond = distance > 0.0f ? speed / distance * 57.29578f : 0.0f;
    position = center + Quaternion::AngleAxis(dt * degreesPerSecond, axis) * (position - center);

    // The point of the ring nearest in direction: the offset is flattened onto the orbit plane and
    // set to the anchor's radius.
    const Vector3 goal = center + Vector3::ProjectOnPlane(position - center, axis).get_normalized() * anchorRadius;
    // During a tap boost the pull to the ring has a fixed rate; otherwise it follows the time
    // since attaching.
    const float r = tapBoost ? dt * 2.0f : dt * orbit_bodies_local::Sample(s->settleCurve, now - attachTime);
    position = position + Vector3::Lerp(Vector3{}, goal - position, r);

    // The cap keeps a frame longer than 0.2 seconds from reversing the velocity; it drops to zero
    // instead.
    velocity = velocity - velocity * std::min(1.0f, 5.0f * dt);
    position = position + velocity * dt;
    bool pushed = false;
    const Vector3 resolved = s->ResolvePosition(this, position, &pushed);
    if (pushed)
        position = resolved;
    return position;
}

Vector3 OrbitBodyModule::Drag(float dt, float now)
{
    // A spring pulls the body from lastPosition to a goal near the finger. The stored position is
    // left alone, so it still marks the orbit point from which ReleaseHeld measures the pull.
    OrbitSpace* s = Required(space);
    const float depth = Required(ownerTransform)->get_position().z;
    const Vector3 surfacePoint = s->DragPoint(heldTouch) + dragOffset;
    const Vector3 fingerPoint = TouchToWorldPointAtZ(heldTouch, depth) + dragOffset;
    Vector3 goal;
    // Near its orbit the body resists: it goes only 80 percent of the way to the finger, so a
    // finger 1 unit off gives a goal 0.8 off. Once the first 0.4 seconds are over, pulling beyond
    // 1.6 detaches it and it follows the drag surface.
    if ((attached && Vector3::Distance(fingerPoint, position) <= 1.6f) || now - grabTime < 0.4f)
        goal = Vector3::Lerp(position, fingerPoint, 0.8f);
    else
    {
        if (attached)
            Detach();
        goal = surfacePoint;
    }
    bool pushed = false;
    // The goal is resolved as well as the step below, so the spring does not keep pulling toward a
    // point inside an obstacle.
    goal = s->ResolvePosition(this, goal, &pushed);
    // Damping comes before the spring force, capped so it can't reverse the motion. With the
    // default values, a step of 0.02 and a goal 1 unit away, a body at rest gains a speed of 2 and
    // moves 0.04.
    dragVelocity = dragVelocity - dragVelocity * std::min(1.0f, dt * dragDamping);
    dragVelocity = dragVelocity + (goal - lastPosition) * dragSpring * dt;
    const Vector3 step = Vector3::ClampMagnitude(dragVelocity * dt, 50.0f);
    const Vector3 result = s->ResolvePosition(this, lastPosition + step, &pushed);
    // Records the movement actually made, after collisions, for the throw on release. A zero time
    // step keeps the earlier velocity instead of dividing by zero.
    if (dt > 0.0f)
        velocity = (result - lastPosition) / dt;
    return result;
}

Vector3 OrbitBodyModule::Bounce(Vector3 result, float dt)
{
    // Also returns when there is no space, because bounceEnd is then zero, so the Required call
    // below isn't reached.
    if (bounceTime < 0.0f || bounceTime >= bounceEnd)
        return result;
    bounceTime += dt;
    const Vector3 offset = bounceDirection * orbit_bodies_local::Sample(Required(space)->bounceCurve, bounceTime);
    bool pushed = false;
    // The offset is laid over the result only; the stored position stays as it was unless the
    // bounce hits something.
    const Vector3 moved = result - offset;
    const Vector3 resolved = space->ResolvePosition(this, moved, &pushed);
    if (pushed)
    {
        // A collision ends the bounce early. The correction becomes velocity, and the resolved
        // point becomes the stored position so that the orbit continues from there.
        bounceTime = -1.0f;
        if (dt > 0.0f)
            velocity = velocity + (resolved - moved) / dt;
        position = resolved;
        return resolved;
    }
    if (bounceTime >= bounceEnd)
        bounceTime = -1.0f;
    return moved;
}

void OrbitBodyModule::OnUpdateHook()
{
    BehaviourModule::OnUpdateHook();
    if (!active)
        return;
    const float dt = orbit_bodies_local::Dt();
    const float now = orbit_bodies_local::Now();
    Vector3 result = Required(ownerTransform)->get_position();
    // A held touch that still counts as a tap doesn't interrupt the orbit; dragging begins once it
    // no longer does.
    if (!heldTouch || TouchIsTap(heldTouch))
    {
        if (orbit_bodies_local::Alive(target))
            result = Orbit(dt, now);
    }
    else
        result = Drag(dt, now);
    // Stored before the bounce is added, so the temporary offset does not enter the drag spring or
    // the swipe measured on release.
    lastPosition = result;
    result = Bounce(result, dt);
    ownerTransform->set_position(result);
    // Comes after the transform is written, as the sound is placed at the new position.
    UpdateLoopSound();
}

void OrbitBodyModule::UpdateLoopSound()
{
    if (!loopVolumeCurve || !loopPitchCurve)
        return;
    // This velocity comes from dragging, launching and collisions. The orbit's own pace is kept in
    // speed and doesn't affect the loop.
    const float s = velocity.get_magnitude();
    const float volume = orbit_bodies_local::Sample(loopVolumeCurve, s);
    // At zero volume the loop is simply not renewed this frame, and the old handle is kept for the
    // next call.
    if (volume <= 0.0f)
        return;
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    loopHandle = SoundPlayLoopFadedAtWorldPosition(library ? library->orbitLoop : nullptr, loopHandle, ownerTransform->get_position(), volume,
                                                   orbit_bodies_local::Sample(loopPitchCurve, s));
}

void OrbitBodyModule::OnTouches(XentraList* touchList)
{
    if (!active)
        return;
    const Vector3 here = Required(ownerTransform)->get_position();
    // Worked out before any release, because ReleaseHeld can change both the target and the
    // direction sign that it depends on.
    const Vector3 tangent = Vector3::Cross(Axis(), here - Center()).get_normalized() * GetDirectionSign();
    if (heldTouch)
    {
        // While the held touch goes on, other fingers have no effect on this body.
        if (heldTouch->phase != TouchRecord::kEnded)
            return;
        ReleaseHeld(orbit_bodies_local::Now(), tangent, here);
    }
    XentraListRef<TouchRecord*> touches{touchList};
    for (int32_t i = 0; touches && i < touches.Count(); ++i)
        if (TouchRecord* t = touches.At(i); t && t != heldTouch)
            Swipe(t, tangent);
}

void OrbitBodyModule::ReleaseHeld(float now, Vector3 tangent, Vector3 here)
{
    // A release has three outcomes: a tap starts the tap boost, a body still attached is flicked
    // or bounced, and a detached one joins the nearest anchor.
    if (TouchIsTap(heldTouch))
        tapTime = now;
    else if (attached)
    {
        // The swipe: from where the finger pulled the toy back to its orbit.
        Vector3 w = position - here;
        const float fromUp = Vector3::Angle(w, Vector3{0.0f, 1.0f, 0.0f});
        // Mostly sideways pulls flick and steep ones bounce. A pull of (1, 0.2, 0) is about 79
        // degrees from up and flicks; (0.2, 1, 0) is about 11 degrees and bounces.
        if (fromUp > 45.0f && fromUp < 135.0f)
        {
            directionSign = Vector3::Angle(tangent, Vector3::Project(w, Axis())) > 90.0f ? -1.0f : 1.0f;
            // The orbit resumes from where the finger left the body, so it doesn't jump back to
            // its old place.
            position = lastPosition;
            // The pull is measured in units of 1.28, so a pull of that length reads the strength
            // curve at 1.
            flickStrength = orbit_bodies_local::Sample(Required(space)->flickStrengthCurve, w.get_magnitude() / 1.28f);
            flickTime = now;
        }
        else
            bounceTime = 0.0f;
    }
    else
    {
        releaseTime = now;
        Component* nearest = Required(space)->FindNearestAnchor(heldTouch);
        // Also takes over the throw, since AttachTo turns the velocity of the last drag into orbit
        // speed.
        AttachTo(nearest ? Transform::Of(nearest) : nullptr);
        const float v = velocity.get_magnitude();
        // The 0.1 second gap keeps quick repeated releases from stacking the sound; a release that
        // makes no sound doesn't restart it.
        if (releaseSoundCurve && orbit_bodies_local::Sample(releaseSoundCurve, v) > 0.0f && now - lastReleaseSoundTime > 0.1f)
        {
            LevelSoundLibrary* library = LevelSoundLibraryGet();
            const float level = orbit_bodies_local::Sample(releaseSoundCurve, v);
            SoundPlay(library ? library->orbitRelease : nullptr, 0.0f, level, level);
            lastReleaseSoundTime = now;
        }
    }
    // Cleared last because the tap test and the anchor search above still read the touch.
    heldTouch = nullptr;
}

void OrbitBodyModule::Swipe(TouchRecord* touch, Vector3 tangent)
{
    const float z = Required(ownerTransform)->get_position().z;
    // Both finger points are taken at the body's own depth, so the finger's path can be tested
    // against its collider and measured in world units.
    const Vector3 finger = TouchToWorldPointAtZ(touch, z);
    const Vector3 prev = ScreenToWorldPointAtZ(touch->previousPosition.x, touch->previousPosition.y, z);
    Vector3 d = finger - prev;
    const float length = d.get_magnitude();
    // A finger that hasn't moved gives no direction for the ray.
    if (length <= 0.0f || !orbit_bodies_local::Alive(collider))
        return;
    RaycastHit hit{};
    // Only a path whose first hit is this body's collider counts; something in front of it blocks
    // the swipe.
    if (!VelmoEngine::Physics::Raycast(prev, d, &hit, length) || hit.m_Collider != collider)
        return;
    const float m = Vector3::Project(d, tangent).get_magnitude();
    // Only the movement along the tangent counts, at 10 units of speed per unit moved: 0.5 along
    // it changes the speed by 5. The sideways part is dropped.
    speed += Vector3::Angle(tangent, d) < 90.0f ? m * 10.0f : -m * 10.0f;
    directionSign = speed > 0.0f ? 1.0f : (speed < 0.0f ? -1.0f : 0.0f);
    // Limits the speed to 12 in either direction, however many swipes add up.
    speed = directionSign * std::min(std::fabs(speed), 12.0f);
}

bool OrbitBodyModule::HitsCollider(TouchRecord* touch)
{
    RaycastHit hit{};
    const VelmoEngine::Ray ray = TouchToWorldRay(touch);
    // The nearest hit along the whole ray must be this collider, so a body hidden behind another
    // object isn't touched.
    return VelmoEngine::Physics::Raycast(ray.m_Origin, ray.m_Direction, &hit, 3.4028235e38f) && hit.m_Collider == collider;
}

// ---- the space ---------------------------------------------------------------------------

void OrbitSpace::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    ActivityRoomContent* content = ActivityRoomContentRequire();
    referenceObject = content->orbitReference;
    obstacleSource = content->orbitObstacles;
    // The drag plane faces along z through the reference object, or through the origin when there
    // is none.
    dragPlane.Ctor(Vector3{0.0f, 0.0f, 1.0f}, orbit_bodies_local::Alive(referenceObject) ? Transform::Of(referenceObject)->get_position() : Vector3{});
    // The floor lies at the height of this object's transform, so moving it before this hook moves
    // the floor for every body.
    floorPlane.Ctor(Vector3{0.0f, 1.0f, 0.0f}, Transform::Of(this)->get_position());
    if (!obstacles)
        obstacles = NewList<Collider*>();
    for (int32_t i = 0; bodies && i < bodies.Count(); ++i)
        if (orbit_bodies_local::Alive(bodies.At(i)))
            bodyLayer = bodies.At(i)->get_gameObject()->get_layer();
}

void OrbitSpace::OnDeferredStartHook()
{
    ModularBehaviour::OnDeferredStartHook();
    // Relies on the begin hook, which creates the list and fetches the source array. Dead entries
    // are left out here, and ResolvePosition tests the rest again on each call.
    for (uint32_t i = 0; obstacleSource && i < obstacleSource.Length(); ++i)
        if (orbit_bodies_local::Alive(obstacleSource.Data()[i]))
            ListAdd(obstacles, obstacleSource.Data()[i]);
}

float OrbitSpace::GetDirectionSignOfBodyOn(Transform* anchorTransform, OrbitBodyModule* asking)
{
    for (int32_t i = 0; bodies && i < bodies.Count(); ++i)
    {
        OrbitBodyModule* other = orbit_bodies_local::Alive(bodies.At(i)) ? bodies.At(i)->motion : nullptr;
        // The first other body on the same transform decides. Asking it also fixes its direction
        // if that was still open, so both bodies see the same answer; zero means nobody else is
        // there.
        if (other && other != asking && other->target == anchorTransform)
            return other->GetDirectionSign();
    }
    return 0.0f;
}

Component* OrbitSpace::FindNearestAnchor(TouchRecord* touch)
{
    // The object search takes engine object types only: the anchors are the
    // behaviours whose class implements the interface.
    XentraArrayRef<VelmoEngine::MonoBehaviour*> found = VelmoEngine::Generic::FindObjectsOfType<VelmoEngine::MonoBehaviour>();
    Component* nearest = nullptr;
    float best = 3.4028235e38f;
    auto consider = [&](Component* anchor) {
        if (!orbit_bodies_local::Alive(anchor))
            return;
        const Vector3 center = OrbitAnchorCalls::GetCenter(anchor);
        // The finger is projected to each anchor's own depth, so only the distance across the view
        // counts, not how far back the anchor is.
        const float d = Vector3::Distance(center, TouchToWorldPointAtZ(touch, center.z));
        // On a tie the earlier candidate stays, so the toy character, tried last, must be strictly
        // nearer to win.
        if (d < best)
        {
            best = d;
            // Keeps the owner rather than the anchor itself, since that is what the body attaches
            // to.
            nearest = OrbitAnchorCalls::GetOwner(anchor);
        }
    };
    for (uint32_t i = 0; found && i < found.Length(); ++i)
        if (found.Data()[i] && xentra_object_isinst(found.Data()[i], XentraClassBinding<IOrbitAnchor>::klass))
            consider(found.Data()[i]);
    // The room's toy character: the anchor a child most often drops toys on.
    consider(static_cast<Component*>(VelmoEngine::Generic::FindObjectOfType<ToyActivity>()));
    return nearest;
}

Vector3 OrbitSpace::DragPoint(TouchRecord* touch)
{
    Vector3 p = TouchToPlanePoint(touch, dragPlane);
    // Depth is the product of both curves, so either one at zero leaves the point on the plane;
    // 0.5 and 2 move it by 1. Using the size of x makes left and right alike.
    p.z += orbit_bodies_local::Sample(dragDepthByX, std::fabs(p.x)) * orbit_bodies_local::Sample(dragDepthByY, p.y);
    return p;
}

Vector3 OrbitSpace::ResolvePosition(OrbitBodyModule* body, Vector3 p, bool* pushed)
{
    *pushed = false;
    // Moves only the asking body, in order: other bodies, obstacles, the reference object, the
    // floor. Later steps start from the point left by earlier ones, and the floor comes last so
    // that no other push can leave the body below it.
    const float r = body->radius;
    for (int32_t i = bodies ? bodies.Count() - 1 : -1; i >= 0; --i)
    {
        OrbitBodyModule* other = orbit_bodies_local::Alive(bodies.At(i)) ? bodies.At(i)->motion : nullptr;
        if (!other || other == body || !other->IsActive())
            continue;
        const Vector3 o = Transform::Of(bodies.At(i))->get_position();
        // The depth of overlap: two radii of 0.5 at distance 0.8 give 0.2. It is negative when the
        // bodies are apart, and the maximum below then keeps them from drawing together.
        const float h = other->radius + r - Vector3::Distance(o, p);
        p = p + (p - o).get_normalized() * std::max(0.0f, h * Mathf::Lerp(0.5f, 1.0f, h + 1.0f));
        if (h > 0.0f)
            *pushed = true;
    }
    // The transform has not been written yet this frame, so this is the start of the movement
    // tested against the colliders.
    const Vector3 from = Transform::Of(Required(body->owner))->get_position();
    for (int32_t i = obstacles ? obstacles.Count() - 1 : -1; i >= 0; --i)
        if (orbit_bodies_local::Alive(obstacles.At(i)))
            p = PushOutOfCollider(obstacles.At(i), body, p, from, pushed);
    ActivityRoomContent* content = ActivityRoomContentGet();
    ToyPlayArea* area = content ? content->playArea : nullptr;
    // The reference object lets bodies through while the play area is showing or while the body is
    // launch locked.
    if (orbit_bodies_local::Alive(referenceObject) && !(orbit_bodies_local::Alive(area) && area->IsShowing()) && !body->IsLaunchLocked())
        p = PushOutOfCollider(referenceObject, body, p, from, pushed);
    if (floorPlane.GetDistanceToPoint(p) < r)
    {
        // Puts the body's center one radius above the plane, so its lower edge rests on the floor.
        p.y = floorPlane.ClosestPointOnPlane(p).y + r;
        *pushed = true;
    }
    return p;
}

Vector3 OrbitSpace::PushOutOfCollider(Collider* c, OrbitBodyModule* body, Vector3 p, Vector3 from, bool* pushed)
{
    const Vector3 closest = c->ClosestPoint(p);
    // An inactive collider neither moves the point nor reports a push.
    if (!c->get_gameObject()->get_activeInHierarchy())
        return p;
    Vector3 travel = p - from;
    // Movement under 0.01 is accepted without any test, so a resting body isn't nudged by a
    // collider it touches.
    if (travel.get_magnitude() < 0.01f)
        return p;
    RaycastHit hit{};
    // Tests the whole path first, so a fast body can't skip through a thin collider between two
    // frames. It is placed one radius out from the surface it hit.
    if (c->Raycast(MakeRay(from, travel), &hit, travel.get_magnitude()))
    {
        *pushed = true;
        return hit.m_Point + hit.m_Normal * body->radius;
    }
    Vector3 toClosest = closest - p;
    // Nothing to do when the surface is farther than one radius. When both points coincide there
    // is no direction for the second ray.
    if (Vector3::op_Equality(closest, p) || toClosest.get_magnitude() > body->radius)
        return p;
    // This ray is cast to learn the surface normal. It is twice as long as the gap so that it
    // surely reaches the surface: a gap of 0.3 gives a ray of 0.6, and a body of radius 0.5 ends
    // up 0.5 away.
    if (c->Raycast(MakeRay(p, toClosest), &hit, 2.0f * toClosest.get_magnitude()))
    {
        *pushed = true;
        return closest + hit.m_Normal * body->radius;
    }
    return p;
}

// ---- the spinner -------------------------------------------------------------------------

void OrbitBodySpinner::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    // The toy may be missing; the parts then spin as if never held.
    toy = VelmoEngine::Generic::GetComponent<PoppingToy>(static_cast<Component*>(this));
}

void OrbitBodySpinner::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    const float dt = orbit_bodies_local::Dt();
    const float time = orbit_bodies_local::Now();
    const bool held = orbit_bodies_local::Alive(toy) && toy->motion && toy->motion->HasTouch();
    const Vector3 upAxis{0.0f, 1.0f, 0.0f};
    // Holding stops a full spin of 90 degrees per second in half a second; letting go brings it
    // back in one second.
    speedA = held ? std::max(speedA - 180.0f * dt, 0.0f) : (speedA < 90.0f ? std::min(speedA + 90.0f * dt, 90.0f) : speedA);
    angleA = std::fmod(angleA + speedA * dt, 360.0f);
    tiltA = Mathf::MoveTowards(tiltA, held ? 0.1f : 0.15f, dt);
    const float hA = orbit_bodies_local::Sample(wobbleCurveA, time * 0.5f) * Mathf::Deg2Rad;
    // The upward part stays 1, so the tilt value is the tangent of the lean: 0.15 leans by about
    // 8.5 degrees. The wobble curve gives the heading of the lean in degrees.
    const Vector3 dirA{std::cos(-hA) * tiltA, 1.0f, std::sin(-hA) * tiltA};
    // The right-hand rotation applies first: the part spins about its own upright axis, then
    // leans. Swapping them would make the lean turn with the spin.
    Required(partA)->set_rotation(Quaternion::FromToRotation(upAxis, dirA) * Quaternion::AngleAxis(angleA, upAxis));
    // Sets the whole local position, so any sideways offset given to this part is lost.
    partA->set_localPosition(Vector3{0.0f, orbit_bodies_local::Sample(bobCurve, time * 0.2f) * 0.05f, 0.0f});

    // Unlike the first part, this one keeps its speed while held and merely stops gaining more.
    if (!held && speedB < 90.0f)
        speedB = std::min(speedB + 90.0f * dt, 90.0f);
    angleB = std::fmod(angleB + speedB * dt, 360.0f);
    // Moves by 1 per second, so going from 0.1 to 0.5 takes 0.4 seconds after release.
    tiltB = Mathf::MoveTowards(tiltB, held ? 0.1f : 0.5f, dt);
    const float hB = orbit_bodies_local::Sample(wobbleCurveB, time * 0.5f) * Mathf::Deg2Rad;
    const Vector3 dirB{std::cos(hB) * tiltB, 1.0f, std::sin(hB) * tiltB};
    // Both the spin and the heading have the opposite sign to the first part, so the two turn
    // against each other.
    Required(partB)->set_rotation(Quaternion::FromToRotation(upAxis, dirB) * Quaternion::AngleAxis(-angleB, upAxis));
}

// ---- registration ------------------------------------------------------------------------

void RegisterOrbitAnchorInterface(XentraImage* image)
{
    // The interface's members name the body.
    XentraClassBuilder<OrbitBodyModule, BehaviourModule>(image, "", "OrbitBodyModule", kXentraTypeAttrPublic | kXentraTypeAttrSerializable);
    // Abstract slots: the lambdas below supply the signatures, and the implementing class supplies
    // the behavior.
    const uint16_t abstractSlot = kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract;
    XentraClassBuilder<IOrbitAnchor, XentraObject> anchor(image, "", "IOrbitAnchor",
                                                         kXentraTypeAttrPublic | kXentraTypeAttrInterface | kXentraTypeAttrAbstract);
    anchor.InstanceMethod("GetOwner", +[](IOrbitAnchor*) -> Component* { return nullptr; }, abstractSlot)
        .InstanceMethod("GetCenter", +[](IOrbitAnchor*) -> Vector3 { return {}; }, abstractSlot)
        .InstanceMethod("GetAxis", +[](IOrbitAnchor*) -> Vector3 { return {}; }, abstractSlot)
        .InstanceMethod("GetRadius", +[](IOrbitAnchor*) -> float { return 0.0f; }, abstractSlot)
        .InstanceMethod("OnBodyAttached", +[](IOrbitAnchor*, OrbitBodyModule*) {}, abstractSlot)
        .InstanceMethod("OnBodyDetached", +[](IOrbitAnchor*, OrbitBodyModule*) {}, abstractSlot);
}

void RegisterOrbitBodyClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Marks run-time state as private and not serialized. Fields registered without it, such as
    // the radius, the springs and the curves, are the ones meant to be set from data.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<OrbitAnchorModule, BehaviourModule>(image, "", "OrbitAnchorModule", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("anchor", &OrbitAnchorModule::anchor)
        .Field("radius", &OrbitAnchorModule::radius)
        .Constructor(&OrbitAnchorModule::Ctor)
        .Method("GetOwner", &OrbitAnchorModule::GetOwner)
        .Method("GetCenter", &OrbitAnchorModule::GetCenter)
        .Method("GetAxis", &OrbitAnchorModule::GetAxis)
        .Method("GetRadius", &OrbitAnchorModule::GetRadius)
        .Method("OnBodyAttached", &OrbitAnchorModule::OnBodyAttached)
        .Method("OnBodyDetached", &OrbitAnchorModule::OnBodyDetached);

    // Created ahead of the body's fields, since one of them has this type; its own members are
    // added further down.
    XentraClassBuilder<OrbitSpace, ModularBehaviour> space(image, "", "OrbitSpace");
    // Reopens the class created by RegisterOrbitAnchorInterface instead of making a second one, so
    // that function must have run first.
    XentraClassBuilder<OrbitBodyModule>(XentraClassBinding<OrbitBodyModule>::klass)
        .Field("radius", &OrbitBodyModule::radius)
        .Field("target", &OrbitBodyModule::target)
        .Field("collider", &OrbitBodyModule::collider, hidden)
        .Field("anchor", &OrbitBodyModule::anchor, hidden)
        .Field("position", &OrbitBodyModule::position, hidden)
        .Field("lastPosition", &OrbitBodyModule::lastPosition, hidden)
        .Field("attached", &OrbitBodyModule::attached, hidden)
        .Field("dragSpring", &OrbitBodyModule::dragSpring)
        .Field("dragDamping", &OrbitBodyModule::dragDamping)
        .Field("loopVolumeCurve", &OrbitBodyModule::loopVolumeCurve)
        .Field("loopPitchCurve", &OrbitBodyModule::loopPitchCurve)
        .Field("releaseSoundCurve", &OrbitBodyModule::releaseSoundCurve)
        .Field("home", &OrbitBodyModule::home)
        .Field("space", &OrbitBodyModule::space, hidden)
        .Field("toy", &OrbitBodyModule::toy, hidden)
        .Field("active", &OrbitBodyModule::active, hidden)
        .Field("speed", &OrbitBodyModule::speed, hidden)
        .Field("velocity", &OrbitBodyModule::velocity, hidden)
        .Field("dragVelocity", &OrbitBodyModule::dragVelocity, hidden)
        .Field("heldTouch", &OrbitBodyModule::heldTouch, hidden)
        .Field("grabTime", &OrbitBodyModule::grabTime, hidden)
        .Field("tapTime", &OrbitBodyModule::tapTime, hidden)
        .Field("tapSpeedEnd", &OrbitBodyModule::tapSpeedEnd, hidden)
        .Field("attachTime", &OrbitBodyModule::attachTime, hidden)
        .Field("flickStrength", &OrbitBodyModule::flickStrength, hidden)
        .Field("releaseTime", &OrbitBodyModule::releaseTime, hidden)
        .Field("flickTime", &OrbitBodyModule::flickTime, hidden)
        .Field("flickSpeedEnd", &OrbitBodyModule::flickSpeedEnd, hidden)
        .Field("relaunchTime", &OrbitBodyModule::relaunchTime, hidden)
        .Field("lastReleaseSoundTime", &OrbitBodyModule::lastReleaseSoundTime, hidden)
        .Field("bounceDirection", &OrbitBodyModule::bounceDirection, hidden)
        .Field("bounceTime", &OrbitBodyModule::bounceTime, hidden)
        .Field("bounceEnd", &OrbitBodyModule::bounceEnd, hidden)
        .Field("loopHandle", &OrbitBodyModule::loopHandle, hidden)
        .Field("up", &OrbitBodyModule::up, hidden)
        .Field("dragOffset", &OrbitBodyModule::dragOffset, hidden)
        .Field("directionSign", &OrbitBodyModule::directionSign, hidden)
        .Constructor(&OrbitBodyModule::Ctor)
        .Method("OnBeginHook", &OrbitBodyModule::OnBeginHook, slot)
        .Method("OnUpdateHook", &OrbitBodyModule::OnUpdateHook, slot)
        .Method("SetActive", &OrbitBodyModule::SetActive)
        .Method("Grab", &OrbitBodyModule::Grab)
        .Method("OnTouches", &OrbitBodyModule::OnTouches)
        .Method("Relaunch", &OrbitBodyModule::Relaunch)
        .Method("ReturnHome", &OrbitBodyModule::ReturnHome)
        .Method("AttachTo", &OrbitBodyModule::AttachTo)
        .Method("IsHeld", &OrbitBodyModule::IsHeld)
        .Method("HasTouch", &OrbitBodyModule::HasTouch)
        .Method("IsAttached", &OrbitBodyModule::IsAttached)
        .Method("IsActive", &OrbitBodyModule::IsActive)
        .Method("IsLaunchLocked", &OrbitBodyModule::IsLaunchLocked)
        .Method("GetDirectionSign", &OrbitBodyModule::GetDirectionSign)
        .Method("HitsCollider", &OrbitBodyModule::HitsCollider);

    space.Field("bodies", &OrbitSpace::bodies)
        .Field("obstacles", &OrbitSpace::obstacles, hidden)
        .Field("dragDepthByX", &OrbitSpace::dragDepthByX)
        .Field("dragDepthByY", &OrbitSpace::dragDepthByY)
        .Field("settleCurve", &OrbitSpace::settleCurve)
        .Field("bounceCurve", &OrbitSpace::bounceCurve)
        .Field("flickStrengthCurve", &OrbitSpace::flickStrengthCurve)
        .Field("flickSpeedCurve", &OrbitSpace::flickSpeedCurve)
        .Field("tapSpeedCurve", &OrbitSpace::tapSpeedCurve)
        .Field("slowDownCurve", &OrbitSpace::slowDownCurve)
        .Field("bodyLayer", &OrbitSpace::bodyLayer, hidden)
        .Field("dragPlane", &OrbitSpace::dragPlane, hidden)
        .Field("floorPlane", &OrbitSpace::floorPlane, hidden)
        .Field("referenceObject", &OrbitSpace::referenceObject, hidden)
        .Field("obstacleSource", &OrbitSpace::obstacleSource, hidden)
        .Method("OnBeginHook", &OrbitSpace::OnBeginHook, slot)
        .Method("OnDeferredStartHook", &OrbitSpace::OnDeferredStartHook, slot)
        .Method("GetDirectionSignOfBodyOn", &OrbitSpace::GetDirectionSignOfBodyOn)
        .Method("FindNearestAnchor", &OrbitSpace::FindNearestAnchor)
        .Method("DragPoint", &OrbitSpace::DragPoint);

    XentraClassBuilder<OrbitBodySpinner, ModularBehaviour>(image, "", "OrbitBodySpinner")
        .Field("partA", &OrbitBodySpinner::partA)
        .Field("partB", &OrbitBodySpinner::partB)
        .Field("wobbleCurveB", &OrbitBodySpinner::wobbleCurveB)
        .Field("wobbleCurveA", &OrbitBodySpinner::wobbleCurveA)
        .Field("bobCurve", &OrbitBodySpinner::bobCurve)
        .Field("toy", &OrbitBodySpinner::toy, hidden)
        .Field("speedB", &OrbitBodySpinner::speedB, hidden)
        .Field("speedA", &OrbitBodySpinner::speedA, hidden)
        .Field("angleB", &OrbitBodySpinner::angleB, hidden)
        .Field("angleA", &OrbitBodySpinner::angleA, hidden)
        .Field("tiltA", &OrbitBodySpinner::tiltA, hidden)
        .Field("tiltB", &OrbitBodySpinner::tiltB, hidden)
        .Method("OnBeginHook", &OrbitBodySpinner::OnBeginHook, slot)
        .Method("OnUpdateHook", &OrbitBodySpinner::OnUpdateHook, slot);
}
} // namespace Game
