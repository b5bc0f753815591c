#pragma once
// The elevator room's classes, and the shared helpers they brought.

class XentraImage;

namespace Game
{
void RegisterElevatorClasses(XentraImage* image);
} // namespace Game
