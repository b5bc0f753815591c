/*
 * Turns new touches into drags of toys and slimes and keeps those drags going until the fingers
 * lift. OnTouches picks a target and either starts a spring drag or joins the finger to a slime
 * already being dragged; OnUpdate2Hook then advances the drags and retires finished ones. Two
 * pairs of lists run in parallel, activeHandles with handleSlimes and fingerHandles with
 * fingerSlimes, so an entry must be added to or removed from both at the same index. Finished
 * handles go to freeHandles for the next drag.
 */
#include "Managed/Game/ToyRoom/Toys/DragHandler2D.h"

#include <limits>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/Game/Touch/TouchDragControllers.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeManager.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeMonster.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeModules.h"
#include "Managed/Game/ToyRoom/Toys/Toy.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Vector3;

VelmoEngine::Transform* DragHandler2D::draggedNow = nullptr;

void DragHandler2D::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    activeHandles = NewList<SpringDrag2D*>();
    freeHandles = NewList<SpringDrag2D*>();
    handleSlimes = NewList<SlimeMonster*>();
    fingerHandles = NewList<TouchDragController*>();
    fingerSlimes = NewList<SlimeMonster*>();
    // A static outlives the handler, so a transform left from an earlier room is cleared here.
    draggedNow = nullptr;
    // The buffer is reused by each pick and holds ten colliders, so a crowded spot yields at most
    // ten candidates.
    overlapResults = XentraArrayRef<XentraObject*>{xentra_array_new(XentraClassBinding<VelmoEngine::Collider2D>::klass, 10)};
    if (!overlapResults)
        xentra_raise_out_of_memory();
    // The mask is copied into the filter here; changing dragLayers later does not affect picking.
    contactFilter.SetLayerMask(dragLayers);
    // The lists above exist even outside play mode, while touchHandler stays null, which the
    // teardown checks for.
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    touchHandler = TouchHandlerDelegate::Create(this, "OnTouches");
    // Above the drag service (entry 3), which takes what the toys leave.
    TouchInputAddHandler(touchHandler, TouchPriority::Entry(2));
}

void DragHandler2D::OnTeardownHook()
{
    ModularBehaviour::OnTeardownHook();
    // On shutdown the input manager may already be gone, and then there is nothing to unregister
    // from.
    if (touchHandler && Object::op_Implicit(SingletonGetInstance<TouchInputManager>()))
        TouchInputRemoveHandler(touchHandler);
}

VelmoEngine::GameObject* DragHandler2D::PickToy(TouchRecord* touch)
{
    float distanceSq = 0.0f;
    return NearestToy(touch, &distanceSq);
}

VelmoEngine::GameObject* DragHandler2D::NearestToy(TouchRecord* touch, float* distanceSq)
{
    const Vector3 p = TouchToWorldPointAtZ(touch, 0.0f);
    // The layer filter and radius make the first selection; the loop then drops colliders whose
    // body has no Toy.
    const int32_t count = VelmoEngine::Physics2D::OverlapCircleWithFilter(VelmoEngine::Vector2{p.x, p.y}, pickRadius, contactFilter, overlapResults.Get());
    float best = std::numeric_limits<float>::infinity();
    VelmoEngine::GameObject* chosen = nullptr;
    for (int32_t i = 0; i < count && i < static_cast<int32_t>(overlapResults.Length()); ++i)
    {
        auto* c = static_cast<VelmoEngine::Collider2D*>(overlapResults.At(i));
        VelmoEngine::Rigidbody2D* body = Object::op_Implicit(c) ? c->get_attachedRigidbody() : nullptr;
        if (!Object::op_Implicit(body) || !Object::op_Implicit(VelmoEngine::Generic::GetComponent<Toy>(static_cast<VelmoEngine::Component*>(body))))
            continue;
        // Distance is measured to the collider's bounding box, not its outline, and ignores z. A
        // nearest point 0.3 across and 0.4 up from the finger gives 0.09 + 0.16 = 0.25; a finger
        // inside the box gives 0.
        const Vector3 closest = c->get_bounds().ClosestPoint(p);
        const float d = (closest.x - p.x) * (closest.x - p.x) + (closest.y - p.y) * (closest.y - p.y);
        // The strict comparison keeps the first collider found when two are equally near. If none
        // qualifies, the caller receives null and an infinite distance.
        if (d < best)
        {
            best = d;
            chosen = body->get_gameObject();
        }
    }
    *distanceSq = best;
    return chosen;
}

SlimeMonster* DragHandler2D::PickSlime(TouchRecord* touch)
{
    float distanceSq = 0.0f;
    SlimeMonster* slime = NearestSlime(touch, &distanceSq);
    // NearestSlime returns the slime that was hit, and GetTouchOwner names the one that takes the
    // touch, which may be another.
    return slime ? slime->GetTouchOwner() : nullptr;
}

SlimeMonster* DragHandler2D::NearestSlime(TouchRecord* touch, float* distanceSq)
{
    *distanceSq = std::numeric_limits<float>::infinity();
    SlimeManager* manager = RoomSlimeManager();
    if (!Object::op_Implicit(manager))
        return nullptr;
    SlimeMonster* chosen = nullptr;
    for (int32_t i = 0; i < manager->activeSlimes.Count(); ++i)
    {
        SlimeMonster* slime = manager->activeSlimes.At(i);
        // Destroyed, disabled or inactive slimes are passed over, as are those whose touch reach
        // does not include the finger.
        if (!Object::op_Implicit(slime) || !slime->get_isActiveAndEnabled() || !slime->IsTouchInside(touch))
            continue;
        SlimeTouchModule* module = Required(slime->touchModule);
        // Uses the bounds of the main collider and the touch point given by the slime's own
        // module, squared like the toy's distance so PickTarget can compare the two.
        const float d = Required(slime->mainCollider)->get_bounds().SqrDistance(module->GetTouchPoint(touch));
        if (d < *distanceSq)
        {
            *distanceSq = d;
            chosen = slime;
        }
    }
    return chosen;
}

VelmoEngine::GameObject* DragHandler2D::PickTarget(TouchRecord* touch, SlimeMonster** slime)
{
    float slimeDistanceSq = 0.0f, toyDistanceSq = 0.0f;
    // Both searches always run, since the choice needs both distances. With the toy at 0.04 and
    // the slime at 0.09 the toy wins; with both at 0 the slime does.
    SlimeMonster* nearSlime = NearestSlime(touch, &slimeDistanceSq);
    VelmoEngine::GameObject* toy = NearestToy(touch, &toyDistanceSq);
    // A finger on a toy beside a slime takes the toy: the slime's touch
    // reach only wins where it is the nearer (or as near).
    if (toy && (!nearSlime || toyDistanceSq < slimeDistanceSq))
    {
        *slime = VelmoEngine::Generic::GetComponent<SlimeMonster>(toy);
        // A toy that also carries a SlimeMonster has reported it through the out parameter, so it
        // is treated as a slime from here on.
        return toy;
    }
    *slime = nearSlime ? nearSlime->GetTouchOwner() : nullptr;
    return *slime ? (*slime)->get_gameObject() : nullptr;
}

void DragHandler2D::OnTouches(XentraList* list)
{
    XentraListRef<TouchRecord*> touches{list};
    for (int32_t i = 0; i < touches.Count(); ++i)
    {
        TouchRecord* record = touches.At(i);
        // Only the first frame of a touch can start a drag, and a touch already claimed by another
        // handler is left alone.
        if (record->phase != TouchRecord::kBegan || record->claimed)
            continue;
        SlimeMonster* slime = nullptr;
        VelmoEngine::GameObject* target = PickTarget(record, &slime);
        if (!target)
            continue;
        // The null test matters: plain toys are stored in handleSlimes as null, so searching for a
        // null slime would match a toy's entry.
        const int32_t dragging = slime ? ListIndexOf(handleSlimes, slime) : -1;
        if (dragging >= 0)
            JoinSlime(slime, record);
        else if (!BeginDrag(target, record, slime))
            continue;
        // Reached only after a join or a successful begin, so a touch whose drag failed stays free
        // for the handlers that follow.
        record->claimed = true;
    }
}

bool DragHandler2D::BeginDrag(VelmoEngine::GameObject* target, TouchRecord* record, SlimeMonster* slime)
{
    SpringDrag2D* handle = freeHandles.Count() > 0 ? ListPopLast(freeHandles) : SpringDrag2D::New();
    // A handle that could not begin is released and pooled without entering the active lists, so
    // no slime hears of it.
    if (!handle->Begin(target, record))
    {
        handle->Release();
        freeHandles.Add(handle);
        return false;
    }
    activeHandles.Add(handle);
    // Added for toys too, as null, to keep the indices in step with activeHandles.
    handleSlimes.Add(slime);
    if (slime)
        slime->OnTouchBegan(handle);
    return true;
}

void DragHandler2D::JoinSlime(SlimeMonster* slime, TouchRecord* record)
{
    // This controller only carries the touch to the slime; it has no spring and moves nothing by
    // itself.
    TouchDragController* finger = xentra_new<TouchDragController>();
    if (!finger)
        xentra_raise_out_of_memory();
    finger->Ctor();
    finger->touch = record;
    fingerHandles.Add(finger);
    fingerSlimes.Add(slime);
    slime->OnTouchBegan(finger);
}

void DragHandler2D::StepFingers()
{
    // Runs backwards so that removing entry i does not shift the ones still to be visited.
    for (int32_t i = fingerHandles.Count() - 1; i >= 0; --i)
    {
        TouchDragController* finger = fingerHandles.At(i);
        SlimeMonster* slime = fingerSlimes.At(i);
        // A destroyed slime gives a null module, which counts as dropped, so its fingers are
        // removed without a call on it.
        SlimeTouchModule* touch = Object::op_Implicit(slime) ? slime->touchModule : nullptr;
        // A fling drops every finger of the slime at once.
        const bool dropped = !touch || !touch->touches || !ListContains(touch->touches, finger->touch);
        if (!dropped && finger->touch->phase != TouchRecord::kEnded)
            continue;
        // If the slime has already let go of this touch, it must not be told of the end again.
        if (!dropped)
            slime->OnTouchEnded(finger);
        ListRemoveAt(fingerHandles, i);
        ListRemoveAt(fingerSlimes, i);
    }
}

bool DragHandler2D::HandOver(SpringDrag2D* handle, SlimeMonster* slime)
{
    if (!Object::op_Implicit(slime))
        return false;
    // The lift is reported first, so that IsTouched tells whether other fingers remain.
    slime->OnTouchEnded(handle);
    if (!slime->touchModule || !slime->touchModule->IsTouched())
        return false;
    for (int32_t i = 0; i < fingerHandles.Count(); ++i)
    {
        // Fingers of other slimes are skipped, and so are those this slime no longer lists among
        // its touches.
        if (fingerSlimes.At(i) != slime || !ListContains(slime->touchModule->touches, fingerHandles.At(i)->touch))
            continue;
        // The handle takes over the touch of the longest-joined finger that fits. Its separate
        // entry is then removed, since otherwise StepFingers would report the same touch's end as
        // well.
        handle->touch = fingerHandles.At(i)->touch;
        ListRemoveAt(fingerHandles, i);
        ListRemoveAt(fingerSlimes, i);
        // The drag goes on, so the joint has to pull again whatever state the ended drag left it
        // in.
        if (Object::op_Implicit(handle->TargetJoint()))
            handle->TargetJoint()->set_enabled(true);
        return true;
    }
    return false;
}

void DragHandler2D::OnUpdate2Hook()
{
    ModularBehaviour::OnUpdate2Hook();
    // Fingers come first, so one that lifted in this frame is gone before HandOver looks for a
    // successor. If both fingers of a pinch lift together, the drag ends.
    StepFingers();
    draggedNow = nullptr;
    for (int32_t i = activeHandles.Count() - 1; i >= 0; --i)
    {
        SpringDrag2D* handle = activeHandles.At(i);
        // HandOver runs only when UpdateDrag reports the end of the drag. For a toy the slime is
        // null, so it returns false and the handle is retired.
        if (handle->UpdateDrag() || HandOver(handle, handleSlimes.At(i)))
        {
            // The loop goes from the newest drag to the oldest, so the first body found is the
            // latest one and older drags do not replace it.
            if (!draggedNow)
                draggedNow = handle->GetBodyTransform();
            continue;
        }
        // Release comes before pooling, so a handle taken from freeHandles has let go of its last
        // target.
        handle->Release();
        ListRemoveAt(activeHandles, i);
        ListRemoveAt(handleSlimes, i);
        freeHandles.Add(handle);
    }
}

void RegisterDragHandler2DClasses(XentraImage* image)
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Only dragLayers and pickRadius are registered without the private, unserialized flags, and
    // Ctor gives them their defaults: layer 12 alone and a radius of 0.5. The "OnTouches" name
    // must stay the same as the string given to the touch delegate in OnInitHook.
    XentraClassBuilder<DragHandler2D, ModularBehaviour>(image, "", "DragHandler2D")
        .Field("dragLayers", &DragHandler2D::dragLayers)
        .Field("pickRadius", &DragHandler2D::pickRadius)
        .Field("activeHandles", &DragHandler2D::activeHandles, state)
        .Field("freeHandles", &DragHandler2D::freeHandles, state)
        .Field("overlapResults", &DragHandler2D::overlapResults, state)
        .Field("contactFilter", &DragHandler2D::contactFilter, state)
        .Field("touchHandler", &DragHandler2D::touchHandler, state)
        .Field("handleSlimes", &DragHandler2D::handleSlimes, state)
        .Field("fingerHandles", &DragHandler2D::fingerHandles, state)
        .Field("fingerSlimes", &DragHandler2D::fingerSlimes, state)
        .StaticField("draggedNow", &DragHandler2D::draggedNow, kXentraFieldPrivate)
        .Constructor(&DragHandler2D::Ctor)
        .Method("OnInitHook", &DragHandler2D::OnInitHook, slot)
        .Method("OnUpdate2Hook", &DragHandler2D::OnUpdate2Hook, slot)
        .Method("OnTouches", &DragHandler2D::OnTouches)
        .Method("PickToy", &DragHandler2D::PickToy)
        .Method("PickSlime", &DragHandler2D::PickSlime)
        .Method("ActiveCount", &DragHandler2D::ActiveCount)
        .Method("OnTeardownHook", &DragHandler2D::OnTeardownHook, slot);
}
} // namespace Game
