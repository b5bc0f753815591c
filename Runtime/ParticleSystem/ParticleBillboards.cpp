/*
 * Turns the particles of one system into quad vertices, four particles at a time.
 * GenerateBillboardGeometry chooses one instantiation of Generate from the render mode, alignment,
 * rotation and pivot; Generate sets up JobConstants once and then takes each group of four through
 * a fixed chain: gather, transform, pivots and sprites, size limits, texture coordinates, corners,
 * vertices. The steps hand their results on in one Lanes struct, each reading fields that earlier
 * steps filled, so their order matters. Groups are read whole, so the particle arrays and sort
 * pairs must hold defined values up to the next multiple of four. The output is either a fixed
 * 36-byte vertex or a layout set by the active custom streams.
 */
#include "Runtime/ParticleSystem/ParticleBillboards.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleModuleSet.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleVertexStreams.h"

using simd::float4;
using simd::int4;

namespace
{
// ---- four-lane vectors

struct V3
{
    float4 x, y, z;
};
inline V3 Splat3(const Vector3f& v) { return V3{float4(v.x), float4(v.y), float4(v.z)}; }
inline V3 operator+(const V3& a, const V3& b) { return V3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(const V3& a, const V3& b) { return V3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(const V3& a, const float4& s) { return V3{a.x * s, a.y * s, a.z * s}; }
inline V3 operator*(const float4& s, const V3& a) { return a * s; }
inline float4 Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(const V3& a, const V3& b) { return V3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline V3 Select(const float4& mask, const V3& a, const V3& b)
{
    return V3{simd::Select(mask, a.x, b.x), simd::Select(mask, a.y, b.y), simd::Select(mask, a.z, b.z)};
}
// v / |v|, or the fallback when |v|^2 <= 1e-30.
inline V3 NormalizeOr(const V3& v, const V3& fallback)
{
    const float4 l2 = Dot(v, v);
    const float4 small = simd::CompareLessEqual(l2, float4(1e-30f));
    // Lanes with a tiny length take the root of 1 instead, so no infinity or NaN arises before the
    // fallback replaces their result.
    const float4 r = simd::ReciprocalSqrt(simd::Select(small, float4(1.0f), l2));
    return Select(small, fallback, v * r);
}
inline V3 NormalizeOrZero(const V3& v) { return NormalizeOr(v, V3{float4(0.0f), float4(0.0f), float4(0.0f)}); }
// Rotation and scale only: the translation column is left out, which is what directions such as
// velocities need.
inline V3 Multiply3x3(const Matrix4x4f& m, const V3& v)
{
    return V3{float4(m.Get(0, 0)) * v.x + float4(m.Get(0, 1)) * v.y + float4(m.Get(0, 2)) * v.z,
              float4(m.Get(1, 0)) * v.x + float4(m.Get(1, 1)) * v.y + float4(m.Get(1, 2)) * v.z,
              float4(m.Get(2, 0)) * v.x + float4(m.Get(2, 1)) * v.y + float4(m.Get(2, 2)) * v.z};
}
// Adds the translation in column 3 and makes no perspective division, so the matrix has to be
// affine.
inline V3 MultiplyPoint(const Matrix4x4f& m, const V3& v)
{
    return Multiply3x3(m, v) + V3{float4(m.Get(0, 3)), float4(m.Get(1, 3)), float4(m.Get(2, 3))};
}
// Columns applied to a vector of axis weights.
inline V3 Combine(const Vector3f* columns, const V3& w) { return w.x * Splat3(columns[0]) + w.y * Splat3(columns[1]) + w.z * Splat3(columns[2]); }
inline V3 operator+=(V3& a, const V3& b) { return a = a + b; }

// ---- per job

enum Align
{
    // Stands for every alignment whose axes are the same for the whole job (BuildAxes picks the
    // basis); the other two work out axes per particle. These values are template arguments and
    // are not compared with the snapshot's renderAlignment.
    kAligned = 0,
    kFacing = 3,
    kVelocity = 4
};

// Filled by InitJob before the first group and constant from then on. Generate adds records and
// slots afterwards, and only when custom streams are in use.
struct JobConstants
{
    Vector3f X[3]; // the scaled quad axes (columns)
    Vector3f cameraPosition, cameraUp;
    Matrix4x4f renderToCamera; // inverse of the camera-to-render matrix
    bool sheetValues, flips, spriteMode, custom;
    int tilesX, tilesY;
    uint32_t channelMask;
    float uvDefault[4][2];
    // Borrowed from the UV module's record array, which must not be resized while the job runs.
    const SpriteRecord* sprites;
    int spriteCount;
    // The sine and cosine the approximation gives for an angle of 0, used
    // as they are when no particle of a batch is turned.
    float4 zeroSine, zeroCosine;
    // No texture sheet, no flips and no custom streams: every particle
    // takes the default corner coordinates.
    bool plainUVs;
    // Custom vertex streams.
    uint8_t* records;
    // Bytes of one packed custom record. It may be 0, in which case the vertex writer leaves the
    // record part out.
    size_t stride;
    ParticleStreamSlots slots;
};

// The working values of four particles, reused from group to group. Some fields are set only under
// a condition: u when velocities are asked for, rx and ry with 3D rotation, sheet with sheet
// values, perm and the coordinates when plainUVs is false. A step that reads one of them must be
// under the same condition, or it sees indeterminate or stale data.
struct Lanes
{
    uint32_t index[4];
    // p is the position as stored, u the summed velocity as stored, and P the position after
    // positionMatrix.
    V3 p, u, P;
    float4 rx, ry, rz, sx, sy, age, sheet, d;
    int4 seed;
    // Pivot offsets along the quad's axes, then the half width and half height that SizeLimits
    // leaves.
    float4 px, py, pz, hw, hh;
    // e0 and e1 are the outward directions of corners 0 and 1, not yet normalised. Corners 2 and 3
    // use their negatives, so two vectors are enough for four normals.
    V3 corner[4], e0, e1;
    int perm[4][4];
    float uv[4][4][2];
    // Coordinates of the following frame, read only by the custom stream writer.
    float uvNext[4][4][2];
};

// Which corner's coordinates each corner takes: bit 0 of the row swaps left and right, bit 1 swaps
// top and bottom. Corners run top left, top right, bottom right, bottom left, so row 3 pairs each
// corner with the one diagonally opposite.
const int kPermutations[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1}};

// Chooses the basis that the quads are laid out in. World and local bases apply to billboards
// only; the stretched and plane modes are also instantiated with kAligned, so the mode has to be
// tested as well, and they keep the camera's axes.
void BuildAxes(const BillboardInput& in, int mode, int align, JobConstants& c)
{
    const ParticleGeometryParams& p = *in.params;
    const Matrix4x4f identity(Matrix4x4f::kIdentity);
    const Matrix4x4f* base = &p.inverseCameraMatrix;
    if (mode == kParticleRenderBillboard && align == kAligned)
    {
        if (in.snapshot->renderAlignment == kParticleAlignWorld)
            base = &identity;
        else if (in.snapshot->renderAlignment == kParticleAlignLocal)
            base = &p.localAlignment;
    }
    const Vector3f& s = p.particleScale;
    for (int col = 0; col < 3; ++col)
        c.X[col] = Vector3f(base->Get(0, col) * s.x, base->Get(1, col) * s.z, base->Get(2, col) * s.y);
    c.cameraPosition = p.inverseCameraMatrix.GetPosition();
    c.cameraUp = p.inverseCameraMatrix.GetAxisY();
    // A matrix without an inverse falls back to identity, so StretchedCorners still works on
    // defined numbers.
    if (!InvertMatrix4x4General3D(p.inverseCameraMatrix, c.renderToCamera))
        c.renderToCamera.SetIdentity();
}

// Unpacks the flag word and the UV module into plain fields, so that the loop over the groups does
// not decode them again.
void InitJob(const BillboardInput& in, int mode, int align, JobConstants& c)
{
    const ParticleGeometryParams& p = *in.params;
    BuildAxes(in, mode, align, c);
    // Both the flag and the array are required; later code tests sheetValues alone before it reads
    // through the pointer.
    c.sheetValues = (p.flags & kParticleFlagSheetValues) != 0 && in.scratch->sheetValues != nullptr;
    c.flips = (p.flags & kParticleFlagFlips) != 0;
    c.channelMask = (p.flags >> kParticleFlagChannelMaskShift) & 0x3Fu;
    // Tile counts of at least 1 keep the division by tilesX in GridCorners defined when the flags
    // hold 0.
    c.tilesX = std::max(int(p.flags & kParticleFlagTilesXMask), 1);
    c.tilesY = std::max(int((p.flags >> kParticleFlagTilesYShift) & 0xFFFu), 1);
    const UVModule& uv = in.modules->uv;
    c.spriteMode = c.sheetValues && uv.enabled && uv.mode == 1;
    c.sprites = uv.spriteRecords.data();
    c.spriteCount = static_cast<int>(uv.spriteRecords.size());
    // Same corner order as QuadCorners, with V growing upwards: the top left corner is (0, 1).
    const float corners[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    std::memcpy(c.uvDefault, corners, sizeof(corners));
    c.custom = in.snapshot->useCustomVertexStreams;
    c.records = nullptr;
    c.stride = in.snapshot->packedByteCount;
    c.plainUVs = !c.custom && !c.sheetValues && !c.flips;
    // Taken from the approximation itself, not written as 0 and 1, so an unturned particle gets
    // the same corners whether or not another particle in its group is turned.
    ParticleSinCos(float4(0.0f), c.zeroSine, c.zeroCosine);
}

// ---- gathering

float4 GatherFloat(const ParticleFloatArray& a, const Lanes& L, bool contiguous)
{
    // An aligned load of four neighbours. It relies on the unsorted index starting at a multiple
    // of 4 and on the arrays' 16-byte alignment, and in the last group it reads spare slots past
    // the count.
    if (contiguous)
        return simd::Load(a.data() + L.index[0]);
    // Sorted particles can lie anywhere in the array, so each lane is fetched by its own index.
    return float4(a[L.index[0]], a[L.index[1]], a[L.index[2]], a[L.index[3]]);
}

// Velocities are read by the velocity-aligned and stretched forms and the
// custom streams only.
template<bool Rot3D>
void Gather(const BillboardInput& in, const JobConstants& c, size_t first, bool velocity, Lanes& L)
{
    const ParticleArrays& ps = *in.particles;
    const ParticleSortPair* pairs = in.scratch->sortPairs;
    // All four pairs are read even when fewer particles remain, so a sorted list has to be filled
    // up to a multiple of four.
    for (int i = 0; i < 4; ++i)
        L.index[i] = pairs ? pairs[first + size_t(i)].index : static_cast<uint32_t>(first + size_t(i));
    const bool contiguous = pairs == nullptr;
    L.p = V3{GatherFloat(ps.position[0], L, contiguous), GatherFloat(ps.position[1], L, contiguous), GatherFloat(ps.position[2], L, contiguous)};
    if (velocity)
    {
        // The particle's own velocity plus the animated one; the speed multiplier then scales the
        // sum, not just one part.
        L.u = V3{GatherFloat(ps.velocity[0], L, contiguous) + GatherFloat(ps.moduleVelocity[0], L, contiguous),
                 GatherFloat(ps.velocity[1], L, contiguous) + GatherFloat(ps.moduleVelocity[1], L, contiguous),
                 GatherFloat(ps.velocity[2], L, contiguous) + GatherFloat(ps.moduleVelocity[2], L, contiguous)};
        if (ps.hasSpeedMultiplier)
            L.u = L.u * GatherFloat(ps.speedMultiplier, L, contiguous);
    }
    L.rz = GatherFloat(ps.rotation[2], L, contiguous);
    if (Rot3D)
    {
        L.rx = GatherFloat(ps.rotation[0], L, contiguous);
        L.ry = GatherFloat(ps.rotation[1], L, contiguous);
    }
    // The animated size replaces the start size when it exists. Without 3D size only component 0
    // is present, so the height below reads the width's array.
    const ParticleFloatArray* sizes = ps.hasSize ? ps.currentSize : ps.size;
    L.sx = GatherFloat(sizes[0], L, contiguous);
    L.sy = GatherFloat(sizes[ps.has3DSize ? 1 : 0], L, contiguous);
    L.age = GatherFloat(ps.agePercent, L, contiguous);
    L.seed = int4(int32_t(ps.randomSeed[L.index[0]]), int32_t(ps.randomSeed[L.index[1]]), int32_t(ps.randomSeed[L.index[2]]),
                  int32_t(ps.randomSeed[L.index[3]]));
    if (c.sheetValues)
    {
        const float* v = in.scratch->sheetValues;
        L.sheet = float4(v[L.index[0]], v[L.index[1]], v[L.index[2]], v[L.index[3]]);
    }
}

// ---- per-batch steps

int SpriteIndex(const JobConstants& c, float position)
{
    // A value that reaches 1.0 in float arithmetic stays on the last sprite.
    const int k = static_cast<int>(std::floor(position));
    // The upper bound is applied last, so a count of 0 would give -1; callers check that there are
    // sprites first. With 4 sprites, a position of 4.0 gives index 3.
    return std::min(std::max(k, 0), c.spriteCount - 1);
}

// Sets the pivot offsets in units of the particle's size and, in sprite mode, applies each
// sprite's own scale and pivot. It must run before SizeLimits, which turns the sizes changed here
// into half extents.
template<bool General>
void PivotsAndSprites(const BillboardInput& in, const JobConstants& c, int mode, Lanes& L)
{
    const Vector3f& pivot = in.snapshot->pivot;
    L.px = L.py = L.pz = float4(0.0f);
    if (General)
    {
        L.px = float4(pivot.x) * L.sx;
        L.py = float4(pivot.y) * L.sy;
        // Depth is measured in widths, since no third size component is gathered.
        L.pz = float4(pivot.z) * L.sx;
    }
    if (!c.spriteMode || c.spriteCount == 0)
        return;
    alignas(16) float sx[4], sy[4], px[4], py[4], pos[4];
    simd::Store(sx, L.sx);
    simd::Store(sy, L.sy);
    simd::Store(px, L.px);
    simd::Store(py, L.py);
    simd::Store(pos, float4(in.params->frameCount) * L.sheet);
    for (int i = 0; i < 4; ++i)
    {
        const SpriteRecord& s = c.sprites[SpriteIndex(c, pos[i])];
        // The size is scaled before the sprite's pivot is added, so that pivot counts in the
        // sprite's scaled size, while the renderer's pivot above used the unscaled one. With sx 2,
        // pivot.x 0.5, scale 0.5 and sprite pivot 0.25, sx becomes 1 and px becomes 1 + 0.25 =
        // 1.25.
        sx[i] *= s.sizeScale[0];
        sy[i] *= s.sizeScale[1];
        // StretchedCorners takes its pivot straight from the snapshot and does not read px or py.
        if (General && mode != kParticleRenderStretched)
        {
            px[i] += s.pivotOffset[0] * sx[i];
            py[i] += s.pivotOffset[1] * sy[i];
        }
    }
    L.sx = simd::Load(sx);
    L.sy = simd::Load(sy);
    L.px = simd::Load(px);
    L.py = simd::Load(py);
}

void SizeLimits(const ParticleGeometryParams& p, Lanes& L)
{
    const float4 zero(0.0f);
    // The floor keeps the division by S defined for a particle of size 0, whose half extents still
    // come out as 0.
    const float4 S = simd::Max(simd::Max(L.sx, L.sy), float4(1e-6f));
    const float4 lower = float4(p.sizeLimits[2]) + float4(p.sizeLimits[0]) * L.d;
    const float4 upper = float4(p.sizeLimits[3]) + float4(p.sizeLimits[1]) * L.d;
    // A negative lower bound makes the quad vanish, whereas a negative upper bound in the next
    // step means no upper limit.
    const float4 h = simd::Select(simd::CompareGreaterEqual(lower, zero), simd::Max(S, lower) * float4(0.5f), zero);
    const float4 limited = simd::Select(simd::CompareGreaterEqual(upper, zero), simd::Min(h, upper * float4(0.5f)), h);
    const float4 f = limited / S;
    // From an age of 100 percent the mask clears both extents. The quad shrinks to a point but is
    // still written, so the vertex count does not depend on which particles have died.
    const float4 alive = simd::CompareLess(L.age, float4(100.0f));
    L.hw = simd::And(alive, L.sx * f);
    L.hh = simd::And(alive, L.sy * f);
}

// Decides the mirroring from the particle's seed, so it stays the same from frame to frame as long
// as the seed and the flip settings do.
void Flips(const BillboardInput& in, const JobConstants& c, Lanes& L)
{
    // The identity order is set first because the sheet path reads perm even when flips are off.
    for (int i = 0; i < 4; ++i)
        std::memcpy(L.perm[i], kPermutations[0], sizeof(L.perm[i]));
    if (!c.flips)
        return;
    const UVModule& uv = in.modules->uv;
    alignas(16) float ru[4], rv[4];
    simd::Store(ru, ParticleRandom::Value4(L.seed, 693089735u));
    simd::Store(rv, ParticleRandom::Value4(L.seed, 13945730u));
    for (int i = 0; i < 4; ++i)
    {
        // With flipU 0.3 and a random value of 0.2 bit 0 is set; with flipV 0.1 and 0.6 bit 1 is
        // not, so k is 1 and only U is mirrored.
        const int k = (uv.flipU > ru[i] ? 1 : 0) + (uv.flipV > rv[i] ? 2 : 0);
        std::memcpy(L.perm[i], kPermutations[k], sizeof(L.perm[i]));
    }
}

// Finds the tile of a frame, counting rows from the top although V grows upwards. With 4 by 2
// tiles and F = 5.6, the frame is 5, the row 1 and the column 1, so U runs from 0.25 to 0.5 and V
// from 0 to 0.5. Nothing wraps here: a frame past the last tile lands in a row below 0.
void GridCorners(const JobConstants& c, float F, int frame, float invX, float invY, float out[4][2])
{
    const int row = static_cast<int>(std::floor(F / float(c.tilesX)));
    const int column = frame - c.tilesX * row;
    const float u0 = float(column) * invX, u1 = u0 + invX;
    const float vb = 1.0f - invY - float(row) * invY, vt = vb + invY;
    const float corners[4][2] = {{u0, vt}, {u1, vt}, {u1, vb}, {u0, vb}};
    std::memcpy(out, corners, sizeof(corners));
}

// Puts the sprite's rectangle in the same corner order as uvDefault, so that one set of flip
// permutations serves both.
void SpriteCorners(const SpriteRecord& s, float out[4][2])
{
    const float corners[4][2] = {{s.uvMin[0], s.uvMax[1]}, {s.uvMax[0], s.uvMax[1]}, {s.uvMax[0], s.uvMin[1]}, {s.uvMin[0], s.uvMin[1]}};
    std::memcpy(out, corners, sizeof(corners));
}

// Fills both coordinate sets with the full texture first. A channel outside the mask, or sprite
// mode with an empty sprite list, therefore keeps valid defaults.
void ComputeSheetCornerUVs(const BillboardInput& in, const JobConstants& c, Lanes& L)
{
    for (int i = 0; i < 4; ++i)
    {
        std::memcpy(L.uv[i], c.uvDefault, sizeof(c.uvDefault));
        std::memcpy(L.uvNext[i], c.uvDefault, sizeof(c.uvDefault));
    }
    if (!c.sheetValues)
        return;
    const ParticleGeometryParams& p = *in.params;
    alignas(16) float F[4];
    simd::Store(F, float4(p.frameCount) * L.sheet);
    for (int i = 0; i < 4; ++i)
    {
        const int g = static_cast<int>(std::floor(F[i]));
        const bool sprites = c.spriteMode && c.spriteCount > 0;
        if ((c.channelMask & 1u) != 0)
        {
            if (sprites)
                SpriteCorners(c.sprites[SpriteIndex(c, F[i])], L.uv[i]);
            else if (!c.spriteMode)
                GridCorners(c, F[i], g, p.inverseTilesX, p.inverseTilesY, L.uv[i]);
        }
        // The second set is worked out only for custom streams, as the standard vertex has one
        // coordinate pair.
        if ((c.channelMask & 2u) != 0 && c.custom)
        {
            if (sprites)
            {
                // After the last sprite comes the first: with 4 sprites and a position of 3.2, g
                // is 3 and next is 0.
                const int next = g + 1 >= c.spriteCount ? 0 : std::max(g + 1, 0);
                SpriteCorners(c.sprites[next], L.uvNext[i]);
            }
            else if (!c.spriteMode)
                GridCorners(c, F[i] + 1.0f, g + 1, p.inverseTilesX, p.inverseTilesY, L.uvNext[i]);
        }
    }
}

// ---- corners

// Offsets of the four corners along the rotated axes.
void QuadCorners(const Lanes& L, const V3& right, const V3& up, const V3& forward, V3 corner[4])
{
    const float4 left = L.px - L.hw, rightX = L.px + L.hw, top = L.py + L.hh, bottom = L.py - L.hh;
    const V3 depth = forward * L.pz;
    corner[0] = right * left + up * top + depth;
    corner[1] = right * rightX + up * top + depth;
    corner[2] = right * rightX + up * bottom + depth;
    corner[3] = right * left + up * bottom + depth;
}

// Builds right, up and forward axes, turns them by the particle's rotation and spans the quad on
// them.
template<int AlignKind, bool Rot3D>
void BillboardCorners(const BillboardInput& in, const JobConstants& c, Lanes& L)
{
    const Vector3f& s = in.params->particleScale;
    V3 right, up, forward;
    if (AlignKind == kAligned)
    {
        // These columns already carry the particle scale, so the aligned case skips the scaling
        // done below.
        right = Splat3(c.X[0]);
        up = Splat3(c.X[1]);
        forward = Splat3(c.X[2]);
    }
    else
    {
        if (AlignKind == kFacing)
        {
            forward = NormalizeOr(L.P - Splat3(c.cameraPosition), Splat3(Vector3f(0, 0, 1)));
            // The cross product vanishes when the particle lies straight along the camera's up
            // axis, and the fallback then supplies an axis.
            right = NormalizeOr(Cross(Splat3(c.cameraUp), forward), Splat3(Vector3f(1, 0, 0)));
        }
        else
        {
            forward = NormalizeOr(Multiply3x3(in.params->positionMatrix, L.u), Splat3(Vector3f(0, 0, 1)));
            // A horizontal vector at right angles to forward. It is zero when the motion is along
            // Z; the fallback X axis then gives up = (0, 1, 0) for forward (0, 0, 1).
            right = NormalizeOr(V3{float4(0.0f) - forward.y, forward.x, float4(0.0f)}, Splat3(Vector3f(1, 0, 0)));
        }
        up = Cross(forward, right);
        // Scaled only after the cross product, which needs the unscaled directions to give a unit
        // up axis.
        right = right * float4(s.x);
        up = up * float4(s.y);
        forward = forward * float4(s.z);
    }
    V3 r2, u2, f2;
    if (Rot3D)
    {
        float4 sx, cx, sy, cy, sz, cz;
        ParticleSinCos(L.rx, sx, cx);
        ParticleSinCos(L.ry, sy, cy);
        ParticleSinCos(L.rz, sz, cz);
        // With rx and ry at 0 these sums reduce to the flat case below: r2 = right * cz - up * sz
        // and u2 = right * sz + up * cz.
        r2 = right * (cy * cz - sx * sy * sz) + up * (float4(0.0f) - cx * sz) + forward * (sy * cz + cy * sx * sz);
        u2 = right * (cy * sz + sx * sy * cz) + up * (cx * cz) + forward * (sy * sz - cy * sx * cz);
        f2 = right * (float4(0.0f) - cx * sy) + up * sx + forward * (cx * cy);
    }
    else
    {
        float4 st = c.zeroSine, ct = c.zeroCosine;
        // The sine and cosine are skipped only when all four angles are exactly 0.
        if (simd::MoveMask(simd::CompareEqual(L.rz, float4(0.0f))) != 0xF)
            ParticleSinCos(L.rz, st, ct);
        r2 = right * ct - up * st;
        u2 = right * st + up * ct;
        f2 = forward;
    }
    QuadCorners(L, r2, u2, f2, L.corner);
    // Kept before the position is added: the normals need offsets from the particle, not places in
    // space.
    L.e0 = L.corner[0];
    L.e1 = L.corner[1];
    for (V3& k : L.corner)
        k += L.P;
}

// Draws a streak from the particle back along its motion relative to the camera. Head, tail and
// sideways direction are found in camera space and carried back to render space at the end.
// SizeLimits reaches only the width, through hw; the length uses sy directly.
template<bool General>
void StretchedCorners(const BillboardInput& in, const JobConstants& c, Lanes& L)
{
    const ParticleGeometryParams& p = *in.params;
    const ParticleRendererSnapshot& snap = *in.snapshot;
    const float sx = p.particleScale.x;
    const V3 v = Multiply3x3(p.particleToCamera, L.u) - Splat3(p.cameraVelocity) * float4(snap.cameraVelocityScale * sx);
    const float4 v2 = Dot(v, v);
    const float4 tiny = simd::CompareLessEqual(v2, float4(1e-30f));
    // The inverse speed, forced to 0 for a particle that hardly moves, so the terms that divide by
    // speed drop out and the tail falls back onto the head.
    const float4 inv = simd::AndNot(tiny, simd::ReciprocalSqrtEstimate(simd::Select(tiny, float4(1.0f), v2)) * float4(1.0019569f));
    V3 head = MultiplyPoint(c.renderToCamera, L.P);
    if (General)
        head += v * (float4(2.0f * snap.pivot.y) * L.sy * inv);
    // A factor on v, so the size term is divided by the speed to become a distance. With speed 5,
    // velocityScale 0.1, lengthScale 2, sy 1 and scale 1 it is 0.1 + 2 / 5 = 0.5, and the tail
    // lies 2.5 behind: 0.1 * 5 from the speed plus 2 from the size.
    const float4 length = float4(snap.velocityScale) + float4(snap.lengthScale * sx) * L.sy * inv;
    V3 tail = head - v * length;
    // In camera space the eye is the origin, so this is at right angles to the plane through the
    // eye, head and tail, and its X and Y point across the streak as seen on screen.
    const V3 n = Cross(head, tail);
    const float4 w2 = n.x * n.x + n.y * n.y;
    const float4 wide = simd::CompareGreater(w2, float4(1e-30f));
    // When the streak points straight at the eye there is no sideways direction, and the width
    // becomes 0 instead of dividing by zero.
    const float4 r = simd::And(wide, L.hw * simd::ReciprocalSqrt(simd::Select(wide, w2, float4(1.0f))));
    const float4 sideX = n.x * r, sideY = n.y * r;
    if (General)
    {
        // The side vector is half a width, hence the factor 2: a pivot of 1 shifts the streak by
        // one full width.
        const float4 k(2.0f * snap.pivot.x);
        head.x += k * sideX;
        head.y += k * sideY;
        tail.x += k * sideX;
        tail.y += k * sideY;
    }
    const V3 H = MultiplyPoint(p.inverseCameraMatrix, head);
    const V3 T = MultiplyPoint(p.inverseCameraMatrix, tail);
    const V3 s3 = Splat3(c.X[0]) * sideX + Splat3(c.X[1]) * sideY;
    L.corner[0] = H + s3;
    L.corner[1] = T + s3;
    L.corner[2] = T - s3;
    L.corner[3] = H - s3;
    // Both corners on one side share a normal direction, and the other side gets the opposite one.
    L.e0 = L.e1 = s3;
}

// Lays the quad in the plane of the two parameter axes, using its half diagonals: the corners are
// the centre plus and minus D1 and D2.
template<int Mode, bool General>
void PlaneCorners(const BillboardInput& in, const JobConstants& c, Lanes& L)
{
    const ParticleGeometryParams& p = *in.params;
    float4 st, ct, sp, cp;
    ParticleSinCos(L.rz, st, ct);
    // The extra eighth of a turn points at a corner instead of along an edge. At rz 0 both values
    // are about 0.7071, so D1 is 0.7071 * (hw * A + hh * B) and D2 is 0.7071 * (hh * B - hw * A).
    ParticleSinCos(L.rz + float4(0.7853982f), sp, cp);
    const V3 A = Splat3(p.planeAxisA), B = Splat3(p.planeAxisB);
    const V3 D1 = Combine(c.X, A * (L.hw * cp) + B * (L.hh * sp));
    const V3 D2 = Combine(c.X, B * (L.hh * cp) - A * (L.hw * sp));
    V3 center = L.P;
    if (General)
    {
        V3 w;
        if (Mode == kParticleRenderHorizontal)
            w = V3{L.px, L.pz * ct - L.py * st, L.py * ct + L.pz * st};
        else
            w = V3{L.px * ct + L.py * st, L.py * ct - L.px * st, L.pz};
        center += Combine(c.X, w);
    }
    L.corner[0] = center + D1;
    L.corner[1] = center + D2;
    L.corner[2] = center - D1;
    L.corner[3] = center - D2;
    L.e0 = D1;
    L.e1 = D2;
}

// ---- vertices

struct LaneVectors
{
    alignas(16) float x[4], y[4], z[4];
    void Store(const V3& v)
    {
        simd::Store(x, v.x);
        simd::Store(y, v.y);
        simd::Store(z, v.z);
    }
};

// Copies bytes because a vertex or record position need not be aligned for floats, and answers the
// advanced cursor.
inline uint8_t* Put3(uint8_t* out, float a, float b, float c)
{
    const float v[3] = {a, b, c};
    std::memcpy(out, v, 12);
    return out + 12;
}

// The standard 36-byte vertex (position, normal, colour, coordinates) of
// four particles at once. A particle's four vertices are 36 words, so the
// 36 lane vectors in the order they are written are transposed four at a
// time: afterwards one vector holds four consecutive words of one
// particle, stored whole. The words move as bits, so the bytes are those a
// field-by-field writer puts down.
uint8_t* WriteStandardVertices(const BillboardInput& in, const JobConstants& c, const Lanes& L, const V3& n0, const V3& n1, const V3& n2,
                               const V3& n3, size_t lanes, uint8_t* out)
{
    const uint32_t* colors = in.scratch->colors;
    // Lanes that are not written keep 0, so their colours are not looked up.
    int32_t laneColors[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < lanes; ++i)
        laneColors[i] = int32_t(colors[L.index[i]]);
    const float4 C = simd::AsFloat(int4(laneColors[0], laneColors[1], laneColors[2], laneColors[3]));
    float4 U[4], V[4];
    for (int j = 0; j < 4; ++j)
    {
        if (c.plainUVs)
        {
            U[j] = float4(c.uvDefault[j][0]);
            V[j] = float4(c.uvDefault[j][1]);
        }
        else
        {
            U[j] = float4(L.uv[0][L.perm[0][j]][0], L.uv[1][L.perm[1][j]][0], L.uv[2][L.perm[2][j]][0], L.uv[3][L.perm[3][j]][0]);
            V[j] = float4(L.uv[0][L.perm[0][j]][1], L.uv[1][L.perm[1][j]][1], L.uv[2][L.perm[2][j]][1], L.uv[3][L.perm[3][j]][1]);
        }
    }
    const size_t particleBytes = 4 * 36;
    // Group g holds words 4g to 4g + 3 of each particle, and nine groups of 16 bytes make the 144
    // bytes. Vertices do not line up with groups: group 2 starts at byte 32 with the last word of
    // vertex 0, followed by the position of vertex 1. The vectors come by value because the
    // transpose works in place.
    auto emit = [&](size_t group, float4 a, float4 b, float4 d, float4 e) {
        simd::Transpose(a, b, d, e);
        uint8_t* o = out + 16 * group;
        simd::StoreUnaligned(reinterpret_cast<float*>(o), a);
        // Stores for absent lanes are skipped, as they would land beyond the last quad that has
        // room.
        if (lanes > 1)
            simd::StoreUnaligned(reinterpret_cast<float*>(o + particleBytes), b);
        if (lanes > 2)
            simd::StoreUnaligned(reinterpret_cast<float*>(o + 2 * particleBytes), d);
        if (lanes > 3)
            simd::StoreUnaligned(reinterpret_cast<float*>(o + 3 * particleBytes), e);
    };
    const V3 *P = L.corner;
    emit(0, P[0].x, P[0].y, P[0].z, n0.x);
    emit(1, n0.y, n0.z, C, U[0]);
    emit(2, V[0], P[1].x, P[1].y, P[1].z);
    emit(3, n1.x, n1.y, n1.z, C);
    emit(4, U[1], V[1], P[2].x, P[2].y);
    emit(5, P[2].z, n2.x, n2.y, n2.z);
    emit(6, C, U[2], V[2], P[3].x);
    emit(7, P[3].y, P[3].z, n3.x, n3.y);
    emit(8, n3.z, C, U[3], V[3]);
    return out + lanes * particleBytes;
}

// Answers the end of what it wrote (the cursor stays in a register: a
// reference to it would be reloaded after every byte store).
uint8_t* WriteBillboardVertices(const BillboardInput& in, const JobConstants& c, const Lanes& L, size_t lanes, uint8_t* out)
{
    const ParticleGeometryParams& p = *in.params;
    const float4 b(p.normalBend);
    const V3 o = Splat3(p.normalOffset);
    // The bend pushes each normal from the common offset towards its corner. With a bend of 0, or
    // a quad shrunk to a point, all four equal the offset. The sum is not normalised again.
    const V3 n0 = NormalizeOrZero(L.e0) * b, n1 = NormalizeOrZero(L.e1) * b;
    if (!c.custom)
        return WriteStandardVertices(in, c, L, n0 + o, n1 + o, o - n0, o - n1, lanes, out);
    LaneVectors corner[4], normal[4];
    for (int j = 0; j < 4; ++j)
        corner[j].Store(L.corner[j]);
    normal[0].Store(n0 + o);
    normal[1].Store(n1 + o);
    normal[2].Store(o - n0);
    normal[3].Store(o - n1);
    const uint32_t* colors = in.scratch->colors;
    const ParticleStreamSlots& slots = c.slots;
    LaneVectors velocity;
    velocity.Store(Multiply3x3(p.positionMatrix, L.u));
    LaneVectors centre;
    centre.Store(L.P);
    LaneVectors tangent;
    // Runs from corner 0 to corner 1, and is zero when the two coincide.
    tangent.Store(NormalizeOrZero(L.corner[1] - L.corner[0]));
    const size_t stride = c.stride;
    for (size_t i = 0; i < lanes; ++i)
    {
        // Records are kept per particle, so the lookup uses the particle's index, not its place in
        // the sorted output.
        uint8_t* record = c.records + size_t(L.index[i]) * stride;
        // Slots point into the first record. Their distance from its start is applied to this
        // particle's record, and an absent stream gives null.
        auto slot = [&](int id) { return slots.slots[id] ? record + (slots.slots[id] - c.records) : nullptr; };
        if (uint8_t* s = slot(kParticleStreamCentre))
            Put3(s, centre.x[i], centre.y[i], centre.z[i]);
        if (slots.slots[kParticleStreamVelocity] || slots.slots[kParticleStreamSpeed])
        {
            const float vx = velocity.x[i], vy = velocity.y[i], vz = velocity.z[i];
            if (uint8_t* s = slot(kParticleStreamVelocity))
                Put3(s, vx, vy, vz);
            if (uint8_t* s = slot(kParticleStreamSpeed))
            {
                const float speed = std::sqrt(vx * vx + vy * vy + vz * vz);
                std::memcpy(s, &speed, 4);
            }
        }
        // A quad has no third or fourth coordinates of its own.
        for (int id = kParticleStreamUV2; id <= kParticleStreamUV3; ++id)
            if (uint8_t* s = slot(id))
                std::memset(s, 0, 8);
        const uint32_t color = colors[L.index[i]];
        for (int j = 0; j < 4; ++j)
        {
            // The order in the vertex is position, normal, colour, packed record, tangent; an
            // inactive stream takes no bytes.
            out = Put3(out, corner[j].x[i], corner[j].y[i], corner[j].z[i]);
            if (slots.slots[kParticleStreamNormal])
                out = Put3(out, normal[j].x[i], normal[j].y[i], normal[j].z[i]);
            if (slots.slots[kParticleStreamColor])
            {
                std::memcpy(out, &color, 4);
                out += 4;
            }
            if (stride > 0)
            {
                // One record serves all four corners, so the fields that differ per corner are
                // overwritten before each copy.
                if (uint8_t* s = slot(kParticleStreamUV0))
                    std::memcpy(s, L.uv[i][L.perm[i][j]], 8);
                if (uint8_t* s = slot(kParticleStreamUV1))
                    std::memcpy(s, L.uvNext[i][L.perm[i][j]], 8);
                if (uint8_t* s = slot(kParticleStreamCornerIndex))
                {
                    const float k = float(j);
                    std::memcpy(s, &k, 4);
                }
                // Has to come after this corner's values are in place and before the record is
                // copied out.
                slots.CopyRepeats(record);
                std::memcpy(out, record, stride);
                out += stride;
            }
            if (slots.slots[kParticleStreamTangent])
            {
                out = Put3(out, tangent.x[i], tangent.y[i], tangent.z[i]);
                const float w = -1.0f;
                std::memcpy(out, &w, 4);
                out += 4;
            }
        }
    }
    return out;
}

// One loop for all forms, with mode, alignment, 3D rotation and pivot support fixed at compile
// time. Unless General is set the pivot offsets stay 0.
template<int Mode, int AlignKind, bool Rot3D, bool General>
void Generate(uint8_t* out, const BillboardInput& in)
{
    const ParticleArrays& ps = *in.particles;
    const size_t n = std::min(ps.GetParticleCount(), in.quadCapacity);
    if (n == 0)
        return;
    JobConstants c;
    InitJob(in, Mode, AlignKind, c);
    // Owns the memory behind c.records, so it has to live until the loop ends. Without custom
    // streams it is asked for 0 records.
    ParticleStreamRecordBlock block(c.custom ? std::max<size_t>(c.stride, 1) : 1, c.custom ? ps.GetParticleCount() : 0);
    if (c.custom)
    {
        c.records = block.Data();
        // Runs before the loop because the vertex writer needs the slots and the per-particle
        // values; the loop adds only what depends on the quad.
        FillParticleStreamRecords(in.snapshot->activeStreams, c.records, c.stride, Rot3D, *in.params, ps, *in.scratch, c.slots);
    }
    const ParticleGeometryParams& p = *in.params;
    const float4 d0(p.depthRow[0]), d1(p.depthRow[1]), d2(p.depthRow[2]), d3(p.depthRow[3]);
    const bool velocity = c.custom || Mode == kParticleRenderStretched || (Mode == kParticleRenderBillboard && AlignKind == kVelocity);
    Lanes L;
    for (size_t first = 0; first < n; first += 4)
    {
        Gather<Rot3D>(in, c, first, velocity, L);
        L.P = MultiplyPoint(p.positionMatrix, L.p);
        // Depth comes from the stored position p, not from the transformed P.
        L.d = d0 * L.p.x + d1 * L.p.y + d2 * L.p.z + d3;
        PivotsAndSprites<General>(in, c, Mode, L);
        SizeLimits(p, L);
        if (!c.plainUVs)
        {
            Flips(in, c, L);
            ComputeSheetCornerUVs(in, c, L);
        }
        if (Mode == kParticleRenderBillboard)
            BillboardCorners<AlignKind, Rot3D>(in, c, L);
        else if (Mode == kParticleRenderStretched)
            StretchedCorners<General>(in, c, L);
        else
            PlaneCorners<Mode, General>(in, c, L);
        // Limited by the room for quads, not by the particle count: with room for 6 and 10
        // particles the second group writes 2 quads, while 5 particles with room for 8 write the
        // whole second group, spare slots included.
        out = WriteBillboardVertices(in, c, L, std::min<size_t>(4, in.quadCapacity - first), out);
    }
}
} // namespace

// Computes the cosine from the distance to the nearest whole turn, and the sine as the cosine a
// quarter turn earlier. For a quarter turn t is 0.25, x is 0 and the cosine is 0; the sine sees t
// = 0 and x = 0.25, where the polynomial gives about 1.
void ParticleSinCos(const float4& angle, float4& sine, float4& cosine)
{
    auto cosOfTurns = [](const float4& t) {
        // Adding and subtracting 2^23 rounds to a whole number, since floats of that size have no
        // fraction bits. The sign must follow t, or the sum would drop below 2^23, where halves
        // still exist. The two operations must not be simplified away.
        const float4 magic = simd::Select(simd::CompareLess(t, float4(0.0f)), float4(-8388608.0f), float4(8388608.0f));
        const float4 k = (t + magic) - magic;
        const float4 x = float4(0.25f) - simd::Abs(t - k);
        const float4 x2 = x * x;
        return x * (float4(6.283185f) + x2 * (float4(-41.34166f) + x2 * (float4(81.60182f) + x2 * (float4(-76.56862f) + x2 * float4(39.657032f)))));
    };
    const float4 t = angle * float4(0.15915494f);
    cosine = cosOfTurns(t);
    sine = cosOfTurns(t - float4(0.25f));
}

void GenerateAlignedQuads(uint8_t* v, const BillboardInput& in) { Generate<kParticleRenderBillboard, kAligned, false, true>(v, in); }
void GenerateFacingQuads(uint8_t* v, const BillboardInput& in) { Generate<kParticleRenderBillboard, kFacing, false, true>(v, in); }
void GenerateVelocityQuads(uint8_t* v, const BillboardInput& in) { Generate<kParticleRenderBillboard, kVelocity, false, true>(v, in); }
void GenerateAlignedQuads3D(uint8_t* v, const BillboardInput& in) { Generate<kParticleRenderBillboard, kAligned, true, true>(v, in); }
void GenerateFacingQuads3D(uint8_t* v, const BillboardInput& in) { Generate<kParticleRenderBillboard, kFacing, true, true>(v, in); }
void GenerateVelocityQuads3D(uint8_t* v, const BillboardInput& in) { Generate<kParticleRenderBillboard, kVelocity, true, true>(v, in); }
// The stretched and plane modes ignore the alignment and 3D rotation arguments when building
// corners, so one instantiation of each is enough.
void GenerateStretchedQuads(uint8_t* v, const BillboardInput& in) { Generate<kParticleRenderStretched, kAligned, false, true>(v, in); }
void GenerateHorizontalQuads(uint8_t* v, const BillboardInput& in) { Generate<kParticleRenderHorizontal, kAligned, false, true>(v, in); }
void GenerateVerticalQuads(uint8_t* v, const BillboardInput& in) { Generate<kParticleRenderVertical, kAligned, false, true>(v, in); }
// The Plain forms leave out both the renderer's and the sprites' pivots, so they fit only when
// ChooseBillboardGenerator finds neither in use.
void GenerateAlignedQuadsPlain(uint8_t* v, const BillboardInput& in) { Generate<kParticleRenderBillboard, kAligned, false, false>(v, in); }
void GenerateFacingQuadsPlain(uint8_t* v, const BillboardInput& in) { Generate<kParticleRenderBillboard, kFacing, false, false>(v, in); }
void GenerateVelocityQuadsPlain(uint8_t* v, const BillboardInput& in) { Generate<kParticleRenderBillboard, kVelocity, false, false>(v, in); }
void GenerateAlignedQuads3DPlain(uint8_t* v, const BillboardInput& in) { Generate<kParticleRenderBillboard, kAligned, true, false>(v, in); }
void GenerateFacingQuads3DPlain(uint8_t* v, const BillboardInput& in) { Generate<kParticleRenderBillboard, kFacing, true, false>(v, in); }
void GenerateVelocityQuads3DPlain(uint8_t* v, const BillboardInput& in) { Generate<kParticleRenderBillboard, kVelocity, true, false>(v, in); }
void GenerateStretchedQuadsPlain(uint8_t* v, const BillboardInput& in) { Generate<kParticleRenderStretched, kAligned, false, false>(v, in); }
// The two plane modes differ only in the axes the parameters carry.
void GenerateHorizontalQuadsPlain(uint8_t* v, const BillboardInput& in) { Generate<kParticleRenderHorizontal, kAligned, false, false>(v, in); }
// Sharing works because the plane mode is tested only in the pivot branch, which the Plain form
// does not have. Code that depends on the mode outside that branch would need its own
// instantiation here.
void GenerateVerticalQuadsPlain(uint8_t* v, const BillboardInput& in) { GenerateHorizontalQuadsPlain(v, in); }

BillboardGenerator ChooseBillboardGenerator(const ParticleRendererSnapshot& s, const ParticleModuleSet& modules, const ParticleArrays& ps)
{
    // Sprite mode needs the general form because sprite pivots are added only there. The pivot is
    // compared by squared length, so one shorter than about 0.003 counts as none.
    const bool general = Dot(s.pivot, s.pivot) > 1e-5f || ps.has3DSize || (modules.uv.enabled && modules.uv.mode == 1);
    switch (s.renderMode)
    {
    case kParticleRenderStretched: return general ? &GenerateStretchedQuads : &GenerateStretchedQuadsPlain;
    case kParticleRenderHorizontal: return general ? &GenerateHorizontalQuads : &GenerateHorizontalQuadsPlain;
    case kParticleRenderVertical: return general ? &GenerateVerticalQuads : &GenerateVerticalQuadsPlain;
    default: break;
    }
    const bool rot3D = ps.has3DRotation;
    // Indexed by general, 3D rotation and alignment, in the order aligned, facing, velocity; it
    // has to match the index computed below.
    static const BillboardGenerator kTable[2][2][3] = {
        {{&GenerateAlignedQuadsPlain, &GenerateFacingQuadsPlain, &GenerateVelocityQuadsPlain},
         {&GenerateAlignedQuads3DPlain, &GenerateFacingQuads3DPlain, &GenerateVelocityQuads3DPlain}},
        {{&GenerateAlignedQuads, &GenerateFacingQuads, &GenerateVelocityQuads},
         {&GenerateAlignedQuads3D, &GenerateFacingQuads3D, &GenerateVelocityQuads3D}}};
    // Any alignment other than facing and velocity goes to the aligned form, where BuildAxes tells
    // world, local and camera axes apart.
    const int align = s.renderAlignment == kParticleAlignFacing ? 1 : s.renderAlignment == kParticleAlignVelocity ? 2 : 0;
    return kTable[general ? 1 : 0][rot3D ? 1 : 0][align];
}

// The input only borrows the job's data, which must stay alive and unchanged during the call. The
// buffer needs room for quadCapacity quads of four vertices in the active layout.
void GenerateBillboardGeometry(const ParticleGeometryJobData& job, const ParticleGeometryScratch& scratch, uint8_t* vertices,
                               size_t quadCapacity)
{
    BillboardInput in = {&job.params, &job.snapshot, job.modules, job.particles, &scratch, quadCapacity};
    ChooseBillboardGenerator(job.snapshot, *job.modules, *job.particles)(vertices, in);
}
