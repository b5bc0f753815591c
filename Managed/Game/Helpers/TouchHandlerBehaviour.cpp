/*
 * Gives touchable objects their finger tracking, with free helpers for ray hits and for passing a
 * touch on. Touch deliveries arrive in HandleTouches, which either looks for a new finger through
 * HitTest or routes the held one to OnTouchMoved or OnTouchEnded. currentTouch is the state they
 * share: while it is set no other finger is considered, so a handler has to clear it before the
 * object can be touched again. OnInitHook fills the collider fields that HitTest reads.
 */
#include "Managed/Game/Helpers/TouchHandlerBehaviour.h"

#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Touch/TouchFinder.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Object;

TouchRecord* TouchListFindTouch(XentraListRef<TouchRecord*> touches, int32_t phase, bool includeClaimed)
{
    return TouchInputFindTouchByPhase(touches, phase, includeClaimed);
}

bool TouchHitsCollider(TouchRecord* touch, VelmoEngine::Collider* collider, float maxDistance)
{
    // A missing collider raises a null reference instead of counting as a miss, so callers check
    // optional colliders first.
    if (!Object::op_Implicit(collider))
        RaiseNullReference();
    VelmoEngine::RaycastHit hit = {};
    return collider->Raycast(TouchToWorldRay(touch), &hit, maxDistance);
}

void TouchHandlerBehaviour::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    // References that are already assigned win; the search among the children is only the
    // fallback.
    if (!Object::op_Implicit(touchAnimation))
        touchAnimation = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::Animation>(static_cast<VelmoEngine::Component*>(this));
    if (!Object::op_Implicit(touchCollider))
        touchCollider = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::Collider>(static_cast<VelmoEngine::Component*>(this));
    // The colliders are gathered once, so one added under colliderRoot later is not tested.
    if (Object::op_Implicit(colliderRoot))
        rootColliders = VelmoEngine::Generic::GetComponentsInChildren<VelmoEngine::Collider>(static_cast<VelmoEngine::Component*>(colliderRoot));
}

void TouchHandlerBehaviour::RegisterSelfAsTouchHandler()
{
    // The base is called by its qualified name because this class's OnBeginHook does nothing but
    // call this method; a virtual call would recurse.
    ModularBehaviour::OnBeginHook();
    if (touchPriority < 0)
        return;
    TouchInputAddHandler(TouchHandlerDelegate::Create(this, "HandleTouches"), touchPriority);
}

void TouchHandlerBehaviour::HandleTouches(XentraList* list)
{
    // A held finger is judged by its own record, not by the list, and the return leaves new
    // fingers of the same delivery alone.
    if (currentTouch)
    {
        if (currentTouch->phase == TouchRecord::kEnded)
            OnTouchEnded(currentTouch);
        else
            OnTouchMoved(currentTouch);
        return;
    }
    XentraListRef<TouchRecord*> touches{list};
    int32_t from = 0;
    while (TouchRecord* r = FindBeganTouch(touches, [this](TouchRecord* t) { return HitTest(t); }, &from))
    {
        if (claimTouches)
            r->claimed = true;
        // Set before OnTouchBegan runs, so an override already sees the touch as held and can let
        // go of it by clearing the field.
        currentTouch = r;
        OnTouchBegan(r);
    }
}

void TouchHandlerBehaviour::OnTouchMoved(TouchRecord* touch)
{
    if (touch != currentTouch)
        return;
    // Without a drag receiver the finger stays held however far it moves.
    if (!DragReceiverExists() || !(ScreenFractionDistance(touch->position, touch->startPosition) > dragHandOverDistance))
        return;
    // The touch is claimed here even when claimTouches is off. Once currentTouch is cleared,
    // HandleTouches no longer sees this finger, so OnTouchEnded does not follow a hand-over.
    touch->claimed = true;
    GiveToDragReceiver(touch);
    currentTouch = nullptr;
}

bool DragReceiverExists()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    return root && Object::op_Implicit(root->dragController);
}

void GiveToDragReceiver(TouchRecord* touch)
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    if (!root || !Object::op_Implicit(root->dragController))
        RaiseNullReference();
    // The method is found by name and its one parameter at run time, so this code does not depend
    // on the controller's class.
    const XentraMethod* adopt = FindMethodInHierarchy(root->dragController->GetClass(), "AdoptTouch", 1);
    if (!adopt)
        RaiseNullReference();
    void* args[1] = {touch};
    XentraException* raised = nullptr;
    xentra_runtime_invoke(adopt, root->dragController, args, &raised);
    // The invoke stores a managed exception in raised; raising it again lets it reach the caller.
    if (raised)
        xentra_raise_exception(raised);
}

// Each axis is scaled by its own screen size. On a 1000 by 2000 screen, 30 pixels across and 80 up
// are 0.03 and 0.04, a distance of 0.05.
float ScreenFractionDistance(VelmoEngine::Vector2 a, VelmoEngine::Vector2 b)
{
    const float w = static_cast<float>(VelmoEngine::Screen::get_width()), h = static_cast<float>(VelmoEngine::Screen::get_height());
    return VelmoEngine::Vector2::Distance(VelmoEngine::Vector2{a.x / w, a.y / h}, VelmoEngine::Vector2{b.x / w, b.y / h});
}

bool TouchHandlerBehaviour::HitTest(TouchRecord* touch)
{
    // touchCollider gates the whole test, even when only the colliders under the root are going to
    // be tried.
    if (!Object::op_Implicit(touchCollider))
        return false;
    // The root's colliders replace touchCollider rather than add to it; an empty array falls back
    // to touchCollider.
    if (rootColliders && rootColliders.Length() > 0)
    {
        for (uint32_t i = 0; i < rootColliders.Length(); ++i)
            if (TouchHitsCollider(touch, rootColliders.Data()[i], 100.0f))
                return true;
        return false;
    }
    return TouchHitsCollider(touch, touchCollider, 100.0f);
}

void RegisterTouchHandlerBehaviourClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // The two fields marked as not serialized hold run-time state: OnInitHook gathers one and
    // touch handling sets the other.
    XentraClassBuilder<TouchHandlerBehaviour, ModularBehaviour>(image, "", "TouchHandlerBehaviour")
        .Field("touchCollider", &TouchHandlerBehaviour::touchCollider)
        .Field("colliderRoot", &TouchHandlerBehaviour::colliderRoot)
        .Field("rootColliders", &TouchHandlerBehaviour::rootColliders, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("touchAnimation", &TouchHandlerBehaviour::touchAnimation)
        .Field("touchPriority", &TouchHandlerBehaviour::touchPriority)
        .Field("dragHandOverDistance", &TouchHandlerBehaviour::dragHandOverDistance)
        .Field("claimTouches", &TouchHandlerBehaviour::claimTouches)
        .Field("currentTouch", &TouchHandlerBehaviour::currentTouch, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("OnInitHook", &TouchHandlerBehaviour::OnInitHook, slot)
        .Method("OnBeginHook", &TouchHandlerBehaviour::OnBeginHook, slot)
        .Method("HandleTouches", &TouchHandlerBehaviour::HandleTouches)
        .Method("OnTouchBegan", &TouchHandlerBehaviour::OnTouchBegan, slot)
        .Method("OnTouchMoved", &TouchHandlerBehaviour::OnTouchMoved, slot)
        .Method("OnTouchEnded", &TouchHandlerBehaviour::OnTouchEnded, slot)
        .Method("HitTest", &TouchHandlerBehaviour::HitTest, slot);
}
} // namespace Game
