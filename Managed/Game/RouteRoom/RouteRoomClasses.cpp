#include "Managed/Game/RouteRoom/RouteRoomClasses.h"

#include "Managed/Game/RouteRoom/RouteRoomContent.h"
#include "Managed/Game/RouteRoom/RouteSmallClasses.h"
#include "Managed/Game/RouteRoom/TagAssets.h"

namespace Game
{
void RegisterRouteRoomClasses(XentraImage* image)
{
    RegisterTagAssetClasses(image);
    RegisterRouteSmallClasses(image);
    RegisterRouteRoomContentClasses(image);
}
} // namespace Game
