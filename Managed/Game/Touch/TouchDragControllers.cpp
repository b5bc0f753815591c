/*
 * Drags a physics object by a finger through an invisible proxy object that carries a spring
 * joint. Begin grabs the target and places the proxy, UpdateDrag moves the proxy towards the
 * finger and returns false once the drag should end, and Release lets go and hides the proxy; the
 * caller must keep to that order. The proxy is made once, in the constructor, and reused for each
 * drag. Components on the grabbed object can listen to the drag and can alter the proxy's position
 * through a filter.
 */
#include "Managed/Game/Touch/TouchDragControllers.h"

#include <vector>

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/TypedCalls.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Component;
using VelmoEngine::GameObject;
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;
namespace Generic = VelmoEngine::Generic;

namespace
{
const char* const kProxyName = "Drag Proxy";

// The object's components that implement the managed interface, in order:
// the engine's search for the interface, as an array of components.
XentraArrayRef<Component*> ComponentsImplementing(GameObject* go, XentraClass* interfaceClass)
{
    if (!go)
        RaiseNullReference();
    return Generic::CastToArrayOf<Component>(
        go->GetComponentsInternal(xentra_class_get_type_object(interfaceClass), false, false, true, false, nullptr));
}

XentraClass* ListenerClass() { return XentraClassBinding<DragListener>::klass; }
XentraClass* FilterClass() { return XentraClassBinding<DragPointFilter>::klass; }

// The method is looked up by name and by its count of two parameters on the listener's own class,
// then called through the runtime. The controller goes in as the object itself and the point by
// address, as the runtime expects for a value type. An exception from the listener is raised again
// here, so it reaches whoever called the controller.
void TellListener(Component* listener, const char* method, TouchDragController* controller, Vector3 point)
{
    const XentraMethod* m = FindMethodInHierarchy(listener->GetClass(), method, 2);
    if (!m)
        RaiseNullReference();
    void* args[2] = {controller, &point};
    XentraException* raised = nullptr;
    xentra_runtime_invoke(m, listener, args, &raised);
    if (raised)
        xentra_raise_exception(raised);
}

TypedCallTable<DragPointFilterCall>& DragPointFilterCalls()
{
    // A local static is built on first use, so a call can be set at any point of start-up without
    // the table having to exist beforehand.
    static TypedCallTable<DragPointFilterCall> table;
    return table;
}

// Runs one filter on a point, by a direct typed call where one is set and otherwise through the
// runtime, which returns the point boxed.
Vector3 Filtered(Component* filter, Vector3 point)
{
    const XentraMethod* m = FindMethodInHierarchy(filter->GetClass(), "FilterDragPoint", 1);
    if (!m)
        RaiseNullReference();
    // Looked up by the class that declares the method, so a subclass that merely inherits
    // FilterDragPoint uses its parent's typed call, while one that overrides it needs its own or
    // takes the slower way below.
    if (DragPointFilterCall typed = DragPointFilterCallOf(m->GetClass()))
        return typed(filter, point);
    void* args[1] = {&point};
    XentraException* raised = nullptr;
    XentraObject* boxed = xentra_runtime_invoke(m, filter, args, &raised);
    if (raised)
        xentra_raise_exception(raised);
    if (!boxed)
        RaiseNullReference();
    return *static_cast<Vector3*>(xentra_object_unbox(boxed));
}

// Listeners are told in array order, and one that raises keeps those after it from being told. An
// empty array does nothing.
void TellAll(XentraArrayRef<Component*> listeners, const char* method, TouchDragController* controller, Vector3 point)
{
    for (uint32_t i = 0; i < listeners.Length(); ++i)
        TellListener(listeners.At(static_cast<int32_t>(i)), method, controller, point);
}

// The filters form a chain: each gets the point the one before it returned, so their order can
// change the result. With no filters the point comes back unchanged.
Vector3 FilteredByAll(XentraArrayRef<Component*> filters, Vector3 point)
{
    for (uint32_t i = 0; i < filters.Length(); ++i)
        point = Filtered(filters.At(static_cast<int32_t>(i)), point);
    return point;
}

GameObject* ObjectOf(Component* c)
{
    if (!Object::op_Implicit(c))
        RaiseNullReference();
    return c->get_gameObject();
}
} // namespace

// Filters of a class with no entry in this table still work; Filtered then goes through the
// runtime call.
void SetDragPointFilterCall(XentraClass* const* filterClass, DragPointFilterCall call) { DragPointFilterCalls().Set(filterClass, call); }

DragPointFilterCall DragPointFilterCallOf(const XentraClass* declaringClass) { return DragPointFilterCalls().Of(declaringClass); }

// ---- the base ------------------------------------------------------------------------

void TouchDragController::Ctor()
{
    // Half a unit upwards, added to each touch point by GetTouchWorldPoint, so the dragged object
    // is aimed above the finger.
    touchOffset = Vector3::upVector * 0.5f;
    planePoint = Vector3{};
}

// Meets the finger's ray with dragPlane, so Begin must set the plane up before the first call.
Vector3 TouchDragController::GetTouchWorldPoint(TouchRecord* record)
{
    VelmoEngine::Ray ray = TouchToWorldRay(record);
    float distance = 0.0f;
    // When no hit is reported, a ray parallel to the plane (dot product 0) gets distance 0, which
    // yields the ray's origin. Any other ray keeps the distance that Raycast wrote, so the point
    // is still taken along the ray's line.
    if (!dragPlane.Raycast(ray, &distance))
        distance = Vector3::Dot(dragPlane.m_Normal, ray.m_Direction) == 0.0f ? 0.0f : distance;
    return ray.GetPoint(distance) + touchOffset;
}

// Removes a share of dt * 10 of the offset on each call. At dt 0.02 that is a fifth, so an offset
// of 1 becomes 0.8, then 0.64; at dt 0.1 it is gone in one step. The object thus slides under the
// finger instead of jumping there.
Vector3 TouchDragController::FadeGrabOffset(Vector3 offset, float dt) { return Vector3::Lerp(offset, Vector3{}, dt * 10.0f); }

// Covers a share of dt * 20 of the remaining distance. At dt 0.02 that is 0.4: with the goal 10
// units away the proxy moves 4, then 2.4 of the 6 left. At dt 0.05 it arrives in one step.
Vector3 TouchDragController::FollowGoal(Vector3 proxy, Vector3 goal, float dt) { return Vector3::Lerp(proxy, goal, dt * 20.0f); }

// The joint is stored as a plain component, and each subclass casts it back without a check, so
// jointClass must be the type that subclass casts to.
void TouchDragController::MakeProxy(XentraClass* jointClass)
{
    proxyObject = xentra_new<GameObject>();
    if (!proxyObject)
        xentra_raise_out_of_memory();
    proxyObject->CtorWithName(xentra_string_new(kProxyName));
    proxyTransform = Transform::Of(proxyObject->get_transform());
    joint = proxyObject->AddComponent(xentra_class_get_type_object(jointClass));
    if (!Object::op_Implicit(joint))
        RaiseNullReference();
}

Vector3 TouchDragController::ProxyPosition()
{
    if (!Object::op_Implicit(proxyTransform))
        RaiseNullReference();
    return proxyTransform->get_position();
}

// ---- 2-D ---------------------------------------------------------------------------------

SpringDrag2D* SpringDrag2D::New()
{
    SpringDrag2D* d = xentra_new<SpringDrag2D>();
    if (!d)
        xentra_raise_out_of_memory();
    // Ctor has to be called by hand after the allocation; it makes the proxy and the joint that
    // Begin uses without testing for them.
    d->Ctor();
    return d;
}

void SpringDrag2D::Ctor()
{
    TouchDragController::Ctor();
    MakeProxy(XentraClassBinding<VelmoEngine::SpringJoint2D>::klass);
    auto* spring = static_cast<VelmoEngine::SpringJoint2D*>(joint);
    spring->set_frequency(3.0f);
    spring->set_dampingRatio(0.5f);
    spring->set_distance(0.05f);
    // A body already on the proxy is reused, and one is added only if none is found.
    VelmoEngine::Rigidbody2D* body = Generic::GetComponent<VelmoEngine::Rigidbody2D>(proxyObject);
    if (!Object::op_Implicit(body))
        body = Generic::AddComponent<VelmoEngine::Rigidbody2D>(proxyObject);
    // Kinematic, because the drag sets the proxy's position directly and the spring must not pull
    // it back.
    body->set_isKinematic(true);
    spring->set_autoConfigureDistance(false);
    spring->set_autoConfigureConnectedAnchor(false);
}

// Fills in the drag state step by step, each step resting on those before it. It returns this
// controller if at least one listener was found and null otherwise; the state is set up and
// isDragging is true in both cases.
TouchDragController* SpringDrag2D::Begin(GameObject* target, TouchRecord* record)
{
    VelmoEngine::Collider2D* collider = Generic::GetComponent<VelmoEngine::Collider2D>(target);
    if (!Object::op_Implicit(collider))
        RaiseNullReference();
    touch = record;
    proxyObject->SetActive(true);
    const Vector3 centre = collider->get_bounds().get_center();
    // The plane faces along z and passes through the collider's centre, so finger points land at
    // the object's own depth.
    dragPlane.Ctor(Vector3::forwardVector, centre);
    // A body on the collider's own object is preferred; otherwise the one the collider is attached
    // to, perhaps on a parent, is taken. A drag without a body is refused by raising.
    grabbedBody = Generic::GetComponent<VelmoEngine::Rigidbody2D>(static_cast<Component*>(collider));
    if (!Object::op_Implicit(grabbedBody))
        grabbedBody = collider->get_attachedRigidbody();
    if (!Object::op_Implicit(grabbedBody))
        RaiseNullReference();
    // Listeners on the body's object are searched only when the collider's object has none; the
    // two sets are never merged. The filters below follow the same rule on their own, so they may
    // come from a different object than the listeners.
    listeners = ComponentsImplementing(ObjectOf(collider), ListenerClass());
    if (listeners.Length() == 0)
        listeners = ComponentsImplementing(ObjectOf(grabbedBody), ListenerClass());
    filters = ComponentsImplementing(ObjectOf(collider), FilterClass());
    if (filters.Length() == 0)
        filters = ComponentsImplementing(ObjectOf(grabbedBody), FilterClass());
    grabbedCollider = collider;
    const Vector3 touchPoint = GetTouchWorldPoint(record);
    const Vector3 p = FilteredByAll(filters, centre);
    proxyTransform->set_position(p);
    // Remembers how far the finger was from the object when grabbed. With the object at x 3 and
    // the touch point at x 2.5 the offset is 0.5, so the first goal is close to where the object
    // already is.
    grabOffset = p - touchPoint;
    auto* spring = static_cast<VelmoEngine::SpringJoint2D*>(joint);
    spring->set_autoConfigureConnectedAnchor(false);
    spring->set_connectedAnchor(VelmoEngine::Vector2{0.0f, 0.0f});
    targetJoint = Generic::GetComponent<VelmoEngine::TargetJoint2D>(static_cast<Component*>(grabbedBody));
    if (Object::op_Implicit(targetJoint))
        targetJoint->set_enabled(true);
    isDragging = true;
    TellAll(listeners, "OnDragBegin", this, p);
    return listeners.Length() > 0 ? this : nullptr;
}

// The filters run last, on the smoothed position, so what they return is exactly where the proxy
// goes. A touch that has ended still gets this last move and a last OnDragUpdate before false is
// returned.
bool SpringDrag2D::UpdateDrag()
{
    const float dt = VelmoEngine::Time::get_deltaTime();
    grabOffset = FadeGrabOffset(grabOffset, dt);
    const Vector3 goal = GetTouchWorldPoint(touch) + grabOffset;
    const Vector3 p = FilteredByAll(filters, FollowGoal(ProxyPosition(), goal, dt));
    proxyTransform->set_position(p);
    // The target joint is aimed 0.25 below the proxy: a proxy at (1, 2) gives the target (1,
    // 1.75).
    if (Object::op_Implicit(targetJoint))
        targetJoint->set_target(VelmoEngine::Vector2{p.x, p.y - 0.25f});
    TellAll(listeners, "OnDragUpdate", this, p);
    return touch->phase != TouchRecord::kEnded;
}

// Needs a grabbed body, which it clears, so a second call without a new Begin raises.
void SpringDrag2D::Release()
{
    // Told before anything is cleared, so a listener can still ask the controller for its body,
    // collider and proxy position.
    TellAll(listeners, "OnDragEnd", this, ProxyPosition());
    listeners = XentraArrayRef<Component*>{};
    filters = XentraArrayRef<Component*>{};
    if (!Object::op_Implicit(grabbedBody))
        RaiseNullReference();
    grabbedBody->AddForce(VelmoEngine::Vector2{0.0f, 0.0001f}, VelmoEngine::ForceMode2D::Force);
    grabbedBody = nullptr;
    grabbedCollider = nullptr;
    // Begin switched this joint on, so it is switched off again here; a body without one is left
    // alone.
    if (Object::op_Implicit(targetJoint))
        targetJoint->set_enabled(false);
    targetJoint = nullptr;
    static_cast<VelmoEngine::Joint2D*>(joint)->set_connectedBody(nullptr);
    proxyObject->SetActive(false);
    isDragging = false;
}

Transform* SpringDrag2D::GetBodyTransform()
{
    return Object::op_Implicit(grabbedBody) ? Transform::Of(static_cast<Component*>(grabbedBody)) : nullptr;
}

Component* SpringDrag2D::GetGrabbedCollider() { return grabbedCollider; }

// ---- 3-D ---------------------------------------------------------------------------------

SpringDrag3D* SpringDrag3D::New()
{
    SpringDrag3D* d = xentra_new<SpringDrag3D>();
    if (!d)
        xentra_raise_out_of_memory();
    d->Ctor();
    return d;
}

void SpringDrag3D::Ctor()
{
    TouchDragController::Ctor();
    // The joint class given here must stay SpringJoint, since the casts in this class depend on
    // it.
    MakeProxy(XentraClassBinding<VelmoEngine::SpringJoint>::klass);
    auto* spring = static_cast<VelmoEngine::SpringJoint*>(joint);
    spring->set_spring(100.0f);
    spring->set_damper(0.8f);
    VelmoEngine::Rigidbody* body = Generic::GetComponent<VelmoEngine::Rigidbody>(proxyObject);
    if (!Object::op_Implicit(body))
        body = Generic::AddComponent<VelmoEngine::Rigidbody>(proxyObject);
    body->set_isKinematic(true);
    spring->set_autoConfigureConnectedAnchor(true);
}

// Works with one listener, the first on the collider's own object, and returns null if there is
// none, with the drag already set up.
TouchDragController* SpringDrag3D::Begin(GameObject* target, TouchRecord* record)
{
    VelmoEngine::Collider* collider = Generic::GetComponent<VelmoEngine::Collider>(target);
    if (!Object::op_Implicit(collider))
        RaiseNullReference();
    touch = record;
    proxyObject->SetActive(true);
    XentraArrayRef<Component*> found = ComponentsImplementing(ObjectOf(collider), ListenerClass());
    listener = found.Length() > 0 ? found.At(0) : nullptr;
    // Only the listener itself can be the filter: a filter on a component that does not also
    // listen, or that is not the first listener, has no effect.
    filter = listener && xentra_object_isinst(listener, FilterClass()) ? listener : nullptr;
    const Vector3 centre = collider->get_bounds().get_center();
    // Unlike the 2-D drag, the plane passes through planePoint, which is the world origin unless
    // changed, and not through the object.
    dragPlane.Ctor(Vector3::forwardVector, planePoint);
    const Vector3 touchPoint = GetTouchWorldPoint(record);
    const Vector3 p = filter ? Filtered(filter, centre) : centre;
    proxyTransform->set_position(p);
    grabOffset = p - touchPoint;
    connectedBody = Generic::GetComponent<VelmoEngine::Rigidbody>(static_cast<Component*>(collider));
    auto* spring = static_cast<VelmoEngine::Joint*>(joint);
    // The automatic anchor is switched on again for each drag, because a marker on an earlier
    // object may have switched it off.
    spring->set_autoConfigureConnectedAnchor(true);
    spring->set_connectedBody(connectedBody);
    DragAnchorMarker* marker = Generic::GetComponent<DragAnchorMarker>(static_cast<Component*>(collider));
    if (Object::op_Implicit(marker) && Object::op_Implicit(marker->anchor))
    {
        // The automatic anchor goes off before the marker's is set, so that it does not replace
        // it. The marker's world position is turned into the collider's local space: for an
        // unturned, unscaled collider at (2, 0, 0), an anchor at (2, 1, 0) becomes (0, 1, 0).
        spring->set_autoConfigureConnectedAnchor(false);
        spring->set_connectedAnchor(Transform::Of(static_cast<Component*>(collider))->InverseTransformPoint(marker->anchor->get_position()));
    }
    isDragging = true;
    // touch stays set after Release, so a Cancel between two drags can leave this flag true;
    // without the reset the new drag would end on its first update.
    cancelRequested = false;
    if (!listener)
        return nullptr;
    TellListener(listener, "OnDragBegin", this, p);
    return this;
}

// Only leaves a request: the drag goes on until the next UpdateDrag returns false and the caller
// then releases it.
void SpringDrag3D::Cancel()
{
    if (touch)
        cancelRequested = true;
}

bool SpringDrag3D::UpdateDrag()
{
    const float dt = VelmoEngine::Time::get_deltaTime();
    grabOffset = FadeGrabOffset(grabOffset, dt);
    const Vector3 goal = GetTouchWorldPoint(touch) + grabOffset;
    Vector3 p = FollowGoal(ProxyPosition(), goal, dt);
    if (filter)
        p = Filtered(filter, p);
    proxyTransform->set_position(p);
    if (listener)
        TellListener(listener, "OnDragUpdate", this, p);
    // Tested after the move and the listener call, so a Cancel made from within OnDragUpdate takes
    // effect in the same call.
    if (cancelRequested)
        return false;
    return touch->phase != TouchRecord::kEnded;
}

void SpringDrag3D::Release()
{
    // OnDragEnd comes while the body is still connected, and the listener is then dropped so that
    // it is told once.
    if (listener)
    {
        TellListener(listener, "OnDragEnd", this, ProxyPosition());
        listener = nullptr;
    }
    // Begin accepts a collider without a Rigidbody, but Release does not and raises here, before
    // the proxy is hidden.
    if (!Object::op_Implicit(connectedBody))
        RaiseNullReference();
    connectedBody->AddForce(Vector3{0.0f, 0.0001f, 0.0f}, VelmoEngine::ForceMode::Force);
    connectedBody = nullptr;
    static_cast<VelmoEngine::Joint*>(joint)->set_connectedBody(nullptr);
    proxyObject->SetActive(false);
    isDragging = false;
}

// Null before a grab and after Release, so callers must test the result.
Transform* SpringDrag3D::GetBodyTransform()
{
    return Object::op_Implicit(connectedBody) ? Transform::Of(static_cast<Component*>(connectedBody)) : nullptr;
}

void RegisterTouchDragControllerClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t abstractSlot = slot | kXentraMethodAbstract;
    const uint32_t interfaceFlags = kXentraTypeAttrPublic | kXentraTypeAttrInterface | kXentraTypeAttrAbstract;
    // The base class is first created without members, so that it exists when the listener
    // interface, whose methods take a controller, is registered. Its members are added by the
    // second builder further down, and the two derived classes come after it.
    XentraClassBuilder<TouchDragController, XentraObject>(image, "", "TouchDragController");
    // These method names and parameter counts are what TellListener and Filtered search for at run
    // time, so a rename must be made in both places.
    XentraClassBuilder<DragListener, XentraObject>(image, "", "DragListener", interfaceFlags)
        .Method("OnDragBegin", &DragListener::OnDragBegin, abstractSlot)
        .Method("OnDragUpdate", &DragListener::OnDragUpdate, abstractSlot)
        .Method("OnDragEnd", &DragListener::OnDragEnd, abstractSlot);
    XentraClassBuilder<DragPointFilter, XentraObject>(image, "", "DragPointFilter", interfaceFlags)
        .Method("FilterDragPoint", &DragPointFilter::FilterDragPoint, abstractSlot);
    XentraClassBuilder<DragAnchorMarker, VelmoEngine::MonoBehaviour>(image, "", "DragAnchorMarker").Field("anchor", &DragAnchorMarker::anchor);
    XentraClassBuilder<TouchDragController, XentraObject>(XentraClassOf<TouchDragController>::Get())
        .Constructor(&TouchDragController::Ctor)
        .Field("isDragging", &TouchDragController::isDragging)
        .Field("touch", &TouchDragController::touch)
        .Field("touchOffset", &TouchDragController::touchOffset)
        .Field("planePoint", &TouchDragController::planePoint)
        .Field("dragPlane", &TouchDragController::dragPlane)
        .Field("proxyTransform", &TouchDragController::proxyTransform)
        .Field("proxyObject", &TouchDragController::proxyObject)
        .Field("joint", &TouchDragController::joint)
        .Method("Begin", &TouchDragController::Begin, slot)
        .Method("Cancel", &TouchDragController::Cancel, slot)
        .Method("UpdateDrag", &TouchDragController::UpdateDrag, slot)
        .Method("Release", &TouchDragController::Release, slot)
        .Method("GetProxyPosition", &TouchDragController::GetProxyPosition, slot)
        .Method("GetBodyTransform", &TouchDragController::GetBodyTransform, slot)
        .Method("GetGrabbedCollider", &TouchDragController::GetGrabbedCollider, slot)
        .Method("IsDragging", &TouchDragController::IsDragging)
        .Method("Touch", &TouchDragController::Touch)
        .Method("IsTap", &TouchDragController::IsTap)
        .Method("GetTouchWorldPoint", &TouchDragController::GetTouchWorldPoint);
    XentraClassBuilder<SpringDrag2D, TouchDragController>(image, "", "SpringDrag2D")
        .Constructor(&SpringDrag2D::Ctor)
        .Field("targetJoint", &SpringDrag2D::targetJoint)
        .Field("grabOffset", &SpringDrag2D::grabOffset)
        .Field("listeners", &SpringDrag2D::listeners)
        .Field("filters", &SpringDrag2D::filters)
        .Field("grabbedBody", &SpringDrag2D::grabbedBody)
        .Field("grabbedCollider", &SpringDrag2D::grabbedCollider)
        .Method("TargetJoint", &SpringDrag2D::TargetJoint);
    XentraClassBuilder<SpringDrag3D, TouchDragController>(image, "", "SpringDrag3D")
        .Constructor(&SpringDrag3D::Ctor)
        .Field("grabOffset", &SpringDrag3D::grabOffset)
        .Field("listener", &SpringDrag3D::listener)
        .Field("filter", &SpringDrag3D::filter)
        .Field("connectedBody", &SpringDrag3D::connectedBody)
        .Field("cancelRequested", &SpringDrag3D::cancelRequested)
        .Method("Cancel", &SpringDrag3D::Cancel, slot);
}
} // namespace Game
