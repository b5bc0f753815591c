#pragma once
// Registration of the shared gameplay helpers that are not the framework's:
// curve types, transform and noise helpers, flag access, clip sets, trail
// pools, and the drag and grab services.

class XentraImage;

namespace Game
{
void RegisterHelperClasses(XentraImage* image);
} // namespace Game
