#pragma once
// Dragging bodies by touch.
//
// TouchBehaviour is the game's drag service (one instance, in the root's
// InteractionServices record): at touch priority 3 it picks, for every new
// unclaimed touch, the physics body under the finger, claims the touch and
// hands the drag to a free tracker of its pool (which grows, never
// shrinks). Every touch delivery refreshes the last-activity time, so
// behaviours can tell that nobody touched the screen for a while.
// TouchBehaviour2D picks the nearest 2D collider with a body within 1.5
// units of the finger's point on z = 0; TouchBehaviour3D the hit of a 0.3
// sphere cast along the touch ray nearest the ray, skipping kinematic
// bodies and colliders without one. A component implementing IDragFilter
// on the collider (else on its body) may refuse a drag.
//
// A DragTracker follows one touch: a kinematic anchor body with a spring
// joint to the dragged body moves to the finger's point on a plane through
// the body facing the camera, plus the drag point offset; the second offset
// is the joint's point on the dragged body. The trackers step in the
// root's second step, after the frame's touch delivery. A 3D body is held
// with drag enough to settle under the finger (the joint's damper acts only
// along the spring).

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/ValueTypes.h"

class XentraList;

namespace VelmoEngine
{
class GameObject;
class Rigidbody;
class Rigidbody2D;
class SpringJoint;
class SpringJoint2D;
} // namespace VelmoEngine

namespace Game
{
class TouchRecord;

class IDragFilter : public XentraObject
{
public:
    virtual bool CanBeDragged(TouchRecord* touch) = 0;
};

class DragTracker : public XentraObject
{
public:
    bool active = false;
    TouchRecord* touch = nullptr;
    int32_t fingerId = 0;
    VelmoEngine::Vector3 dragPointOffset = {};
    VelmoEngine::Vector3 secondOffset = {};
    VelmoEngine::Plane dragPlane = {};
    VelmoEngine::GameObject* anchor = nullptr;
    VelmoEngine::GameObject* dragged = nullptr;
    VelmoEngine::Vector3 targetPoint = {};
    bool touchEnded = false;

    // The tracker itself when the drag could start, else null.
    virtual DragTracker* Begin(VelmoEngine::GameObject* target, TouchRecord* record);
    virtual void OnTouchesDispatched();
    // True while the drag continues.
    virtual bool Update();
    virtual void End();
    bool IsActive() { return active; }
    VelmoEngine::Vector3 GetDragPoint();
    VelmoEngine::GameObject* GetDraggedObject() { return dragged; }

protected:
    // The body's attach and release, by dimension.
    virtual bool Attach(VelmoEngine::GameObject* target) = 0;
    virtual void MoveAnchor(VelmoEngine::Vector3 point) = 0;
    virtual void Detach() = 0;
    VelmoEngine::Vector3 FingerPoint();
    VelmoEngine::GameObject* MakeAnchor(const char* name);
};

class DragTracker3D : public DragTracker
{
public:
    VelmoEngine::Rigidbody* body = nullptr;
    VelmoEngine::Rigidbody* anchorBody = nullptr;
    VelmoEngine::SpringJoint* joint = nullptr;
    // The body's own drag, given back when it is let go, and the drag it
    // has while held.
    float ownDrag = 0.0f;
    float heldDrag = 0.0f;

protected:
    bool Attach(VelmoEngine::GameObject* target) override;
    void MoveAnchor(VelmoEngine::Vector3 point) override;
    void Detach() override;
};

class DragTracker2D : public DragTracker
{
public:
    VelmoEngine::Rigidbody2D* body = nullptr;
    VelmoEngine::Rigidbody2D* anchorBody = nullptr;
    VelmoEngine::SpringJoint2D* joint = nullptr;

protected:
    bool Attach(VelmoEngine::GameObject* target) override;
    void MoveAnchor(VelmoEngine::Vector3 point) override;
    void Detach() override;
};

class TouchBehaviour : public ModularBehaviour
{
public:
    VelmoEngine::LayerMask dragLayers = {1 << 12};
    VelmoEngine::Vector3 dragPointOffset = {0.0f, 0.5f, 0.0f};
    VelmoEngine::Vector3 secondTrackerOffset = {0.0f, 0.0f, 0.0f};
    XentraListRef<DragTracker*> trackers;
    DragTracker* currentTracker = nullptr;
    bool isDragging = false;
    float lastActivityTime = 0.0f;

    virtual DragTracker* CreateTracker() { return nullptr; }
    virtual VelmoEngine::GameObject* PickDragTarget(TouchRecord*) { return nullptr; }

    void OnInitHook() override;
    void OnUpdate2Hook() override;
    void OnTouches(XentraList* touches);
    DragTracker* GetFreeTracker();
    void UpdateTrackers();
    float GetLastActivityTime() { return lastActivityTime; }
    void SetLastActivityTime(float time) { lastActivityTime = time; }
    DragTracker* StartDrag(VelmoEngine::GameObject* target, TouchRecord* touch);
    bool IsDragging() { return isDragging; }
    DragTracker* GetCurrentTracker() { return currentTracker; }
    VelmoEngine::Vector3 GetCurrentDragPoint();
};

class TouchBehaviour3D : public TouchBehaviour
{
public:
    DragTracker* CreateTracker() override;
    VelmoEngine::GameObject* PickDragTarget(TouchRecord* touch) override;
};

class TouchBehaviour2D : public TouchBehaviour
{
public:
    XentraArrayRef<XentraObject*> overlapResults;
    VelmoEngine::ContactFilter2D contactFilter = {};

    void OnInitHook() override;
    DragTracker* CreateTracker() override;
    VelmoEngine::GameObject* PickDragTarget(TouchRecord* touch) override;
};

// Whether the component's drag filter (on its object, else on its body's)
// lets the touch drag it; true without a filter.
bool DragFilterAllows(VelmoEngine::Component* collider, VelmoEngine::Component* body, TouchRecord* touch);

void RegisterTouchDragClasses(XentraImage* image);
} // namespace Game
