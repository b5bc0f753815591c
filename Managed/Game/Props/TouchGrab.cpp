/*
 * Matches touches to loose items by casting rays, and tracks which item holds which touch. A touch
 * enters through HandleTouch, which claims it, lists it and gives it to an item; the per-frame
 * update then walks the list, offers new touches to free items and ends the holds that are over.
 * The list and each item's heldTouch describe one hold from two sides, so they have to change
 * together. Items come from the owner component cached by the attach hook, which must run first.
 */
#include "Managed/Game/Props/TouchGrab.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/TouchInput.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;

void TouchGrabModule::Ctor() { heldTouches = NewList<TouchRecord*>(); }

// The one place that fetches the item array. An empty array is fine and makes the callers' loops
// do nothing; a null one raises.
XentraArrayRef<GrabbableItem*> TouchGrabModule::Items()
{
    XentraArrayRef<GrabbableItem*> items = Required(component)->items;
    if (!items)
        RaiseNullReference();
    return items;
}

// Array order decides, not distance: where two items overlap under the finger, the one listed
// first is returned even if it lies further back.
GrabbableItem* TouchGrabModule::FindItemHit(TouchRecord* touch)
{
    const VelmoEngine::Ray ray = TouchToWorldRay(Required(touch));
    XentraArrayRef<GrabbableItem*> items = Items();
    for (uint32_t i = 0; i < items.Length(); ++i)
    {
        GrabbableItem* item = Required(items.At(static_cast<int32_t>(i)));
        VelmoEngine::RaycastHit hit{};
        if (Required(item->itemCollider)->Raycast(ray, &hit, kReach))
            return item;
    }
    return nullptr;
}

// Compares pointers and casts no ray, for callers that already know which collider was hit.
GrabbableItem* TouchGrabModule::FindItemByCollider(VelmoEngine::Collider* collider)
{
    XentraArrayRef<GrabbableItem*> items = Items();
    for (uint32_t i = 0; i < items.Length(); ++i)
    {
        GrabbableItem* item = Required(items.At(static_cast<int32_t>(i)));
        if (item->itemCollider == collider)
            return item;
    }
    return nullptr;
}

void TouchGrabModule::HandleTouch(TouchRecord* touch)
{
    GrabbableItem* item = FindItemHit(touch);
    // A touch that hits nothing stays unclaimed and unlisted.
    if (!item)
        return;
    // Claimed before Grab runs, so an item that overrides Grab sees the touch in its final state.
    // UpdateTouches would drop a listed touch that is not claimed.
    touch->claimed = true;
    ListAdd(heldTouches, touch);
    item->Grab(touch);
}

void TouchGrabModule::OfferTouch(TouchRecord* touch)
{
    XentraArrayRef<GrabbableItem*> items = Items();
    for (uint32_t i = 0; i < items.Length(); ++i)
    {
        GrabbableItem* item = Required(items.At(static_cast<int32_t>(i)));
        // Checked afresh for each item. An item that takes the touch does not end the walk, so
        // later free items are offered it as well.
        if (!item->heldTouch)
            item->OfferTouch(touch);
    }
}

// Ends finished holds and passes on touches still in their began phase; a listed touch past that
// phase is just kept.
void TouchGrabModule::UpdateTouches()
{
    // Runs backwards because entries are removed on the way: taking B out of A, B, C moves C to
    // index 1, which has been visited, and the walk goes on at A.
    for (int32_t i = heldTouches.Count() - 1; i >= 0; --i)
    {
        TouchRecord* touch = heldTouches.At(i);
        // Clearing claimed from elsewhere is enough to make the item let go, even with the finger
        // still down.
        if (!touch || touch->phase == TouchRecord::kEnded || !touch->claimed)
        {
            XentraArrayRef<GrabbableItem*> items = Items();
            for (uint32_t k = 0; k < items.Length(); ++k)
            {
                GrabbableItem* item = Required(items.At(static_cast<int32_t>(k)));
                // The search does not stop at a match, since an offered touch may be held by more
                // than one item.
                if (item->heldTouch == touch)
                    item->Release();
            }
            ListRemoveAt(heldTouches, i);
        }
        else if (touch->phase == TouchRecord::kBegan)
            OfferTouch(touch);
    }
}

bool TouchGrabModule::IsPlayModeOnly() { return VelmoEngine::Application::get_isPlaying(); }

void RegisterTouchGrabClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<GrabbableItem, VelmoEngine::MonoBehaviour>(image, "", "GrabbableItem")
        .Field("itemCollider", &GrabbableItem::itemCollider)
        .Field("heldTouch", &GrabbableItem::heldTouch, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("Grab", &GrabbableItem::Grab, slot)
        .Method("Release", &GrabbableItem::Release, slot)
        .Method("OfferTouch", &GrabbableItem::OfferTouch, slot);
    XentraClassBuilder<GrabbableItemSet, VelmoEngine::MonoBehaviour>(image, "", "GrabbableItemSet").Field("items", &GrabbableItemSet::items);
    // The base class is registered for this owner type before the module that derives from it.
    OwnerComponentModule<GrabbableItemSet>::RegisterClass(image, "OwnerComponentModule`1<GrabbableItemSet>");
    XentraClassBuilder<TouchGrabModule, OwnerComponentModule<GrabbableItemSet> >(image, "", "TouchGrabModule",
                                                                                kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("heldTouches", &TouchGrabModule::heldTouches, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Constructor(&TouchGrabModule::Ctor)
        .Method("OnAttachHook", &TouchGrabModule::OnAttachHook, slot)
        .Method("OnUpdateHook", &TouchGrabModule::OnUpdateHook, slot)
        .Method("HandleTouch", &TouchGrabModule::HandleTouch)
        .Method("UpdateTouches", &TouchGrabModule::UpdateTouches)
        .Method("FindItemHit", &TouchGrabModule::FindItemHit)
        .Method("FindItemByCollider", &TouchGrabModule::FindItemByCollider)
        .Method("OfferTouch", &TouchGrabModule::OfferTouch)
        .Method("IsPlayModeOnly", &TouchGrabModule::IsPlayModeOnly);
}
} // namespace Game
