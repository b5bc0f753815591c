// Noise evaluation: gradient noise with its derivatives on the improved-noise
// lattice, the curl of three potentials per particle, and the batches of at
// most 500 particles the update is cut into (jobs, waited for inside the
// system's own job).

#include <algorithm>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/Modules/CurveVariants.h"
#include "Runtime/ParticleSystem/Modules/NoiseModule.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

using simd::float4;
using simd::int4;

// ---- gradient noise

namespace
{
// The permutation of the improved-noise reference, twice, so that an index
// up to 511 needs no wrap.
const int32_t kPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142, 8,   99,  37,  240,
    21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,
    237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111,
    229, 122, 60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,
    209, 76,  132, 187, 208, 89,  18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217,
    226, 250, 124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,
    223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,   129, 22,  39,  253, 19,  98,
    108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,  242, 193, 238, 210, 144, 12,  191, 179, 162, 241,
    81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,  181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,
    150, 254, 138, 236, 205, 93,  222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// The mask makes the lookup repeat every 256, so sums such as P(i) + j + 1, which reach 511, stay
// inside the table. It also makes cell 0 the right-hand neighbour of cell 255, so the noise has no
// seam there.
inline int32_t P(int32_t i) { return kPermutation[i & 255]; }

// kH squared and doubled is 1, so the diagonal gradients are as long as the axis ones.
const float kH = 0.70710677f;
const float kGradients2D[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {kH, kH}, {-kH, kH}, {kH, -kH}, {-kH, -kH}};
// The twelve edge directions of a cube, four of them listed again to fill sixteen rows, so that a
// hash masked with 15 picks a row directly.
const float kGradients3D[16][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1}, {1, 0, -1},  {-1, 0, -1},
                                   {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {0, -1, -1}};

// The cell (lattice index 0-255) and the place u in it of c f, per lane;
// the conversion saturates, so huge coordinates stay defined.
struct Lattice
{
    int32_t I[4];
    float4 u;
};

// Conversion to int rounds toward zero, so negative places need one cell less to get the floor.
// For p = -1.25 the truncated cell is -1, which lies above p; the comparison mask read as an
// integer is -1 and gives index -2, u becomes 0.75, and the stored index is -2 & 255 = 254.
Lattice LatticeOf(const float4& c, const float4& f)
{
    const float4 p = c * f;
    const int4 truncated = simd::SaturateToInt(p);
    const float4 cell = simd::ToFloat(truncated);
    const float4 above = simd::CompareGreater(cell, p);
    const int4 index = truncated + simd::AsInt(above); // -1 where the cell was above
    Lattice l;
    l.u = p - simd::Select(above, cell - float4(1.0f), cell);
    for (int k = 0; k < 4; ++k)
        l.I[k] = index[k] & 255;
    return l;
}

// Rises from 0 to 1 with zero first and second derivatives at both ends, which keeps the noise
// derivatives continuous from cell to cell. At u = 0.5 it gives 0.5 and its derivative 1.875.
float4 Fade(const float4& u) { return u * u * u * (u * (u * float4(6.0f) - float4(15.0f)) + float4(10.0f)); }
float4 FadeDerivative(const float4& u) { return float4(30.0f) * u * u * (u * (u - float4(2.0f)) + float4(1.0f)); }
} // namespace

// The value would be q0 + s (q1 - q0); the product rule gives its slope directly, without finite
// differences. With G0 = 1, G1 = -1 and u = 0.5, both ramps are 0.5, the noise is at its peak and
// dn is 1 + 0.5 * -2 + 0 = 0. The factor f in the result is the chain rule for p = c f. The second
// derivative is zero because there is no second coordinate.
NoiseDerivatives GradientNoiseDerivatives1D(const float4& c1, const float4& f)
{
    const Lattice a = LatticeOf(c1, f);
    float g0[4], g1[4];
    for (int k = 0; k < 4; ++k)
    {
        g0[k] = (P(a.I[k]) & 1) != 0 ? -1.0f : 1.0f;
        g1[k] = (P(a.I[k] + 1) & 1) != 0 ? -1.0f : 1.0f;
    }
    const float4 G0(g0[0], g0[1], g0[2], g0[3]), G1(g1[0], g1[1], g1[2], g1[3]);
    const float4 u = a.u;
    const float4 s = Fade(u), ds = FadeDerivative(u);
    const float4 q0 = G0 * u, q1 = G1 * (u - float4(1.0f));
    const float4 dn = G0 + s * (G1 - G0) + ds * (q1 - q0);
    return NoiseDerivatives{(f + f) * dn, float4(0.0f)};
}

// Each lane hashes its four corners one by one, as the table lookups are scalar; the arithmetic
// after that runs on all lanes together. Corner bit 0 steps along the first axis and bit 1 along
// the second, so corner 2 is (0, 1).
NoiseDerivatives GradientNoiseDerivatives2D(const float4& c1, const float4& c2, const float4& f)
{
    const Lattice la = LatticeOf(c1, f), lb = LatticeOf(c2, f);
    float gx[4][4], gy[4][4]; // corner 00, 10, 01, 11 by lane
    for (int k = 0; k < 4; ++k)
        for (int corner = 0; corner < 4; ++corner)
        {
            const int i = corner & 1, j = corner >> 1;
            const int h = P(P(la.I[k] + i) + lb.I[k] + j) & 7;
            gx[corner][k] = kGradients2D[h][0];
            gy[corner][k] = kGradients2D[h][1];
        }
    float4 GX[4], GY[4], Q[4];
    const float4 u = la.u, v = lb.u, one(1.0f);
    for (int corner = 0; corner < 4; ++corner)
    {
        GX[corner] = float4(gx[corner][0], gx[corner][1], gx[corner][2], gx[corner][3]);
        GY[corner] = float4(gy[corner][0], gy[corner][1], gy[corner][2], gy[corner][3]);
        const float4 du = (corner & 1) ? u - one : u, dv = (corner >> 1) ? v - one : v;
        // The ramp of a corner: its gradient dotted with the offset from that corner, hence zero
        // at the corner itself.
        Q[corner] = GX[corner] * du + GY[corner] * dv;
    }
    const float4 a = Fade(u), b = Fade(v);
    const float4 cross = Q[0] + Q[3] - Q[2] - Q[1];
    auto blend = [&](const float4 g[4]) { return g[0] + a * (g[1] - g[0]) + b * (g[2] - g[0] + a * (g[0] + g[3] - g[2] - g[1])); };
    // Each partial has two parts: the blended gradients, from the ramps changing, and the fade's
    // slope times the ramp difference across that axis, from the weights changing. Dropping the
    // second would leave a field that is not the derivative of any noise value.
    const float4 dnu = blend(GX) + FadeDerivative(u) * (Q[1] - Q[0] + b * cross);
    const float4 dnv = blend(GY) + FadeDerivative(v) * (Q[2] - Q[0] + a * cross);
    const float4 scale = float4(1.4142135f) * f;
    return NoiseDerivatives{scale * dnu, scale * dnv};
}

// Returns the partials along the first two coordinates only, which is all the curl reads. The
// third coordinate still matters, through the hashes, the ramps and the weight c.
NoiseDerivatives GradientNoiseDerivatives3D(const float4& c1, const float4& c2, const float4& c3, const float4& f)
{
    const Lattice la = LatticeOf(c1, f), lb = LatticeOf(c2, f), lc = LatticeOf(c3, f);
    // Corner n = i + 2j + 4k.
    float g[8][3][4];
    for (int lane = 0; lane < 4; ++lane)
    {
        // The hash is nested axis by axis: A and B are the two steps along the first axis, AA to
        // BB add the second, and the final + 1 adds the third. The hashes must be listed in corner
        // order, so BA (i = 1, j = 0) comes before AB.
        const int32_t A = P(la.I[lane]) + lb.I[lane], B = P(la.I[lane] + 1) + lb.I[lane];
        const int32_t AA = P(A) + lc.I[lane], AB = P(A + 1) + lc.I[lane], BA = P(B) + lc.I[lane], BB = P(B + 1) + lc.I[lane];
        const int32_t hashes[8] = {P(AA), P(BA), P(AB), P(BB), P(AA + 1), P(BA + 1), P(AB + 1), P(BB + 1)};
        for (int n = 0; n < 8; ++n)
            for (int d = 0; d < 3; ++d)
                g[n][d][lane] = kGradients3D[hashes[n] & 15][d];
    }
    const float4 one(1.0f);
    float4 GX[8], GY[8], Q[8];
    for (int n = 0; n < 8; ++n)
    {
        float4 G[3];
        for (int d = 0; d < 3; ++d)
            G[d] = float4(g[n][d][0], g[n][d][1], g[n][d][2], g[n][d][3]);
        const float4 du = (n & 1) ? la.u - one : la.u, dv = (n & 2) ? lb.u - one : lb.u, dw = (n & 4) ? lc.u - one : lc.u;
        GX[n] = G[0];
        GY[n] = G[1];
        Q[n] = G[0] * du + G[1] * dv + G[2] * dw;
    }
    const float4 a = Fade(la.u), b = Fade(lb.u), c = Fade(lc.u);
    // n = k0 + a k1 + b k2 + c k3 + ab k4 + ac k5 + bc k6 + abc k7 of any
    // corner values x.
    auto blend = [&](const float4 x[8]) {
        const float4 k1 = x[1] - x[0], k2 = x[2] - x[0], k3 = x[4] - x[0];
        const float4 k4 = x[0] - x[1] - x[2] + x[3], k5 = x[0] - x[1] - x[4] + x[5], k6 = x[0] - x[2] - x[4] + x[6];
        const float4 k7 = x[1] + x[2] + x[4] + x[7] - x[0] - x[3] - x[5] - x[6];
        return x[0] + a * k1 + b * k2 + c * k3 + a * b * k4 + a * c * k5 + b * c * k6 + a * b * c * k7;
    };
    // The same coefficients as in blend, taken of the ramps. k3 is absent because it multiplies c
    // alone and so vanishes in both partials.
    const float4 k1 = Q[1] - Q[0], k2 = Q[2] - Q[0];
    const float4 k4 = Q[0] - Q[1] - Q[2] + Q[3], k5 = Q[0] - Q[1] - Q[4] + Q[5], k6 = Q[0] - Q[2] - Q[4] + Q[6];
    const float4 k7 = Q[1] + Q[2] + Q[4] + Q[7] - Q[0] - Q[3] - Q[5] - Q[6];
    // Differentiating the expansion by a keeps k1, b k4, c k5 and bc k7; the fade's slope converts
    // that to a change in u. The next line does the same for b.
    const float4 dnu = blend(GX) + FadeDerivative(la.u) * (k1 + b * k4 + c * k5 + b * c * k7);
    const float4 dnv = blend(GY) + FadeDerivative(lb.u) * (k2 + a * k4 + c * k6 + a * c * k7);
    return NoiseDerivatives{f * dnu, f * dnv};
}

namespace
{
template<int D>
NoiseDerivatives Single(const float4 c[3], const float4& f)
{
    if constexpr (D == 1)
        return GradientNoiseDerivatives1D(c[0], f);
    else if constexpr (D == 2)
        return GradientNoiseDerivatives2D(c[0], c[1], f);
    else
        return GradientNoiseDerivatives3D(c[0], c[1], c[2], f);
}

// Sums the octaves' derivatives, each already scaled by its own frequency, so higher octaves weigh
// more in the slope than their weight alone suggests. Dividing by the total weight gives an
// average: three octaves with a multiplier of 0.5 weigh 1, 0.5 and 0.25 and are divided by 1.75.
// The first octave is computed in any case, so a count below 2 equals plain noise.
template<int D>
NoiseDerivatives Fractal(const float4 c[3], float f, int octaves, float octaveScale, float octaveMultiplier)
{
    NoiseDerivatives sum = Single<D>(c, float4(f));
    float weight = 1.0f, total = 1.0f;
    for (int o = 1; o < octaves; ++o)
    {
        f *= octaveScale;
        weight *= octaveMultiplier;
        total += weight;
        const NoiseDerivatives n = Single<D>(c, float4(f));
        sum.d1 = sum.d1 + float4(weight) * n.d1;
        sum.d2 = sum.d2 + float4(weight) * n.d2;
    }
    const float4 inv(1.0f / total);
    return NoiseDerivatives{sum.d1 * inv, sum.d2 * inv};
}
} // namespace

// Only lane 0 of f is read; the four lanes share one frequency. Any dimension other than 1 or 2 is
// treated as 3.
NoiseDerivatives FractalNoiseDerivatives(int dimension, const float4 c[3], const float4& f, int octaves, float octaveScale, float octaveMultiplier)
{
    switch (dimension)
    {
    case 1: return Fractal<1>(c, f[0], octaves, octaveScale, octaveMultiplier);
    case 2: return Fractal<2>(c, f[0], octaves, octaveScale, octaveMultiplier);
    default: return Fractal<3>(c, f[0], octaves, octaveScale, octaveMultiplier);
    }
}

// ---- batches

namespace
{
// The curl of the potentials P1 (Z, Y, X), P2 (X + 100, Z, Y) and P3 (Y, X +
// 100, Z), the scroll added to coordinate D of each.
template<int D, bool IsFractal>
void Curl(const NoiseModule& m, const float4& X, const float4& Y, const float4& Z, float f, float s, float4 F[3])
{
    // All potentials read the same noise, so the swapped coordinates and the shift of 100 keep
    // them apart. The order also decides which partials come back: d1 and d2 belong to the first
    // two entries, here Z and Y for P1, X and Z for P2, Y and X for P3.
    float4 p1[3] = {Z, Y, X}, p2[3] = {X + float4(100.0f), Z, Y}, p3[3] = {Y, X + float4(100.0f), Z};
    for (float4* p : {p1, p2, p3})
        p[D - 1] = p[D - 1] + float4(s);
    NoiseDerivatives n1, n2, n3;
    if constexpr (IsFractal)
    {
        n1 = Fractal<D>(p1, f, m.octaves, m.octaveScale, m.octaveMultiplier);
        n2 = Fractal<D>(p2, f, m.octaves, m.octaveScale, m.octaveMultiplier);
        n3 = Fractal<D>(p3, f, m.octaves, m.octaveScale, m.octaveMultiplier);
    }
    else
    {
        n1 = Single<D>(p1, float4(f));
        n2 = Single<D>(p2, float4(f));
        n3 = Single<D>(p3, float4(f));
    }
    // The x part is dP3/dY - dP2/dZ, and the others follow in turn. Reordering the coordinates
    // above without changing these lines would break the curl. In one dimension every d2 is zero,
    // leaving one term per axis.
    F[0] = n3.d1 - n2.d2;
    F[1] = n1.d1 - n3.d2;
    F[2] = n2.d1 - n1.d2;
}

// Maps F from [-2f, 2f] to the curve's [0, 1], clamping what lies outside, and scales the result
// back by 2f. With f = 0.5, halfInvF and twoF are both 1, so F = 0.5 reads the curve at 0.75 and F
// = 2 reads it at 1.
float4 Remap(const MinMaxCurve& curve, const float4& F, float halfInvF, float twoF)
{
    const float4 u = simd::Clamp(F * float4(halfInvF) * float4(0.5f) + float4(0.5f), float4(0.0f), float4(1.0f));
    return curve.Evaluate4(u, float4(1.0f)) * float4(twoF);
}

// One job's work. It writes only to its own range of the particle arrays and reads the module, so
// batches can run side by side. Dimension, octaves and separate axes are template parameters to
// keep those choices out of the loop.
template<int D, bool IsFractal, bool Separate>
void ProcessBatch(void* userData)
{
    const NoiseBatch& b = *static_cast<const NoiseBatch*>(userData);
    const NoiseModule& m = *b.module;
    ParticleArrays& ps = *b.particles;
    // Keeps the division below finite when the frequency is zero.
    const float f = std::max(m.frequency, 0.000001f);
    const float invF = 1.0f / f;
    // The derivatives grow in proportion to f; damping divides that out, so changing the frequency
    // alters the pattern's size but not its strength.
    const float4 k(m.damping ? invF : 1.0f);
    const float s = m.scrollOffset;
    const float4 o[3] = {float4(100.0f * b.offsetX), float4(100.0f * b.offsetY), float4(100.0f * b.offsetZ)};
    const float4 dt(b.stepTimes[0], b.stepTimes[1], b.stepTimes[2], b.stepTimes[3]);
    const float4 q = dt * float4(0.008726646f);
    const bool rotate = m.rotationAmount.scalar != 0.0f;
    const MinMaxCurve* remaps[3] = {&m.remap, Separate ? &m.remapY : &m.remap, Separate ? &m.remapZ : &m.remap};
    // The last group may reach past the end: with an end of 10 the group at 8 also touches slots
    // 10 and 11. The arrays therefore need room up to a whole group.
    for (size_t i = size_t(b.first); i < b.end; i += 4)
    {
        const simd::int4 seeds = simd::Load(&ps.randomSeed[i]);
        const float4 t = simd::Load(&ps.agePercent[i]) * float4(0.01f);
        float4 S[3];
        // Seeded from the particle's own seed, which is not written back, so a particle draws the
        // same values at each update. The draws are taken in the order x, y, z.
        ParticleRandom4 strengthRandom(seeds, ParticleRandomOffset::kNoiseStrength);
        S[0] = m.strength.Evaluate4(t, strengthRandom.NextFloat());
        if constexpr (Separate)
        {
            S[1] = m.strengthY.Evaluate4(t, strengthRandom.NextFloat());
            S[2] = m.strengthZ.Evaluate4(t, strengthRandom.NextFloat());
        }
        else
            S[1] = S[2] = S[0];
        float4 F[3];
        Curl<D, IsFractal>(m, simd::Load(&ps.position[0][i]) + o[0], simd::Load(&ps.position[1][i]) + o[1], simd::Load(&ps.position[2][i]) + o[2], f,
                           s, F);
        // Remapping comes before strength and damping, because its input range is stated in terms
        // of the raw field and f.
        if (m.remapEnabled)
            for (int c = 0; c < 3; ++c)
                F[c] = Remap(*remaps[c], F[c], 0.5f * invF, 2.0f * f);
        float4 N[3];
        for (int c = 0; c < 3; ++c)
            N[c] = k * S[c] * F[c];
        const float4 position = m.positionAmount.Evaluate4(t, ParticleRandom::Value4(seeds, ParticleRandomOffset::kNoisePosition));
        // Added to what the array already holds, and without the time step, since this is a
        // velocity; rotation and the accumulated noise below do multiply by it.
        for (int c = 0; c < 3; ++c)
            simd::Store(&ps.moduleVelocity[c][i], simd::Load(&ps.moduleVelocity[c][i]) + position * N[c]);
        if (rotate)
        {
            const float4 w = q * m.rotationAmount.Evaluate4(t, ParticleRandom::Value4(seeds, ParticleRandomOffset::kNoiseRotation));
            // Without 3D rotation only the z row is updated.
            for (int c = ps.has3DRotation ? 0 : 2; c < 3; ++c)
                simd::Store(&ps.rotation[c][i], simd::Load(&ps.rotation[c][i]) + w * N[c]);
        }
        if (ps.hasNoiseChannelA)
            for (int c = 0; c < 3; ++c)
                simd::Store(&ps.accumulatedNoise[c][i], simd::Load(&ps.accumulatedNoise[c][i]) + dt * N[c]);
        // Overwritten rather than summed: UpdateSize reads this step's noise from here, so it has
        // to run after the batches.
        if (ps.hasNoiseChannelB)
            for (int c = 0; c < 3; ++c)
                simd::Store(&ps.lastNoise[c][i], N[c]);
    }
}

typedef void (*BatchFunction)(void*);

template<int D>
BatchFunction BatchFunctionOf(bool fractal, bool separate)
{
    if (fractal)
        return separate ? &ProcessBatch<D, true, true> : &ProcessBatch<D, true, false>;
    return separate ? &ProcessBatch<D, false, true> : &ProcessBatch<D, false, false>;
}

BatchFunction BatchFunctionOf(int dimension, bool fractal, bool separate)
{
    switch (dimension)
    {
    case 1: return BatchFunctionOf<1>(fractal, separate);
    case 2: return BatchFunctionOf<2>(fractal, separate);
    default: return BatchFunctionOf<3>(fractal, separate);
    }
}

// An array on the stack up to the given count, else from the temporary
// allocator, released with the holder.
template<class T, int StackCount>
class TempArray
{
public:
    // Heap elements are raw memory, neither constructed nor destroyed, so T must be a plain type
    // and each element must be assigned before use.
    explicit TempArray(size_t n) : m_Data(n <= StackCount ? m_Stack : static_cast<T*>(VELMO_MALLOC_ALIGNED(kMemTempAlloc, sizeof(T) * n, 16))) {}
    ~TempArray()
    {
        if (m_Data != m_Stack)
            VELMO_FREE(kMemTempAlloc, m_Data);
    }
    // A copy would point into the other object's stack buffer or free the same block twice.
    TempArray(const TempArray&) = delete;
    TempArray& operator=(const TempArray&) = delete;
    T* Get() { return m_Data; }
    bool OnStack() const { return m_Data == m_Stack; }

private:
    alignas(16) T m_Stack[StackCount];
    T* m_Data;
};
} // namespace

// Splits n into the fewest batches within the limit and evens out their sizes. For n = 1001 and a
// limit of 500 that is 3 batches; 334 each rounds up to a stride of 336, so they hold 336, 336 and
// 329.
int NoiseBatchLayout(int64_t n, int& stride)
{
    stride = 0;
    if (n <= 0)
        return 0;
    const int64_t count = (n + NoiseModule::kMaxBatchSize - 1) / NoiseModule::kMaxBatchSize;
    const int64_t perBatch = (n + count - 1) / count;
    // Whole groups of four keep two batches from writing the same group. As 500 is itself a
    // multiple of four, the rounding cannot exceed the limit, and the last batch still holds at
    // least one particle.
    stride = int((perBatch + 3) & ~int64_t(3));
    return int(count);
}

// Returns the number of batches run, 0 for an empty range. All of them have finished on return,
// which the records require because they live in this call.
int NoiseModule::ScheduleBatches(ParticleArrays& ps, const ParticleSystemSettings& settings, size_t begin, size_t end, const float4& stepTimes)
{
    int stride = 0;
    const int count = end > begin ? NoiseBatchLayout(int64_t(end - begin), stride) : 0;
    if (count == 0)
        return 0;
    // Reseeded from the system's seed at each call, so the offsets repeat and the field does not
    // jump between updates.
    ParticleRandom offsets(static_cast<uint32_t>(settings.randomSeed));
    const float r1 = offsets.NextFloat(), r2 = offsets.NextFloat(), r3 = offsets.NextFloat();
    const BatchFunction function = BatchFunctionOf(quality + 1, octaves >= 2, separateAxes);
    // Up to 31 batches, 15500 particles at 500 each, need no allocation for the records; the job
    // list has room for 124.
    TempArray<JobInfo, 124> jobs{size_t(count)};
    TempArray<NoiseBatch, 31> records{size_t(count)};
    for (int i = 0; i < count; ++i)
    {
        NoiseBatch& b = records.Get()[i];
        b.module = this;
        b.particles = &ps;
        b.first = uint64_t(begin) + uint64_t(i) * uint64_t(stride);
        b.end = std::min<uint64_t>(uint64_t(end), b.first + uint64_t(stride));
        b.offsetX = r1;
        b.offsetY = r2;
        b.offsetZ = r3;
        for (int lane = 0; lane < 4; ++lane)
            b.stepTimes[lane] = stepTimes[lane];
        jobs.Get()[i] = JobInfo{function, &b};
    }
    // A single batch runs right here, sparing the scheduling.
    if (count == 1)
    {
        function(records.Get());
        return 1;
    }
    JobFence fence;
    ScheduleJobsMultiple(fence, jobs.Get(), count, kJobFlagNone);
    // Must come before the return: the jobs hold pointers into the two arrays, which are released
    // with this scope.
    if (fence.group != nullptr)
        SyncJobFence(fence);
    return count;
}

void NoiseModule::Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, const float4& dt, bool first,
                         float playbackTime)
{
    // Only the call marked as first advances the scroll, so several calls for one step do not move
    // the field more than once. It happens before scheduling because the batches read the offset.
    // A speed of 2 and a step of 0.02 add 0.04.
    if (first)
    {
        const float v = scrollSpeed.Evaluate(playbackTime / data.settings->lengthInSec, 1.0f);
        scrollOffset += dt[0] * v;
    }
    // Quality is the dimension less one. An invalid value adds no noise, though the scroll has
    // already moved on.
    if (quality < 0 || quality > 2)
    {
        ErrorString("Unexpected number of dimensions passed to particle noise");
        return;
    }
    ScheduleBatches(ps, *data.settings, from, to, dt);
}

// Scales the sizes by the noise the batches left in lastNoise; the flag for that array is
// therefore a precondition.
void NoiseModule::UpdateSize(const ParticleSystemUpdateData&, ParticleArrays& ps, size_t from, size_t to, bool sizeWritten)
{
    if (sizeAmount.scalar == 0.0f || !ps.hasNoiseChannelB || !ps.hasSize)
        return;
    const int rows = ps.has3DSize ? 3 : 1;
    curvevariant::Visit(sizeAmount, [&](const auto& amount) {
        for (int k = 0; k < rows; ++k)
        {
            // Builds on sizes already written in this step, else starts from the base size, so
            // that the factor does not pile up from step to step.
            const ParticleFloatArray& source = sizeWritten ? ps.currentSize[k] : ps.size[k];
            for (size_t i = from; i < to; i += 4)
            {
                const float4 t = simd::Load(&ps.agePercent[i]) * float4(0.01f);
                const float4 a = amount(t, ParticleRandom::Value4(simd::Load(&ps.randomSeed[i]), ParticleRandomOffset::kNoiseSize));
                // Noise of 0 leaves the size alone. With a = 1, noise of 0.5 gives 1.25, while -3
                // would give -0.5 and is held at 0, so sizes do not flip sign.
                const float4 factor = simd::Max(float4(0.0f), float4(0.5f) * a * simd::Load(&ps.lastNoise[k][i]) + float4(1.0f));
                simd::Store(&ps.currentSize[k][i], simd::Load(&source[i]) * factor);
            }
        }
    });
}
