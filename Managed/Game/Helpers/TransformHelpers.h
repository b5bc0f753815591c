#pragma once
// Transform helpers of the gameplay code: a descendant by name, and
// parenting with the local pose reset.

#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
// The first descendant (depth first, children in order) of the name, or null.
VelmoEngine::Transform* TransformFindDescendantByName(VelmoEngine::Transform* root, XentraString* name);
// Parents the transform (its world pose not kept) and resets its local
// position to zero, rotation to none and scale to one.
void TransformParentAndReset(VelmoEngine::Transform* transform, VelmoEngine::Transform* parent);
} // namespace Game
