/*
 * Tests whether positions lie on a stretch of a path and reports changes through events. Both
 * public queries of PathRange project the position onto the path with GetNearestPoint, apply the
 * optional distance limit, and then compare or rescale the path parameter. PathRangeTrigger runs
 * these queries for its targets, once in Start and then on every Update, and keeps one flag per
 * target in insideFlags to tell an entry from a stay or an exit. Start has to run first, since it
 * sizes that array.
 */
#include "Managed/Game/Paths/PathRanges.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Vector3;

void PathRange::Ctor()
{
    end = 1.0f;
    maxDistance = 1.0f;
    limitDistance = true;
}

BezierPath* PathRange::PathOrRaise()
{
    if (!path)
        RaiseNullReference();
    return path;
}

bool PathRange::IsInside(Vector3 position)
{
    const PathPoint nearest = PathOrRaise()->GetNearestPoint(10, position);
    if (limitDistance && Vector3::Distance(position, nearest.position) > maxDistance)
        return false;
    return InRange(nearest.parameter);
}

// Answers 0 beyond maxDistance, the same value as at the start of the stretch, so a caller that
// must tell the two apart needs IsInside as well.
float PathRange::GetRangeParameter(Vector3 position)
{
    const PathPoint nearest = PathOrRaise()->GetNearestPoint(10, position);
    if (limitDistance && Vector3::Distance(position, nearest.position) > maxDistance)
        return 0.0f;
    return NormalizeParameter(path->GetNearestParameter(10, position));
}

// With start 0.2 and end 0.6, t = 0.3 gives 0.25, while t = 0.7 gives 1.25 and is clamped to 1.
float PathRange::NormalizeParameter(float t) { return VelmoEngine::Mathf::Clamp01((t - start) / (end - start)); }

void PathRangeTrigger::Ctor()
{
    PathRange::Ctor();
    onEnter = VelmoEngine::Events::NewEvent<PathRangeEvent>();
    onStay = VelmoEngine::Events::NewEvent<PathRangeEvent>();
    onExit = VelmoEngine::Events::NewEvent<PathRangeEvent>();
}

void PathRangeTrigger::Start()
{
    insideFlags = NewArray<bool>(static_cast<int32_t>(targets.Length()));
    CheckTargets(true);
}

PathRangeTrigger::Fired PathRangeTrigger::EventFor(bool wasInside, bool inside, bool initial)
{
    if (!wasInside)
        return inside ? kEnter : kNone;
    if (inside)
        return kStay;
    return initial ? kNone : kExit;
}

void PathRangeTrigger::CheckTargets(bool initial)
{
    // Bounded by both arrays, because targets is a public field and may be replaced by a longer or
    // shorter array after Start.
    for (uint32_t i = 0; i < targets.Length() && i < insideFlags.Length(); ++i)
    {
        const int32_t at = static_cast<int32_t>(i);
        const Vector3 position = Required(targets.At(at))->get_position();
        const bool inside = IsInside(position);
        // Indexed by the value of EventFor, so the order must match the Fired enum: none, enter,
        // stay, exit.
        PathRangeEvent* events[] = {nullptr, onEnter, onStay, onExit};
        PathRangeEvent* fired = events[EventFor(insideFlags.At(at), inside, initial)];
        // Exit events carry a progress too: 1 past the end parameter, 0 before the start or beyond
        // maxDistance.
        if (fired)
            fired->Invoke(get_gameObject(), GetRangeParameter(position));
        // Stored after the event, so handlers run while the flag still holds the previous state.
        insideFlags.At(at) = inside;
    }
}

void RegisterPathRangeClasses(XentraImage* image)
{
    XentraClassBuilder<PathRangeEvent, VelmoEngine::Events::VelmoEventN<XentraObject*, float> >(
        image, "", "PathRangeEvent", kXentraTypeAttrPublic | kXentraTypeAttrSerializable);
    XentraClassBuilder<PathRange, VelmoEngine::MonoBehaviour>(image, "", "PathRange")
        .Constructor(&PathRange::Ctor)
        .Field("path", &PathRange::path)
        .Field("start", &PathRange::start)
        .Field("end", &PathRange::end)
        .Field("maxDistance", &PathRange::maxDistance)
        .Field("limitDistance", &PathRange::limitDistance)
        .Method("IsInside", &PathRange::IsInside)
        .Method("GetRangeParameter", &PathRange::GetRangeParameter)
        .Method("InRange", &PathRange::InRange)
        .Method("NormalizeParameter", &PathRange::NormalizeParameter);
    XentraClassBuilder<PathRangeTrigger, PathRange>(image, "", "PathRangeTrigger")
        .Constructor(&PathRangeTrigger::Ctor)
        .Field("targets", &PathRangeTrigger::targets)
        .Field("onEnter", &PathRangeTrigger::onEnter)
        .Field("onStay", &PathRangeTrigger::onStay)
        .Field("onExit", &PathRangeTrigger::onExit)
        .Field("insideFlags", &PathRangeTrigger::insideFlags, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("Start", &PathRangeTrigger::Start, kXentraMethodPrivate)
        .Method("Update", &PathRangeTrigger::Update, kXentraMethodPrivate);
}
} // namespace Game
