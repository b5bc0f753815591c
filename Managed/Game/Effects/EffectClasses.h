#pragma once
// The small effect behaviours the rooms carry (and the rope kit they use).

class XentraImage;

namespace Game
{
void RegisterEffectClasses(XentraImage* image);
} // namespace Game
