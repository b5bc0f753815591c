/*
 * Lets fingers drag physics bodies by pulling them with a spring tied to a kinematic anchor
 * object. TouchBehaviour receives touch records, asks its 3D or 2D subclass which object lies
 * under a new touch, and gives that object to a pooled DragTracker. Touch dispatch only notes
 * where the finger is; the update hook then moves the anchors and ends trackers whose touch or
 * target has gone. A tracker keeps its anchor and joint between drags and swaps only the connected
 * body.
 */
#include "Managed/Game/Helpers/TouchDrag.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Managed/Game/Core/InteractionServices.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/Helpers/InterfaceCalls.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::GameObject;
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;
namespace Generic = VelmoEngine::Generic;

namespace
{
// HeldDrag computes from these two values as well, so a change to the spring or damper also
// changes the drag given to held bodies.
constexpr float kSpring3D = 200.0f;
constexpr float kDamper3D = 10.0f;
constexpr float kFrequency2D = 5.0f;
// A ratio below 1 is less than critical damping, so a 2D body overshoots the finger slightly
// before it settles.
constexpr float kDampingRatio2D = 0.7f;

// The joint's damper acts only along the spring, so a held body swinging
// round the finger kept its speed (about sqrt(spring / mass) radians a
// second) and, let go, flew off with it. While held, the body's drag damps
// its motion in every direction: with the damper, enough for the spring to
// be critically damped for the body's mass.
float HeldDrag(float mass)
{
    // Written as a negated comparison so that a NaN mass is turned away along with 0 and negative
    // ones, before the divisions.
    if (!(mass > 0.0f))
        return 0.0f;
    // For a mass of 2 this is 2 * 10 - 5 = 15. Below a mass of 0.125 the damper alone exceeds
    // critical damping and the difference turns negative, so it is held at 0.
    return std::max(0.0f, 2.0f * std::sqrt(kSpring3D / mass) - kDamper3D / mass);
}

Transform* TransformOf(VelmoEngine::Component* c) { return static_cast<Transform*>(c->get_transform()); }
Transform* TransformOf(GameObject* go) { return static_cast<Transform*>(go->get_transform()); }

// A plane through the point facing the touch camera.
VelmoEngine::Plane PlaneFacingCamera(Vector3 point)
{
    VelmoEngine::Camera* camera = TouchInputCamera();
    // Without a touch camera the plane falls back to this fixed normal, so a drag can still begin.
    Vector3 normal = Vector3::backVector;
    if (Object::op_Implicit(camera))
        normal = -TransformOf(camera)->get_forward();
    VelmoEngine::Plane plane{};
    plane.Ctor(normal, point);
    return plane;
}
} // namespace

// ---- drag filters -------------------------------------------------------------

bool DragFilterAllows(VelmoEngine::Component* collider, VelmoEngine::Component* body, TouchRecord* touch)
{
    // A filter on the collider takes precedence; the body's filter is asked only when the collider
    // has none. With neither, the drag is allowed.
    IDragFilter* filter = Generic::GetComponent<IDragFilter>(collider);
    if (!Object::op_Implicit(static_cast<Object*>(static_cast<XentraObject*>(filter))) && Object::op_Implicit(body))
        filter = Generic::GetComponent<IDragFilter>(body);
    if (!Object::op_Implicit(static_cast<Object*>(static_cast<XentraObject*>(filter))))
        return true;
    // The call goes by method name, which must match the one registered for IDragFilter below.
    return CallInterface<bool>(filter, "CanBeDragged", touch);
}

// ---- trackers -------------------------------------------------------------------

DragTracker* DragTracker::Begin(GameObject* target, TouchRecord* record)
{
    // A failed Begin returns null and leaves the tracker inactive, so the pool can offer it again.
    // Attach fails when no rigid body is found on the target or its parents.
    if (!Object::op_Implicit(target) || !record)
        return nullptr;
    if (!Attach(target))
        return nullptr;
    active = true;
    touch = record;
    // The id is copied because the record itself may later carry another finger's id, and the two
    // are compared on each dispatch.
    fingerId = record->fingerId;
    touchEnded = false;
    dragged = target;
    // The plane is fixed for the whole drag. It passes through the target's position at this
    // moment, so the finger moves the body across the view and not in depth.
    dragPlane = PlaneFacingCamera(TransformOf(target)->get_position());
    // The target point is set here so that an update arriving before the next dispatch has a valid
    // place to move to. MoveAnchor relies on the anchor body that Attach made.
    targetPoint = FingerPoint();
    MoveAnchor(targetPoint);
    return this;
}

Vector3 DragTracker::FingerPoint() { return TouchToPlanePoint(touch, dragPlane) + dragPointOffset; }

void DragTracker::OnTouchesDispatched()
{
    if (!active || touchEnded)
        return;
    // Records are pooled: one handed to another finger has ended ours.
    if (touch->phase == TouchRecord::kEnded || touch->fingerId != fingerId)
    {
        // Only the flag is set here. The next Update returns false because of it, and
        // UpdateTrackers then calls End.
        touchEnded = true;
        return;
    }
    targetPoint = FingerPoint();
}

bool DragTracker::Update()
{
    // The target is tested as well as the touch, since the object may be gone while the finger is
    // still down.
    if (!active || touchEnded || !Object::op_Implicit(dragged))
        return false;
    MoveAnchor(targetPoint);
    return true;
}

void DragTracker::End()
{
    // Detach runs only for an active tracker, so calling End twice is harmless. The anchor is not
    // cleared, which lets the next drag reuse it.
    if (active)
        Detach();
    active = false;
    touch = nullptr;
    dragged = nullptr;
    touchEnded = false;
}

Vector3 DragTracker::GetDragPoint()
{
    // The anchor outlives the drag, so after End this still gives the place where it was left. The
    // target point serves only while there is no anchor.
    return Object::op_Implicit(anchor) ? TransformOf(anchor)->get_position() : targetPoint;
}

GameObject* DragTracker::MakeAnchor(const char* name)
{
    // One anchor object serves all drags of a tracker. Detach switches it off, so it has to be
    // switched on again here; the name counts only on first creation.
    if (Object::op_Implicit(anchor))
    {
        anchor->SetActive(true);
        return anchor;
    }
    anchor = xentra_new<GameObject>();
    if (!anchor)
        xentra_raise_out_of_memory();
    anchor->CtorWithName(xentra_string_new(name));
    return anchor;
}

bool DragTracker3D::Attach(GameObject* target)
{
    // The search includes parents, because the picked collider may sit on a child of the object
    // that carries the body.
    VelmoEngine::Rigidbody* b = Generic::GetComponentInParent<VelmoEngine::Rigidbody>(TransformOf(target));
    if (!Object::op_Implicit(b))
        return false;
    body = b;
    GameObject* a = MakeAnchor("Drag Anchor 3D");
    // The body and joint are built once per anchor. The anchor is kinematic, so the spring pulls
    // the dragged body towards it and never the reverse.
    if (!Object::op_Implicit(anchorBody))
    {
        anchorBody = Generic::AddComponent<VelmoEngine::Rigidbody>(a);
        anchorBody->set_isKinematic(true);
        joint = Generic::AddComponent<VelmoEngine::SpringJoint>(a);
        joint->set_spring(kSpring3D);
        joint->set_damper(kDamper3D);
        // With automatic configuration on, the engine would work out its own connected anchor and
        // the offset set below would not hold.
        joint->set_autoConfigureConnectedAnchor(false);
    }
    // The anchor moves to the body before the joint is connected. Otherwise the spring would start
    // out stretched from wherever the previous drag ended.
    TransformOf(a)->set_position(TransformOf(body)->get_position() + dragPointOffset);
    joint->set_connectedAnchor(secondOffset);
    joint->set_connectedBody(body);
    ownDrag = body->get_drag();
    // The larger value wins, so holding a body never lowers its drag. With a mass of 2, an own
    // drag of 0.5 becomes 15, while one of 20 stays 20.
    heldDrag = std::max(ownDrag, HeldDrag(body->get_mass()));
    body->set_drag(heldDrag);
    return true;
}

void DragTracker3D::MoveAnchor(Vector3 point) { anchorBody->MovePosition(point); }

void DragTracker3D::Detach()
{
    // The joint, body and anchor are tested one by one, since any of them may have been destroyed
    // during the drag.
    if (Object::op_Implicit(joint))
        joint->set_connectedBody(nullptr);
    // A drag the body's own behaviour set while it was held stays.
    if (Object::op_Implicit(body) && body->get_drag() == heldDrag)
        body->set_drag(ownDrag);
    if (Object::op_Implicit(anchor))
        anchor->SetActive(false);
    body = nullptr;
}

bool DragTracker2D::Attach(GameObject* target)
{
    VelmoEngine::Rigidbody2D* b = Generic::GetComponentInParent<VelmoEngine::Rigidbody2D>(TransformOf(target));
    if (!Object::op_Implicit(b))
        return false;
    body = b;
    GameObject* a = MakeAnchor("Drag Anchor 2D");
    if (!Object::op_Implicit(anchorBody))
    {
        anchorBody = Generic::AddComponent<VelmoEngine::Rigidbody2D>(a);
        anchorBody->set_bodyType(VelmoEngine::RigidbodyType2D::Kinematic);
        joint = Generic::AddComponent<VelmoEngine::SpringJoint2D>(a);
        // With the distance fixed at 0 the spring draws the body right up to the anchor; left
        // automatic, it would keep a gap measured by the engine.
        joint->set_autoConfigureDistance(false);
        joint->set_autoConfigureConnectedAnchor(false);
        joint->set_distance(0.0f);
        joint->set_frequency(kFrequency2D);
        // Damping in 2D comes from the joint alone. The body's drag is not changed, so Detach has
        // nothing to restore.
        joint->set_dampingRatio(kDampingRatio2D);
    }
    TransformOf(a)->set_position(TransformOf(body)->get_position() + dragPointOffset);
    joint->set_connectedAnchor(Vector2{secondOffset.x, secondOffset.y});
    joint->set_connectedBody(body);
    return true;
}

// The depth is dropped, as 2D physics works in x and y only.
void DragTracker2D::MoveAnchor(Vector3 point) { anchorBody->MovePosition(Vector2{point.x, point.y}); }

void DragTracker2D::Detach()
{
    if (Object::op_Implicit(joint))
        joint->set_connectedBody(nullptr);
    if (Object::op_Implicit(anchor))
        anchor->SetActive(false);
    body = nullptr;
}

// ---- the drag service ---------------------------------------------------------------

void TouchBehaviour::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    InteractionServices* services = RootInteractionServices();
    // The service is published only in play mode, so an instance initialised outside it does not
    // become the drag handler.
    if (VelmoEngine::Application::get_isPlaying() && services)
        services->dragHandler = this;
    // The list must exist before the handler is added, because OnTouches walks it.
    trackers = NewList<DragTracker*>();
    TouchInputAddHandler(TouchHandlerDelegate::Create(this, "OnTouches"), TouchPriority::Entry(3));
}

void TouchBehaviour::OnUpdate2Hook()
{
    ModularBehaviour::OnUpdate2Hook();
    UpdateTrackers();
}

void TouchBehaviour::OnTouches(XentraList* list)
{
    XentraListRef<TouchRecord*> touches{list};
    for (int32_t i = 0; i < touches.Count(); ++i)
    {
        TouchRecord* record = touches.At(i);
        // Any record counts as activity, including one that is already claimed or hits nothing.
        lastActivityTime = VelmoEngine::Time::get_time();
        if (record->phase != TouchRecord::kBegan || record->claimed)
            continue;
        GameObject* target = PickDragTarget(record);
        // A touch that finds no target stays unclaimed, so it remains free for other handlers.
        if (!Object::op_Inequality(target, nullptr))
            continue;
        // The claim comes before Begin and is not withdrawn if Begin fails; in that case
        // currentTracker becomes null.
        record->claimed = true;
        currentTracker = GetFreeTracker()->Begin(target, record);
    }
    // This follows the loop above, so a drag begun in this dispatch is included. While dispatch is
    // disabled, trackers keep their last target point and do not notice that a touch has ended.
    if (TouchInputIsDispatchEnabled())
        for (int32_t i = 0; i < trackers.Count(); ++i)
            trackers.At(i)->OnTouchesDispatched();
}

DragTracker* TouchBehaviour::GetFreeTracker()
{
    DragTracker* free = nullptr;
    // The pool grows only when every tracker is busy, so its size is the largest number of drags
    // held at once.
    for (int32_t i = 0; i < trackers.Count() && !free; ++i)
        if (!trackers.At(i)->IsActive())
            free = trackers.At(i);
    if (!free)
    {
        free = CreateTracker();
        if (!free)
            RaiseNullReference();
        ListAdd(trackers, free);
    }
    // The offsets are copied on each hand-out, so changing them on the behaviour affects later
    // drags and not those in progress.
    free->dragPointOffset = dragPointOffset;
    free->secondOffset = secondTrackerOffset;
    return free;
}

DragTracker* TouchBehaviour::StartDrag(GameObject* target, TouchRecord* touch)
{
    // The caller names the target, so picking, drag filters and the claimed flag are all bypassed.
    // A null result also replaces currentTracker.
    currentTracker = GetFreeTracker()->Begin(target, touch);
    return currentTracker;
}

void TouchBehaviour::UpdateTrackers()
{
    bool any = false;
    for (int32_t i = 0; i < trackers.Count(); ++i)
    {
        DragTracker* t = trackers.At(i);
        // End comes before the check below, so isDragging turns false in the same update in which
        // the last drag finishes.
        if (t->IsActive() && !t->Update())
            t->End();
        any = any || t->IsActive();
    }
    isDragging = any;
}

Vector3 TouchBehaviour::GetCurrentDragPoint()
{
    // The tracker is null until a first drag begins, and again after a failed Begin. Once a drag
    // has ended it still points at the pooled tracker, which a later drag may take over.
    if (!currentTracker)
        RaiseNullReference();
    return currentTracker->GetDragPoint();
}

template<class T>
static T* NewTracker()
{
    T* t = xentra_new<T>();
    if (!t)
        xentra_raise_out_of_memory();
    return t;
}

DragTracker* TouchBehaviour3D::CreateTracker() { return NewTracker<DragTracker3D>(); }

GameObject* TouchBehaviour3D::PickDragTarget(TouchRecord* touch)
{
    const VelmoEngine::Ray ray = TouchToWorldRay(touch);
    // The 0.3 radius gives the finger some leeway around the exact ray, and the cast reaches 100
    // units.
    XentraArrayRef<VelmoEngine::RaycastHit> hits{VelmoEngine::Physics::SphereCastAll(ray, 0.3f, 100.0f, dragLayers.m_Mask)};
    float best = std::numeric_limits<float>::infinity();
    VelmoEngine::Collider* chosen = nullptr;
    for (uint32_t i = 0; i < hits.Length(); ++i)
    {
        VelmoEngine::RaycastHit& hit = hits.At(static_cast<int32_t>(i));
        VelmoEngine::Rigidbody* body = Object::op_Implicit(hit.m_Collider) ? hit.m_Collider->get_attachedRigidbody() : nullptr;
        // Kinematic bodies are passed over, since a spring's force would not move them.
        if (!Object::op_Implicit(body) || body->get_isKinematic())
            continue;
        // Hits are ranked by distance from the ray, not from the camera: one 0.1 off the ray beats
        // a nearer one 0.25 off. On a tie the first hit stays.
        const float d = DistanceToRay(ray, hit.m_Point);
        if (d < best)
        {
            best = d;
            chosen = hit.m_Collider;
        }
    }
    // The collider's own object is returned, not the body's; Attach finds the body from there.
    return Object::op_Implicit(chosen) ? chosen->get_gameObject() : nullptr;
}

void TouchBehaviour2D::OnInitHook()
{
    TouchBehaviour::OnInitHook();
    // The array is allocated once and reused for each pick. Its length of 10 caps how many
    // overlapping colliders one touch can consider.
    overlapResults = XentraArrayRef<XentraObject*>{xentra_array_new(XentraClassBinding<VelmoEngine::Collider2D>::klass, 10)};
    if (!overlapResults)
        xentra_raise_out_of_memory();
    // The filter is given dragLayers once, here, whereas the 3D pick reads the field on every
    // touch.
    contactFilter.SetLayerMask(dragLayers);
}

DragTracker* TouchBehaviour2D::CreateTracker() { return NewTracker<DragTracker2D>(); }

GameObject* TouchBehaviour2D::PickDragTarget(TouchRecord* touch)
{
    const Vector3 p = TouchToWorldPointAtZ(touch, 0.0f);
    const int32_t count = VelmoEngine::Physics2D::OverlapCircleWithFilter(Vector2{p.x, p.y}, 1.5f, contactFilter, overlapResults.Get());
    if (count < 1)
        return nullptr;
    float best = std::numeric_limits<float>::infinity();
    VelmoEngine::Collider2D* chosen = nullptr;
    // Entries past count may be left over from an earlier pick, so the loop stops there, and the
    // array's length guards the index.
    for (int32_t i = 0; i < count && i < static_cast<int32_t>(overlapResults.Length()); ++i)
    {
        VelmoEngine::Collider2D* c = static_cast<VelmoEngine::Collider2D*>(overlapResults.At(i));
        if (!Object::op_Implicit(c))
            continue;
        VelmoEngine::Rigidbody2D* body = c->get_attachedRigidbody();
        if (!Object::op_Implicit(body))
            continue;
        VelmoEngine::Bounds bounds = c->get_bounds();
        const Vector3 closest = bounds.ClosestPoint(p);
        // This is the squared distance to the collider's bounding box in x and y. A finger inside
        // the box scores 0; a nearest point at (0.6, 0.8) from it scores 0.36 + 0.64 = 1. Squares
        // rank the same as distances, so no root is needed.
        const float d = (closest.x - p.x) * (closest.x - p.x) + (closest.y - p.y) * (closest.y - p.y);
        if (!(d < best))
            continue;
        // The filter is asked last, and only about a collider that would win. A refusal leaves
        // best unchanged, so a more distant collider can still be chosen.
        if (!DragFilterAllows(c, body, touch))
            continue;
        best = d;
        chosen = c;
    }
    return Object::op_Implicit(chosen) ? chosen->get_gameObject() : nullptr;
}

void RegisterTouchDragClasses(XentraImage* image)
{
    // This marks methods as virtual slots, for those that subclasses here override and for the
    // four tracker steps from Begin to End.
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<IDragFilter, XentraObject>(image, "", "IDragFilter", kXentraTypeAttrPublic | kXentraTypeAttrInterface | kXentraTypeAttrAbstract)
        .Method("CanBeDragged", &IDragFilter::CanBeDragged, kXentraMethodPublic | kXentraMethodVirtual | kXentraMethodAbstract);
    XentraClassBuilder<DragTracker, XentraObject>(image, "", "DragTracker", kXentraTypeAttrPublic | kXentraTypeAttrAbstract)
        .Field("active", &DragTracker::active)
        .Field("touch", &DragTracker::touch)
        .Field("fingerId", &DragTracker::fingerId)
        .Field("dragPointOffset", &DragTracker::dragPointOffset)
        .Field("secondOffset", &DragTracker::secondOffset)
        .Field("dragPlane", &DragTracker::dragPlane)
        .Field("anchor", &DragTracker::anchor)
        .Field("dragged", &DragTracker::dragged)
        .Field("targetPoint", &DragTracker::targetPoint)
        .Field("touchEnded", &DragTracker::touchEnded)
        .Method("Begin", &DragTracker::Begin, slot)
        .Method("OnTouchesDispatched", &DragTracker::OnTouchesDispatched, slot)
        .Method("Update", &DragTracker::Update, slot)
        .Method("End", &DragTracker::End, slot)
        .Method("IsActive", &DragTracker::IsActive)
        .Method("GetDragPoint", &DragTracker::GetDragPoint)
        .Method("GetDraggedObject", &DragTracker::GetDraggedObject);
    XentraClassBuilder<DragTracker3D, DragTracker>(image, "", "DragTracker3D")
        .Field("body", &DragTracker3D::body)
        .Field("anchorBody", &DragTracker3D::anchorBody)
        .Field("joint", &DragTracker3D::joint)
        .Field("ownDrag", &DragTracker3D::ownDrag, kXentraFieldPrivate)
        .Field("heldDrag", &DragTracker3D::heldDrag, kXentraFieldPrivate);
    XentraClassBuilder<DragTracker2D, DragTracker>(image, "", "DragTracker2D")
        .Field("body", &DragTracker2D::body)
        .Field("anchorBody", &DragTracker2D::anchorBody)
        .Field("joint", &DragTracker2D::joint);
    // "OnTouches" is the name the handler delegate is created with in OnInitHook, so the two
    // strings must agree.
    XentraClassBuilder<TouchBehaviour, ModularBehaviour>(image, "", "TouchBehaviour", kXentraTypeAttrPublic | kXentraTypeAttrAbstract)
        .Field("dragLayers", &TouchBehaviour::dragLayers)
        .Field("dragPointOffset", &TouchBehaviour::dragPointOffset)
        .Field("secondTrackerOffset", &TouchBehaviour::secondTrackerOffset)
        .Field("trackers", &TouchBehaviour::trackers, kXentraFieldPrivate)
        .Field("currentTracker", &TouchBehaviour::currentTracker, kXentraFieldPrivate)
        .Field("isDragging", &TouchBehaviour::isDragging, kXentraFieldPrivate)
        .Field("lastActivityTime", &TouchBehaviour::lastActivityTime, kXentraFieldPrivate)
        .Method("CreateTracker", &TouchBehaviour::CreateTracker, slot)
        .Method("PickDragTarget", &TouchBehaviour::PickDragTarget, slot)
        .Method("OnInitHook", &TouchBehaviour::OnInitHook, slot)
        .Method("OnUpdate2Hook", &TouchBehaviour::OnUpdate2Hook, slot)
        .Method("OnTouches", &TouchBehaviour::OnTouches)
        .Method("GetFreeTracker", &TouchBehaviour::GetFreeTracker)
        .Method("UpdateTrackers", &TouchBehaviour::UpdateTrackers)
        .Method("GetLastActivityTime", &TouchBehaviour::GetLastActivityTime)
        .Method("SetLastActivityTime", &TouchBehaviour::SetLastActivityTime)
        .Method("StartDrag", &TouchBehaviour::StartDrag)
        .Method("IsDragging", &TouchBehaviour::IsDragging)
        .Method("GetCurrentTracker", &TouchBehaviour::GetCurrentTracker)
        .Method("GetCurrentDragPoint", &TouchBehaviour::GetCurrentDragPoint);
    XentraClassBuilder<TouchBehaviour3D, TouchBehaviour>(image, "", "TouchBehaviour3D")
        .Method("CreateTracker", &TouchBehaviour3D::CreateTracker, slot)
        .Method("PickDragTarget", &TouchBehaviour3D::PickDragTarget, slot);
    XentraClassBuilder<TouchBehaviour2D, TouchBehaviour>(image, "", "TouchBehaviour2D")
        .Field("overlapResults", &TouchBehaviour2D::overlapResults, kXentraFieldPrivate)
        .Field("contactFilter", &TouchBehaviour2D::contactFilter, kXentraFieldPrivate)
        .Method("OnInitHook", &TouchBehaviour2D::OnInitHook, slot)
        .Method("CreateTracker", &TouchBehaviour2D::CreateTracker, slot)
        .Method("PickDragTarget", &TouchBehaviour2D::PickDragTarget, slot);
}
} // namespace Game
