/*
 * Supplies the arithmetic that the IK and pose code build on, with transforms that scale first,
 * then rotate, then translate. Compose and InverseCompose undo each other as long as the first
 * transform has a unit rotation and no zero scale. Degenerate lengths and scales give neutral
 * values instead of a division by zero.
 */
#pragma once
// Small vector, quaternion and transform helpers for the skeleton and human
// pose maths. Quaternions are (x, y, z, w); Mul(a, b) applies b first.

#include <cmath>

#include "Runtime/Animation/ClipMuscle.h"

namespace kinetra
{
namespace hmath
{
inline float3 V(float x, float y, float z) { return float3{x, y, z}; }
inline float3 operator+(const float3& a, const float3& b) { return V(a.x + b.x, a.y + b.y, a.z + b.z); }
inline float3 operator-(const float3& a, const float3& b) { return V(a.x - b.x, a.y - b.y, a.z - b.z); }
inline float3 operator-(const float3& a) { return V(-a.x, -a.y, -a.z); }
inline float3 operator*(const float3& a, float s) { return V(a.x * s, a.y * s, a.z * s); }
inline float3 operator*(float s, const float3& a) { return a * s; }
inline float3 Scale(const float3& a, const float3& b) { return V(a.x * b.x, a.y * b.y, a.z * b.z); }
inline float Dot(const float3& a, const float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float3 Cross(const float3& a, const float3& b) { return V(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }
inline float Length(const float3& a) { return std::sqrt(Dot(a, a)); }
// Vectors too short to have a direction give zero, not a unit vector, so callers can't count on
// length 1.
inline float3 Normalize(const float3& a)
{
    const float l = Length(a);
    return l > 1e-30f ? a * (1.0f / l) : V(0, 0, 0);
}

inline float4 Q(float x, float y, float z, float w) { return float4{x, y, z, w}; }
inline float4 QIdentity() { return Q(0, 0, 0, 1); }
inline float4 Mul(const float4& a, const float4& b)
{
    return Q(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
             a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
// Equals the inverse just for unit quaternions, so normalise first.
inline float4 Conj(const float4& q) { return Q(-q.x, -q.y, -q.z, q.w); }
inline float QDot(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float4 QAdd(const float4& a, const float4& b) { return Q(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline float4 QScale(const float4& a, float s) { return Q(a.x * s, a.y * s, a.z * s, a.w * s); }
// Zero-length quaternions give the identity.
inline float4 QNormalize(const float4& q)
{
    const float d = QDot(q, q);
    // Written as a negated test so that a NaN length gives identity too.
    if (!(d > 1e-30f))
        return QIdentity();
    const float r = 1.0f / std::sqrt(d);
    return QScale(q, r);
}
// b, negated when it lies on the other side of a.
inline float4 QAlign(const float4& a, const float4& b) { return QDot(a, b) < 0 ? QScale(b, -1) : b; }
// Expects a unit quaternion. A quarter turn about z takes (1,0,0) to (0,1,0): t * w adds (0,1,0)
// and the last cross product adds (-1,0,0).
inline float3 Rotate(const float4& q, const float3& v)
{
    const float3 u = V(q.x, q.y, q.z);
    const float3 t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}
// The axis must have unit length and the angle is in radians.
inline float4 AxisAngle(const float3& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return Q(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}
// The shortest rotation from a to b (unnormalised).
inline float4 FromTo(const float3& a, const float3& b)
{
    // Opposite vectors give all zeros here, which QNormalize turns into no rotation rather than a
    // half turn.
    const float3 c = Cross(a, b);
    return Q(c.x, c.y, c.z, Dot(a, b) + Length(a) * Length(b));
}

inline xform X(const float3& t, const float4& q, const float3& s)
{
    xform x;
    x.t = t;
    x.q = q;
    x.s = s;
    return x;
}
// b placed in a's frame.
inline xform Compose(const xform& a, const xform& b) { return X(a.t + Rotate(a.q, Scale(a.s, b.t)), Mul(a.q, b.q), Scale(a.s, b.s)); }
// A scale near zero maps to 0, so InverseCompose flattens that axis instead of producing
// infinities.
inline float3 Reciprocal(const float3& s)
{
    auto r = [](float v) { return std::fabs(v) < 1e-9f ? 0.0f : 1.0f / v; };
    return V(r(s.x), r(s.y), r(s.z));
}
// a's inverse applied to b: b in a's frame.
inline xform InverseCompose(const xform& a, const xform& b)
{
    const float3 r = Reciprocal(a.s);
    return X(Scale(Rotate(Conj(a.q), b.t - a.t), r), Mul(Conj(a.q), b.q), Scale(b.s, r));
}
} // namespace hmath
} // namespace kinetra
