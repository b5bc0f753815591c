#pragma once
// The managed classes of the rooms' entrance parts, registered after the
// framework's and the helpers'.

#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
void RegisterEntranceClasses(XentraImage* image);
} // namespace Game
