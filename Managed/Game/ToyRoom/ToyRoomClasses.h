#pragma once
// Registers the toy room's classes (after the framework, the core and the
// helpers: their bases and field types).

class XentraImage;

namespace Game
{
void RegisterToyRoomClasses(XentraImage* image);
} // namespace Game
