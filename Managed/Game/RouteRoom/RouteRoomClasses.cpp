/*
 * Registers the route room's classes in one fixed sequence. Cargo toys and room content are split
 * in two, declared early and filled in near the end.
 */
#include "Managed/Game/RouteRoom/RouteRoomClasses.h"

#include "Managed/Game/RouteRoom/CargoToy.h"
#include "Managed/Game/RouteRoom/ListUpdater.h"
#include "Managed/Game/RouteRoom/PathMover.h"
#include "Managed/Game/RouteRoom/RouteEmitters.h"
#include "Managed/Game/RouteRoom/RouteRoomContent.h"
#include "Managed/Game/RouteRoom/RouteSmallClasses.h"
#include "Managed/Game/RouteRoom/RouteTables.h"
#include "Managed/Game/RouteRoom/RouteTraveller.h"
#include "Managed/Game/RouteRoom/TagAssets.h"

namespace Game
{
// Bases and field types before their users.
void RegisterRouteRoomClasses(XentraImage* image)
{
    RegisterTagAssetClasses(image);
    RegisterRouteSmallClasses(image);
    DeclareCargoToyClasses(image);
    // Creates the AnimationSoundCue class ahead of its members; RegisterRouteRoomContentClasses
    // later picks up that same class, so this call has to come first.
    DeclareRouteRoomContentClasses(image);
    RegisterPathMoverClasses(image);
    RegisterRouteTableClasses(image);
    RegisterRouteEmitterClasses(image);
    RegisterRouteTravellerClasses(image);
    RegisterListUpdaterClasses(image);
    RegisterCargoToyClasses(image);
    RegisterRouteRoomContentClasses(image);
}
} // namespace Game
