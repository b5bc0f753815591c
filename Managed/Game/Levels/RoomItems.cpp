/*
 * Sets up and registers the stateful room items, whose shared base holds a state object and a
 * state time.
 */
#include "Managed/Game/Levels/RoomItems.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/VelmoEngine/Object.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
// Each item creates its own state object, so no two items built here share one.
void StatefulRoomItem::Ctor()
{
    stateTime = 0.2f;
    state = xentra_new<RoomItemState>();
}

// Leaves the bounds check to At and the empty slot to Required, so callers need a valid, filled
// index.
XentraString* ObjectArrayRoomItem::GetObjectName(int32_t index) { return Required(objects.At(index))->get_name(); }

void RegisterRoomItemClasses(XentraImage* image)
{
    const uint16_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<RoomItemState, XentraObject>(image, "", "RoomItemState", serializable);
    // Registered before the two item classes below, which name it as their base.
    XentraClassBuilder<StatefulRoomItem, RoomItem>(image, "", "StatefulRoomItem", serializable)
        .Constructor(&StatefulRoomItem::Ctor)
        .Field("stateTime", &StatefulRoomItem::stateTime)
        .Field("state", &StatefulRoomItem::state);
    XentraClassBuilder<PlainStatefulRoomItem, StatefulRoomItem>(image, "", "PlainStatefulRoomItem", serializable);
    XentraClassBuilder<ObjectArrayRoomItem, StatefulRoomItem>(image, "", "ObjectArrayRoomItem", serializable)
        .Field("objects", &ObjectArrayRoomItem::objects)
        .Method("GetObjectName", &ObjectArrayRoomItem::GetObjectName);
}
} // namespace Game
