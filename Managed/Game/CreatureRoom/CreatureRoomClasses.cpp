#include "Managed/Game/CreatureRoom/CreatureRoomClasses.h"

#include "Managed/Game/CreatureRoom/CreatureBones.h"
#include "Managed/Game/CreatureRoom/CreatureRoomContent.h"
#include "Managed/Game/CreatureRoom/GrabbableCreature.h"
#include "Managed/Game/CreatureRoom/MusicAssets.h"

namespace Game
{
void RegisterCreatureRoomClasses(XentraImage* image)
{
    RegisterCreatureMusicAssetClasses(image);
    RegisterGrabbableCreatureClasses(image);
    RegisterCreatureRoomContentClasses(image);
    RegisterCreatureBoneClasses(image);
    RegisterGrabbableCreatureFields();
}
} // namespace Game
