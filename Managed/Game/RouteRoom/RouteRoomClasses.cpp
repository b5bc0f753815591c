#include "Managed/Game/RouteRoom/RouteRoomClasses.h"

#include "Managed/Game/RouteRoom/TagAssets.h"

namespace Game
{
void RegisterRouteRoomClasses(XentraImage* image) { RegisterTagAssetClasses(image); }
} // namespace Game
