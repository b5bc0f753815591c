#pragma once
// Registration of the activity room's small toys and prop helpers, after the
// room's own classes (their sounds are the room's sound library's).

class XentraImage;

namespace Game
{
void RegisterActivityToyClasses(XentraImage* image);
} // namespace Game
