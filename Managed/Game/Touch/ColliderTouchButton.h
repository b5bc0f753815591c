#pragma once
// Any object with a 3-D collider as a touch button: it takes a finger whose
// ray hits the collider (within 100 units) and reports what the finger
// does through six events: pressed, moved onto, over or off the collider
// while held (when trackDrag), released on it or elsewhere. A finger that
// slides from one button onto another of the same layer moves the press.

#include <cstdint>

#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"

namespace VelmoEngine
{
class Camera;
class Collider;
} // namespace VelmoEngine

namespace Game
{
class ColliderTouchButton;

// (sender, touch): listeners run in subscription order.
class TouchButtonEvent : public XentraMulticastDelegate
{
public:
    void Invoke(ColliderTouchButton* sender, TouchRecord* touch);
};

class ColliderTouchButton : public VelmoEngine::MonoBehaviour
{
public:
    enum Event
    {
        kRelease,
        kReleaseOutside,
        kPress,
        kDragExit,
        kDragEnter,
        kDragStay,
        kEventCount
    };

    VelmoEngine::Collider* buttonCollider = nullptr;
    bool acceptAnyTouch = false;
    bool releaseCountsInside = false;
    bool trackDrag = false;
    VelmoEngine::Camera* touchCamera = nullptr;
    int32_t handlerPriority = 0;
    bool tookMovingTouch = false;
    XentraListRef<TouchButtonEvent*> onRelease, onReleaseOutside, onPress, onDragExit, onDragEnter, onDragStay;
    TouchRecord* heldTouch = nullptr;
    bool isOver = false;
    bool inputEnabled = false;
    TouchHandlerDelegate* handler = nullptr;

    void Start();
    void OnDestroy();
    void OnEnable() { inputEnabled = true; }
    void OnDisable();
    void HandleTouches(XentraList* list);
    void HandleTouchesAgain(XentraList* list) { HandleTouches(list); }
    void ProcessTouch(TouchRecord* touch);
    void CancelTouch();
    bool IsHeld() { return heldTouch != nullptr; }
    void AddListener(int32_t which, TouchButtonEvent* listener);
    void RemoveListener(int32_t which, TouchButtonEvent* listener);

private:
    void ProcessTouches(XentraListRef<TouchRecord*> touches);
    void FollowHeld();
    bool TakeFrom(XentraListRef<TouchRecord*> touches);
    void Take(TouchRecord* touch, bool keepClaimLayer);
    bool RayHits(TouchRecord* touch);
    XentraListRef<TouchButtonEvent*>& Listeners(int32_t which);
    void Fire(int32_t which, TouchRecord* touch);
};

void RegisterColliderTouchButtonClasses(XentraImage* image);
} // namespace Game
