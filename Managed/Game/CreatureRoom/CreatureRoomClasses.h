#pragma once
// The creature room's classes.

class XentraImage;

namespace Game
{
void RegisterCreatureRoomClasses(XentraImage* image);
} // namespace Game
