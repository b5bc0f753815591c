#include "Managed/Game/CreatureRoom/CreatureRoomClasses.h"

#include "Managed/Game/CreatureRoom/MusicAssets.h"

namespace Game
{
void RegisterCreatureRoomClasses(XentraImage* image)
{
    RegisterCreatureMusicAssetClasses(image);
}
} // namespace Game
