#pragma once
// The managed classes of the music machine room, registered after the
// touch handlers, the level content and the sequencer they build on.

#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
void RegisterMusicRoomClasses(XentraImage* image);
} // namespace Game
