/*
 * Declares the game's script assembly to the runtime and supplies the function that fills it with
 * classes. DeclareGameScriptsAssembly passes on the name and RegisterGameScripts, which calls each
 * group's registration in turn on one image. The order of those calls carries the dependencies
 * between groups.
 */
#include "Managed/Game/GameAssembly.h"

#include "Managed/Game/ActivityRoom/ActivityRoomClasses.h"
#include "Managed/Game/ActivityRoom/ActivityToyClasses.h"
#include "Managed/Game/ArrivalRoom/ArrivalRoomClasses.h"
#include "Managed/Game/Core/CoreClasses.h"
#include "Managed/Game/CreatureRoom/CreatureRoomClasses.h"
#include "Managed/Game/Effects/EffectClasses.h"
#include "Managed/Game/Elevator/ElevatorClasses.h"
#include "Managed/Game/Entrances/EntranceClasses.h"
#include "Managed/Game/Framework/FrameworkClasses.h"
#include "Managed/Game/Helpers/HelperClasses.h"
#include "Managed/Game/Levels/RoomItems.h"
#include "Managed/Game/MixingRoom/MixingRoomClasses.h"
#include "Managed/Game/MusicRoom/MusicRoomClasses.h"
#include "Managed/Game/RailRooms/RailRoomClasses.h"
#include "Managed/Game/RouteRoom/RouteRoomClasses.h"
#include "Managed/Game/RouteRoom/PathCars.h"
#include "Managed/Game/Shared/CorridorClasses.h"
#include "Managed/Game/TargetTouch/ChallengeTarget.h"
#include "Managed/Game/TargetTouch/TargetTouchClasses.h"
#include "Managed/Game/ToyRoom/ToyRoomClasses.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace
{
// Bases before the classes that derive from them, field types before the
// classes whose fields hold them.
void RegisterGameScripts(XentraImage* image)
{
    // A new group belongs after every group whose classes it derives from or holds in fields;
    // moving a line up can put a class ahead of its base.
    Game::RegisterFrameworkClasses(image);
    Game::RegisterCoreClasses(image);
    Game::RegisterHelperClasses(image);
    Game::RegisterEffectClasses(image);
    Game::RegisterEntranceClasses(image);
    // Before the corridor's door button, whose target it is.
    Game::RegisterChallengeTargetClasses(image);
    Game::RegisterElevatorClasses(image);
    Game::RegisterCorridorClasses(image);
    // The room groups start here, after the shared framework, helper, effect, entrance, elevator
    // and corridor groups.
    Game::RegisterCreatureRoomClasses(image);
    Game::RegisterArrivalRoomClasses(image);
    Game::RegisterRailRoomClasses(image);
    Game::RegisterMusicRoomClasses(image);
    Game::RegisterActivityRoomClasses(image);
    Game::RegisterActivityToyClasses(image);
    Game::RegisterToyRoomClasses(image);
    Game::RegisterRouteRoomClasses(image);
    Game::RegisterPathCarClasses(image);
    Game::RegisterMixingRoomClasses(image);
    // After the mixing room's RoomItem, their base.
    Game::RegisterRoomItemClasses(image);
    Game::RegisterTargetTouchClasses(image);
}
} // namespace

// Passes the function's address rather than calling it; the runtime supplies the image when it
// runs the registration.
void DeclareGameScriptsAssembly() { xentra_declare_assembly("VelmoGame.dll", &RegisterGameScripts); }
