/*
 * Registers the rail rooms' managed classes, the value-driven content first and then its music
 * mix.
 */
#include "Managed/Game/RailRooms/RailRoomClasses.h"

#include "Managed/Game/RailRooms/ValueDrivenContent.h"
#include "Managed/Game/RailRooms/ValueMusicMix.h"

namespace Game
{
void RegisterRailRoomClasses(XentraImage* image)
{
    RegisterValueDrivenContentClasses(image);
    RegisterValueMusicMixClasses(image);
}
} // namespace Game
