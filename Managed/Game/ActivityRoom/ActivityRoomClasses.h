#pragma once
// Registers the activity room's classes, after the helpers (their bases and
// field types).

class XentraImage;

namespace Game
{
void RegisterActivityRoomClasses(XentraImage* image);
} // namespace Game
