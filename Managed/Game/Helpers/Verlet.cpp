/*
 * Moves rope points and corrects the distances between them, with the transforms themselves
 * holding the current positions. A point stores only where it was at the start of its last step,
 * so its velocity is whatever displacement has happened since. Stick corrections move the
 * transforms directly and therefore show up as velocity in the next step. Forces add up between
 * steps and are used up by the next one.
 */
#include "Managed/Game/Helpers/Verlet.h"

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Vector3;

namespace
{
namespace verlet_local
{
VelmoEngine::Transform* Required(VelmoEngine::Transform* t)
{
    if (!VelmoEngine::Object::op_Implicit(t))
        RaiseNullReference();
    return t;
}

// Points are plain runtime objects, not engine objects, so a pointer check is enough.
VerletPoint* Required(VerletPoint* p)
{
    if (!p)
        RaiseNullReference();
    return p;
}
} // namespace verlet_local
} // namespace

// A new point has massFactor 0, so no force, gravity included, moves it until the owner sets one.
// The owner must also set previousPosition to the starting position, or the first step takes the
// distance from the origin as velocity.
VerletPoint* VerletPoint::New()
{
    VerletPoint* p = xentra_new<VerletPoint>();
    if (!p)
        xentra_raise_out_of_memory();
    return p;
}

// The offset is added in world axes and does not turn with the transform.
Vector3 VerletPoint::GetPosition() { return verlet_local::Required(pointTransform)->get_position() + positionOffset; }

// massFactor multiplies the force, so a larger value makes the point respond more.
void VerletPoint::AddForce(Vector3 force) { acceleration = acceleration + force * massFactor; }

void VerletPoint::Step(float forceScale, float gravityScale)
{
    const Vector3 current = GetPosition();
    AddForce(VelmoEngine::Physics::get_gravity() * gravityScale);
    velocity = current - previousPosition;
    VelmoEngine::Transform* t = verlet_local::Required(pointTransform);
    // A pinned point goes back to its pin on each step, whatever forces were added; those are
    // still cleared at the end.
    if (pinned)
    {
        if (pinnedInWorld)
            t->set_position(pinPosition);
        else
            t->set_localPosition(pinPosition);
    }
    else
    {
        const float h = VelmoEngine::Time::get_fixedDeltaTime();
        // Starts from the transform's own position, not from current, or positionOffset would be
        // added again on each step. With h = 0.02 and an acceleration of -10, the last term moves
        // the point by -0.004.
        t->set_position(t->get_position() + velocity * 0.98f + (acceleration * forceScale) * (h * h));
    }
    // Must be the position from before the move; the new one would make the next velocity lose
    // this step's motion.
    previousPosition = current;
    acceleration = Vector3{0.0f, 0.0f, 0.0f};
}

void VerletPoint::PinWorld(Vector3 p)
{
    pinned = pinnedInWorld = true;
    pinPosition = p;
}

void VerletPoint::PinLocal(Vector3 p)
{
    pinned = true;
    pinPosition = verlet_local::Required(pointTransform)->InverseTransformPoint(p);
}

void VerletPoint::Unpin() { pinned = pinnedInWorld = false; }

// restLength is not measured from the points: it stays 0 until the owner sets it.
VerletStick* VerletStick::New(VerletPoint* a, VerletPoint* b)
{
    VerletStick* s = xentra_new<VerletStick>();
    if (!s)
        xentra_raise_out_of_memory();
    s->pointA = a;
    s->pointB = b;
    return s;
}

// Gives 1 at two and a half times the rest length: with rest 2, a distance of 5 gives 1 and a
// distance of 2 gives 0.4. restLength must not be 0, as it is the divisor.
float VerletStick::StretchRatio()
{
    return Vector3::Distance(verlet_local::Required(pointA)->GetPosition(), verlet_local::Required(pointB)->GetPosition()) / (restLength * 2.5f);
}

void VerletStick::Satisfy(float stiffness)
{
    VerletPoint* a = verlet_local::Required(pointA);
    VerletPoint* b = verlet_local::Required(pointB);
    const Vector3 delta = b->GetPosition() - a->GetPosition();
    const float distance = Vector3::Magnitude(delta);
    // Half the error for each end, negative when the stick is too short, which pushes the points
    // apart. With rest 1, distance 1.4 and stiffness 1 it is 0.2, so two free points end 1 apart.
    lastCorrection = (distance - restLength) * 0.5f * stiffness;
    // Two points at one place have no direction to correct along: the
    // correction is recorded, nothing moves.
    if (distance <= 0.0f)
        return;
    const Vector3 direction = delta / distance;
    if (!a->pinned)
    {
        VelmoEngine::Transform* t = verlet_local::Required(a->pointTransform);
        // When the other end is pinned this one takes both halves, 0.4 in that example. With both
        // ends pinned nothing moves, but the correction is still recorded.
        t->set_position(t->get_position() + direction * (lastCorrection * (b->pinned ? 2.0f : 1.0f)));
    }
    if (!b->pinned)
    {
        VelmoEngine::Transform* t = verlet_local::Required(b->pointTransform);
        t->set_position(t->get_position() - direction * (lastCorrection * (a->pinned ? 2.0f : 1.0f)));
    }
}

void RegisterVerletClasses(XentraImage* image)
{
    XentraClassBuilder<VerletPoint, XentraObject>(image, "", "VerletPoint", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("pointTransform", &VerletPoint::pointTransform)
        .Field("positionOffset", &VerletPoint::positionOffset)
        .Field("velocity", &VerletPoint::velocity)
        .Field("massFactor", &VerletPoint::massFactor)
        .Field("restPosition", &VerletPoint::restPosition)
        .Field("previousPosition", &VerletPoint::previousPosition)
        .Field("acceleration", &VerletPoint::acceleration)
        .Field("pinPosition", &VerletPoint::pinPosition)
        .Field("pinned", &VerletPoint::pinned)
        .Field("pinnedInWorld", &VerletPoint::pinnedInWorld)
        .Method("GetPosition", &VerletPoint::GetPosition)
        .Method("AddForce", &VerletPoint::AddForce)
        .Method("Step", &VerletPoint::Step)
        .Method("PinWorld", &VerletPoint::PinWorld)
        .Method("PinLocal", &VerletPoint::PinLocal)
        .Method("Unpin", &VerletPoint::Unpin);
    XentraClassBuilder<VerletStick, XentraObject>(image, "", "VerletStick", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("pointA", &VerletStick::pointA)
        .Field("pointB", &VerletStick::pointB)
        .Field("restLength", &VerletStick::restLength)
        .Field("lastCorrection", &VerletStick::lastCorrection)
        .Method("StretchRatio", &VerletStick::StretchRatio)
        .Method("Satisfy", &VerletStick::Satisfy);
}
} // namespace Game
