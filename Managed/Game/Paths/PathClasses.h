#pragma once
// Registration of the paths, their readers, the rails, the rail camera and
// the rail levels' content and doors (bases and field types first).

class XentraImage;

namespace Game
{
void RegisterPathClasses(XentraImage* image);
}
