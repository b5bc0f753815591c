#include "Managed/Game/CreatureRoom/CreatureRoomContent.h"

#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/CreatureRoom/GrabbableCreature.h"

namespace Game
{
CreatureRoomContent* CreatureRoomView()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    return root ? static_cast<CreatureRoomContent*>(root->roomContent9) : nullptr;
}

void RegisterCreatureRoomContentClasses(XentraImage* image)
{
    XentraClassBuilder<CreatureRoomContent, LevelContentBehaviour>(image, "", "CreatureRoomContent")
        .Field("creature", &CreatureRoomContent::creature)
        .Method("OnBeginHook", &CreatureRoomContent::OnBeginHook, kXentraMethodPublic | kXentraMethodVirtual);
}
} // namespace Game
