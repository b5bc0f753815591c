#pragma once
// The game-wide gameplay classes beyond the framework's: curve helpers,
// device filters, the camera rig, the overlay fader and aspect placement.

class XentraImage;

namespace Game
{
void RegisterCoreClasses(XentraImage* image);
} // namespace Game
