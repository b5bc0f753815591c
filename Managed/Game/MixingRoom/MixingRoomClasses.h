#pragma once
// The mixing room's managed classes, registered in the order their field
// types need.

class XentraImage;

namespace Game
{
void RegisterMixingRoomClasses(XentraImage* image);
}
