/*
 * Collects the transforms under a root whose name equals the given one, depth first, so a parent
 * precedes its descendants and siblings keep their order.
 */
#include "Managed/Game/Helpers/ChildSearch.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Transform;

namespace
{
void Collect(Transform* node, XentraString* name, XentraListRef<Transform*> found)
{
    for (int32_t i = 0; i < node->get_childCount(); ++i)
    {
        Transform* child = node->GetChild(i);
        if (StringEquals(child->get_name(), name))
            ListAdd(found, child);
        // Descends whether or not the child matched, so matches inside a match are found too.
        Collect(child, name, found);
    }
}
} // namespace

XentraListRef<Transform*> FindChildrenByName(Transform* root, XentraString* name, bool includeRoot)
{
    XentraListRef<Transform*> found = NewList<Transform*>();
    Required(root);
    if (includeRoot && StringEquals(root->get_name(), name))
        ListAdd(found, root);
    Collect(root, name, found);
    return found;
}
} // namespace Game
