/*
 * Chooses a creature spot from the group with a given key, by list order or by a weighted draw.
 * The key is resolved first, then the unchecked preference, and chance decides only if neither has
 * settled the result. Nothing is remembered between calls, so the same spot may come up twice
 * running.
 */
#include "Managed/Game/MixingRoom/SpotSet.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
CreatureSpot* SpotSet::Pick(int32_t groupKey, bool preferUnchecked)
{
    SpotGroup* group = nullptr;
    // The search stops at the first match, so with duplicate keys the earlier group wins; null
    // groups are passed over.
    for (uint32_t i = 0; groups && i < groups.Length() && !group; ++i)
        if (SpotGroup* g = groups.At(static_cast<int32_t>(i)); g && g->key == groupKey)
            group = g;
    if (!group)
        return nullptr;
    const int32_t n = group->spots ? static_cast<int32_t>(group->spots.Length()) : 0;
    // List order decides here and weight is ignored, so even a spot of weight 0 can be returned.
    if (preferUnchecked)
        for (int32_t i = 0; i < n; ++i)
            if (CreatureSpot* spot = Required(group->spots.At(i)); !spot->screenCheck)
                return spot;
    // An empty group raises an error, while an unknown key gives null; callers have to tell the
    // two apart.
    if (n == 0)
        RaiseIndexOutOfRange();
    float total = 0.0f;
    for (int32_t i = 0; i < n; ++i)
        total += group->spots.At(i)->weight;
    const float r = VelmoEngine::Random::Range(0.0f, total);
    float running = 0.0f;
    for (int32_t i = 0; i < n && total > 0.0f; ++i)
    {
        // With weights 1 and 3 the total is 4: r = 0.5 picks the first, r = 2.5 the second. The
        // strict test keeps a zero weight from being drawn here.
        running += group->spots.At(i)->weight;
        if (r < running)
            return group->spots.At(i);
    }
    // Reached when the total is not positive, or when r is not below the final sum.
    return group->spots.At(VelmoEngine::Random::RangeInt(0, n));
}

void RegisterSpotSetClasses(XentraImage* image)
{
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<CreatureSpot, XentraObject>(image, "", "CreatureSpot", serializable)
        .Field("transform", &CreatureSpot::transform)
        .Field("anchorKind", &CreatureSpot::anchorKind)
        .Field("kind", &CreatureSpot::kind)
        .Field("screenCheck", &CreatureSpot::screenCheck)
        .Field("enterCurve", &CreatureSpot::enterCurve)
        .Field("exitCurve", &CreatureSpot::exitCurve)
        .Field("offset", &CreatureSpot::offset)
        .Field("scale", &CreatureSpot::scale)
        .Field("target", &CreatureSpot::target, runtime)
        .Field("weight", &CreatureSpot::weight);
    XentraClassBuilder<SpotGroup, XentraObject>(image, "", "SpotGroup", serializable)
        .Field("key", &SpotGroup::key)
        .Field("spots", &SpotGroup::spots);
    XentraClassBuilder<SpotSet, VelmoEngine::MonoBehaviour>(image, "", "SpotSet")
        .Field("groups", &SpotSet::groups)
        .Method("Pick", &SpotSet::Pick);
}
} // namespace Game
