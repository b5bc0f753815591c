/*
 * Places copies of a prefab along a path range, and turns three animation curves into a rotation
 * over time. SpawnRow walks the path by stepping a fixed distance along the current direction and
 * snapping back to the nearest path point, whose parameter starts the next step. The rotation
 * methods all funnel into Angles, and those that need the curves' length share one duration
 * computed on first use.
 */
#include "Managed/Game/Paths/PathRowSpawner.h"

#include <cmath>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/Game/Paths/PathRanges.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

// The first copy stands one spacing past the start, and the last may pass the end, because t is
// tested before the step. If a straight path covers 10 units from parameter 0 to 1, a range of 0
// to 0.5 with spacing 2 moves t through 0.2, 0.4 and 0.6 and makes three copies.
int32_t PathRowSpawner::SpawnRow()
{
    BezierPath* p = Required(path);
    PathRange* range = Required(spawnRange);
    VelmoEngine::GameObject* original = Required(prefab);
    float t = range->start;
    const float end = range->end;
    int32_t made = 0;
    while (t < end && made < kMaxCopies)
    {
        const Vector3 dir = p->GetDirection(false, t);
        const Vector3 at = p->SplineGetPoint(t);
        const PathPoint next = p->GetNearestPoint(16, at + dir * spacing);
        const Vector3 side = p->GetSideDirection(false, next.parameter);
        // Turns localOffset by the rotation that carries the world's right axis onto the path's
        // side, so its x component points sideways from the path at every copy.
        const Vector3 offset = Quaternion::op_MultiplyPoint(Quaternion::FromToRotation(Vector3::rightVector, side), localOffset);
        Quaternion rotation = Transform::Of(original->get_transform())->get_rotation();
        // The look rotation is multiplied on the right, so the prefab's own rotation stays the
        // outer one. Other orientation values keep that rotation unchanged.
        if (orientation == 1)
            rotation = rotation * Quaternion::LookRotationForward(dir);
        else if (orientation == 2)
            rotation = rotation * Quaternion::LookRotationForward(side);
        auto* copy = static_cast<VelmoEngine::GameObject*>(
            VelmoEngine::Object::Instantiate(original, next.position + worldOffset + offset, rotation));
        Transform::Of(Required(copy)->get_transform())->set_parent(Transform::Of(this));
        ++made;
        t = next.parameter;
    }
    return made;
}

namespace
{
// A null or empty curve counts as an angle of 0, so an axis can be left without keys.
float AxisAngle(VelmoEngine::AnimationCurve* curve, float time, bool scaled, float scale)
{
    const float angle = curve && VelmoEngine::CurveMembers::get_length(curve) > 0 ? VelmoEngine::CurveMembers::Evaluate(curve, time) : 0.0f;
    return scaled ? angle * scale : angle;
}
} // namespace

Vector3 RotationCurves::Angles(float time, float scale)
{
    // Replaces an infinite time with a finite one before any curve is read: with a duration of 3,
    // the curves are read at 6 or -6.
    if (std::isinf(time))
        time = VelmoEngine::Mathf::Sign(time) * 2.0f * GetDuration();
    return Vector3{AxisAngle(curveX, time, scaleX, scale), AxisAngle(curveY, time, scaleY, scale), AxisAngle(curveZ, time, scaleZ, scale)};
}

Quaternion RotationCurves::Evaluate(float time, float scale)
{
    const Vector3 a = Angles(time, scale);
    return Quaternion::Euler(a.x, a.y, a.z);
}

// The clamp keeps the time within the curves: with a duration of 4, u = 0.25 reads time 1 and u =
// 2 reads time 4.
Quaternion RotationCurves::EvaluateNormalized(float u, float scale) { return Evaluate(VelmoEngine::Mathf::Clamp01(u) * GetDuration(), scale); }

float RotationCurves::GetDuration()
{
    // The value -1 marks a duration not computed yet. ComputeDuration starts from 0 and so cannot
    // return it. Curves changed after the first call do not alter the cached value.
    if (cachedDuration == -1.0f)
        cachedDuration = ComputeDuration();
    return cachedDuration;
}

float RotationCurves::ComputeDuration()
{
    float longest = 0.0f;
    for (VelmoEngine::AnimationCurve* c : {curveX, curveY, curveZ})
        longest = std::fmax(longest, CurveGetEndTime(Required(c)));
    return longest;
}

void RegisterPathRowSpawnerClasses(XentraImage* image)
{
    XentraClassBuilder<PathRowSpawner, VelmoEngine::MonoBehaviour>(image, "", "PathRowSpawner")
        .Constructor(&PathRowSpawner::Ctor)
        .Field("path", &PathRowSpawner::path)
        .Field("spawnRange", &PathRowSpawner::spawnRange)
        .Field("prefab", &PathRowSpawner::prefab)
        .Field("spacing", &PathRowSpawner::spacing)
        .Field("worldOffset", &PathRowSpawner::worldOffset)
        .Field("localOffset", &PathRowSpawner::localOffset)
        .Field("orientation", &PathRowSpawner::orientation)
        .Method("Start", &PathRowSpawner::Start, kXentraMethodPrivate)
        .Method("SpawnRow", &PathRowSpawner::SpawnRow);
    XentraClassBuilder<RotationCurves, XentraObject>(image, "", "RotationCurves", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Constructor(&RotationCurves::Ctor)
        .Field("curveX", &RotationCurves::curveX)
        .Field("scaleX", &RotationCurves::scaleX)
        .Field("curveY", &RotationCurves::curveY)
        .Field("scaleY", &RotationCurves::scaleY)
        .Field("curveZ", &RotationCurves::curveZ)
        .Field("scaleZ", &RotationCurves::scaleZ)
        .Field("cachedDuration", &RotationCurves::cachedDuration, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("Evaluate", &RotationCurves::Evaluate)
        .Method("EvaluateNormalized", &RotationCurves::EvaluateNormalized)
        .Method("GetDuration", &RotationCurves::GetDuration);
}
} // namespace Game
