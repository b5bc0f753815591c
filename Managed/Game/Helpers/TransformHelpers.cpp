#include "Managed/Game/Helpers/TransformHelpers.h"

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Object.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Transform;

Transform* TransformFindDescendantByName(Transform* root, XentraString* name)
{
    if (!VelmoEngine::Object::op_Implicit(root))
        RaiseNullReference();
    const int32_t count = root->get_childCount();
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* child = root->GetChild(i);
        if (StringEquals(child->get_name(), name))
            return child;
        if (Transform* found = TransformFindDescendantByName(child, name))
            return found;
    }
    return nullptr;
}

void TransformParentAndReset(Transform* transform, Transform* parent)
{
    if (!VelmoEngine::Object::op_Implicit(transform))
        RaiseNullReference();
    transform->SetParent(parent, false);
    transform->set_localPosition(VelmoEngine::Vector3{0.0f, 0.0f, 0.0f});
    transform->set_localRotation(VelmoEngine::Quaternion{0.0f, 0.0f, 0.0f, 1.0f});
    transform->set_localScale(VelmoEngine::Vector3{1.0f, 1.0f, 1.0f});
}
} // namespace Game
