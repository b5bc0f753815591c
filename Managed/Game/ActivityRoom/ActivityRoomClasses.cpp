#include "Managed/Game/ActivityRoom/ActivityRoomClasses.h"

#include "Managed/Game/ActivityRoom/ActivityBehaviour.h"
#include "Managed/Game/ActivityRoom/LayeredMusic.h"
#include "Managed/Game/ActivityRoom/RevealShapeDisplay.h"
#include "Managed/Game/ActivityRoom/ToyRoomContent.h"
#include "Managed/Game/Helpers/MaterialCopyCache.h"

namespace Game
{
void RegisterActivityRoomClasses(XentraImage* image)
{
    RegisterMaterialCopyCacheClasses(image);
    RegisterLayeredMusicClasses(image);
    RegisterRevealShapeDisplayClasses(image);
    RegisterToyRoomContentClasses(image);
    RegisterActivityBehaviourClasses(image);
}
} // namespace Game
