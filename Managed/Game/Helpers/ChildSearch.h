#pragma once
// FindChildrenByName: every descendant transform of the root with exactly
// the name, depth first in child order (the root itself only when asked).

#include "Managed/Game/Framework/ListUtility.h"

namespace VelmoEngine
{
class Transform;
}

namespace Game
{
XentraListRef<VelmoEngine::Transform*> FindChildrenByName(VelmoEngine::Transform* root, XentraString* name, bool includeRoot = false);
} // namespace Game
