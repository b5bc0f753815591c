#pragma once
// Dragging a physics object with a finger through a hidden proxy: a
// kinematic body that follows the touch smoothly (a third of the way a
// frame at 60 fps) and pulls the object along through a joint. The
// controller is a plain object owned by the behaviour that handles the
// touch, reused for many drags; its proxy is made once and stays in the
// scene, inactive between drags.
//
// The grabbed object takes part through components implementing the
// managed interfaces DragListener (told when the drag begins, moves and
// ends) and DragPointFilter (may move the proxy's target point). In 2-D the
// body's TargetJoint2D (when it has one) is what moves it: it aims 0.25
// below the proxy, so a dragged object hangs slightly under the finger.

#include <cstdint>

#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Collider;
class Collider2D;
class Component;
class GameObject;
class Joint;
class Rigidbody;
class Rigidbody2D;
class SpringJoint;
class SpringJoint2D;
class TargetJoint2D;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class TouchDragController;

// The interfaces, called on components by their managed methods.
class DragListener : public XentraObject
{
public:
    virtual void OnDragBegin(TouchDragController* controller, VelmoEngine::Vector3 point) = 0;
    virtual void OnDragUpdate(TouchDragController* controller, VelmoEngine::Vector3 point) = 0;
    virtual void OnDragEnd(TouchDragController* controller, VelmoEngine::Vector3 point) = 0;
};

class DragPointFilter : public XentraObject
{
public:
    virtual VelmoEngine::Vector3 FilterDragPoint(VelmoEngine::Vector3 point) = 0;
};

// A filter class may also give its filter as a typed call, set once beside
// its registration: a drag then calls it directly, where the reflected call
// boxes the point it answers, a managed allocation every frame of a drag.
// A class without one is called through its reflected method. The call is
// kept against the class's binding, so it follows the class when the
// runtime registers it again.
using DragPointFilterCall = VelmoEngine::Vector3 (*)(XentraObject* filter, VelmoEngine::Vector3 point);
void SetDragPointFilterCall(XentraClass* const* filterClass, DragPointFilterCall call);
// The typed call set for the class that declares the filter method; null
// for none.
DragPointFilterCall DragPointFilterCallOf(const XentraClass* declaringClass);

template<class T>
void SetDragPointFilterCall()
{
    SetDragPointFilterCall(&XentraClassBinding<T>::klass,
                           [](XentraObject* filter, VelmoEngine::Vector3 point) { return static_cast<T*>(filter)->FilterDragPoint(point); });
}

class TouchDragController : public XentraObject
{
public:
    bool isDragging = false;
    TouchRecord* touch = nullptr;
    VelmoEngine::Vector3 touchOffset{0.0f, 0.5f, 0.0f};
    VelmoEngine::Vector3 planePoint{};
    VelmoEngine::Plane dragPlane{};
    VelmoEngine::Transform* proxyTransform = nullptr;
    VelmoEngine::GameObject* proxyObject = nullptr;
    VelmoEngine::Component* joint = nullptr;

    void Ctor();
    virtual TouchDragController* Begin(VelmoEngine::GameObject* target, TouchRecord* touch) { return nullptr; }
    virtual void Cancel() {}
    virtual bool UpdateDrag() { return false; }
    virtual void Release() {}
    virtual VelmoEngine::Vector3 GetProxyPosition() { return VelmoEngine::Vector3{1.0f, 1.0f, 1.0f}; }
    virtual VelmoEngine::Transform* GetBodyTransform() { return nullptr; }
    virtual VelmoEngine::Component* GetGrabbedCollider() { return nullptr; }

    bool IsDragging() { return isDragging; }
    TouchRecord* Touch() { return touch; }
    bool IsTap() { return touch && TouchIsTap(touch); }
    VelmoEngine::Vector3 GetTouchWorldPoint(TouchRecord* record);

    // The smoothing both forms share: the grab offset fades, the proxy
    // closes on the finger's point plus that offset.
    static VelmoEngine::Vector3 FadeGrabOffset(VelmoEngine::Vector3 offset, float dt);
    static VelmoEngine::Vector3 FollowGoal(VelmoEngine::Vector3 proxy, VelmoEngine::Vector3 goal, float dt);

protected:
    // The proxy object with the named joint class added, its body made kinematic.
    void MakeProxy(XentraClass* jointClass);
    VelmoEngine::Vector3 ProxyPosition();
};

class SpringDrag2D : public TouchDragController
{
public:
    VelmoEngine::TargetJoint2D* targetJoint = nullptr;
    VelmoEngine::Vector3 grabOffset{};
    XentraArrayRef<VelmoEngine::Component*> listeners;
    XentraArrayRef<VelmoEngine::Component*> filters;
    VelmoEngine::Rigidbody2D* grabbedBody = nullptr;
    VelmoEngine::Collider2D* grabbedCollider = nullptr;

    static SpringDrag2D* New();
    void Ctor();
    TouchDragController* Begin(VelmoEngine::GameObject* target, TouchRecord* touch) override;
    bool UpdateDrag() override;
    void Release() override;
    VelmoEngine::Vector3 GetProxyPosition() override { return ProxyPosition(); }
    VelmoEngine::Transform* GetBodyTransform() override;
    VelmoEngine::Component* GetGrabbedCollider() override;
    VelmoEngine::TargetJoint2D* TargetJoint() { return targetJoint; }
};

class SpringDrag3D : public TouchDragController
{
public:
    VelmoEngine::Vector3 grabOffset{};
    VelmoEngine::Component* listener = nullptr;
    VelmoEngine::Component* filter = nullptr;
    VelmoEngine::Rigidbody* connectedBody = nullptr;
    bool cancelRequested = false;

    static SpringDrag3D* New();
    void Ctor();
    TouchDragController* Begin(VelmoEngine::GameObject* target, TouchRecord* touch) override;
    void Cancel() override;
    bool UpdateDrag() override;
    void Release() override;
    VelmoEngine::Vector3 GetProxyPosition() override { return ProxyPosition(); }
    VelmoEngine::Transform* GetBodyTransform() override;
};

// The grabbed object's anchor: a marker on it naming the transform whose
// position becomes the 3-D joint's connected anchor.
class DragAnchorMarker : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Transform* anchor = nullptr;
};

void RegisterTouchDragControllerClasses(XentraImage* image);
} // namespace Game
