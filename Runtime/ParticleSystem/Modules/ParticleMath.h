#pragma once
// The fast 4-lane forms of the module arithmetic: trigonometry as
// polynomials of the turn, roots from the refined reciprocal square root,
// the cube root through exp2/log2 and a polynomial atan2. Deterministic on
// every processor (no hardware estimates).

#include <cstddef>

#include "Runtime/Math/Float4.h"

namespace particlemath
{
using simd::float4;
using simd::int4;

// Round to nearest, ties to even, for |x| below 2^23 (beyond, x is whole).
inline float4 RoundNearest(const float4& x)
{
    const float4 magic(12582912.0f);
    const float4 small = simd::CompareLess(simd::Abs(x), float4(8388608.0f));
    return simd::Select(small, (x + magic) - magic, x);
}

// Toward zero.
inline float4 Trunc(const float4& x)
{
    const float4 f = simd::Floor(simd::Abs(x));
    return simd::Select(simd::CompareLess(x, float4(0.0f)), -f, f);
}

// cos(2 pi x) and sin(2 pi x).
inline float4 Cos2Pi(const float4& x)
{
    const float4 t = float4(0.25f) - simd::Abs(x - RoundNearest(x));
    const float4 t2 = t * t;
    const float4 p = float4(39.657032f);
    float4 q = p * t2 + float4(-76.56862f);
    q = q * t2 + float4(81.60182f);
    q = q * t2 + float4(-41.34166f);
    q = q * t2 + float4(6.283185f);
    return t * q;
}
inline float4 Sin2Pi(const float4& x) { return Cos2Pi(x - float4(0.25f)); }
// Of an angle in radians.
inline float4 Cos(const float4& a) { return Cos2Pi(a * float4(0.15915494f)); }
inline float4 Sin(const float4& a) { return Sin2Pi(a * float4(0.15915494f)); }

// x times its reciprocal square root; 0 (and below) gives 0.
inline float4 Sqrt(const float4& x)
{
    const float4 positive = simd::CompareGreater(x, float4(0.0f));
    return simd::And(positive, x * simd::ReciprocalSqrt(simd::Max(x, float4(1e-38f))));
}

// exp2(log2(x) / 3) with polynomial log2 and exp2 (x > 0).
inline float4 Cbrt(const float4& x)
{
    const int4 bits = simd::AsInt(x);
    const float4 e = simd::ToFloat(simd::ShiftRightLogical(bits, 23) & int4(0xFF)) - float4(127.0f);
    const float4 f = simd::ToFloat(bits & int4(0x7FFFFF)) * float4(1.0f / 8388608.0f);
    const float4 log2 = e + f * float4(1.4379071f) + f * f * (f * float4(0.19438113f) - float4(0.6322882f));
    const float4 y = simd::Max(log2 * float4(1.0f / 3.0f), float4(-127.0f));
    const float4 fy = simd::Floor(y);
    const float4 g = y - fy;
    const float4 scale = simd::AsFloat(simd::ShiftLeft(simd::TruncateToInt(fy) + int4(127), 23));
    return scale * (g * g * float4(0.31772992f) + g * float4(0.6822701f) + float4(1.0f));
}

// atan(q) for |q| <= 1.
inline float4 AtanUnit(const float4& q)
{
    const float4 q2 = q * q;
    float4 p(0.007862508f);
    p = p * q2 + float4(-0.037013143f);
    p = p * q2 + float4(0.08387136f);
    p = p * q2 + float4(-0.13487266f);
    p = p * q2 + float4(0.19881524f);
    p = p * q2 + float4(-0.3332646f);
    p = p * q2 + float4(0.99999946f);
    return q * p;
}

inline float4 Atan2(const float4& n, const float4& m)
{
    const float4 q = simd::Select(simd::CompareEqual(n, float4(0.0f)), float4(0.0f), simd::Abs(n / m));
    const float4 big = simd::CompareGreater(q, float4(1.0f));
    const float4 a = simd::Select(big, float4(1.5707964f) - AtanUnit(float4(1.0f) / q), AtanUnit(q));
    // m negative, -0 included: the other half.
    const float4 negativeM = simd::AsFloat(simd::ShiftRightArithmetic(simd::AsInt(m), 31));
    const float4 r = simd::Select(negativeM, float4(3.1415927f) - a, a);
    const float4 signN = simd::And(n, float4(-0.0f));
    return simd::Or(simd::AndNot(float4(-0.0f), r), signN);
}

// v normalised, (0, 0, 1) when |v|^2 is not above 1e-30.
inline void Normalize(float4& x, float4& y, float4& z)
{
    const float4 sq = x * x + y * y + z * z;
    const float4 ok = simd::CompareGreater(sq, float4(1e-30f));
    const float4 inv = simd::ReciprocalSqrt(simd::Max(sq, float4(1e-30f)));
    x = simd::Select(ok, x * inv, float4(0.0f));
    y = simd::Select(ok, y * inv, float4(0.0f));
    z = simd::Select(ok, z * inv, float4(1.0f));
}
} // namespace particlemath

namespace particlemath
{
// |velocity + moduleVelocity| of the group at i (0 for a particle at rest).
template<class Arrays>
inline float4 Speed(const Arrays& ps, size_t i)
{
    float4 sq(0.0f);
    for (int k = 0; k < 3; ++k)
    {
        const float4 v = simd::Load(&ps.velocity[k][i]) + simd::Load(&ps.moduleVelocity[k][i]);
        sq = sq + v * v;
    }
    return particlemath::Sqrt(sq);
}

// The speed mapped through a range's scale and offset onto [0, 1] (0 when
// the variant needs no speed).
template<class Arrays>
inline float4 UnitSpeed(const Arrays& ps, size_t i, bool needed, float scale, float offset)
{
    if (!needed)
        return float4(0.0f);
    return simd::Clamp(Speed(ps, i) * float4(scale) + float4(offset), float4(0.0f), float4(1.0f));
}

// M v for a 3x3 matrix given column by column.
inline void Rotate(const float m[9], const float4 v[3], float4 out[3])
{
    for (int r = 0; r < 3; ++r)
        out[r] = v[0] * float4(m[r]) + v[1] * float4(m[3 + r]) + v[2] * float4(m[6 + r]);
}
} // namespace particlemath
