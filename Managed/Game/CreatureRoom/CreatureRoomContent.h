#pragma once
// The creature room's content root, the root's ninth room view: the
// room's classes reach its creature through it.

#include "Managed/Game/Helpers/LevelContent.h"

namespace Game
{
class GrabbableCreature;

class CreatureRoomContent : public LevelContentBehaviour
{
public:
    GrabbableCreature* creature = nullptr;

    void OnBeginHook() override { LevelContentBehaviour::OnBeginHook(); }
};

// The root's creature room view; null without a root or outside the room.
CreatureRoomContent* CreatureRoomView();

void RegisterCreatureRoomContentClasses(XentraImage* image);
} // namespace Game
