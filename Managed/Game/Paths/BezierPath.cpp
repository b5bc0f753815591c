/*
 * Evaluates and edits a path of joined cubic Bezier curves, whose control points are either stored
 * in path space or taken from bound transforms. A query prepares the path once (matrix and
 * bindings), turns its parameter into a curve and a local parameter, reads that curve's four
 * points and carries the result to world space. The nearest-point and direction queries are built
 * from such samples. Edits keep the parallel lists of points and bindings in step, with one
 * tangent mode per anchor, and re-align the handles around the anchor they touch. Changes reach
 * the outside through the Changed handlers and the list of followers.
 */
#include "Managed/Game/Paths/BezierPath.h"

#include <cmath>
#include <string>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
namespace bezier_path_local
{
// The engine's own conversion to bool decides, not a plain pointer test. It is asked before a
// target, a path transform or a follower is used.
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace bezier_path_local
} // namespace

// ---- BezierMath ------------------------------------------------------------------

Vector3 BezierMath::GetQuadraticPoint(Vector3 p0, Vector3 p1, Vector3 p2, float t)
{
    t = VelmoEngine::Mathf::Clamp01(t);
    const float u = 1.0f - t;
    return u * u * p0 + 2.0f * u * t * p1 + t * t * p2;
}

// The derivative is linear in t and t is not clamped here, so outside 0..1 it carries on along the
// same line.
Vector3 BezierMath::GetQuadraticDerivative(Vector3 p0, Vector3 p1, Vector3 p2, float t)
{
    return 2.0f * (1.0f - t) * (p1 - p0) + 2.0f * t * (p2 - p1);
}

// Bernstein form: the four weights add up to 1, so the point stays inside the hull of the control
// points. At t = 0.5 they are 0.125, 0.375, 0.375 and 0.125. The curve passes through p0 and p3
// only; p1 and p2 pull on it.
Vector3 BezierMath::GetCubicPoint(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, float t)
{
    t = VelmoEngine::Mathf::Clamp01(t);
    const float u = 1.0f - t;
    return u * u * u * p0 + 3.0f * u * u * t * p1 + 3.0f * u * t * t * p2 + t * t * t * p3;
}

// The result is not normalised. At t = 0 it is 3 * (p1 - p0), which is why a curve leaves its
// anchor towards the handle.
Vector3 BezierMath::GetCubicDerivative(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, float t)
{
    t = VelmoEngine::Mathf::Clamp01(t);
    const float u = 1.0f - t;
    return 3.0f * u * u * (p1 - p0) + 6.0f * u * t * (p2 - p1) + 3.0f * t * t * (p3 - p2);
}

// ---- ControlPointBinding ----------------------------------------------------------

ControlPointBinding* ControlPointBinding::New()
{
    ControlPointBinding* b = xentra_new<ControlPointBinding>();
    if (!b)
        xentra_raise_out_of_memory();
    return b;
}

// Takes the target's current place into the binding and tells whether the binding now holds the
// point. Without useTransform or a live target it lets go, and readers fall back to the path's
// stored point; the positions last taken stay as they were.
bool ControlPointBinding::Refresh(Transform* pathTransform)
{
    if (useTransform && bezier_path_local::Alive(target))
    {
        // Saved before the overwrite, so that the two world positions span the movement since the
        // last refresh.
        previousWorldPosition = worldPosition;
        worldPosition = target->get_position();
        if (!bezier_path_local::Alive(pathTransform))
            RaiseNullReference();
        localPosition = pathTransform->InverseTransformPoint(worldPosition);
        isBound = true;
        return true;
    }
    isBound = false;
    return false;
}

// Moves the target only. The positions kept in the binding follow at the next Refresh, so a read
// straight after this still gives the old ones.
void ControlPointBinding::SetWorldPosition(Vector3 p)
{
    if (bezier_path_local::Alive(target))
        target->set_position(p);
}

void ControlPointBinding::Translate(Vector3 delta)
{
    if (bezier_path_local::Alive(target))
        target->set_position(target->get_position() + delta);
}

void PathChangedHandler::Invoke() { InvokeDelegateOrRaise(this, nullptr); }

// ---- queries -----------------------------------------------------------------------

namespace
{
// The four path-space control points of the curve from index i, each read
// as a single read would, raising as it would.
[[gnu::noinline]] void ReadCheckedCurvePoints(BezierPath* path, int32_t i, Vector3 out[4])
{
    for (int j = 0; j < 4; ++j)
        out[j] = path->GetLocalControlPoint(i + j);
}

// The same four with one range check when both lists hold them (a point
// answers for itself unless its binding holds it).
inline void ReadCurvePoints(BezierPath* path, int32_t i, Vector3 out[4])
{
    const XentraList* points = path->points.Get();
    const XentraList* bindings = path->bindings.Get();
    // i + 3 is the last index read. A path of fewer than four points gives a negative i at its end
    // and so takes the checked reads below.
    if (points && bindings && i >= 0 && i + 3 < points->size && i + 3 < bindings->size)
    {
        const Vector3* p = static_cast<const Vector3*>(points->items->GetElements()) + i;
        ControlPointBinding* const* b = static_cast<ControlPointBinding* const*>(bindings->items->GetElements()) + i;
        for (int j = 0; j < 4; ++j)
            out[j] = b[j] && b[j]->IsBound() ? b[j]->localPosition : p[j];
        return;
    }
    ReadCheckedCurvePoints(path, i, out);
}

// A curve's point at u in the world: on plain floats (the vector operators
// are calls in the test build), term for term in BezierMath.GetCubicPoint's
// and Matrix4x4.MultiplyPoint3x4's order, so every result is the same float.
inline Vector3 CurveWorldPoint(const Vector3 p[4], float u, const VelmoEngine::Matrix4x4& m, Vector3 offset)
{
    // The offset is added in path space, before the matrix, so it turns and scales with the path.
    // The last matrix column is the translation.
    const float c = VelmoEngine::Mathf::Clamp01(u);
    const float v = 1.0f - c;
    const float a = v * v * v, b = 3.0f * v * v * c, d = 3.0f * v * c * c, e = c * c * c;
    const float x = p[0].x * a + p[1].x * b + p[2].x * d + p[3].x * e + offset.x;
    const float y = p[0].y * a + p[1].y * b + p[2].y * d + p[3].y * e + offset.y;
    const float z = p[0].z * a + p[1].z * b + p[2].z * d + p[3].z * e + offset.z;
    return {m.m00 * x + m.m01 * y + m.m02 * z + m.m03, m.m10 * x + m.m11 * y + m.m12 * z + m.m13, m.m20 * x + m.m21 * y + m.m22 * z + m.m23};
}

// Where a parameter falls: the first control point of its curve and the
// parameter within that curve (reverse and the offset applied).
struct CurveSpot
{
    int32_t index;
    float u;
};

// What placing a parameter reads of the path, read once for a run of
// queries that changes none of it.
class CurveLocator
{
public:
    CurveLocator() = default;
    explicit CurveLocator(BezierPath* path)
        : m_Reverse(path->reverse), m_UseOffset(path->useParameterOffset), m_Offset(path->parameterOffset), m_PointCount(path->points.Count())
    {
    }

    // With 7 points (two curves), t = 0.75 gives x = 1.5, so curve 1: index 3, u = 0.5. Reversed,
    // s = 0.25 and x = 0.5: index 0, u = 0.5. With an offset of 0.5 and no reverse, 1.25 wraps to
    // s = 0.25 and the same spot.
    CurveSpot Locate(float t) const
    {
        float s;
        if (m_Reverse)
        {
            s = 1.0f - t;
            if (m_UseOffset)
                s = std::fmod(s - m_Offset, 1.0f);
        }
        else
        {
            s = t;
            if (m_UseOffset)
                s = std::fmod(m_Offset + t, 1.0f);
        }
        // fmod keeps the sign of its first operand: reversed, t = 0.75 with an offset of 0.5 gives
        // -0.25, which becomes 0.75 here. The nearest-point search also relies on this when its
        // window starts below 0.
        if (s < 0.0f)
            s = s + 1.0f;
        // The end belongs to the last curve at u = 1. Going through the product below, 7 points
        // would give k = 2 and index 6, with no three points after it.
        if (s >= 1.0f)
            return {m_PointCount - 4, 1.0f};
        // The curve count as BezierPath.CurveCount gives it.
        const float x = VelmoEngine::Mathf::Clamp01(s) * static_cast<float>((m_PointCount - 1) / 3);
        // x is finite here (NaN fails s >= 1 and clamps to NaN only for NaN
        // t); the plain conversion serves every x in range, the saturating
        // one a NaN.
        const int32_t k = x >= 0.0f && x < 2147483647.0f ? static_cast<int32_t>(x) : VelmoEngine::SaturatingToInt32(std::trunc(x));
        return {3 * k, x - static_cast<float>(k)};
    }

private:
    bool m_Reverse = false;
    bool m_UseOffset = false;
    float m_Offset = 0.0f;
    int32_t m_PointCount = 0;
};

// The path made ready for its queries at the first one.
inline void EnsurePrepared(BezierPath* path)
{
    if (!path->isPrepared)
    {
        // The flag goes up before the work, so a query made during the preparation does not start
        // it again.
        path->isPrepared = true;
        path->PrepareQueries();
    }
}

// World points of one path for a run of queries. A nearest-point search
// samples each curve many times in a row, so the curve last read is kept.
class CurveSampler
{
public:
    explicit CurveSampler(BezierPath* path) : m_Path(path) {}

    Vector3 At(float t)
    {
        if (!m_Ready)
        {
            // Must come before the copies: preparing may rebuild the matrix and fill in
            // pathTransform. Doing it at the first sample leaves an unused sampler without any
            // effect on the path.
            EnsurePrepared(m_Path);
            m_Matrix = m_Path->pathMatrix;
            m_Offset = m_Path->pointOffset;
            m_Locator = CurveLocator(m_Path);
            m_Ready = true;
        }
        const CurveSpot spot = m_Locator.Locate(t);
        // m_HasCurve is needed because m_Curve starts at 0, which is itself a valid first index.
        // The points are not read again while the index stays the same, so the path must not be
        // edited during a run.
        if (!m_HasCurve || spot.index != m_Curve)
        {
            ReadCurvePoints(m_Path, spot.index, m_Points);
            m_Curve = spot.index;
            m_HasCurve = true;
        }
        return CurveWorldPoint(m_Points, spot.u, m_Matrix, m_Offset);
    }

private:
    BezierPath* m_Path;
    bool m_Ready = false;
    bool m_HasCurve = false;
    int32_t m_Curve = 0;
    Vector3 m_Points[4];
    VelmoEngine::Matrix4x4 m_Matrix{};
    Vector3 m_Offset{};
    CurveLocator m_Locator;
};
} // namespace

// One point needs no sampler: the curve is read once and the path's own
// matrix and offset serve, as the sampler would copy them.
Vector3 BezierPath::SplineGetPoint(float t)
{
    // Comes first because the points of bound entries and the matrix are only valid once the
    // bindings have been refreshed.
    EnsurePrepared(this);
    const CurveSpot spot = CurveLocator(this).Locate(t);
    Vector3 p[4];
    ReadCurvePoints(this, spot.index, p);
    return CurveWorldPoint(p, spot.u, pathMatrix, pointOffset);
}

Vector3 BezierPath::GetVelocity(float t)
{
    // The derivative of the curve at t, as a direction in world space.
    const Vector3 at = SplineGetPoint(t); // prepares the path
    (void)at;
    const int32_t curves = get_CurveCount();
    float s = VelmoEngine::Mathf::Clamp01(reverse ? 1.0f - t : t);
    int32_t i = points.Count() - 4;
    float u = 1.0f;
    // At s = 1 the defaults above stand: the last curve at its end. Below that, the whole part of
    // x picks the curve and the rest is the parameter within it, as in CurveLocator.
    if (s < 1.0f)
    {
        const float x = s * static_cast<float>(curves);
        const int32_t k = VelmoEngine::SaturatingToInt32(std::trunc(x));
        u = x - static_cast<float>(k);
        i = 3 * k;
    }
    const Vector3 d = BezierMath::GetCubicDerivative(GetLocalControlPoint(i), GetLocalControlPoint(i + 1), GetLocalControlPoint(i + 2),
                                                     GetLocalControlPoint(i + 3), u);
    // A derivative is a direction, so it takes the matrix's rotation and scale but not its
    // translation. Its length is per unit of the curve's own parameter u.
    return pathMatrix.MultiplyVector(d);
}

void BezierPath::PrepareQueries()
{
    // Refresh raises on a dead path transform when a binding is in use, so the path's own
    // transform is filled in before the bindings are walked.
    if (!bezier_path_local::Alive(pathTransform))
        pathTransform = static_cast<Transform*>(get_transform());
    // No notification: a mere query must not set off the Changed handlers.
    UpdatePathMatrix(false);
    for (int32_t i = 0; i < bindings.Count(); ++i)
    {
        ControlPointBinding* b = bindings.At(i);
        if (!b)
            RaiseNullReference();
        b->Refresh(pathTransform);
    }
}

// Zero picks the local scale, any other value the lossy one. The change test and the matrix in
// UpdatePathMatrix both go through here, so they use the same kind of scale.
Vector3 BezierPath::ChosenScale(Transform* t) { return scaleSource != 0 ? t->get_lossyScale() : t->get_localScale(); }

// Builds the matrix anew only when the pose read differs from the cached one. The handlers run
// after the new matrix is in place, so a query they make already uses it.
void BezierPath::UpdatePathMatrix(bool notify)
{
    Transform* own = static_cast<Transform*>(get_transform());
    if (!bezier_path_local::Alive(own))
        RaiseNullReference();
    Transform* source = bezier_path_local::Alive(pathTransform) ? pathTransform : own;
    const Vector3 position = source->get_position();
    const VelmoEngine::Quaternion rotation = source->get_rotation();
    const Vector3 scale = ChosenScale(source);
    if (position != cachedPosition || VelmoEngine::Quaternion::op_Inequality(rotation, cachedRotation) || scale != cachedScale)
    {
        pathMatrix = VelmoEngine::Matrix4x4::TRS(own->get_position(), own->get_rotation(), ChosenScale(own));
        if (notify)
            RaiseChanged();
    }
    cachedPosition = own->get_position();
    cachedRotation = own->get_rotation();
    cachedScale = ChosenScale(own);
    hasPathMatrix = true;
}

float BezierPath::SearchNearestParameter(int32_t n, Vector3 point, float a, float b)
{
    if (n < 1)
        return 0.0f;
    const float step = (b - a) / static_cast<float>(n);
    float best = 3.4028235e38f;
    float result = 0.0f;
    CurveSampler sampler(this);
    for (int32_t i = 0; i < n; ++i)
    {
        const float t = step * static_cast<float>(i) + a;
        const Vector3 at = sampler.At(t);
        const float dx = at.x - point.x, dy = at.y - point.y, dz = at.z - point.z;
        const float d = dx * dx + dy * dy + dz * dz;
        // Strictly less, so of equally near samples the first one is kept.
        if (d < best)
        {
            best = d;
            result = t;
        }
    }
    return result;
}

// A coarse search over the whole path, then four passes around its winner. The cost is 10 + 4 *
// samples curve points, so 50 for 10 samples. Near the start the window reaches below 0 and wraps
// to the path's end, so the result can be slightly negative; SplineGetPoint places it the same
// way.
float BezierPath::GetNearestParameter(int32_t samples, Vector3 point)
{
    float t = SearchNearestParameter(10, point, 0.0f, 1.0f);
    // Half the width of the window, equal to the spacing of the ten coarse samples, so the first
    // pass reaches both neighbours of the winner.
    float h = 0.1f;
    for (int pass = 0; pass < 4; ++pass)
    {
        t = SearchNearestParameter(samples, point, t - h, t + h);
        // The half-widths run 0.1, 0.0111, 0.00123, 0.000137. A pass spaces its samples 2h /
        // samples apart, so from 9 samples up the next window reaches at least halfway to the
        // neighbouring samples; with fewer, gaps remain between them.
        h = h / 9.0f;
    }
    return t;
}

Vector3 BezierPath::GetNearestPosition(int32_t samples, Vector3 point) { return SplineGetPoint(GetNearestParameter(samples, point)); }

PathPoint BezierPath::GetNearestPoint(int32_t samples, Vector3 point)
{
    const float t = GetNearestParameter(samples, point);
    return PathPoint{SplineGetPoint(t), t};
}

namespace
{
// On an open path with clampEnd, every t above 0.999 becomes 0.998: t = 1 loses 0.001 + 0.001.
// This leaves room for the step of 0.001 the callers take forward. At the end itself both of their
// samples would be the same point and give no direction.
float ClampedDirectionParameter(bool loop, bool clampEnd, float t)
{
    if (t > 0.999f && !loop && clampEnd)
        t = t - (t - 0.999f + 0.001f);
    return t;
}
} // namespace

// A forward difference over 0.001 of the parameter. Both samples go through reverse and the
// offset, so the direction is that in which the parameter travels, not the order of the stored
// points.
Vector3 BezierPath::GetDirection(bool clampEnd, float t)
{
    t = ClampedDirectionParameter(loop, clampEnd, t);
    return (SplineGetPoint(t + 0.001f) - SplineGetPoint(t)).get_normalized();
}

// The side is at right angles to both the travel and upVector, so it has no part along upVector.
// Where the path runs parallel to upVector the cross product is zero and there is no side to give.
Vector3 BezierPath::GetSideDirection(bool clampEnd, float t)
{
    t = ClampedDirectionParameter(loop, clampEnd, t);
    return Vector3::Cross(SplineGetPoint(t + 0.001f) - SplineGetPoint(t), Vector3::upVector).get_normalized();
}

// ---- control points --------------------------------------------------------------------

Vector3 BezierPath::GetControlPoint(int32_t index)
{
    // A bound point answers in world space, an unbound one with its stored path-space value.
    // WriteControlPoint takes the same mix, so a value read here can be shifted and written back
    // to the same index.
    ControlPointBinding* b = bindings.At(index);
    if (b && b->IsBound())
        return b->worldPosition;
    return points.At(index);
}

// Path space for bound and unbound points alike. This is what curves are evaluated from, so a
// bound point counts with the place it had at the last Refresh.
Vector3 BezierPath::GetLocalControlPoint(int32_t index)
{
    ControlPointBinding* b = bindings.At(index);
    if (b && b->IsBound())
        return b->localPosition;
    return points.At(index);
}

Vector3 BezierPath::GetWorldControlPoint(int32_t index)
{
    ControlPointBinding* b = bindings.At(index);
    if (b && b->IsBound())
        return b->worldPosition;
    // Offset first, then matrix, as for points on the curve, so an unbound anchor lands exactly
    // where the curve passes. The matrix is used as last built; nothing is prepared here.
    return pathMatrix.MultiplyPoint3x4(points.At(index) + pointOffset);
}

// For a bound point the target object moves and the stored point keeps its value, which counts
// again if the binding is released.
void BezierPath::WriteControlPoint(int32_t index, Vector3 p)
{
    ControlPointBinding* b = bindings.At(index);
    if (b && b->IsBound())
        b->SetWorldPosition(p);
    else
        points.At(index) = p;
}

void BezierPath::SetControlPoint(int32_t index, Vector3 p)
{
    const int32_t n = points.Count();
    const int32_t a = index < 0 ? 0 : index;
    // Every third point is an anchor and its neighbours are its handles. Moving an anchor carries
    // the handles along by the same delta, so the shape around it is kept; moving a handle skips
    // this.
    if (a % 3 == 0)
    {
        // Has to be taken before any write, while the anchor still reads as its old position.
        const Vector3 delta = p - GetControlPoint(a);
        if (loop)
        {
            // On a loop the first and last anchors are one place, with handles 1 and n - 2. With 7
            // points, moving anchor 0 also shifts points 1 and 5 and puts point 6 on p.
            if (a == 0)
            {
                WriteControlPoint(1, GetControlPoint(1) + delta);
                WriteControlPoint(n - 2, GetControlPoint(n - 2) + delta);
                // A bound last point stays with its target unless editBoundPoints allows moving
                // it.
                if (!(IsBoundAt(n - 1) && !editBoundPoints))
                    WriteControlPoint(n - 1, p);
            }
            else if (a == n - 1)
            {
                WriteControlPoint(0, p);
                WriteControlPoint(1, GetControlPoint(1) + delta);
                WriteControlPoint(a - 1, GetControlPoint(a - 1) + delta);
            }
            else
            {
                WriteControlPoint(a - 1, GetControlPoint(a - 1) + delta);
                WriteControlPoint(a + 1, GetControlPoint(a + 1) + delta);
            }
        }
        else
        {
            // The end anchors of an open path have a single handle, hence the range tests. Bound
            // handles stay put unless editBoundPoints is set.
            if (a - 1 >= 0 && (editBoundPoints || !IsBoundAt(a - 1)))
                WriteControlPoint(a - 1, GetControlPoint(a - 1) + delta);
            if (a + 1 < n && (editBoundPoints || !IsBoundAt(a + 1)))
                WriteControlPoint(a + 1, GetControlPoint(a + 1) + delta);
        }
    }
    // The point itself is written whether or not it is bound; editBoundPoints guards only the
    // points that follow along.
    WriteControlPoint(a, p);
    // Runs after the write because it aligns the opposite handle to what now stands in the lists.
    EnforceMode(a);
    MarkChanged();
    // Comes last, so handlers see the finished edit.
    RaiseChanged();
}

// Moves this one point alone: handles do not follow and no tangent mode is applied, unlike
// SetControlPoint. The delta is in world space for a bound point and in path space otherwise.
void BezierPath::MoveControlPoint(int32_t index, Vector3 delta)
{
    ControlPointBinding* b = bindings.At(index);
    if (b && b->IsBound())
        b->Translate(delta);
    else
        points.At(index) = points.At(index) + delta;
    MarkChanged();
}

// A null array or one of another length is ignored without a word. Only stored points are
// replaced; bound ones keep reading from their targets, and tangent modes are not applied.
void BezierPath::SetControlPoints(XentraArrayRef<Vector3> values)
{
    if (!values || static_cast<int32_t>(values.Length()) != points.Count())
        return;
    for (int32_t i = 0; i < points.Count(); ++i)
        points.At(i) = values.At(i);
    MarkChanged();
}

// Shifts the stored points only; the targets of bound points stay where they are.
void BezierPath::TranslateControlPoints(Vector3 delta)
{
    for (int32_t i = 0; i < points.Count(); ++i)
        points.At(i) = points.At(i) + delta;
    MarkChanged();
}

void BezierPath::EnforceMode(int32_t index)
{
    const int32_t n = points.Count();
    // Groups a handle, its anchor and the next handle under one mode: points 2, 3 and 4 give 1,
    // while 0 and 1 give 0.
    const int32_t m = (index + 1) / 3;
    const int32_t mode = modes.At(m);
    if (mode == kTangentFree)
        return;
    // The end anchors of an open path have no opposite handle to align.
    if (!loop && (m == 0 || m == modes.Count() - 1))
        return;
    const int32_t middle = 3 * m;
    int32_t fixedIndex, enforced;
    // The handle that was edited is kept and the opposite one adjusted; for the anchor itself the
    // handle before it is kept. On a loop the neighbours wrap over the seam: with 7 points, index
    // 6 has middle 6, keeps 5 and adjusts 1, since 7 is past the end.
    if (index > middle)
    {
        fixedIndex = middle + 1 >= n ? 1 : middle + 1;
        enforced = middle - 1 < 0 ? n - 2 : middle - 1;
    }
    else
    {
        fixedIndex = middle - 1 < 0 ? n - 2 : middle - 1;
        enforced = middle + 1 >= n ? 1 : middle + 1;
    }
    // Points from the kept handle through the anchor. With the anchor at x = 0 and the kept handle
    // at -2, the other goes to 2. In aligned mode it keeps its own distance instead: if it was 5
    // away, it goes to 5.
    Vector3 tangent = GetControlPoint(middle) - GetControlPoint(fixedIndex);
    if (mode == kTangentAligned)
        tangent = tangent.get_normalized() * Vector3::Distance(GetControlPoint(middle), GetControlPoint(enforced));
    if (!editBoundPoints && IsBoundAt(enforced))
        return;
    WriteControlPoint(enforced, GetControlPoint(middle) + tangent);
}

// The index may be an anchor or either of its handles. On a loop the first and last anchors share
// one mode, so setting one sets the other. The handle opposite the index may move at once.
void BezierPath::SetControlPointMode(int32_t index, int32_t mode)
{
    const int32_t m = (index + 1) / 3;
    modes.At(m) = mode;
    if (loop)
    {
        if (m == 0)
            modes.At(modes.Count() - 1) = mode;
        else if (m == modes.Count() - 1)
            modes.At(0) = mode;
    }
    EnforceMode(index);
    MarkChanged();
}

void BezierPath::set_Loop(bool value)
{
    loop = value;
    MarkChanged();
    // A single curve only gets the flag; its ends are not joined.
    if (value && get_CurveCount() >= 2)
    {
        modes.At(modes.Count() - 1) = modes.At(0);
        // Relies on loop being set already: SetControlPoint then takes its loop branch, which lays
        // the last point on this one and aligns the handles across the seam with the mode just
        // copied.
        SetControlPoint(0, points.At(0));
    }
}

// Adds a curve after the anchor numbered by the argument. With 7 points and curve = 1, the new
// points are 4 to 6, the former 4 to 6 become 7 to 9, and point 6 is the new anchor.
void BezierPath::InsertCurve(int32_t curve)
{
    const int32_t h = 3 * curve;
    // Anchor and direction are read before the inserts shift the indices. The first anchor has no
    // handle before it, so it uses the one after.
    const Vector3 anchor = GetControlPoint(h);
    const Vector3 dir = curve >= 1 ? GetControlPoint(h) - GetControlPoint(h - 1) : GetControlPoint(h + 1) - GetControlPoint(h);
    const Vector3 step = dir * tangentScale;
    for (int i = 0; i < 3; ++i)
        ListInsert(points, h + 1, Vector3{});
    points.At(h + 2) = anchor + step;
    points.At(h + 1) = anchor + 2.0f * step;
    points.At(h + 3) = anchor + 3.0f * step;
    // The same three places as in the points, so that an index keeps meaning the same point in
    // both lists. Each entry gets a binding object of its own.
    for (int i = 0; i < 3; ++i)
        ListInsert(bindings, h + 1, ControlPointBinding::New());
    // One mode per anchor: the new anchor takes a copy of the old one's.
    const int32_t oldMode = modes.At(curve);
    ListInsert(modes, curve, oldMode);
    modes.At(curve) = oldMode;
    EnforceMode(curve);
    // Writes the new anchor's own position back, for the sake of the mode enforcement and the
    // Changed call that SetControlPoint brings.
    SetControlPoint(h + 3, GetControlPoint(h + 3));
    if (loop)
    {
        points.At(points.Count() - 1) = points.At(0);
        modes.At(modes.Count() - 1) = modes.At(0);
        EnforceMode(0);
    }
    MarkChanged();
}

void BezierPath::RemoveCurve(int32_t anchor)
{
    const int32_t n = points.Count();
    int32_t k = anchor < 0 ? 0 : (anchor > n - 1 ? n - 1 : anchor);
    // Four points are a single curve, which is never taken away.
    if (n < 5)
        return;
    // The last anchor goes with the two handles before it, others with the two points after them.
    // With 7 points, anchor 2 removes 4 to 6 and anchor 1 removes 3 to 5, so handle 2 then leads
    // into the former point 6.
    const int32_t start = 3 * k >= n - 1 ? 3 * k - 2 : 3 * k;
    // The same index three times, since each removal moves the next point down into it.
    for (int i = 0; i < 3; ++i)
    {
        ListRemoveAt(points, start);
        ListRemoveAt(bindings, start);
    }
    ListRemoveAt(modes, k);
    EnforceMode(k - 1);
    if (k >= 1)
        SetControlPoint(3 * (k - 1), GetControlPoint(3 * (k - 1)));
    else
        SetControlPoint(0, GetControlPoint(0));
    MarkChanged();
}

// All three lists are emptied together, as an index into one is used on the others.
void BezierPath::ClearControlPoints()
{
    ListClear(points);
    ListClear(bindings);
    ListClear(modes);
    MarkChanged();
}

// Leaves one straight curve along x from 1 to 4, with two anchors and so two modes. Missing lists
// are made first because clearing works on existing ones. Settings such as loop and the offsets
// are left alone.
void BezierPath::ResetPath()
{
    if (!points)
        points = NewList<Vector3>(4);
    if (!bindings)
        bindings = NewList<ControlPointBinding*>(4);
    if (!modes)
        modes = NewList<int32_t>(2);
    ClearControlPoints();
    for (int i = 1; i <= 4; ++i)
    {
        ListAdd(points, Vector3{static_cast<float>(i), 0.0f, 0.0f});
        ListAdd(bindings, ControlPointBinding::New());
    }
    ListAdd(modes, static_cast<int32_t>(kTangentAligned));
    ListAdd(modes, static_cast<int32_t>(kTangentAligned));
    MarkChanged();
}

// Hands out a new array, so changing it does not touch the path. The matrix is not applied.
XentraArrayRef<Vector3> BezierPath::GetOffsetControlPoints()
{
    XentraArrayRef<Vector3> result = NewArray<Vector3>(points.Count());
    for (int32_t i = 0; i < points.Count(); ++i)
        result.At(i) = GetControlPoint(i) + pointOffset;
    return result;
}

XentraArrayRef<Transform*> BezierPath::CreatePointObjects()
{
    if (!bezier_path_local::Alive(pathTransform))
        RaiseNullReference();
    const int32_t n = points.Count();
    XentraArrayRef<Transform*> made = NewArray<Transform*>(n);
    // Tells the handle after an anchor (1) from the one before it (0). Points 2, 3 and 4 are named
    // "Point 1 Handle 0", "Point 1" and "Point 1 Handle 1". Point 1 has no handle before its
    // anchor to be told from and gets 0.
    auto sideOf = [](int32_t i) { return (i >= 3 && i % 3 == 1) ? 1 : 0; };
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t a = (i + 1) / 3;
        std::string name = "Point " + std::to_string(a);
        if (i % 3 != 0)
            name += " Handle " + std::to_string(sideOf(i));
        VelmoEngine::GameObject* go = xentra_new<VelmoEngine::GameObject>();
        if (!go)
            xentra_raise_out_of_memory();
        go->CtorWithName(xentra_string_new(name.c_str()));
        Transform* t = static_cast<Transform*>(go->get_transform());
        made.At(i) = t;
        t->set_parent(pathTransform);
        t->set_position(pathTransform->TransformPoint(GetLocalControlPoint(i) + pointOffset));
    }
    if (parentHandlesToAnchors)
    {
        // A second pass, because a handle before its anchor needs the object at j + 1 to exist.
        // Point 1 counts as side 0 but belongs to the anchor before it, so it is parented
        // separately below.
        for (int32_t j = 2; j < n; ++j)
        {
            if (j % 3 == 0)
                continue;
            made.At(j)->set_parent(sideOf(j) == 1 ? made.At(j - 1) : made.At(j + 1));
        }
        if (n > 1)
            made.At(1)->set_parent(made.At(0));
    }
    return made;
}

// ---- changes and followers -------------------------------------------------------------

void BezierPath::add_Changed(PathChangedHandler* handler)
{
    if (!handler)
        return;
    if (!changedHandlers)
        changedHandlers = NewList<PathChangedHandler*>();
    // The same target and method are kept once, even when they come in another handler object, so
    // a repeated subscription does not call twice.
    for (int32_t i = 0; i < changedHandlers.Count(); ++i)
    {
        PathChangedHandler* h = changedHandlers.At(i);
        if (h->target == handler->target && h->method == handler->method)
            return;
    }
    ListAdd(changedHandlers, handler);
}

void BezierPath::RaiseChanged()
{
    for (int32_t i = 0; i < changedHandlers.Count(); ++i)
        changedHandlers.At(i)->Invoke();
}

void BezierPath::RegisterFollower(PathFollower* follower)
{
    if (!followers)
        followers = NewList<PathFollower*>();
    if (!ListContains(followers, follower))
        ListAdd(followers, follower);
}

void BezierPath::UnregisterFollower(PathFollower* follower)
{
    if (followers)
        ListRemove(followers, follower);
}

void BezierPath::NotifyFollowers()
{
    if (!followers)
        return;
    // The index advances only past a live follower: after a removal the next entry has moved into
    // the same place. OnPathChanged should not take followers out of this list, or ++i would pass
    // over one.
    for (int32_t i = 0; i < followers.Count();)
    {
        PathFollower* f = followers.At(i);
        if (!bezier_path_local::Alive(f))
        {
            ListRemoveAt(followers, i);
            continue;
        }
        // A follower without a path adopts this one. One that already has a path keeps it, even if
        // it is another.
        if (!f->path)
            f->SetPath(this);
        f->OnPathChanged();
        ++i;
    }
}

void PathFollower::SetPath(BezierPath* newPath)
{
    // Stored before the null test, so passing null clears the field and then raises. Only the new
    // path's list is updated here.
    path = newPath;
    if (!newPath)
        RaiseNullReference();
    newPath->RegisterFollower(this);
}

// Describes the classes to the runtime by name. The matrix, cached pose and isPrepared are marked
// as not serialized: they are working state that the first query fills in.
void RegisterBezierPathClasses(XentraImage* image)
{
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<ControlPointBinding, XentraObject>(image, "", "ControlPointBinding", serializable)
        .Field("useTransform", &ControlPointBinding::useTransform)
        .Field("target", &ControlPointBinding::target)
        .Field("isBound", &ControlPointBinding::isBound)
        .Field("worldPosition", &ControlPointBinding::worldPosition)
        .Field("localPosition", &ControlPointBinding::localPosition)
        .Field("previousWorldPosition", &ControlPointBinding::previousWorldPosition)
        .Method("Refresh", &ControlPointBinding::Refresh)
        .Method("IsBound", &ControlPointBinding::IsBound)
        .Method("SetWorldPosition", &ControlPointBinding::SetWorldPosition)
        .Method("Translate", &ControlPointBinding::Translate)
        .Method("GetDisplacement", &ControlPointBinding::GetDisplacement);
    XentraClassBuilder<PathPoint>(image, "", "PathPoint")
        .Field("position", &PathPoint::position)
        .Field("parameter", &PathPoint::parameter);
    XentraClassBuilder<PathChangedHandler, XentraMulticastDelegate>(image, "", "PathChangedHandler",
                                                                    kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Method("Invoke", &PathChangedHandler::Invoke, kXentraMethodPublic | kXentraMethodVirtual);
    // Path and follower refer to each other, so the follower is registered without fields first,
    // for the path's followers field to find, and is completed at the end.
    XentraClassBuilder<PathFollower, VelmoEngine::MonoBehaviour>(image, "", "PathFollower");
    XentraClassBuilder<BezierPath, VelmoEngine::MonoBehaviour>(image, "", "BezierPath")
        .Field("followers", &BezierPath::followers, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("points", &BezierPath::points)
        .Field("modes", &BezierPath::modes)
        .Field("loop", &BezierPath::loop)
        .Field("bindings", &BezierPath::bindings)
        .Field("reverse", &BezierPath::reverse)
        .Field("useParameterOffset", &BezierPath::useParameterOffset)
        .Field("parameterOffset", &BezierPath::parameterOffset)
        .Field("pointOffset", &BezierPath::pointOffset)
        .Field("pathTransform", &BezierPath::pathTransform)
        .Field("pathMatrix", &BezierPath::pathMatrix, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("tangentScale", &BezierPath::tangentScale)
        .Field("editBoundPoints", &BezierPath::editBoundPoints)
        .Field("parentHandlesToAnchors", &BezierPath::parentHandlesToAnchors)
        .Field("scaleSource", &BezierPath::scaleSource)
        .Field("Changed", &BezierPath::changedHandlers, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("changeCount", &BezierPath::changeCount)
        .Field("displayColour", &BezierPath::displayColour)
        .Field("displayPath", &BezierPath::displayPath)
        .Field("displayHandleSize", &BezierPath::displayHandleSize)
        .Field("displayHandles", &BezierPath::displayHandles)
        .Field("cachedPosition", &BezierPath::cachedPosition, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("cachedRotation", &BezierPath::cachedRotation, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("cachedScale", &BezierPath::cachedScale, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("hasPathMatrix", &BezierPath::hasPathMatrix, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("isPrepared", &BezierPath::isPrepared, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("SplineGetPoint", &BezierPath::SplineGetPoint)
        .Method("GetNearestParameter", &BezierPath::GetNearestParameter)
        .Method("GetNearestPosition", &BezierPath::GetNearestPosition)
        .Method("GetNearestPoint", &BezierPath::GetNearestPoint)
        .Method("GetDirection", &BezierPath::GetDirection)
        .Method("GetSideDirection", &BezierPath::GetSideDirection)
        .Method("GetVelocity", &BezierPath::GetVelocity)
        .Method("get_Loop", &BezierPath::get_Loop)
        .Method("set_Loop", &BezierPath::set_Loop)
        .Method("get_CurveCount", &BezierPath::get_CurveCount)
        .Method("get_ControlPointCount", &BezierPath::get_ControlPointCount)
        .Method("GetControlPoint", &BezierPath::GetControlPoint)
        .Method("GetWorldControlPoint", &BezierPath::GetWorldControlPoint)
        .Method("SetControlPoint", &BezierPath::SetControlPoint)
        .Method("SetControlPointMode", &BezierPath::SetControlPointMode)
        .Method("AddCurve", &BezierPath::AddCurve)
        .Method("RemoveCurve", &BezierPath::RemoveCurve)
        .Method("ResetPath", &BezierPath::ResetPath)
        .Method("MarkChanged", &BezierPath::MarkChanged)
        .Method("NotifyFollowers", &BezierPath::NotifyFollowers);
    // The follower's path field once the path's class exists.
    XentraClassBuilder<PathFollower, VelmoEngine::MonoBehaviour>(XentraClassOf<PathFollower>::Get())
        .Field("path", &PathFollower::path)
        .Field("startParameter", &PathFollower::startParameter, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("startPosition", &PathFollower::startPosition, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("startRotation", &PathFollower::startRotation, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("direction", &PathFollower::direction, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("directionSteps", &PathFollower::directionSteps, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("SetPath", &PathFollower::SetPath, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("OnPathChanged", &PathFollower::OnPathChanged, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("SetPathStart", &PathFollower::SetPathStart, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("SetDirection", &PathFollower::SetDirection, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("FollowMove", &PathFollower::FollowMove, kXentraMethodPublic | kXentraMethodVirtual)
        .Method("FollowStop", &PathFollower::FollowStop, kXentraMethodPublic | kXentraMethodVirtual);
}
} // namespace Game
