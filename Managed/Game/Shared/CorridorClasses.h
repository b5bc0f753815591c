#pragma once
// Registration of the rail levels' classes: paths and their readers, rails
// and the rail camera, the level content and doors, the touch behaviours
// (bases and field types first).

class XentraImage;

namespace Game
{
void RegisterCorridorClasses(XentraImage* image);
}
