#include "Managed/Game/RailRooms/RailRoomClasses.h"

#include "Managed/Game/RailRooms/ValueDrivenContent.h"

namespace Game
{
void RegisterRailRoomClasses(XentraImage* image) { RegisterValueDrivenContentClasses(image); }
} // namespace Game
