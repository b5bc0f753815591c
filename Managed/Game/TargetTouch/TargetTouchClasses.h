#pragma once
// The target-touch level's managed classes (the challenge target registers
// earlier, before the corridor's door button that holds one).

class XentraImage;

namespace Game
{
void RegisterTargetTouchClasses(XentraImage* image);
}
