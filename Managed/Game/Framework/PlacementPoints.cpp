/*
 * Finds a group by id and picks one of its points, and draws the points as gizmos. PickPoint sums
 * the weights and draws the random numbers, while WeightedPick has no randomness of its own, so
 * the same arguments give the same point. Nothing here sets flagged, so in-order picks repeat one
 * point until other code flags it.
 */
#include "Managed/Game/Framework/PlacementPoints.h"

#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Mathf.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Vector3;

PlacementPoint* PlacementPointSet::WeightedPick(XentraListRef<PlacementPoint*> points, float r, int32_t fallbackIndex)
{
    for (int32_t i = 0; i < points.Count(); ++i)
    {
        r -= points.At(i)->weight;
        // With weights 1, 2, 1 and r = 2.5, the first point leaves 1.5 and the second -0.5, so the
        // second is picked. The strict test passes over a point of weight 0, even for r = 0.
        if (r < 0.0f)
            return points.At(i);
    }
    // Reached when r equals the total, as r = 4 does for weights 1, 2, 1, or when every weight is
    // 0; fallbackIndex must then be a valid index.
    return points.At(fallbackIndex);
}

PlacementPoint* PlacementPointSet::PickPoint(int32_t groupId, bool inOrder)
{
    if (!settings || !settings->groups)
        return nullptr;
    PlacementPointGroup* group = nullptr;
    // The first group with the id wins; null entries are skipped and later duplicates are not
    // looked at.
    for (int32_t i = 0; i < settings->groups.Count() && !group; ++i)
        if (settings->groups.At(i) && settings->groups.At(i)->id == groupId)
            group = settings->groups.At(i);
    if (!group || !group->points || group->points.Count() == 0)
        return nullptr;
    if (inOrder)
        for (int32_t i = 0; i < group->points.Count(); ++i)
            if (!group->points.At(i)->flagged)
                return group->points.At(i);
    // From here on flagged is ignored, so a flagged point can be drawn.
    float total = 0.0f;
    for (int32_t i = 0; i < group->points.Count(); ++i)
        total += group->points.At(i)->weight;
    const float r = VelmoEngine::Random::Range(0.0f, total);
    // The fallback index is drawn whether it is used or not, so a weighted pick takes two random
    // numbers.
    return WeightedPick(group->points, r, VelmoEngine::Random::RandomRangeInt(0, group->points.Count()));
}

void PlacementPointSet::OnDrawGizmos()
{
    if (!settings || !settings->groups)
        return;
    const Vector3 up{0.0f, 1.0f, 0.0f};
    for (int32_t g = 0; g < settings->groups.Count(); ++g)
    {
        PlacementPointGroup* group = settings->groups.At(g);
        for (int32_t i = 0; group && group->points && i < group->points.Count(); ++i)
        {
            PlacementPoint* p = group->points.At(i);
            if (!Object::op_Implicit(p->anchor))
                continue;
            const Vector3 from = p->anchor->get_position();
            // The offset is added along world axes, so turning or scaling the anchor does not turn
            // or stretch the line.
            const Vector3 to = from + p->offset;
            const VelmoEngine::Color white{1.0f, 1.0f, 1.0f, 1.0f};
            VelmoEngine::Debug::DrawLineWhite(from, to);
            VelmoEngine::Debug::DrawRay(from, up, white, 0.0f, true);
            VelmoEngine::Debug::DrawRay(to, up, white, 0.0f, true);
        }
    }
}

void RegisterPlacementPointClasses(XentraImage* image)
{
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<PlacementPoint, XentraObject>(image, "", "PlacementPoint", serializable)
        .Constructor(&PlacementPoint::Ctor)
        .Field("anchor", &PlacementPoint::anchor)
        .Field("attachSelector", &PlacementPoint::attachSelector)
        .Field("mode", &PlacementPoint::mode)
        .Field("flagged", &PlacementPoint::flagged)
        .Field("path", &PlacementPoint::path)
        .Field("offset", &PlacementPoint::offset)
        .Field("scale", &PlacementPoint::scale)
        .Field("target", &PlacementPoint::target)
        .Field("weight", &PlacementPoint::weight);
    XentraClassBuilder<PlacementPointGroup, XentraObject>(image, "", "PlacementPointGroup", serializable)
        .Constructor(&PlacementPointGroup::Ctor)
        .Field("id", &PlacementPointGroup::id)
        .Field("points", &PlacementPointGroup::points);
    XentraClassBuilder<PlacementPointSettings, XentraObject>(image, "", "PlacementPointSettings", serializable)
        .Field("groups", &PlacementPointSettings::groups);
    XentraClassBuilder<PlacementPointSet, ModularBehaviour>(image, "", "PlacementPointSet")
        .Field("settings", &PlacementPointSet::settings)
        .Method("PickPoint", &PlacementPointSet::PickPoint)
        .Method("OnDrawGizmos", &PlacementPointSet::OnDrawGizmos, kXentraMethodPrivate);
}
} // namespace Game
