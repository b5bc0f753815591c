/*
 * Moves riders along Bezier paths, turns them by the anchors on the way and carries them over
 * junctions from one rail to another. A rail must have its parts cached before it is prepared, and
 * preparing it turns world distances into shares of the path's 0 to 1 parameter. Junctions add
 * themselves to the rails they touch, which is how a moving rider comes across them. The manager
 * gives a rider without a rail the nearest one, then passes each move to that rail. The rider's
 * state goes in and comes back by value, with two marker values in it: parameter minus infinity
 * means "locate me by position", transition -1 means "not on a junction".
 */
#include "Managed/Game/Paths/Rails.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Quaternion;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

namespace
{
// Shorter than this a curve counts as a point: the cubic's weights sum to
// 1 only up to rounding, so a curve of four equal points measures ~1e-6.
constexpr float kNoLength = 1e-4f;

namespace rails_local
{
bool Alive(VelmoEngine::Object* o) { return VelmoEngine::Object::op_Implicit(o); }
} // namespace rails_local
VelmoEngine::Transform* TransformOf(VelmoEngine::Component* c) { return static_cast<VelmoEngine::Transform*>(c->get_transform()); }
// Raises for an anchor that is not alive, so GetRotation fails loudly instead of blending in a
// made-up rotation.
Quaternion RotationOf(RailAnchor* anchor)
{
    if (!rails_local::Alive(anchor))
        RaiseNullReference();
    return TransformOf(anchor)->get_rotation();
}
} // namespace

// ---- anchors and junctions ---------------------------------------------------------

// The runtime's float ordering: NaN before every number and equal to itself,
// so a damaged parameter still leaves the sort a strict weak ordering.
int32_t RailAnchor::CompareAnchors(RailAnchor* a, RailAnchor* b)
{
    const float x = a->parameter;
    const float y = b->parameter;
    if (std::isnan(x) || std::isnan(y))
        return std::isnan(x) ? (std::isnan(y) ? 0 : -1) : 1;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Registered as Update. Keeps the anchor on the rail of its direct parent and does nothing when
// that parent has no Rail. A moved transform changes the parameter only when the nearest point is
// within 0.05 of it: from 0.40, a move to 0.43 is taken over, while a move to 0.60 is refused and
// the last line puts the anchor back at 0.40.
void RailAnchor::SnapToRail()
{
    VelmoEngine::Transform* own = TransformOf(this);
    VelmoEngine::Transform* parent = own->get_parent();
    Rail* rail = rails_local::Alive(parent) ? VelmoEngine::Generic::GetComponent<Rail>(static_cast<VelmoEngine::Component*>(parent)) : nullptr;
    if (!rails_local::Alive(rail))
        return;
    if (!rail->path)
        RaiseNullReference();
    const bool changed = own->get_hasChanged();
    if (parameter == -1.0f || changed)
    {
        const float a = rail->path->GetNearestParameter(10, own->get_position());
        if (!changed)
            parameter = a;
        else if (std::fabs(a - parameter) <= 0.05f)
            parameter = a;
    }
    // The parameter is clamped before it is used for the position, so the stored value and the
    // place of the anchor agree. The top is 0.999, the same limit Advance and FindJunctionAt use.
    parameter = Mathf::Clamp(parameter, 0.0f, 0.999f);
    own->set_position(rail->path->SplineGetPoint(parameter));
}

Vector3 RailJunctionEnd::GetPoint()
{
    if (!rail)
        RaiseNullReference();
    return rail->GetPoint(parameter);
}

// Unlike GetPoint this does not raise for an end whose rail is not alive; callers get a fixed
// point instead and have to expect it.
Vector3 RailJunctionEnd::GetPointSafe() { return rails_local::Alive(rail) ? rail->GetPoint(parameter) : Vector3{0.0f, 666.0f, 0.0f}; }

Vector3 RailJunctionEnd::GetPointAt(float t)
{
    if (!rail)
        RaiseNullReference();
    return rail->GetPoint(t);
}

// Registered as Start. The value of direction is replaced here: a unit axis picked by the first
// end's rail, divided by half the summed distance between neighbouring ends. Two ends 4 units
// apart give a length of 1 / (4 * 0.5) = 0.5, so the wider the junction, the more input a crossing
// takes.
void RailJunction::Register()
{
    for (uint32_t i = 0; i < ends.Length(); ++i)
        if (ends.At(i) && rails_local::Alive(ends.At(i)->rail))
            ends.At(i)->rail->AddJunction(this);
    if (ends.Length() == 0)
        return;
    RailJunctionEnd* first = ends.At(0);
    direction = (first && rails_local::Alive(first->rail) && first->rail->speedAxis == 1) ? Vector2::rightVector : Vector2::downVector;
    float spread = 0.0f;
    for (uint32_t i = 1; i < ends.Length(); ++i)
    {
        // Stricter than the loop above, which skips empty slots and ends without a live rail: here
        // an empty slot raises, and so does GetPoint for an end without a rail.
        RailJunctionEnd* a = ends.At(i - 1);
        RailJunctionEnd* b = ends.At(i);
        if (!a || !b)
            RaiseNullReference();
        spread += Vector3::Distance(a->GetPoint(), b->GetPoint());
    }
    // Ends at one point leave the unit direction: dividing by no spread
    // would make every crossing infinitely fast.
    if (spread > 0.0f)
        direction = direction / (spread * 0.5f);
    else
        VelmoEngine::Debug::LogError("RailJunction: the junction's ends lie at one point; its direction stays a unit vector", this);
}

// Takes the first live end on another rail, in array order. With ends on rails A, B and C, a rider
// on A exits to B, and riders on B or C exit to A. Null when no end leads elsewhere, and MoveBy
// then treats the spot as plain rail.
RailJunctionEnd* RailJunction::GetExitFor(Rail* rail)
{
    for (uint32_t i = 0; i < ends.Length(); ++i)
    {
        RailJunctionEnd* e = ends.At(i);
        if (e && rails_local::Alive(e->rail) && e->rail != rail)
            return e;
    }
    return nullptr;
}

namespace
{
// The blend over any number of anchors, their parameters read by index.
template<class ParameterAt>
AnchorBlend BlendOver(ParameterAt parameterAt, int32_t count, bool loop, float t)
{
    // k becomes the first anchor whose parameter lies above t, which needs ascending parameters
    // and at least one anchor. With anchors at 0.2 and 0.6, t = 0.3 stops at k = 1 and gives {0,
    // 1, 0.25}. The negated comparison also steps past a NaN parameter.
    int32_t k = 0;
    while (k < count && !(t < parameterAt(k)))
        ++k;
    const int32_t last = count - 1;
    if (k == count)
    {
        if (!loop)
            return {last, last, 0.0f};
        // Past the last anchor of a loop the blend runs over the seam to the first. With anchors
        // at 0.2 and 0.9 the span is 0.1 + 0.2 = 0.3, so t = 0.95 gives u = 0.05 / 0.3, about
        // 0.17.
        const float span = std::fabs(parameterAt(last) - 1.0f) + parameterAt(0);
        return {last, 0, (t - parameterAt(last)) / span};
    }
    if (k == 0)
    {
        if (!loop)
            return {0, 0, 0.0f};
        // The same seam seen from its far side: with anchors at 0.2 and 0.9, t = 0.1 gives (0.1 +
        // 0.1) / 0.3, about 0.67, which carries on from the branch above. A single anchor yields
        // index 0 twice, and GetRotation then ignores u.
        const float gap = std::fabs(parameterAt(last) - 1.0f);
        return {last, 0, (gap + t) / (gap + parameterAt(0))};
    }
    // For ordinary numbers t is at or above the lower parameter and below the upper one, so the
    // divisor is above zero even when several anchors share a parameter.
    return {k - 1, k, (t - parameterAt(k - 1)) / (parameterAt(k) - parameterAt(k - 1))};
}
} // namespace

AnchorBlend FindAnchorBlend(const float* parameters, int32_t count, bool loop, float t)
{
    return BlendOver([parameters](int32_t i) { return parameters[i]; }, count, loop, t);
}

// ---- the rail ---------------------------------------------------------------------------

void Rail::Ctor()
{
    junctions = NewList<RailJunction*>();
    speedVector = Vector2{1.0f, 0.0f};
    speed = 1.0f;
    junctionTolerance = 1.0f;
}

// Registered as Awake, while Prepare is registered as Start and reads both members, so this has to
// run first.
void Rail::CacheParts()
{
    path = VelmoEngine::Generic::GetComponentInChildren<BezierPath>(static_cast<VelmoEngine::Component*>(this));
    anchors = VelmoEngine::Generic::GetComponentsInChildren<RailAnchor>(static_cast<VelmoEngine::Component*>(this));
}

BezierPath* Rail::PathOrRaise()
{
    if (!path)
        RaiseNullReference();
    return path;
}

// Measures each curve and derives the factors that even out travel. For two curves of lengths 2
// and 6 the total is 8 and the factors are 4 and 1.33. At speed 1, a drive of 1 then advances the
// parameter by 4 / 8 = 0.5 on the first curve and by 0.167 on the second, which is 2 world units
// on either.
void Rail::Prepare()
{
    // BlendOver scans from the front and relies on this order.
    if (anchors && anchors.Length() > 1)
        std::sort(anchors.Data(), anchors.Data() + anchors.Length(),
                  [](RailAnchor* a, RailAnchor* b) { return RailAnchor::CompareAnchors(a, b) < 0; });
    speedVector = speedAxis == 1 ? Vector2{speed, 0.0f} : Vector2{0.0f, speed};
    BezierPath* p = PathOrRaise();
    const int32_t n = p->get_CurveCount();
    segmentFactors = NewArray<float>(n);
    segmentStarts = NewArray<float>(n);
    float total = 0.0f;
    for (int32_t i = 0; i < n; ++i)
    {
        const float start = static_cast<float>(i) / static_cast<float>(n);
        // The last curve is measured only up to 0.999, the highest parameter a rider on an open
        // rail can have.
        const float end = std::min(static_cast<float>(i + 1) / static_cast<float>(n), 0.999f);
        float length = 0.0f;
        Vector3 previous = p->SplineGetPoint(start);
        // Together with the starting point this makes 20 samples, so the length is the sum of 19
        // straight chords and comes out slightly short on a bend.
        for (int32_t j = 1; j < 20; ++j)
        {
            const Vector3 next = p->SplineGetPoint(Mathf::Lerp(start, end, static_cast<float>(j) / 19.0f));
            length += Vector3::Distance(previous, next);
            previous = next;
        }
        segmentFactors.At(i) = length;
        segmentStarts.At(i) = start;
        total += length;
    }
    // A curve without length (its samples differ only by rounding) takes
    // factor 1, not total / 0; a rail without length is marked unusable
    // rather than given infinite speeds.
    for (int32_t i = 0; i < n; ++i)
        segmentFactors.At(i) = segmentFactors.At(i) > kNoLength ? total / segmentFactors.At(i) : 1.0f;
    if (total > kNoLength)
    {
        // From here on both values are shares of the parameter range: a tolerance of 1 unit on a
        // rail of 50 becomes 0.02. speedVector is rebuilt at the top of Prepare but
        // junctionTolerance is not, so running Prepare again would shrink the tolerance a second
        // time.
        speedVector = speedVector / total;
        junctionTolerance = junctionTolerance / total;
        unusable = false;
    }
    else
    {
        unusable = true;
        VelmoEngine::Debug::LogError("Rail: the rail's path has no length; riders on it do not move", this);
    }
}

bool Rail::get_Loops() { return PathOrRaise()->loop; }
Vector3 Rail::GetPoint(float t) { return PathOrRaise()->SplineGetPoint(t); }
float Rail::DistanceTo(Vector3 point) { return Vector3::Distance(point, PathOrRaise()->GetNearestPosition(10, point)); }

// Without anchors the rider faces along the path, or takes the identity where the direction is
// zero, since a zero vector gives no heading. With anchors only their rotations count and the
// path's direction is ignored.
Quaternion Rail::GetRotation(float t)
{
    const int32_t count = static_cast<int32_t>(anchors.Length());
    if (count == 0)
    {
        const Vector3 d = PathOrRaise()->GetDirection(false, t);
        return d == Vector3::zeroVector ? Quaternion::identityQuaternion : Quaternion::LookRotationForward(d);
    }
    const AnchorBlend blend = AnchorBlendAt(t);
    if (blend.previous == blend.next)
        return RotationOf(anchors.At(blend.previous));
    return Quaternion::Lerp(RotationOf(anchors.At(blend.previous)), RotationOf(anchors.At(blend.next)), blend.u);
}

AnchorBlend Rail::AnchorBlendAt(float t)
{
    // Every anchor counts, however many the rail has.
    return BlendOver(
        [this](int32_t i) {
            RailAnchor* anchor = anchors.At(i);
            if (!anchor)
                RaiseNullReference();
            return anchor->parameter;
        },
        static_cast<int32_t>(anchors.Length()), get_Loops(), t);
}

// Returns the first match in the order the junctions were added, not the nearest one. The
// tolerance is a share of the parameter range and the comparison is strict, so a tolerance of 0
// finds nothing.
RailJunction* Rail::FindJunctionAt(float t, float tolerance)
{
    t = Mathf::Clamp(t, 0.0f, 0.999f);
    for (int32_t i = 0; i < junctions.Count(); ++i)
    {
        RailJunction* j = junctions.At(i);
        if (!j)
            continue;
        for (uint32_t e = 0; e < j->ends.Length(); ++e)
        {
            RailJunctionEnd* end = j->ends.At(e);
            if (end && end->rail == this && std::fabs(end->parameter - t) < tolerance)
                return j;
        }
    }
    return nullptr;
}

void Rail::AddJunction(RailJunction* junction)
{
    if (!junctions)
        junctions = NewList<RailJunction*>();
    // Register calls this once per end, so a junction with two ends on this rail would otherwise
    // be listed twice.
    if (!ListContains(junctions, junction))
        ListAdd(junctions, junction);
}

void Rail::RemoveJunction(RailJunction* junction) { ListRemove(junctions, junction); }

// Finds the curve by the start of the one after it: with starts 0 and 0.5, t = 0.3 takes the first
// factor and t = 0.7 falls through to the last. A negative or NaN t also takes the last. The
// factor is 1 while the table is empty.
float Rail::CurveFactor(float t)
{
    const int32_t n = static_cast<int32_t>(segmentFactors.Length());
    if (n == 0)
        return 1.0f;
    for (int32_t i = 0; i + 1 < n; ++i)
        if (t >= 0.0f && t < segmentStarts.At(i + 1))
            return segmentFactors.At(i);
    return segmentFactors.At(n - 1);
}

float Rail::Advance(float t, float factor, float dt, Vector2 input)
{
    // The factor belongs to the curve where the step begins, even if the step ends on the next
    // one.
    t += factor * dt * Vector2::Dot(input, speedVector);
    if (get_Loops())
        return t >= 0.0f ? std::fmod(t, 1.0f) : t + 1.0f;
    // On a loop, 1.05 wraps to 0.05 and -0.03 to 0.97; the single added 1 covers backward steps of
    // up to one lap.
    return Mathf::Clamp(t, 0.0f, 0.999f);
}

RailMovementInfo Rail::Move(RailMovementInfo info, Vector2 input, Vector3 view)
{
    return MoveBy(info, input, view, VelmoEngine::Time::get_deltaTime());
}

// One step of a rider. It either continues or opens a junction crossing and returns a pose blended
// between two rails, or it travels on this rail and ends in PlaceNear. An unusable rail returns
// the state untouched.
RailMovementInfo Rail::MoveBy(RailMovementInfo info, Vector2 input, Vector3 view, float dt)
{
    if (unusable)
        return info;
    BezierPath* p = PathOrRaise();
    float t = info.parameter;
    const bool recompute = t == -std::numeric_limits<float>::infinity();
    if (recompute)
    {
        t = p->GetNearestParameter(10, info.position);
        info.transition = -1.0f;
    }
    // During a crossing the parameter is held, so the search below keeps finding the junction the
    // rider is on.
    if (recompute || info.transition == -1.0f)
    {
        t = Advance(t, CurveFactor(t), dt, input);
        info.parameter = t;
    }

    RailJunction* junction = FindJunctionAt(t, junctionTolerance);
    if (junction)
    {
        RailJunctionEnd* exit = junction->GetExitFor(this);
        bool crossing = info.transition != -1.0f;
        if (!crossing && exit)
        {
            const float a = Vector2::Dot(junction->direction, input);
            const float b = Vector2::Dot(junction->direction, Vector2{input.y, input.x});
            // A crossing opens unless the input along the swapped axis is more than twice that
            // along the junction's direction. With direction (0, -0.5), input (3, 1) gives a =
            // -0.5 and b = -1.5, and 0.75 > 0.5 keeps the rider on the rail; input (1.5, 1) gives
            // 0.375 and crosses. Zero input passes too, but that crossing stays at 0 and is closed
            // again in the same call.
            if (!(std::fabs(b) * 0.5f > std::fabs(a)))
            {
                info.transitionStart = t;
                info.transition = 0.0f;
                // The exit is brought into the rail's own frame at t so that its side decides
                // which drag leads there. With direction (0.5, 0) and an exit at local x = 2 the
                // result is (-0.5, 0): a drag to the left moves the rider toward the exit on its
                // right.
                VelmoEngine::Matrix4x4 frame = VelmoEngine::Matrix4x4::TRS(GetPoint(t), GetRotation(t), Vector3::oneVector);
                const Vector3 local = VelmoEngine::Matrix4x4::Inverse(frame).MultiplyPoint3x4(exit->GetPoint());
                info.junctionDirection = Vector2::Scale(junction->direction, Vector2{-Mathf::Sign(local.x), Mathf::Sign(local.z)});
                crossing = true;
            }
        }
        if (crossing && exit)
        {
            info.transition += dt * Vector2::Dot(input, info.junctionDirection);
            // Input on the swapped axis settles a crossing that is nearly at either end and leaves
            // the middle alone. At 0.15, with across 2 and dt 0.02, the drift of 0.04 leads back
            // to 0.11. Drift alone can bring the progress to 0, which ends the crossing, but at
            // the far end it stops at exactly 1, and the hand-over needs more than 1.
            const float across = Vector2::Dot(input, Vector2{info.junctionDirection.y, info.junctionDirection.x});
            const float drift = dt * std::fabs(across);
            if (info.transition < 0.2f)
                info.transition = Mathf::MoveTowards(info.transition, 0.0f, drift);
            else if (info.transition > 0.8f)
                info.transition = Mathf::MoveTowards(info.transition, 1.0f, drift);
            info.position = Vector3::Slerp(GetPoint(info.transitionStart), exit->GetPoint(), info.transition);
            info.rotation = Quaternion::Slerp(GetRotation(info.transitionStart), exit->rail->GetRotation(exit->parameter), info.transition);
            if (info.transition > 1.0f)
            {
                // The hand-over swaps rail, parameter and loop flag together. The next
                // RailManager::Move goes by info.rail and so reaches the new rail.
                info.rail = exit->rail;
                info.parameter = exit->parameter;
                info.railLoops = exit->rail->get_Loops();
                info.transition = -1.0f;
            }
            else if (info.transition <= 0.0f)
                info.transition = -1.0f;
            return info;
        }
    }
    // Reached without a junction, without an exit, or when the input did not open a crossing;
    // clearing the marker also drops a crossing whose exit is gone. The parameter from Advance has
    // served the junction search and now the rotation, and PlaceNear then replaces it with that of
    // the point it finds.
    info.transition = -1.0f;
    info.rotation = GetRotation(t);
    return PlaceNear(info, input, view);
}

// Shifts the rider by the input in view space and snaps the result to the nearest point of the
// path. The input counts as a displacement in world units here, without dt. Sideways input also
// goes into depth: (1, 0) becomes (1, 0, -1), or (1, 0, 1) with forwardDepth, so it still has an
// effect where the path runs along the view.
RailMovementInfo Rail::PlaceNear(RailMovementInfo info, Vector2 input, Vector3 view)
{
    const Quaternion look = Quaternion::LookRotation(view, Vector3::upVector);
    const Vector3 offset = Quaternion::op_MultiplyPoint(look, Vector3{input.x, input.y, info.forwardDepth ? input.x : -input.x});
    const PathPoint nearest = PathOrRaise()->GetNearestPoint(16, info.position + offset);
    info.position = nearest.position;
    info.parameter = nearest.parameter;
    return info;
}

namespace
{
// Looks the path up on each call and raises when there is none. The static helpers below therefore
// work for any component with a path under it, with or without a prepared Rail.
BezierPath* PathUnder(VelmoEngine::Component* component)
{
    BezierPath* p = VelmoEngine::Generic::GetComponentInChildren<BezierPath>(component);
    if (!rails_local::Alive(p))
        RaiseNullReference();
    return p;
}
} // namespace

Vector3 Rail::GetPointOn(VelmoEngine::Component* component, float t) { return PathUnder(component)->SplineGetPoint(t); }
Vector3 Rail::GetNearestPositionOn(VelmoEngine::Component* component, Vector3 point)
{
    return PathUnder(component)->GetNearestPosition(10, point);
}
float Rail::GetNearestParameterOn(VelmoEngine::Component* component, Vector3 point)
{
    return PathUnder(component)->GetNearestParameter(10, point);
}

// ---- the manager ---------------------------------------------------------------------------

void RailManager::CollectRails() { rails = VelmoEngine::Generic::FindObjectsOfType<Rail>(); }

// The first live entry is taken whatever its distance, and later ones must be strictly closer, so
// a tie keeps the earlier rail. Null when the list holds no rail.
Rail* RailManager::NearestRail(Vector3 point)
{
    Rail* best = nullptr;
    float bestDistance = 0.0f;
    for (uint32_t i = 0; i < rails.Length(); ++i)
    {
        Rail* r = rails.At(i);
        if (!r)
            continue;
        const float d = r->DistanceTo(point);
        if (!best || d < bestDistance)
        {
            best = r;
            bestDistance = d;
        }
    }
    return best;
}

// Only the choice of a rail is written through the pointer; the moved state is the return value,
// and the caller has to store it. Minus infinity makes MoveBy find the parameter from the
// position, as the rider has none on its new rail yet. Raises when there is no rail to choose.
RailMovementInfo RailManager::Move(RailMovementInfo* info, Vector2 input, Vector3 view)
{
    if (!info->rail)
    {
        info->rail = NearestRail(info->position);
        info->parameter = -std::numeric_limits<float>::infinity();
        if (!info->rail)
            RaiseNullReference();
        info->railLoops = info->rail->get_Loops();
    }
    return info->rail->Move(*info, input, view);
}

void RegisterRailClasses(XentraImage* image)
{
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    // Rail is registered bare first and filled in further down, because RailJunctionEnd has a
    // field of type Rail while Rail's own fields refer to anchors and junctions.
    XentraClassBuilder<Rail, VelmoEngine::MonoBehaviour>(image, "", "Rail");
    XentraClassBuilder<RailAnchor, VelmoEngine::MonoBehaviour>(image, "", "RailAnchor")
        .Field("parameter", &RailAnchor::parameter)
        .Method("Update", &RailAnchor::SnapToRail, kXentraMethodPrivate);
    XentraClassBuilder<RailJunctionEnd, XentraObject>(image, "", "RailJunctionEnd", serializable)
        .Field("rail", &RailJunctionEnd::rail)
        .Field("parameter", &RailJunctionEnd::parameter)
        .Method("GetPoint", &RailJunctionEnd::GetPoint)
        .Method("GetPointSafe", &RailJunctionEnd::GetPointSafe);
    XentraClassBuilder<RailJunction, VelmoEngine::MonoBehaviour>(image, "", "RailJunction")
        .Field("ends", &RailJunction::ends)
        .Field("direction", &RailJunction::direction)
        .Method("Start", &RailJunction::Register, kXentraMethodPrivate)
        .Method("GetExitFor", &RailJunction::GetExitFor);
    XentraClassBuilder<RailMovementInfo>(image, "", "RailMovementInfo")
        .Field("position", &RailMovementInfo::position)
        .Field("rotation", &RailMovementInfo::rotation)
        .Field("rail", &RailMovementInfo::rail)
        .Field("parameter", &RailMovementInfo::parameter)
        .Field("forwardDepth", &RailMovementInfo::forwardDepth)
        .Field("railLoops", &RailMovementInfo::railLoops)
        .Field("transition", &RailMovementInfo::transition)
        .Field("transitionStart", &RailMovementInfo::transitionStart)
        .Field("junctionDirection", &RailMovementInfo::junctionDirection);
    XentraClassBuilder<Rail, VelmoEngine::MonoBehaviour>(XentraClassOf<Rail>::Get())
        .Constructor(&Rail::Ctor)
        .Field("path", &Rail::path)
        .Field("anchors", &Rail::anchors)
        .Field("junctions", &Rail::junctions)
        .Field("speedVector", &Rail::speedVector)
        .Field("speedAxis", &Rail::speedAxis)
        .Field("speed", &Rail::speed)
        .Field("segmentFactors", &Rail::segmentFactors, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("segmentStarts", &Rail::segmentStarts, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("junctionTolerance", &Rail::junctionTolerance)
        .Field("unusable", &Rail::unusable, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("Awake", &Rail::CacheParts, kXentraMethodPrivate)
        .Method("Start", &Rail::Prepare, kXentraMethodPrivate)
        .Method("GetPoint", &Rail::GetPoint)
        .Method("GetRotation", &Rail::GetRotation)
        .Method("get_Loops", &Rail::get_Loops)
        .Method("DistanceTo", &Rail::DistanceTo);
    Singleton<RailManager>::RegisterClass(image, "Singleton`1<RailManager>");
    XentraClassBuilder<RailManager, Singleton<RailManager> >(image, "", "RailManager")
        .Field("rails", &RailManager::rails, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("Start", &RailManager::CollectRails, kXentraMethodPrivate)
        .Method("NearestRail", &RailManager::NearestRail);
}
} // namespace Game
