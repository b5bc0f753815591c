// Emission from the primitive shapes: a position and a direction in shape
// space for each new particle, four at a time, then the common last step
// (random direction, spherising, position jitter, the shape and emitter
// transforms, alignment and the rotation axis). The order of the draws of
// the module's 4-lane generator is behaviour: later emissions continue the
// same sequence.

#include <cmath>
#include <type_traits>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/Modules/ParticleMath.h"
#include "Runtime/ParticleSystem/Modules/ShapeModule.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleRuntimeState.h"
#include "Runtime/ParticleSystem/ParticleSystemSettings.h"

using simd::float4;
using simd::int4;
namespace pm = particlemath;

namespace
{
const float kPi = 3.1415927f;

// Passes through turns, so 360 becomes exactly one turn before the scaling; 90 gives 1.5708.
float Radians(float degrees) { return degrees / 360.0f * 2.0f * kPi; }

// Where the particles of one call lie along a range (an arc in radians or
// the edge's length): what every mode needs.
struct RangeContext
{
    float R;      // the range
    float S;      // the snapping step, 0 for none
    float c;      // the current mode position
    float cPrev;  // the position before the last advance
    // The index of a particle in its call is divided by this; it must not be 0, which
    // EmitPrimitive ensures for a single particle.
    float D;      // the burst-spread divisor
    float birthStep;
    float birthOffset;
};

// How far back each particle lies between the current mode position (0) and the previous one (1).
// With birthStep 0.25 and birthOffset 0.5, the group at k = 0 gets 0.125, 0.375, 0.625 and 0.875;
// later ones are held at 1.
float4 BirthFraction(const RangeContext& r, size_t k)
{
    const float4 k4(float(k), float(k + 1), float(k + 2), float(k + 3));
    return simd::Clamp(float4(r.birthStep) * (float4(r.birthOffset) + k4), float4(0.0f), float4(1.0f));
}

// Rounds down to a multiple of S, so 0.7 with a step of 0.25 gives 0.5. The test also keeps a zero
// step from being divided by.
float4 Snap(const float4& p, float S) { return S > 0.0f ? float4(S) * simd::Floor(p / float4(S)) : p; }

// t along the range for the four particles from index k of the call.
template<int Mode>
float4 RangePosition(const RangeContext& r, ModuleRandom4& random, size_t k)
{
    if constexpr (Mode == kShapeModeRandom)
    {
        // The random mode is the only one that draws here, so the mode changes how far the shared
        // sequence advances per group.
        const float4 u = random.NextFloat();
        if (r.S > 0.0f)
        {
            // The draw is stretched over whole steps so that a cut-off last step is as likely as
            // the others. R = 1 and S = 0.4 give n = 3, and the positions 0, 0.4 and 0.8 each get
            // a third of the draws.
            const float n = std::ceil(r.R / r.S);
            return float4(r.S) * simd::Floor(float4(r.S * n) * u / float4(r.S));
        }
        return float4(r.R) * u;
    }
    else if constexpr (Mode == kShapeModeLoop || Mode == kShapeModePingPong)
    {
        // A range without length has one position.
        if (r.R == 0.0f)
            return float4(0.0f);
        // Spreads the particles over the stretch travelled since the last advance instead of
        // stacking them at the current position.
        const float4 p = Snap(float4(r.c) + float4(r.cPrev - r.c) * BirthFraction(r, k), r.S);
        const float4 R(r.R);
        if constexpr (Mode == kShapeModeLoop)
        {
            // Truncation keeps the sign of p, so a position moving backwards leaves a negative
            // remainder that is lifted by one range: with R = 1, -0.25 becomes 0.75.
            const float4 t = p - R * pm::Trunc(p / R);
            return simd::Select(simd::CompareLess(t, float4(0.0f)), t + R, t);
        }
        else
        {
            // x counts ranges travelled. The remainder over two ranges is the way out (below 1) or
            // the way back (from 1), so 1.25 folds to about 0.75.
            const float4 x = p * (float4(1.0f) / R);
            float4 q = simd::Abs(x - float4(2.0f) * pm::Trunc(x * float4(0.5f)));
            // The small constant keeps the turning point itself below 1. Without it x = 1 would
            // fold to exactly 1 and the Floor in the next step would throw the particle back to
            // the start.
            q = simd::Select(simd::CompareGreaterEqual(q, float4(1.0f)), float4(2.0f) - q - float4(0.000001f), q);
            return R * (q - simd::Floor(q));
        }
    }
    else
    {
        // Spreads by index within the call. Five particles on R = 1 with D = 4 land on 0, 0.25,
        // 0.5, 0.75 and 1.
        const float4 i(float(k), float(k + 1), float(k + 2), float(k + 3));
        return Snap(float4(r.R) * (i * float4(1.0f / r.D)), r.S);
    }
}

// A point on the unit sphere from two draws.
void SpherePoint(ModuleRandom4& random, float4 v[3])
{
    // The draws are taken in order, u1 for the height and u2 for the angle. A height uniform over
    // -1 to 1 with a uniform angle covers the sphere evenly; w is the radius of the circle at that
    // height.
    const float4 u1 = random.NextFloat(), u2 = random.NextFloat();
    const float4 z = (float4(1.0f) - u1) - u1;
    const float4 w = pm::Sqrt(float4(1.0f) - z * z);
    v[0] = w * pm::Cos2Pi(u2);
    v[1] = w * pm::Sin2Pi(u2);
    v[2] = z;
}

float4 SignedHalf(const float4& c) { return simd::Or(float4(0.5f), simd::And(c, float4(-0.0f))); }

void SetDirection(ShapeModule::Group& g, const float4& x, const float4& y, const float4& z)
{
    g.d[0] = x;
    g.d[1] = y;
    g.d[2] = z;
}
} // namespace

// Takes the group's shape-space p and d, changes them in place and writes four slots starting at
// i. i need not be a multiple of four, hence the unaligned loads and stores. c is the random
// direction share, passed in because the cone applies its own beforehand. The two optional random
// steps draw from shapeRandom in this order, so swapping them would change later emissions.
void ShapeModule::FinishGroup(Group& g, ParticleArrays& ps, const Matrix4x4f& shape, const Matrix3x3f& E, size_t i, float c,
                              bool computeRotationAxis)
{
    float4* p = g.p;
    float4* d = g.d;
    // Brings the direction to unit length first, so that the blends below weigh vectors of equal
    // length.
    pm::Normalize(d[0], d[1], d[2]);
    if (c > 0.0f)
    {
        float4 v[3];
        SpherePoint(shapeRandom, v);
        for (int k = 0; k < 3; ++k)
            d[k] = d[k] + (v[k] - d[k]) * float4(c);
    }
    // Blends towards the direction from the shape's origin to the particle; an amount of 1 makes
    // it fully radial.
    if (sphericalDirectionAmount > 0.0f)
    {
        float4 n[3] = {p[0], p[1], p[2]};
        pm::Normalize(n[0], n[1], n[2]);
        for (int k = 0; k < 3; ++k)
            d[k] = d[k] + (n[k] - d[k]) * float4(sphericalDirectionAmount);
    }
    // Comes after the spherising, which therefore uses the position before the jitter.
    if (randomPositionAmount > 0.0f)
    {
        float4 v[3];
        SpherePoint(shapeRandom, v);
        for (int k = 0; k < 3; ++k)
            p[k] = p[k] + float4(randomPositionAmount) * v[k];
    }
    // Shape space into the particles' space: position += E (S p + T),
    // velocity = E normalise(S d).
    float4 sp[3], sd[3];
    // The translation column starts the position sum only; a direction must not be moved by it.
    for (int r = 0; r < 3; ++r)
    {
        sp[r] = float4(shape.Get(r, 3));
        sd[r] = float4(0.0f);
        for (int k = 0; k < 3; ++k)
        {
            sp[r] = sp[r] + float4(shape.Get(r, k)) * p[k];
            sd[r] = sd[r] + float4(shape.Get(r, k)) * d[k];
        }
    }
    // The shape's scale stretches directions, so the length is restored before E is applied.
    pm::Normalize(sd[0], sd[1], sd[2]);
    for (int r = 0; r < 3; ++r)
    {
        float4 ep(0.0f), ed(0.0f);
        for (int k = 0; k < 3; ++k)
        {
            ep = ep + float4(E.Get(r, k)) * sp[k];
            ed = ed + float4(E.Get(r, k)) * sd[k];
        }
        // The position is added to what the slot holds, while the velocity is overwritten with a
        // direction whose length is one as long as E only rotates.
        simd::StoreUnaligned(&ps.position[r][i], simd::LoadUnaligned(&ps.position[r][i]) + ep);
        simd::StoreUnaligned(&ps.velocity[r][i], ed);
    }
    if (alignToDirection && ps.has3DRotation)
    {
        // Works on the shape-space direction. The second argument of the first Atan2 reduces to
        // the length of d in the xz plane, so that angle is the pitch and the other is the
        // heading.
        const float4 x = d[0], y = d[1], z = d[2];
        const float4 L2 = x * x + z * z;
        const float4 ok = simd::CompareGreater(L2, float4(1e-30f));
        const float4 invL = simd::ReciprocalSqrt(simd::Max(L2, float4(1e-30f)));
        // A direction along y has no heading. Using y here and 0 for cz gives Atan2 a defined
        // input: (0, 1, 0) yields a pitch of minus a quarter turn.
        const float4 cx = simd::Select(ok, -x * invL, y);
        const float4 cz = simd::Select(ok, z * invL, float4(0.0f));
        simd::StoreUnaligned(&ps.rotation[0][i], simd::LoadUnaligned(&ps.rotation[0][i]) + pm::Atan2(-y, z * cz - x * cx));
        simd::StoreUnaligned(&ps.rotation[1][i], simd::LoadUnaligned(&ps.rotation[1][i]) + pm::Atan2(-cx, -cz));
    }
    if (computeRotationAxis && ps.hasAxisOfRotation)
    {
        // The axis is d turned a quarter turn in the xy plane. When d runs almost along z the
        // position takes its place, and when that is also too short the axis is (0, 1, 0). For d =
        // (0, 0, 1) and p = (1, 0, 0) the result is (0, 1, 0).
        float4 kx = -d[1], ky = d[0];
        // The limit applies to a squared length, so it means 0.1.
        const float4 small = simd::CompareLessEqual(kx * kx + ky * ky, float4(0.01f));
        kx = simd::Select(small, -p[1], kx);
        ky = simd::Select(small, p[0], ky);
        const float4 sq = kx * kx + ky * ky;
        const float4 ok = simd::CompareGreater(sq, float4(0.01f));
        const float4 inv = simd::ReciprocalSqrt(simd::Max(sq, float4(1e-30f)));
        simd::StoreUnaligned(&ps.rotationAxis[0][i], simd::Select(ok, kx * inv, float4(0.0f)));
        simd::StoreUnaligned(&ps.rotationAxis[1][i], simd::Select(ok, ky * inv, float4(1.0f)));
        simd::StoreUnaligned(&ps.rotationAxis[2][i], float4(0.0f));
    }
}

namespace
{
// The per-kind routines: a shape-space position and direction for four
// particles, with the draws of the kind in their order.
struct KindContext
{
    float r;
    float m; // max(1 - radiusThickness, 0.01)
    float sinA, cosA;
};

// Draws in the order range position, radius, optional direction pair, then length for the volume
// kind. The position starts on the base disc, and the direction leans outwards in proportion to
// the distance from the axis: straight up at the centre, the full angle at the rim.
template<int Mode>
void EmitConeGroup(ShapeModule& s, const KindContext& kc, const RangeContext& rc, size_t k, ShapeModule::Group& g, bool volume)
{
    ModuleRandom4& random = s.shapeRandom;
    const float4 theta = RangePosition<Mode>(rc, random, k);
    const float4 u = random.NextFloat();
    // The squared radius is what varies evenly, from m to 1, which spreads particles evenly over
    // the area. Full thickness gives m = 0.01 and radii from 0.1 to 1; zero thickness leaves only
    // the rim.
    const float4 radial = pm::Sqrt(float4(kc.m) * u + (float4(1.0f) - u));
    const float4 x = radial * pm::Cos(theta), y = radial * pm::Sin(theta);
    float4 xd = x, yd = y;
    // Blends the lean towards a random point of the disc, so that the result stays inside the
    // cone. The position keeps the unblended x and y. The volume kind is randomised in FinishGroup
    // instead.
    if (!volume && s.randomDirectionAmount > 0.0f)
    {
        const float4 ua = random.NextFloat(), ub = random.NextFloat();
        const float4 rho = pm::Sqrt(float4(0.01f) * ub + (float4(1.0f) - ub));
        const float4 amount(s.randomDirectionAmount);
        xd = x + amount * (rho * pm::Cos2Pi(ua) - x);
        yd = y + amount * (rho * pm::Sin2Pi(ua) - y);
    }
    SetDirection(g, float4(kc.sinA) * xd, float4(kc.sinA) * yd, float4(kc.cosA));
    g.p[0] = float4(kc.r) * x;
    g.p[1] = float4(kc.r) * y;
    g.p[2] = float4(0.0f);
    if (volume)
    {
        // Moves the particle along its direction by up to the cone's length. d is shorter than one
        // inside the rim, so it is normalised here; a direction of no length gives a zero move.
        const float4 l = float4(s.length) * random.NextFloat();
        const float4 sq = g.d[0] * g.d[0] + g.d[1] * g.d[1] + g.d[2] * g.d[2];
        const float4 ok = simd::CompareGreater(sq, float4(1e-30f));
        const float4 scale = simd::And(ok, l * simd::ReciprocalSqrt(simd::Max(sq, float4(1e-30f))));
        for (int c = 0; c < 3; ++c)
            g.p[c] = g.p[c] + scale * g.d[c];
    }
}

template<int Mode>
void EmitCircleGroup(ShapeModule& s, const KindContext& kc, const RangeContext& rc, size_t k, ShapeModule::Group& g)
{
    const float4 theta = RangePosition<Mode>(rc, s.shapeRandom, k);
    // The inner radius: 2 with a thickness of 0.25 gives 1.5. The radius is drawn evenly between
    // the two, not by area. The floor of 0.01 matters because the position also serves as the
    // direction.
    const float q = std::max(kc.r - kc.r * s.radiusThickness, 0.01f);
    const float4 u = s.shapeRandom.NextFloat();
    const float4 rho = float4(q) * u + float4(kc.r) * (float4(1.0f) - u);
    g.p[0] = rho * pm::Cos(theta);
    g.p[1] = rho * pm::Sin(theta);
    g.p[2] = float4(0.0f);
    SetDirection(g, g.p[0], g.p[1], g.p[2]);
}

// theta runs along the ring, u1 around the tube and u2 picks the distance from the tube's centre,
// drawn in that order. The direction points out of the tube and already has unit length.
template<int Mode>
void EmitDonutGroup(ShapeModule& s, const KindContext& kc, const RangeContext& rc, size_t k, ShapeModule::Group& g)
{
    const float4 theta = RangePosition<Mode>(rc, s.shapeRandom, k);
    const float4 u1 = s.shapeRandom.NextFloat();
    const float dr = s.donutRadius;
    const float q = std::max(dr - dr * s.radiusThickness, 0.01f);
    const float4 u2 = s.shapeRandom.NextFloat();
    const float4 rho = float4(q) * u2 + float4(dr) * (float4(1.0f) - u2);
    const float4 cp = pm::Cos2Pi(u1), sp = pm::Sin2Pi(u1), ct = pm::Cos(theta), st = pm::Sin(theta);
    SetDirection(g, ct * cp, st * cp, sp);
    const float4 ring = float4(kc.r) + rho * cp;
    g.p[0] = ring * ct;
    g.p[1] = ring * st;
    g.p[2] = rho * sp;
}

template<int Mode>
void EmitEdgeGroup(ShapeModule& s, const KindContext& kc, const RangeContext& rc, size_t k, ShapeModule::Group& g)
{
    const float4 t = RangePosition<Mode>(rc, s.shapeRandom, k);
    // The range of an edge equals its radius, so t from 0 to r maps onto -r to r: with r = 3, t =
    // 0 gives -3 and t = 3 gives 3.
    g.p[0] = float4(2.0f) * t - float4(kc.r);
    g.p[1] = g.p[2] = float4(0.0f);
    SetDirection(g, float4(0.0f), float4(1.0f), float4(0.0f));
}

void EmitSphereGroup(ShapeModule& s, const KindContext& kc, ShapeModule::Group& g, bool hemisphere)
{
    ModuleRandom4& random = s.shapeRandom;
    const float4 u1 = random.NextFloat();
    const float4 z = (float4(1.0f) - u1) - u1;
    const float4 u2 = random.NextFloat();
    const float4 u3 = random.NextFloat();
    // The cube root makes the cubed radius vary evenly, which fills the volume evenly. With m =
    // 0.01 the radii run from about 0.215 to 1.
    const float4 k = pm::Cbrt(float4(kc.m) * u3 + (float4(1.0f) - u3));
    const float4 w = pm::Sqrt(float4(1.0f) - z * z);
    const float4 rk = float4(kc.r) * k;
    g.p[0] = rk * w * pm::Cos2Pi(u2);
    g.p[1] = rk * w * pm::Sin2Pi(u2);
    g.p[2] = rk * z;
    // Folding the lower half upwards costs no extra draw and keeps the density even.
    if (hemisphere)
        g.p[2] = simd::Abs(g.p[2]);
    SetDirection(g, g.p[0], g.p[1], g.p[2]);
}

void EmitBoxGroup(ShapeModule& s, ShapeModule::Group& g, int kind)
{
    ModuleRandom4& random = s.shapeRandom;
    float4 c[3];
    for (int k = 0; k < 3; ++k)
    {
        const float4 u = random.NextFloat();
        // Equals 0.5 - u, a coordinate in a box of side 1; the real size comes from the scale in
        // ShapeMatrix.
        c[k] = (float4(1.0f) - u) * float4(0.5f) - u * float4(0.5f);
    }
    SetDirection(g, float4(0.0f), float4(0.0f), float4(1.0f));
    if (kind == kShapeBox)
    {
        for (int k = 0; k < 3; ++k)
            g.p[k] = c[k];
        return;
    }
    // The face (or edge) axis from the raw draw.
    const int4 raw = random.state.Next();
    // The cast to unsigned keeps the remainder within 0 to 2 for raw values with the top bit set.
    const int4 axis(int32_t(uint32_t(raw[0]) % 3u), int32_t(uint32_t(raw[1]) % 3u), int32_t(uint32_t(raw[2]) % 3u), int32_t(uint32_t(raw[3]) % 3u));
    for (int k = 0; k < 3; ++k)
    {
        const float4 u = random.NextFloat();
        // Pulls the coordinate inwards by a random factor between 1 - thickness and 1; a thickness
        // of 0 leaves it on the surface. The indexing expects x, y and z to lie one after the
        // other.
        const float4 gk = float4(1.0f - (&s.boxThickness.x)[k]) * u + (float4(1.0f) - u);
        const float4 onAxis = simd::AsFloat(simd::CompareEqual(axis, int4(k)));
        // The shell pushes only the chosen axis out to a side, which gives a point on a face. The
        // edge kind pushes out the other two, which gives a point on an edge running along the
        // chosen axis.
        const float4 face = kind == kShapeBoxShell ? onAxis : simd::AndNot(onAxis, simd::AsFloat(int4(-1)));
        g.p[k] = simd::Select(face, SignedHalf(c[k]), c[k]) * gk;
    }
}

// Rounds the count up to whole groups, so 5 particles run f twice and touch 8 slots. The arrays
// need room for up to three slots past the count. f receives the array index and the index within
// the call.
template<class F>
void ForEachGroup(size_t first, size_t count, F&& f)
{
    const size_t end = first + ((count + 3) & ~size_t(3));
    for (size_t i = first; i < end; i += 4)
        f(i, i - first);
}
} // namespace

// Combines the module's own transform with the runtime shape scale, component by component.
// Primitive and mesh emission both place their particles through it.
Matrix4x4f ShapeModule::ShapeMatrix(const ParticleRuntimeState& state) const
{
    const Quaternionf q = EulerToQuaternion(m_Rotation * 0.017453292f, kOrderYXZ);
    const Vector3f scale(m_Scale.x * state.shapeScale.x, m_Scale.y * state.shapeScale.y, m_Scale.z * state.shapeScale.z);
    Matrix4x4f shape;
    shape.SetTRS(m_Position, q, scale);
    return shape;
}

void ShapeModule::Emit(const ParticleRuntimeState& state, ParticleArrays& ps, float birthStep, float birthOffset, const Matrix3x3f& E,
                       size_t first, size_t count, bool computeRotationAxis)
{
    // Returning here leaves the generator untouched, so an empty call does not shift later
    // emissions.
    if (count == 0)
        return;
    if (IsMeshShape(type))
        return EmitMesh(state, ps, E, first, count, computeRotationAxis);
    // These types write nothing, so the slots keep what they held.
    if (type > kShapeDonut || type < 0 || IsLegacyShape(type))
        return;
    EmitPrimitive(state, ps, birthStep, birthOffset, E, first, count, computeRotationAxis);
}

void ShapeModule::EmitPrimitive(const ParticleRuntimeState& state, ParticleArrays& ps, float birthStep, float birthOffset,
                                const Matrix3x3f& E, size_t first, size_t count, bool computeRotationAxis)
{
    const Matrix4x4f shape = ShapeMatrix(state);
    const float a = Radians(angle);
    const KindContext kc = {radius.value, std::max(1.0f - radiusThickness, 0.01f), std::sin(a), std::cos(a)};
    // The mode positions along the arc (turns to radians) or the edge.
    const bool edge = type == kShapeSingleSidedEdge;
    // The edge takes its mode, spread and positions from radius, the other kinds from arc. Spheres
    // and boxes use neither.
    const MultiModeParameter& range = edge ? radius : arc;
    RangeContext rc;
    rc.R = edge ? radius.value : Radians(arc.value);
    // The spread is a fraction of the range: 0.25 on a full arc snaps to quarter turns.
    rc.S = rc.R * range.spread;
    rc.c = edge ? radiusPosition : arcPosition * kPi * 2.0f;
    rc.cPrev = edge ? previousRadiusPosition : previousArcPosition * kPi * 2.0f;
    const float n = float(count);
    // On a full circle both ends are the same point, so the count divides it: 4 particles land on
    // 0, 90, 180 and 270 degrees. An arc of 180 divides by 3 and fills both ends: 0, 60, 120 and
    // 180. The divisor 1 for one particle avoids 0.
    rc.D = count == 1 ? 1.0f : (IsArcShape(type) && arc.value == 360.0f ? n : n - 1.0f);
    rc.birthStep = birthStep;
    rc.birthOffset = birthOffset;
    // EmitConeGroup has already applied the amount for the plain cone; passing it on would apply
    // it twice.
    const float c = type == kShapeCone ? 0.0f : randomDirectionAmount;
    Group g;
    auto finish = [&](size_t i) { FinishGroup(g, ps, shape, E, i, c, computeRotationAxis); };

    // Chooses the mode once per call and hands it on as a compile-time number. The numbers 0 to 3
    // must match the kShapeMode values that RangePosition tests; any other mode runs as 3, the
    // spread by index.
    auto byMode = [&](auto emitGroup) {
        switch (range.mode)
        {
        case kShapeModeRandom: ForEachGroup(first, count, [&](size_t i, size_t k) { emitGroup(std::integral_constant<int, 0>(), k); finish(i); }); break;
        case kShapeModeLoop: ForEachGroup(first, count, [&](size_t i, size_t k) { emitGroup(std::integral_constant<int, 1>(), k); finish(i); }); break;
        case kShapeModePingPong: ForEachGroup(first, count, [&](size_t i, size_t k) { emitGroup(std::integral_constant<int, 2>(), k); finish(i); }); break;
        default: ForEachGroup(first, count, [&](size_t i, size_t k) { emitGroup(std::integral_constant<int, 3>(), k); finish(i); }); break;
        }
    };
    switch (type)
    {
    case kShapeSphere:
    case kShapeHemisphere:
        ForEachGroup(first, count, [&](size_t i, size_t) {
            EmitSphereGroup(*this, kc, g, type == kShapeHemisphere);
            finish(i);
        });
        break;
    case kShapeBox:
    case kShapeBoxShell:
    case kShapeBoxEdge:
        ForEachGroup(first, count, [&](size_t i, size_t) {
            EmitBoxGroup(*this, g, type);
            finish(i);
        });
        break;
    case kShapeCone:
    case kShapeConeVolume:
    {
        const bool volume = type == kShapeConeVolume;
        byMode([&](auto mode, size_t k) { EmitConeGroup<decltype(mode)::value>(*this, kc, rc, k, g, volume); });
        break;
    }
    case kShapeCircle: byMode([&](auto mode, size_t k) { EmitCircleGroup<decltype(mode)::value>(*this, kc, rc, k, g); }); break;
    case kShapeDonut: byMode([&](auto mode, size_t k) { EmitDonutGroup<decltype(mode)::value>(*this, kc, rc, k, g); }); break;
    case kShapeSingleSidedEdge: byMode([&](auto mode, size_t k) { EmitEdgeGroup<decltype(mode)::value>(*this, kc, rc, k, g); }); break;
    default: break;
    }
}

// Keeps the old positions so that the next emission can spread its particles between the two. The
// positions are not wrapped here: going from 0.9 to 1.1 stays a short step forwards, whereas a
// wrapped 0.1 would make the interpolation run backwards. RangePosition wraps after interpolating.
void ShapeModule::AdvancePositions(const ParticleSystemSettings& settings, const ParticleRuntimeState& state, float dt)
{
    // Needs a system length other than 0.
    const float tn = state.time / settings.lengthInSec;
    const float vr = radius.speed.Evaluate(tn, 1.0f);
    const float va = arc.speed.Evaluate(tn, 1.0f);
    previousRadiusPosition = radiusPosition;
    radiusPosition += dt * vr;
    previousArcPosition = arcPosition;
    arcPosition += dt * va;
}

namespace
{
// The argument order matters in the calls below. A comparison with a not-a-number is false, so
// MinOf then returns its second argument and MaxOf its first, and the box side survives a product
// of 0 and infinity.
float MinOf(float a, float b) { return a < b ? a : b; }
float MaxOf(float a, float b) { return a < b ? b : a; }
} // namespace

// Starts from the box of birth positions, scales it and grows it by the travel distances dmin and
// dmax times the range of directions lo to hi. The shape's own position and rotation are not
// applied. The incoming box is the starting box for types the switch does not list.
void ShapeModule::CalculateProceduralBounds(Vector3f& boxMin, Vector3f& boxMax, const Vector3f& shapeScale, float& dmin, float& dmax) const
{
    const float r = radius.value, a = Radians(angle);
    const float sa = std::sin(a), ca = std::cos(a);
    const float inf = __builtin_inff();
    Vector3f mn = boxMin, mx = boxMax;
    Vector3f lo(-1, -1, -1), hi(1, 1, 1);
    switch (type)
    {
    case kShapeSphere: mn = Vector3f(-r, -r, -r); mx = Vector3f(r, r, r); break;
    case kShapeHemisphere: mn = Vector3f(-r, -r, 0); mx = Vector3f(r, r, r); lo.z = 0; break;
    case kShapeCone: mn = Vector3f(-r, -r, -0.0f); mx = Vector3f(r, r, 0); lo = Vector3f(-sa, -sa, 0); hi = Vector3f(sa, sa, 1); break;
    case kShapeBox:
    case kShapeBoxShell:
    case kShapeBoxEdge: mn = Vector3f(-0.5f, -0.5f, -0.5f); mx = Vector3f(0.5f, 0.5f, 0.5f); lo = Vector3f(0, 0, 0); hi = Vector3f(0, 0, 1); break;
    case kShapeConeVolume:
    {
        // The widest point is at the far end: radius 1, length 5 and 30 degrees give 1 + 5 * 0.5 =
        // 3.5, at a height of 4.33.
        const float R = r + length * sa;
        mn = Vector3f(-R, -R, -0.0f);
        mx = Vector3f(R, R, length * ca);
        lo = Vector3f(-sa, -sa, 0);
        hi = Vector3f(sa, sa, 1);
        break;
    }
    case kShapeCircle: mn = Vector3f(-r, -r, -0.1f); mx = Vector3f(r, r, 0.1f); break;
    case kShapeSingleSidedEdge: mn = Vector3f(-r, -0.1f, -0.1f); mx = Vector3f(r, 0.1f, 0.1f); lo = Vector3f(0, 0, 0); hi = Vector3f(0, 1, 0); break;
    case kShapeDonut:
    {
        const float R = r + donutRadius;
        mn = Vector3f(-R, -R, -donutRadius);
        mx = Vector3f(R, R, donutRadius);
        break;
    }
    case kShapeMesh:
    case kShapeMeshRenderer:
    case kShapeSkinnedMeshRenderer:
        mn = meshBoundsCenter - meshBoundsExtent;
        mx = meshBoundsCenter + meshBoundsExtent;
        break;
    default: lo = Vector3f(inf, inf, inf); hi = Vector3f(-inf, -inf, -inf); break;
    }
    for (int k = 0; k < 3; ++k)
    {
        (&mn.x)[k] = (&mn.x)[k] * (&m_Scale.x)[k] * (&shapeScale.x)[k];
        (&mx.x)[k] = (&mx.x)[k] * (&m_Scale.x)[k] * (&shapeScale.x)[k];
    }
    // Random directions can point anywhere, so the full range replaces the shape's own. The cone
    // is the exception, since its randomised directions stay inside its angle.
    if (randomDirectionAmount > 0.0f)
    {
        if (type == kShapeCone)
        {
            lo = Vector3f(-sa, -sa, 0);
            hi = Vector3f(sa, sa, 1);
        }
        else if (type == kShapeConeShell)
        {
            lo = Vector3f(inf, inf, inf);
            hi = Vector3f(-inf, -inf, -inf);
        }
        else
        {
            lo = Vector3f(-1, -1, -1);
            hi = Vector3f(1, 1, 1);
            // Written back through the references, so the caller sees the changed distances too.
            dmin = std::fabs(dmin);
            dmax = std::fabs(dmax);
        }
    }
    for (int k = 0; k < 3; ++k)
    {
        float& n = (&mn.x)[k];
        float& x = (&mx.x)[k];
        const float l = (&lo.x)[k], h = (&hi.x)[k];
        // A lower side at -1 with l = -1 and dmax = 5 moves to -6. The side is kept when the
        // travel would move it inwards, so the box only grows.
        n = MinOf(n + l * dmax, n);
        x = MaxOf(x, x + h * dmax);
        n = MinOf(MinOf(h * dmin, l * dmin), n);
        x = MaxOf(x, MaxOf(l * dmin, h * dmin));
    }
    boxMin = mn;
    boxMax = mx;
}
