#pragma once
// The managed classes of the rail rooms, registered after the level
// content classes they derive from.

#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
void RegisterRailRoomClasses(XentraImage* image);
} // namespace Game
