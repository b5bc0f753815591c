/*
 * Pairs a list of items with the creatures of the room's trio by position and hands items to them,
 * all at once or one per call. The trio is fetched from the room content on each use, so the tray
 * keeps no pointer to it. Showing and hiding goes through SetItemVisible, which manageVisibility
 * can switch off. Placing, resetting and assigning ids treat an empty entry as a null-reference
 * error, while hiding and lookups tolerate it.
 */
#include "Managed/Game/ActivityRoom/ItemTray.h"

#include <string>

#include "Managed/Game/ActivityRoom/ConsumableItems.h"
#include "Managed/Game/ActivityRoom/CreatureTrio.h"
#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"

namespace Game
{
using VelmoEngine::Object;

namespace
{
// Raises the null-reference error when the room has no trio, so callers can use the result
// unchecked.
CreatureTrio* RoomTrio()
{
    CreatureTrio* trio = ActivityRoomContentRequire()->creatureTrio;
    if (!trio)
        RaiseNullReference();
    return trio;
}

// For callers that need a filled entry: a null entry and an entry without an item raise the same
// error.
ConsumableItem* ItemOf(TrayEntry* entry)
{
    if (!entry || !entry->item)
        RaiseNullReference();
    return entry->item;
}
} // namespace

// The one place that switches an item's object on or off. With manageVisibility off it does
// nothing, and an item keeps the active state it has.
void ItemTray::SetItemVisible(ConsumableItem* item, bool visible)
{
    if (Object::op_Inequality(item, nullptr) && manageVisibility)
        item->get_gameObject()->SetActive(visible);
}

// The id comes from the entry's own field, not from its position, so reordering the list does not
// renumber the items.
void ItemTray::AssignIds()
{
    for (int32_t i = 0; i < Count(); ++i)
        ItemOf(entries.At(i))->itemId = entries.At(i)->id;
}

void ItemTray::HideAll()
{
    for (int32_t i = 0; i < Count(); ++i)
        SetItemVisible(entries.At(i) ? entries.At(i)->item : nullptr, false);
}

// Resets each item before hiding it. An empty entry raises an error partway, leaving the later
// items as they were.
void ItemTray::ResetAll()
{
    for (int32_t i = 0; i < Count(); ++i)
    {
        ConsumableItem* item = ItemOf(entries.At(i));
        item->ResetConsume();
        SetItemVisible(item, false);
    }
}

ConsumableItem* ItemTray::GetItem(int32_t index)
{
    if (index < 0 || index >= Count())
        return nullptr;
    return entries.At(index) ? entries.At(index)->item : nullptr;
}

// Searches the entries' ids, not the items' own. With duplicate ids the first entry wins, even if
// its item is null.
ConsumableItem* ItemTray::FindItem(int32_t id)
{
    for (int32_t i = 0; i < Count(); ++i)
        if (entries.At(i) && entries.At(i)->id == id)
            return entries.At(i)->item;
    return nullptr;
}

// Gives every item not yet held to the creature at its index; held items keep their place.
void ItemTray::PlaceFreeItems(bool keepPosition)
{
    XentraArrayRef<TrioCreature*> members = RoomTrio()->members;
    for (int32_t i = 0; i < Count(); ++i)
    {
        ConsumableItem* item = ItemOf(entries.At(i));
        if (item->IsHeld())
            continue;
        // Entry i goes to member i: a longer tray has no creature for the rest.
        if (i >= static_cast<int32_t>(members.Length()))
        {
            VelmoEngine::Debug::LogError(("ItemTray: no creature for entry " + std::to_string(i) + "; its item stays free").c_str(), this);
            return;
        }
        SetItemVisible(item, true);
        item->PlaceInHolder(members.Data()[i], keepPosition);
    }
}

// Places the first free item and returns true if its entry is not the last one. With 3 entries,
// placing entry 1 returns true and placing entry 2 returns false. False also means that nothing
// was placed, so a caller has to look at placed to tell the two apart.
bool ItemTray::PlaceNextFreeItem(ConsumableItem** placed)
{
    if (placed)
        *placed = nullptr;
    XentraArrayRef<TrioCreature*> members = RoomTrio()->members;
    for (int32_t i = 0; i < Count(); ++i)
    {
        ConsumableItem* item = ItemOf(entries.At(i));
        if (item->IsHeld())
            continue;
        if (i >= static_cast<int32_t>(members.Length()))
        {
            VelmoEngine::Debug::LogError(("ItemTray: no creature for entry " + std::to_string(i) + "; its item stays free").c_str(), this);
            return false;
        }
        SetItemVisible(item, true);
        item->PlaceInHolder(members.Data()[i], true);
        if (placed)
            *placed = item;
        // This tests the position only: later entries may already be held, in which case the next
        // call places nothing.
        return i != Count() - 1;
    }
    return false;
}

void ItemTray::NotifyLanding(float x, float y, float z) { RoomTrio()->NotifyLanding(true, VelmoEngine::Vector3{x, y, z}, 1.0f); }

// SetItemVisible is registered as virtual, so a subclass that overrides it changes showing and
// hiding for all the tray's methods.
void RegisterItemTrayClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<TrayEntry, XentraObject>(image, "", "TrayEntry", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("item", &TrayEntry::item)
        .Field("id", &TrayEntry::id);
    XentraClassBuilder<ItemTray, ModularBehaviour>(image, "", "ItemTray")
        .Field("entries", &ItemTray::entries)
        .Field("manageVisibility", &ItemTray::manageVisibility)
        .Constructor(&ItemTray::Ctor)
        .Method("SetItemVisible", &ItemTray::SetItemVisible, slot)
        .Method("AssignIds", &ItemTray::AssignIds)
        .Method("HideAll", &ItemTray::HideAll)
        .Method("ResetAll", &ItemTray::ResetAll)
        .Method("GetItem", &ItemTray::GetItem)
        .Method("FindItem", &ItemTray::FindItem)
        .Method("PlaceFreeItems", &ItemTray::PlaceFreeItems)
        .Method("PlaceNextFreeItem", &ItemTray::PlaceNextFreeItem)
        .Method("NotifyLanding", &ItemTray::NotifyLanding);
}
} // namespace Game
