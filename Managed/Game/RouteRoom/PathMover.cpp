/*
 * Measures polylines of nodes and drives a mover along them by a single number, the distance from
 * the first node. AddDistance and SetPathAndAdvance only change that distance; the transform
 * follows when OnUpdateHook runs PathStep, which compares it with the distance at the previous
 * step to find out what to report. The length is cached when a path is set up, while node points
 * are read afresh on each use. A path therefore has to be measured, by OnInitHook or
 * SetPathAndAdvance, before AddDistance can limit against its end.
 */
#include "Managed/Game/RouteRoom/PathMover.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Vector3;

namespace
{
Vector3 NodePoint(RouteNode* node)
{
    return Required(Required(node)->point)->get_position();
}
} // namespace

float RoutePath::ComputeLength()
{
    float total = 0.0f;
    for (int32_t i = 1; i < NodeCount(); ++i)
        total += Vector3::Distance(NodePoint(nodes.At(i - 1)), NodePoint(nodes.At(i)));
    return total;
}

Vector3 RoutePath::PointAt(float distance)
{
    // Walks the spans until one contains the distance. With nodes at 0, 3 and 7 on a line,
    // distance 5 passes the first span (3), then gives (5 - 3) / 4 = 0.5 of the second.
    const int32_t count = NodeCount();
    if (count == 0)
        return Vector3::zeroVector;
    Vector3 previous = NodePoint(nodes.At(0));
    float covered = 0.0f;
    for (int32_t i = 1; i < count; ++i)
    {
        const Vector3 next = NodePoint(nodes.At(i));
        const float span = Vector3::Distance(previous, next);
        // Two nodes at the same point give a span of 0; skipping it avoids a division by zero.
        if (distance <= covered + span && span > 0.0f)
            return Vector3::Lerp(previous, next, (distance - covered) / span);
        covered += span;
        previous = next;
    }
    // Reached when the distance lies past the last node, or when the path has a single node.
    return previous;
}

void PathMover::Ctor()
{
    appearance = xentra_new<PathAppearance>();
    if (!appearance)
        xentra_raise_out_of_memory();
    appearance->Ctor();
}

void PathMover::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    // Without a path the length stays 0 until SetPathAndAdvance supplies one.
    if (path)
        length = path->ComputeLength();
}

void PathMover::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    PathStep();
}

void PathMover::AddDistance(XentraObject* record, bool flag, float distance)
{
    // Only the upper end is limited, so a negative distance can take the position below 0. With
    // length 10, margin 1 and position 8, adding 3 gives 9.
    position = Mathf::Min(position + distance, EndPosition());
    data = record;
    dataFlag = flag;
}

void PathMover::SetPathAndAdvance(RoutePath* newPath, float distance)
{
    // A null path keeps the current path and length, but the node count below still restarts.
    if (newPath)
    {
        path = newPath;
        length = newPath->ComputeLength();
    }
    segmentIndex = 0;
    const float before = position;
    // The old position carries over onto the new path rather than restarting at 0, and the limit
    // is the full length, without the margin. From position 4, a path of length 3 and distance 2
    // give 3, so moved is -1 and both hooks run.
    position = Mathf::Clamp(position + distance, 0.0f, length);
    // Keeps the next PathStep from reporting this same move a second time.
    stepPosition = position;
    const float moved = position - before;
    if (moved <= 0.0f)
        OnStopped(moved);
    OnMoved(moved);
}

float PathMover::NodeDistance(int32_t index)
{
    float total = 0.0f;
    // An index past the last node gives the whole length.
    for (int32_t i = 1; i <= index && i < path->NodeCount(); ++i)
        total += Vector3::Distance(NodePoint(path->nodes.At(i - 1)), NodePoint(path->nodes.At(i)));
    return total;
}

// Every node passed since the last step, in path order: the node the mover
// leaves, then the one it reaches.
void PathMover::CrossNodes()
{
    const int32_t last = path->NodeCount() - 1;
    // A long step can pass several nodes, and each gets its own pair of calls. The index only goes
    // up, so moving backwards reports nothing and a node is not reported twice on one run.
    while (segmentIndex < last && position >= NodeDistance(segmentIndex + 1))
    {
        OnNodeLeft(path->nodes.At(segmentIndex));
        ++segmentIndex;
        OnNodeReached(path->nodes.At(segmentIndex));
    }
}

void PathMover::PathStep()
{
    if (!path || path->NodeCount() == 0)
        return;
    // Done even when the position is unchanged, so the mover stays on the path if its nodes move.
    VelmoEngine::Transform::Of(this)->set_position(path->PointAt(position));
    const float moved = position - stepPosition;
    // Several AddDistance calls between two steps reach OnMoved as one summed distance.
    stepPosition = position;
    if (moved == 0.0f)
        return;
    CrossNodes();
    // Set after the node hooks and before OnMoved, so OnMoved already sees the new state. Moving
    // back from the end returns it to 1.
    state = position >= EndPosition() ? 2 : 1;
    OnMoved(moved);
}

void RegisterPathMoverClasses(XentraImage* image)
{
    // Marks values that change while running, which are kept out of serialization, unlike path,
    // startFraction and appearance.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<RouteNode, XentraObject>(image, "", "RouteNode", record)
        .Field("point", &RouteNode::point)
        .Field("kind", &RouteNode::kind);
    XentraClassBuilder<RoutePath, VelmoEngine::MonoBehaviour>(image, "", "RoutePath")
        .Field("nodes", &RoutePath::nodes)
        .Field("seed", &RoutePath::seed)
        .Field("endMargin", &RoutePath::endMargin)
        .Method("ComputeLength", &RoutePath::ComputeLength)
        .Method("PointAt", &RoutePath::PointAt);
    XentraClassBuilder<PathAppearance, XentraObject>(image, "", "PathAppearance", record)
        .Field("color", &PathAppearance::color)
        .Field("valueA", &PathAppearance::valueA)
        .Field("valueB", &PathAppearance::valueB)
        .Constructor(&PathAppearance::Ctor);
    XentraClassBuilder<PathMover, ModularBehaviour>(image, "", "PathMover")
        .Field("path", &PathMover::path)
        .Field("position", &PathMover::position, state)
        .Field("length", &PathMover::length, state)
        .Field("state", &PathMover::state, state)
        .Field("startFraction", &PathMover::startFraction)
        .Field("appearance", &PathMover::appearance)
        .Field("segmentIndex", &PathMover::segmentIndex, state)
        .Field("stepPosition", &PathMover::stepPosition, state)
        .Field("data", &PathMover::data, state)
        .Field("dataFlag", &PathMover::dataFlag, state)
        .Constructor(&PathMover::Ctor)
        .Method("OnInitHook", &PathMover::OnInitHook, slot)
        .Method("OnUpdateHook", &PathMover::OnUpdateHook, slot)
        .Method("AddDistance", &PathMover::AddDistance)
        .Method("GetNormalizedPosition", &PathMover::GetNormalizedPosition)
        .Method("SetPathAndAdvance", &PathMover::SetPathAndAdvance)
        .Method("PathStep", &PathMover::PathStep)
        .Method("OnNodeReached", &PathMover::OnNodeReached, slot)
        .Method("OnNodeLeft", &PathMover::OnNodeLeft, slot)
        .Method("OnMoved", &PathMover::OnMoved, slot)
        .Method("OnStopped", &PathMover::OnStopped, slot);
}
} // namespace Game
