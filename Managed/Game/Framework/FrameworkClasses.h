#pragma once
// The registration of the game framework's classes and of the gameplay
// classes it builds on, in dependency order.

class XentraImage;

namespace Game
{
void RegisterFrameworkClasses(XentraImage* image);
} // namespace Game
