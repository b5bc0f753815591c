#pragma once
// The stateful room items placed in levels: one that adds nothing, and one
// that carries an array of engine objects and answers each one's name by its
// index (an index outside the array or an empty slot raises the runtime's
// exception; no name is returned).

#include <cstdint>

#include "Managed/Game/Framework/StatefulRoomItem.h"

namespace VelmoEngine
{
class Object;
}

namespace Game
{
class PlainStatefulRoomItem : public StatefulRoomItem
{
};

class ObjectArrayRoomItem : public StatefulRoomItem
{
public:
    XentraArrayRef<VelmoEngine::Object*> objects;

    XentraString* GetObjectName(int32_t index);
};

// After the mixing room's classes, which register RoomItem.
void RegisterRoomItemClasses(XentraImage* image);
} // namespace Game
