#pragma once
// Registers the route room's classes (after the framework, the core and
// the helpers).

class XentraImage;

namespace Game
{
void RegisterRouteRoomClasses(XentraImage* image);
} // namespace Game
