/*
 * Combines the bounds of a serialized set of renderers and switches them on, skipping entries that
 * are null or no longer live.
 */
#include "Managed/Game/Helpers/RendererSet.h"

#include "Managed/Game/Framework/ManagedCalls.h"

namespace Game
{
VelmoEngine::Bounds RendererSetGetBounds(RendererSet* set)
{
    if (!set)
        RaiseNullReference();
    VelmoEngine::Bounds bounds{};
    // The first live renderer replaces the zero box instead of growing it: spans 5 to 6 and 8 to 9
    // give 5 to 9, where growing from zero would give 0 to 9.
    bool first = true;
    // A null array ends the loop before its length is read.
    for (uint32_t i = 0; set->renderers && i < set->renderers.Length(); ++i)
    {
        VelmoEngine::Renderer* r = set->renderers.Data()[i];
        if (!VelmoEngine::Object::op_Implicit(r))
            continue;
        if (first)
            bounds = r->get_bounds();
        else
            bounds.EncapsulateBounds(r->get_bounds());
        first = false;
    }
    return bounds;
}

void RendererSetEnable(RendererSet* set)
{
    if (!set)
        RaiseNullReference();
    for (uint32_t i = 0; set->renderers && i < set->renderers.Length(); ++i)
        if (VelmoEngine::Object::op_Implicit(set->renderers.Data()[i]))
            set->renderers.Data()[i]->set_enabled(true);
}

void RegisterRendererSetClasses(XentraImage* image)
{
    XentraClassBuilder<RendererSet, XentraObject>(image, "", "RendererSet", kXentraTypeAttrPublic | kXentraTypeAttrSerializable).Field("renderers", &RendererSet::renderers);
}
} // namespace Game
