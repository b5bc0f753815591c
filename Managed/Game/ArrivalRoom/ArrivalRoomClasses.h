#pragma once

#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
// After the corridors' classes: the room content is a LevelContentVariant.
void RegisterArrivalRoomClasses(XentraImage* image);
} // namespace Game
