#pragma once
// A room item (animated, sounding; RoomItem.Play) that carries a state
// object of its own, made when the item is constructed, and a time setting
// of 0.2 s. The game's stateful items all share one state type.

#include "Managed/Game/MixingRoom/RoomModules.h"

namespace Game
{
class RoomItemState : public XentraObject
{
};

class StatefulRoomItem : public RoomItem
{
public:
    float stateTime = 0.2f;
    RoomItemState* state = nullptr;

    void Ctor();
};
} // namespace Game
