/*
 * Turns a head toward a point by a share that shrinks with floor distance, and passes path
 * placement and movement calls on to a path follower. PathCharacterProxy is the entry point: it
 * poses its own object, forwards to the follower, and hands look requests to HeadLookAt. A look
 * request only stores state there; the rotation itself is worked out frame by frame in Update.
 * Setup has to run before Update, since it finds the head and records its rest rotation.
 */
#include "Managed/Game/ArrivalRoom/ArrivalCharacter.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

#include <cmath>

namespace Game
{
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
// The follower when it is a path follower; another component is left alone.
PathFollower* AsPathFollower(VelmoEngine::Component* follower)
{
    if (!VelmoEngine::Object::op_Implicit(follower) || !xentra_object_isinst(follower, XentraClassOf<PathFollower>::Get()))
        return nullptr;
    return static_cast<PathFollower*>(follower);
}
} // namespace

// ---- HeadLookAt ----------------------------------------------------------------------

float HeadLookAt::TurnShare(float horizontalDistance) { return VelmoEngine::Mathf::Clamp01(1.0f - (horizontalDistance - 2.0f) / 5.0f); }

void HeadLookAt::LookAt(Vector3 point)
{
    // Asking again while already looking just replaces the point. The head then eases on from its
    // present rotation, with no jump.
    lookTarget = point;
    isActive = true;
    hasTarget = true;
}

void HeadLookAt::Setup()
{
    headTransform = Transform::Of(Required(headSource));
    // Taken once, before Update has turned the head, so it holds the pose that every later turn
    // blends from and returns to.
    restRotation = Required(headTransform)->get_localRotation();
}

void HeadLookAt::Update()
{
    if (!isActive)
        return;
    Transform* headNow = Required(headTransform);
    Quaternion goal = restRotation;
    if (hasTarget)
    {
        // Measured from the head's current position each frame, so the aim stays right while the
        // character walks.
        const Vector3 direction = lookTarget - headNow->get_position();
        // LookRotation gives a world rotation. The inverse of this object's rotation makes it
        // relative to the body, because the result is written as a local rotation.
        const Quaternion facing = Quaternion::Inverse(Transform::Of(this)->get_rotation()) * Quaternion::LookRotation(direction, Vector3{0, 1, 0});
        const float h = std::sqrt(direction.x * direction.x + direction.z * direction.z);
        // At 4.5 units TurnShare gives 1 - 2.5 / 5 = 0.5, so the goal lies halfway between rest
        // and facing the point.
        goal = Quaternion::Slerp(restRotation, facing, TurnShare(h));
    }
    const Quaternion turned = Quaternion::Slerp(headNow->get_localRotation(), goal, VelmoEngine::Time::get_deltaTime() * 10.0f);
    headNow->set_localRotation(turned);
    // While a target is held the component stays awake, as the point or body may move. After
    // StopLooking the goal is the rest rotation, and updates end once the head is within 0.1
    // degrees of it.
    if (!hasTarget)
        isActive = Quaternion::Angle(turned, goal) > 0.1f;
}

// ---- PathCharacterProxy --------------------------------------------------------------

void PathCharacterProxy::PlaceOnPath(float pathParameter, Vector3 position, Quaternion rotation)
{
    Transform* own = Transform::Of(this);
    own->set_position(position);
    own->set_rotation(rotation);
    // The follower is optional here: with none, or one of another type, only this object's own
    // pose changes.
    if (PathFollower* f = AsPathFollower(follower))
        f->SetPathStart(pathParameter, position, rotation);
}

void PathCharacterProxy::SetDirection(int32_t direction)
{
    if (PathFollower* f = AsPathFollower(follower))
        f->SetDirection(direction);
}

void PathCharacterProxy::LookAt(Vector3 point)
{
    Required(head)->LookAt(point);
    isLooking = true;
}

void PathCharacterProxy::StopLooking() { Required(head)->StopLooking(); }

void PathCharacterProxy::ForwardMove(float a, float b, float c, float d, float e, float f, float g, float h)
{
    // Unlike placement, a move needs a real path follower, so both the component and the cast
    // result go through Required.
    Required(AsPathFollower(Required(follower)))->FollowMove(a, b, c, d, e, f, g, h);
}

void PathCharacterProxy::ForwardStop() { Required(AsPathFollower(Required(follower)))->FollowStop(); }

void RegisterArrivalCharacterClasses(XentraImage* image)
{
    // Marks fields that are filled in at run time, which keeps them out of the serialized data.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<HeadLookAt, VelmoEngine::MonoBehaviour>(image, "", "HeadLookAt")
        .Field("headSource", &HeadLookAt::headSource)
        .Field("headTransform", &HeadLookAt::headTransform, state)
        .Field("isActive", &HeadLookAt::isActive, state)
        .Field("hasTarget", &HeadLookAt::hasTarget, state)
        .Field("lookTarget", &HeadLookAt::lookTarget, state)
        .Field("restRotation", &HeadLookAt::restRotation, state)
        .Method("LookAt", &HeadLookAt::LookAt)
        .Method("StopLooking", &HeadLookAt::StopLooking)
        .Method("Start", &HeadLookAt::Setup, kXentraMethodPrivate)
        .Method("Update", &HeadLookAt::Update, kXentraMethodPrivate);
    XentraClassBuilder<PathCharacterProxy, VelmoEngine::MonoBehaviour>(image, "", "PathCharacterProxy")
        .Field("follower", &PathCharacterProxy::follower)
        .Field("head", &PathCharacterProxy::head)
        .Field("isLooking", &PathCharacterProxy::isLooking, state)
        .Method("PlaceOnPath", &PathCharacterProxy::PlaceOnPath)
        .Method("SetDirection", &PathCharacterProxy::SetDirection)
        .Method("LookAt", &PathCharacterProxy::LookAt)
        .Method("StopLooking", &PathCharacterProxy::StopLooking)
        .Method("ForwardMove", &PathCharacterProxy::ForwardMove)
        .Method("ForwardStop", &PathCharacterProxy::ForwardStop);
}
} // namespace Game
