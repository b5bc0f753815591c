/*
 * Turns raw touches into press, drag and release events for one collider. Touches come in through
 * the registered handler or through ProcessTouch, and both meet in ProcessTouches, which either
 * follows the finger already held or looks for one to take. The held touch record carries the
 * state from call to call: its phase and position are read afresh each time, and its claimed flag
 * and claim layer tell other users of the same record who has it. Listeners are kept in one list
 * per event and called in the order they were added.
 */
#include "Managed/Game/Touch/ColliderTouchButton.h"

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;

void TouchButtonEvent::Invoke(ColliderTouchButton* sender, TouchRecord* touch)
{
    void* args[2] = {sender, touch};
    InvokeDelegateOrRaise(this, args);
}

XentraListRef<TouchButtonEvent*>& ColliderTouchButton::Listeners(int32_t which)
{
    // The order of this array gives the event numbers their meaning, so it must agree with
    // kRelease, kPress and the other constants. The result is a reference because AddListener
    // stores a new list through it.
    XentraListRef<TouchButtonEvent*>* all[kEventCount] = {&onRelease, &onReleaseOutside, &onPress, &onDragExit, &onDragEnter, &onDragStay};
    if (which < 0 || which >= kEventCount)
        RaiseIndexOutOfRange();
    return *all[which];
}

void ColliderTouchButton::AddListener(int32_t which, TouchButtonEvent* listener)
{
    XentraListRef<TouchButtonEvent*>& list = Listeners(which);
    // Lists are made on first use. A null listener is ignored, though the empty list is still
    // created.
    if (!list)
        list = NewList<TouchButtonEvent*>();
    if (listener)
        ListAdd(list, listener);
}

void ColliderTouchButton::RemoveListener(int32_t which, TouchButtonEvent* listener)
{
    // The match reads the listener's target: no listener is the caller's
    // null reference, raised as such rather than read through.
    if (!listener)
        RaiseNullReference();
    XentraListRef<TouchButtonEvent*>& list = Listeners(which);
    // Matches by target and method, so a newly made delegate for the same pair removes the old
    // one. The search runs from the end and stops after one: with A, B, A, removing A leaves A, B,
    // and a listener added twice has to be removed twice.
    for (int32_t i = list.Count() - 1; i >= 0; --i)
        if (list.At(i)->target == listener->target && list.At(i)->method == listener->method)
        {
            ListRemoveAt(list, i);
            return;
        }
}

void ColliderTouchButton::Fire(int32_t which, TouchRecord* touch)
{
    XentraListRef<TouchButtonEvent*> list = Listeners(which);
    for (int32_t i = 0; i < list.Count(); ++i)
        list.At(i)->Invoke(this, touch);
}

void ColliderTouchButton::Start()
{
    // A camera assigned beforehand is kept; the shared touch camera is just the fallback.
    if (!Object::op_Implicit(touchCamera))
        touchCamera = TouchInputCamera();
    buttonCollider = VelmoEngine::Generic::GetComponent<VelmoEngine::Collider>(static_cast<VelmoEngine::Component*>(this));
    handler = TouchHandlerDelegate::Create(this, "HandleTouches");
    TouchInputAddHandler(handler, handlerPriority);
}

void ColliderTouchButton::OnDestroy()
{
    // There is no handler if Start never ran, and the input manager may already be gone when this
    // object is destroyed.
    if (handler && SingletonGetInstance<TouchInputManager>())
        TouchInputRemoveHandler(handler);
}

void ColliderTouchButton::OnDisable()
{
    // Gives the finger back so that something else can claim it. No event is fired, so listeners
    // do not hear of a release. The handler stays registered while disabled; inputEnabled is what
    // makes HandleTouches ignore its calls.
    if (heldTouch)
        heldTouch->claimed = false;
    heldTouch = nullptr;
    inputEnabled = false;
}

void ColliderTouchButton::HandleTouches(XentraList* list)
{
    if (inputEnabled)
        ProcessTouches(XentraListRef<TouchRecord*>{list});
}

// Goes past the inputEnabled test, so a caller can feed a disabled button. If a finger is already
// held, that one is followed and the touch passed in is ignored.
void ColliderTouchButton::ProcessTouch(TouchRecord* touch)
{
    XentraListRef<TouchRecord*> one = NewList<TouchRecord*>(1);
    ListAdd(one, touch);
    ProcessTouches(one);
}

void ColliderTouchButton::CancelTouch()
{
    TouchRecord* held = heldTouch;
    if (held)
        held->claimed = false;
    // Listeners get a drag exit, not a release, and the touch they receive is null if nothing was
    // held. The field is cleared afterwards, so they still see the button as held.
    Fire(kDragExit, held);
    heldTouch = nullptr;
}

bool ColliderTouchButton::RayHits(TouchRecord* touch)
{
    if (!Object::op_Implicit(touchCamera) || !Object::op_Implicit(buttonCollider))
        RaiseNullReference();
    VelmoEngine::Ray ray = touchCamera->ScreenPointToRay(VelmoEngine::Vector3{touch->position.x, touch->position.y, 0.0f});
    VelmoEngine::RaycastHit hit{};
    // Tests this collider alone, up to 100 units along the ray, so an object in front of the
    // button does not block the touch.
    return buttonCollider->Raycast(ray, &hit, 100.0f);
}

void ColliderTouchButton::ProcessTouches(XentraListRef<TouchRecord*> touches)
{
    // While a finger is held the incoming list is not read at all; a second finger cannot press
    // the button until the first is let go.
    if (heldTouch)
        FollowHeld();
    else
        TakeFrom(touches);
}

void ColliderTouchButton::FollowHeld()
{
    if (heldTouch->phase == TouchRecord::kHeld)
    {
        // Without drag tracking isOver keeps the value set by Take, and the next thing reported is
        // the release.
        if (!trackDrag)
            return;
        if (RayHits(heldTouch))
        {
            // If nobody listens for enter, the frame in which the finger returns is reported as a
            // stay instead.
            if (!isOver && onDragEnter.Count() > 0)
                Fire(kDragEnter, heldTouch);
            else if (onDragStay.Count() > 0)
                Fire(kDragStay, heldTouch);
            isOver = true;
        }
        else
        {
            if (isOver)
                Fire(kDragExit, heldTouch);
            isOver = false;
        }
    }
    else if (heldTouch->phase == TouchRecord::kEnded)
    {
        // The or binds before the conditional: a hit or releaseCountsInside gives kRelease,
        // otherwise kReleaseOutside. Both events pass a null touch, so release listeners must not
        // read it. The held touch is cleared after the call.
        Fire(RayHits(heldTouch) || releaseCountsInside ? kRelease : kReleaseOutside, nullptr);
        heldTouch = nullptr;
    }
}

bool ColliderTouchButton::TakeFrom(XentraListRef<TouchRecord*> touches)
{
    const int32_t layer = get_gameObject()->get_layer();
    for (int32_t i = 0; i < touches.Count(); ++i)
    {
        TouchRecord* t = touches.At(i);
        if (t->phase == TouchRecord::kEnded)
            continue;
        if (acceptAnyTouch)
        {
            // In this mode fingers that are already moving or claimed by others can be taken too;
            // the flag records whether the finger had begun earlier.
            tookMovingTouch = t->phase != TouchRecord::kBegan;
            if (RayHits(t))
            {
                Take(t, false);
                return true;
            }
            continue;
        }
        if (t->phase == TouchRecord::kHeld)
        {
            // A finger already down is accepted only if its claim layer is this object's layer. A
            // finger pressed on one button in layer 8 can thus slide onto another in layer 8, but
            // not onto one in layer 9.
            if (t->claimLayer == layer && RayHits(t))
            {
                Take(t, true);
                return true;
            }
            continue;
        }
        if (t->claimed)
            continue;
        tookMovingTouch = false;
        if (RayHits(t))
        {
            Take(t, false);
            return true;
        }
    }
    return false;
}

void ColliderTouchButton::Take(TouchRecord* touch, bool keepClaimLayer)
{
    // All state is set before the press event fires, so a listener that asks the button or the
    // touch sees the finger as taken.
    heldTouch = touch;
    touch->claimed = true;
    // A finger that slid in from the same layer keeps the claim layer it came with.
    if (!keepClaimLayer)
        touch->claimLayer = get_gameObject()->get_layer();
    isOver = true;
    Fire(kPress, touch);
}

void RegisterColliderTouchButtonClasses(XentraImage* image)
{
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // The two classes refer to each other: the event's Invoke takes the button, and the button's
    // fields are lists of the event. The button is therefore declared bare first and gets its
    // members once the event exists.
    XentraClassBuilder<ColliderTouchButton, VelmoEngine::MonoBehaviour>(image, "", "ColliderTouchButton");
    XentraClassBuilder<TouchButtonEvent, XentraMulticastDelegate>(image, "", "TouchButtonEvent", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Method("Invoke", &TouchButtonEvent::Invoke, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<ColliderTouchButton, VelmoEngine::MonoBehaviour>(XentraClassOf<ColliderTouchButton>::Get())
        .Field("buttonCollider", &ColliderTouchButton::buttonCollider)
        .Field("acceptAnyTouch", &ColliderTouchButton::acceptAnyTouch)
        .Field("releaseCountsInside", &ColliderTouchButton::releaseCountsInside)
        .Field("trackDrag", &ColliderTouchButton::trackDrag)
        .Field("touchCamera", &ColliderTouchButton::touchCamera)
        .Field("handlerPriority", &ColliderTouchButton::handlerPriority)
        .Field("tookMovingTouch", &ColliderTouchButton::tookMovingTouch, runtime)
        .Field("onRelease", &ColliderTouchButton::onRelease, runtime)
        .Field("onReleaseOutside", &ColliderTouchButton::onReleaseOutside, runtime)
        .Field("onPress", &ColliderTouchButton::onPress, runtime)
        .Field("onDragExit", &ColliderTouchButton::onDragExit, runtime)
        .Field("onDragEnter", &ColliderTouchButton::onDragEnter, runtime)
        .Field("onDragStay", &ColliderTouchButton::onDragStay, runtime)
        .Field("heldTouch", &ColliderTouchButton::heldTouch, runtime)
        .Field("isOver", &ColliderTouchButton::isOver, runtime)
        .Field("inputEnabled", &ColliderTouchButton::inputEnabled, runtime)
        .Field("handler", &ColliderTouchButton::handler, runtime)
        .Method("Start", &ColliderTouchButton::Start, kXentraMethodPrivate)
        .Method("OnDestroy", &ColliderTouchButton::OnDestroy, kXentraMethodPrivate)
        .Method("OnEnable", &ColliderTouchButton::OnEnable, kXentraMethodPrivate)
        .Method("OnDisable", &ColliderTouchButton::OnDisable, kXentraMethodPrivate)
        .Method("HandleTouches", &ColliderTouchButton::HandleTouches)
        .Method("HandleTouchesAgain", &ColliderTouchButton::HandleTouchesAgain)
        .Method("ProcessTouch", &ColliderTouchButton::ProcessTouch)
        .Method("CancelTouch", &ColliderTouchButton::CancelTouch)
        .Method("IsHeld", &ColliderTouchButton::IsHeld)
        .Method("AddListener", &ColliderTouchButton::AddListener)
        .Method("RemoveListener", &ColliderTouchButton::RemoveListener);
}
} // namespace Game
