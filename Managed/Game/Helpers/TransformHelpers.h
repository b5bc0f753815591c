#pragma once
// TransformUtil, the scene-graph chores of set-up code: resets, parenting
// under a holder, pose copies, and child searches by exact name (ordinal,
// case-sensitive) or by a regular-expression pattern (ECMAScript syntax,
// unanchored: a name matches when the pattern occurs anywhere in it).
//
// Searches walk the subtree in pre-order: a parent before its children, an
// earlier child's whole subtree before the next child. A malformed pattern
// raises System.ArgumentException; a null transform the null-reference
// error. Some rooms call AttachAndReset TransformParentAndReset.

#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
class TransformUtil : public XentraObject
{
};

void ResetLocalTransform(VelmoEngine::Transform* transform);
void AttachAndReset(VelmoEngine::Transform* transform, VelmoEngine::Transform* parent);
inline void TransformParentAndReset(VelmoEngine::Transform* transform, VelmoEngine::Transform* parent) { AttachAndReset(transform, parent); }
void CopyWorldPose(VelmoEngine::Transform* transform, VelmoEngine::Transform* source);
VelmoEngine::Transform* TransformFindDescendantByName(VelmoEngine::Transform* transform, XentraString* name, bool includeSelf);
// Below the transform only.
inline VelmoEngine::Transform* TransformFindDescendantByName(VelmoEngine::Transform* transform, XentraString* name)
{
    return TransformFindDescendantByName(transform, name, false);
}
// The same search with string equality; a null name finds nothing.
VelmoEngine::Transform* TransformFindDescendantNamed(VelmoEngine::Transform* transform, XentraString* name, bool includeSelf);
VelmoEngine::Transform* FindChildByPattern(VelmoEngine::Transform* parent, XentraString* pattern);
VelmoEngine::Transform* FindDescendantByPattern(VelmoEngine::Transform* transform, XentraString* pattern, bool includeSelf);
void CollectDescendantsByPattern(VelmoEngine::Transform* transform, XentraString* pattern, XentraListRef<VelmoEngine::Transform*> list,
                                 bool includeSelf);
XentraListRef<VelmoEngine::Transform*> FindAllDescendantsByPattern(VelmoEngine::Transform* transform, XentraString* pattern,
                                                                   bool includeSelf);

void RegisterTransformUtilClasses(XentraImage* image);
} // namespace Game
