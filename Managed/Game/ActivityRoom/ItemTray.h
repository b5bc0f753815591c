#pragma once
// ItemTray: a room's ordered consumable items, each with an id. Entry i
// belongs to member i of the room's creature trio: the tray places free
// items into their creatures, shows, hides and resets them, finds them by
// index or id and passes thrown items' landings on to the trio.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"

namespace Game
{
class ConsumableItem;

class TrayEntry : public XentraObject
{
public:
    ConsumableItem* item = nullptr;
    int32_t id = 0;
};

class ItemTray : public ModularBehaviour
{
public:
    XentraListRef<TrayEntry*> entries;
    bool manageVisibility = true;

    void Ctor() { manageVisibility = true; }
    virtual void SetItemVisible(ConsumableItem* item, bool visible);

    void AssignIds();
    void HideAll();
    void ResetAll();
    ConsumableItem* GetItem(int32_t index);
    ConsumableItem* FindItem(int32_t id);
    void PlaceFreeItems(bool keepPosition);
    bool PlaceNextFreeItem(ConsumableItem** item);
    void NotifyLanding(float x, float y, float z);

    int32_t Count() { return entries ? entries.Count() : 0; }
};

void RegisterItemTrayClasses(XentraImage* image);
} // namespace Game
