#include "Managed/Game/CreatureRoom/CreatureRoomContent.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/CreatureRoom/GrabbableCreature.h"
#include "Managed/Game/CreatureRoom/RoomMusic.h"
#include "Managed/Game/CreatureRoom/RoomServices.h"

namespace Game
{
CreatureRoomContent* CreatureRoomView()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    return root ? static_cast<CreatureRoomContent*>(root->roomContent9) : nullptr;
}

void CreatureRoomContent::OnLeaveCommitted()
{
    LevelContentBehaviour::OnLeaveCommitted();
    Required(Required(creature)->fader)->SetTarget(1.0f, 0.5f);
    Required(musicState)->BeginFadeOut();
}

void RegisterCreatureRoomContentClasses(XentraImage* image)
{
    XentraClassBuilder<CreatureRoomContent, LevelContentBehaviour>(image, "", "CreatureRoomContent")
        .Field("creature", &CreatureRoomContent::creature)
        .Field("musicState", &CreatureRoomContent::musicState)
        .Field("touchRouter", &CreatureRoomContent::touchRouter)
        .Field("roomState", &CreatureRoomContent::roomState)
        .Field("character", &CreatureRoomContent::character)
        .Field("grabEffect", &CreatureRoomContent::grabEffect)
        .Method("OnBeginHook", &CreatureRoomContent::OnBeginHook, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("OnLeaveCommitted", &CreatureRoomContent::OnLeaveCommitted, kXentraMethodPublic | kXentraMethodVirtual);
}
} // namespace Game
