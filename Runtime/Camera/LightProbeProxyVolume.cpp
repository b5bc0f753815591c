/*
 * Samples the light probes on a 3D grid inside a box and keeps the results in volume textures for
 * renderers to read. UpdateLightProbeProxyVolumes gathers the renderers below each registered
 * volume; the manager then refits the box, picks the grid resolution and, when a refill is due,
 * sizes the textures, fills them in parallel jobs and applies them, in that order. A volume has
 * two sets of textures, and a fill switches to the other set. Its position in the manager's list
 * also indexes the render data, and GetProxyVolumeIndex hands that number to renderers. Components
 * own the volumes, while the manager holds bare pointers to them.
 */
#include "Runtime/Camera/LightProbeProxyVolume.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/LightProbeLookup.h"
#include "Runtime/Camera/LightingSnapshot.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Upper limit per axis, so a grid holds at most 32 * 32 * 32 = 32768 points.
const int kMaxLPPVResolution = 32;
const int kPointsPerBatch = 64;
// Modes passed to GetInterpolatedProbeSH: this one fills the combined textures, the next one the
// realtime textures.
const int kModeBakedAndRealtime = 6;
const int kModeRealtime = 4;

// Infinity on all three axes marks a custom size that has yet to be computed. One or two infinite
// axes do not count as unset.
bool IsUnsetSize(const Vector3f& size)
{
    const float inf = std::numeric_limits<float>::infinity();
    return size.x == inf && size.y == inf && size.z == inf;
}

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// Widens lo and hi to include p. Callers start with lo at +infinity and hi at -infinity, so that
// the first point sets both.
void Grow(Vector3f& lo, Vector3f& hi, const Vector3f& p)
{
    lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
}

// Grows lo and hi by the box's eight corners after the transform, which keeps the result enclosing
// under rotation. The bits of i choose the signs: i = 5 is +x, -y, +z.
void CornersThrough(const Matrix4x4f& m, const AABB& box, Vector3f& lo, Vector3f& hi)
{
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f corner(box.m_Center.x + ((i & 1) ? box.m_Extent.x : -box.m_Extent.x),
                              box.m_Center.y + ((i & 2) ? box.m_Extent.y : -box.m_Extent.y),
                              box.m_Center.z + ((i & 4) ? box.m_Extent.z : -box.m_Extent.z));
        Grow(lo, hi, m.MultiplyPoint3(corner));
    }
}

// Leaves out renderers whose world bounds are practically a point, with a half-diagonal below
// about 0.00035, so that they do not stretch the box.
bool Contributes(const LPPVContributor& c)
{
    return SqrMagnitude(c.worldBounds.m_Extent) > 1.1920929e-7f;
}

// Mode 0's box: the contributors' local boxes in the volume's local space.
bool LocalContributorBox(const LightProbeProxyVolume& volume, Vector3f& lo, Vector3f& hi)
{
    const float inf = std::numeric_limits<float>::infinity();
    lo = Vector3f(inf, inf, inf);
    hi = Vector3f(-inf, -inf, -inf);
    const Transform* transform = volume.transform;
    const Matrix4x4f worldToLocal = transform ? transform->GetWorldToLocalMatrix() : Identity();
    bool any = false;
    for (const LPPVContributor& c : volume.contributors)
    {
        if (!Contributes(c))
            continue;
        // Each local box goes through world space into the volume's space in one matrix.
        // Transforming the already axis-aligned world bounds instead would give a looser box under
        // rotation.
        CornersThrough(worldToLocal * c.localToWorld, c.localBounds, lo, hi);
        any = true;
    }
    // On false, lo and hi are still the inverted infinities, so the caller has to replace them.
    return any;
}

Vector3f Position(const LightProbeProxyVolume& volume)
{
    const Transform* transform = volume.transform;
    return transform ? transform->GetPosition() : Vector3f(0, 0, 0);
}

const int kAwakeFromCode = 4;
const int kHideFlagsHiddenNotSaved = 61;

// Destroys the texture and resets the whole record. The empty texel array left behind is what
// UpdateVolume and FillVolumeSH read as "no realtime data".
void ReleaseTexels(LPPVTexels& t)
{
    if (Texture3D* texture = t.texture)
        DestroyObject(texture);
    t = LPPVTexels();
}

// Returns a texture ready for use or null; one that fails to initialise is destroyed here, so the
// caller has nothing to clean up.
Texture3D* CreateVolumeTexture(int w, int h, int d, const char* name)
{
    Texture3D* texture = CreateTexture3DObject(kAwakeFromCode, kMemTexture);
    if (texture == nullptr)
        return nullptr;
    texture->SetHideFlags(kHideFlagsHiddenNotSaved);
    texture->SetName(name);
    if (!texture->InitTexture(w, h, d, kTexFormatARGBFloat, false))
    {
        DestroyObject(texture);
        return nullptr;
    }
    // Bilinear filtering blends neighbouring samples, and clamping keeps lookups at one edge from
    // blending with the opposite edge.
    texture->SetFilterMode(kTexFilterBilinear);
    texture->SetAnisoLevel(0);
    texture->SetWrapMode(kTexWrapClamp);
    return texture;
}

void ResizeTexels(LPPVTexels& t, int w, int h, int d, const char* name)
{
    ReleaseTexels(t);
    t.width = w;
    t.height = h;
    t.depth = d;
    // The texel array is made even if the texture cannot be. A fill then still has memory to write
    // to, ApplyTexels returns early and TextureIdOr yields its fallback.
    t.texels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(d), Vector4f(0, 0, 0, 0));
    t.texture = CreateVolumeTexture(w, h, d, name);
}

void ApplyTexels(LPPVTexels& t)
{
    Texture3D* texture = t.texture;
    const size_t bytes = t.texels.size() * sizeof(Vector4f);
    // The copy needs a destination at least as large as the texel array. A released record has a
    // null texture and leaves here too.
    if (texture == nullptr || texture->GetData() == nullptr || texture->GetDataSize() < bytes)
        return;
    std::memcpy(texture->GetData(), t.texels.data(), bytes);
    texture->Apply(false);
}

int32_t TextureIdOr(const LPPVTexels& t, int32_t fallback)
{
    const Texture3D* texture = t.texture;
    return texture ? texture->GetTextureID().m_ID : fallback;
}

// Writes one grid point into four blocks of X texels lying side by side along the row: one for
// each colour channel, then occlusion. With X = 8 and x = 3 the texels are 3, 11, 19 and 27 of the
// row. The width therefore has to be 4 * X, or blocks would run into the next row.
void WritePoint(LPPVTexels& t, int x, int y, int z, int X, const Vector4f packed[3], const Vector4f& occlusion)
{
    const size_t row = (static_cast<size_t>(z) * static_cast<size_t>(t.height) + static_cast<size_t>(y)) *
                       static_cast<size_t>(t.width);
    for (int c = 0; c < 3; ++c)
        t.texels[row + static_cast<size_t>(c * X + x)] = packed[c];
    t.texels[row + static_cast<size_t>(3 * X + x)] = occlusion;
}
} // namespace

LightProbeProxyVolume::LightProbeProxyVolume()
{
    const float inf = std::numeric_limits<float>::infinity();
    // The infinite size makes the first UpdateVolumeBox in custom mode compute a box from the
    // contributors.
    customBoxSize = Vector3f(inf, inf, inf);
    box = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
}

// Maps the space in which box is expressed to world space. An automatic world box is already
// there, hence the identity. A custom box is stored centred on zero, so its origin has to be
// applied first, before the transform.
Matrix4x4f LightProbeProxyVolume::GetVolumeToWorld() const
{
    if (boundingBoxMode == kLPPVBoxAutomaticWorld)
        return Identity();
    const Transform* t = transform;
    Matrix4x4f m = t ? t->GetLocalToWorldMatrix() : Identity();
    if (boundingBoxMode == kLPPVBoxCustom)
    {
        Matrix4x4f t;
        t.SetTranslate(customBoxOrigin);
        m = m * t;
    }
    return m;
}

// Inverse of GetVolumeToWorld: the custom origin is taken off last, after the transform has
// brought the point into local space.
Matrix4x4f LightProbeProxyVolume::GetWorldToVolume() const
{
    if (boundingBoxMode == kLPPVBoxAutomaticWorld)
        return Identity();
    const Transform* t = transform;
    Matrix4x4f m = t ? t->GetWorldToLocalMatrix() : Identity();
    if (boundingBoxMode == kLPPVBoxCustom)
    {
        Matrix4x4f t;
        t.SetTranslate(-customBoxOrigin);
        m = t * m;
    }
    return m;
}

// Widens the box, unless probePositionMode is set, so that the outermost texel centres land
// exactly on its faces. With extent 3 and r = 4 the extent becomes 4 and the texels are 2 apart,
// putting the centres at -3, -1, 1 and 3. An axis with a single texel keeps its extent, as r - 1
// would be zero.
AABB LightProbeProxyVolume::GetSamplingBox() const
{
    AABB sampling = box;
    if (!probePositionMode)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            const int r = resolution[axis];
            if (r > 1)
                sampling.m_Extent[axis] *= static_cast<float>(r) / static_cast<float>(r - 1);
        }
    }
    return sampling;
}

// Rounds size times density to the nearest power of two, ties going up. Size 10 at density 1 gives
// n = 10, between 8 and 16, and returns 8; n = 12 is equally far from both and returns 16. Results
// below 2 become 1.
int ComputeAutomaticLPPVResolution(float size, float density)
{
    const float d = std::clamp(density, 0.01f, 1.0f);
    // Sizes from damaged data (infinite, not a number, past an int) count
    // as the largest grid the search below reaches; negative ones as none.
    const float scaled = size * d + 0.5f;
    // Written as a negated comparison so that NaN also lands on 0. The upper bound keeps the cast
    // to int in range.
    const int n = !(scaled > 0.0f) ? 0 : scaled >= 1073741824.0f ? (1 << 30) : static_cast<int>(scaled);
    int p = 1;
    // The second condition stops p at 2^30, since one more shift would overflow a signed int.
    while (p < n && p < (1 << 30))
        p <<= 1;
    const int half = p / 2;
    const int result = (n - half < p - n) ? half : p;
    return result < 2 ? 1 : result;
}

// Recomputes the box for the current mode and marks an automatically refreshed volume dirty when
// its world bounds have changed. It reads the contributors, so they have to be gathered first, and
// UpdateVolumeResolution relies on the box it leaves.
void UpdateVolumeBox(LightProbeProxyVolume& volume)
{
    // Runs once for an unset size: the result overwrites the infinities, so the box then stays
    // fixed although contributors move. ApplySettings copies the component's size back in and can
    // start the computation again.
    if (volume.boundingBoxMode == kLPPVBoxCustom && IsUnsetSize(volume.customBoxSize))
    {
        Vector3f lo, hi;
        if (!LocalContributorBox(volume, lo, hi))
        {
            lo = Vector3f(-0.5f, -0.5f, -0.5f);
            hi = Vector3f(0.5f, 0.5f, 0.5f);
        }
        volume.customBoxSize = hi - lo;
        volume.customBoxOrigin = (lo + hi) * 0.5f;
    }

    if (volume.boundingBoxMode == kLPPVBoxCustom)
    {
        // Centred on zero because GetVolumeToWorld adds customBoxOrigin; using the origin here as
        // well would shift the box twice.
        volume.box = AABB(Vector3f(0, 0, 0), volume.customBoxSize * 0.5f);
    }
    else if (volume.boundingBoxMode == kLPPVBoxAutomaticWorld)
    {
        const float inf = std::numeric_limits<float>::infinity();
        Vector3f lo(inf, inf, inf), hi(-inf, -inf, -inf);
        bool any = false;
        for (const LPPVContributor& c : volume.contributors)
        {
            if (!Contributes(c))
                continue;
            Grow(lo, hi, c.worldBounds.GetMin());
            Grow(lo, hi, c.worldBounds.GetMax());
            any = true;
        }
        // Without contributors the box is a unit cube around the volume's position, given in world
        // space like the rest of this mode.
        if (!any)
        {
            const Vector3f p = Position(volume);
            lo = p - Vector3f(0.5f, 0.5f, 0.5f);
            hi = p + Vector3f(0.5f, 0.5f, 0.5f);
        }
        volume.box = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
    }
    else
    {
        Vector3f lo, hi;
        if (!LocalContributorBox(volume, lo, hi))
        {
            lo = Vector3f(-0.5f, -0.5f, -0.5f);
            hi = Vector3f(0.5f, 0.5f, 0.5f);
        }
        volume.box = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
    }

    const float inf = std::numeric_limits<float>::infinity();
    Vector3f lo(inf, inf, inf), hi(-inf, -inf, -inf);
    // Comparing in world space catches a moved transform even when the box itself is unchanged in
    // local space.
    CornersThrough(volume.GetVolumeToWorld(), volume.box, lo, hi);
    const float world[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
    bool changed = false;
    for (int i = 0; i < 6; ++i)
        changed = changed || world[i] != volume.lastWorldBox[i];
    if (changed && volume.refreshMode == kLPPVRefreshAutomatic)
        volume.dirty = true;
    // Stored in every refresh mode, so that a later comparison is against the latest bounds and
    // not an old position.
    std::copy(world, world + 6, volume.lastWorldBox);
}

void UpdateVolumeResolution(LightProbeProxyVolume& volume)
{
    // Full size in world units is what the density applies to. Local and custom boxes are scaled
    // by the transform's own scale, with fabs because a mirrored axis still has a positive length;
    // a world box is already in world units. An extent of 5 with scale 2 and density 0.5 gives 20
    // * 0.5 = 10, hence 8 texels.
    Vector3f size = volume.box.m_Extent * 2.0f;
    const Transform* transform = volume.transform;
    if (volume.boundingBoxMode != kLPPVBoxAutomaticWorld && transform)
    {
        const Vector3f scale = transform->GetLocalScale();
        size = Vector3f(size.x * std::fabs(scale.x), size.y * std::fabs(scale.y), size.z * std::fabs(scale.z));
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        int result;
        if (volume.resolutionMode == kLPPVResolutionCustom)
            result = volume.customResolution[axis] < 2 ? 1 : volume.customResolution[axis];
        else
            result = ComputeAutomaticLPPVResolution(size[axis], volume.probeDensity);
        // The stored value is capped: a grid past the cap compares capped,
        // or an automatic volume would refill every frame.
        result = std::min(result, kMaxLPPVResolution);
        if (volume.refreshMode == kLPPVRefreshAutomatic && result != volume.resolution[axis])
            volume.dirty = true;
        volume.resolution[axis] = result;
    }
}

// Brings the textures to the current resolution, recreating a pair when either buffer differs so
// that both buffers keep the same size. Recreated texels start at zero, so a fill has to follow.
// Realtime textures exist only while they are wanted.
void UpdateVolumeTextures(LightProbeProxyVolume& volume, bool realtimeWanted)
{
    const int w = 4 * volume.resolution[0], h = volume.resolution[1], d = volume.resolution[2];
    if (!volume.combined[0].Matches(w, h, d) || !volume.combined[1].Matches(w, h, d))
    {
        ResizeTexels(volume.combined[0], w, h, d, "LPPV_CombinedSHCoefficients");
        ResizeTexels(volume.combined[1], w, h, d, "LPPV_CombinedSHCoefficients");
    }
    if (!realtimeWanted)
    {
        ReleaseTexels(volume.realtime[0]);
        ReleaseTexels(volume.realtime[1]);
    }
    else if (!volume.realtime[0].Matches(w, h, d) || !volume.realtime[1].Matches(w, h, d))
    {
        ResizeTexels(volume.realtime[0], w, h, d, "LPPV_RealtimeSHCoefficients");
        ResizeTexels(volume.realtime[1], w, h, d, "LPPV_RealtimeSHCoefficients");
    }
}

// Applies the buffer FillVolumeSH has just written. It has to run after that call, which both
// switches currentBuffer and waits for the jobs.
void ApplyVolumeTextures(LightProbeProxyVolume& volume)
{
    ApplyTexels(volume.combined[volume.currentBuffer]);
    ApplyTexels(volume.realtime[volume.currentBuffer]);
}

void ReleaseVolumeTextures(LightProbeProxyVolume& volume)
{
    for (int i = 0; i < 2; ++i)
    {
        ReleaseTexels(volume.combined[i]);
        ReleaseTexels(volume.realtime[i]);
    }
}

// Packs one colour channel into a texel: the three linear coefficients and the constant, from
// which coefficient 6 is subtracted. The other second-order coefficients are not stored. With s0 =
// 1, s1 = 0.1, s2 = 0.2, s3 = 0.3 and s6 = 0.25 the texel is (0.3, 0.1, 0.2, 0.75), or (0.75, 0.3,
// 0.1, 0.2) without the float format.
Vector4f PackSHForTexture(const SphericalHarmonicsL2& sh, int channel, bool floatFormatSupported)
{
    const float s0 = sh.GetCoefficient(channel, 0), s1 = sh.GetCoefficient(channel, 1);
    const float s2 = sh.GetCoefficient(channel, 2), s3 = sh.GetCoefficient(channel, 3);
    const float s6 = sh.GetCoefficient(channel, 6);
    if (floatFormatSupported)
        return Vector4f(s3, s1, s2, s0 - s6);
    return Vector4f(s0 - s6, s3, s1, s2);
}

// Lists the grid's world positions with x running fastest, then y, then z. FillVolumeBatch
// recovers the coordinates from the list index alone, so the two orders have to agree.
void GetVolumeSamplePoints(const LightProbeProxyVolume& volume, std::vector<Vector3f>& out)
{
    const AABB sampling = volume.GetSamplingBox();
    const Vector3f lo = sampling.GetMin();
    const bool toWorld = volume.boundingBoxMode != kLPPVBoxAutomaticWorld;
    const Matrix4x4f volumeToWorld = volume.GetVolumeToWorld();
    const int X = volume.resolution[0], Y = volume.resolution[1], Z = volume.resolution[2];
    out.clear();
    out.reserve(static_cast<size_t>(X) * static_cast<size_t>(Y) * static_cast<size_t>(Z));
    for (int z = 0; z < Z; ++z)
        for (int y = 0; y < Y; ++y)
            for (int x = 0; x < X; ++x)
            {
                // The half step puts the sample at the texel's centre: with X = 4 the fractions
                // along x are 0.125, 0.375, 0.625 and 0.875.
                const Vector3f local(lo.x + (x + 0.5f) / X * 2.0f * sampling.m_Extent.x,
                                     lo.y + (y + 0.5f) / Y * 2.0f * sampling.m_Extent.y,
                                     lo.z + (z + 0.5f) / Z * 2.0f * sampling.m_Extent.z);
                out.push_back(toWorld ? volumeToWorld.MultiplyPoint3(local) : local);
            }
}

namespace
{
// What every sampling batch reads; each batch writes only its own points' texels.
struct VolumeFillJob
{
    // These pointers are borrowed from FillVolumeSH's caller and locals, and stay valid because it
    // waits for the batches before returning.
    const LightingSnapshot* snapshot;
    const std::vector<Vector3f>* points;
    LPPVTexels* combined;
    // Null when the volume keeps no realtime textures.
    LPPVTexels* realtime;
    int32_t startCell;
    int X, Y;
    bool floatFormatSupported;
};

void FillVolumeBatch(void* userData, unsigned batchIndex)
{
    const VolumeFillJob& job = *static_cast<const VolumeFillJob*>(userData);
    const LightingSnapshot& snapshot = *job.snapshot;
    const int count = static_cast<int>(job.points->size());
    const int first = static_cast<int>(batchIndex) * kPointsPerBatch;
    // The last batch may be short: with 100 points, batch 1 covers 64 to 99.
    const int end = std::min(count, first + kPointsPerBatch);
    const int X = job.X, Y = job.Y;
    // Local to the batch, so parallel batches do not share a search position.
    int32_t cell = job.startCell;
    for (int i = first; i < end; ++i)
    {
        // Undoes the point order: with X = 4 and Y = 2, i = 13 gives x = 1, y = 1, z = 1, as 1 * 8
        // + 1 * 4 + 1 = 13.
        const int x = i % X, y = (i / X) % Y, z = i / (X * Y);
        ProbeSample sample;
        const bool found = InterpolateLightProbes(snapshot, (*job.points)[static_cast<size_t>(i)], cell, sample);
        cell = sample.cell;
        // A point for which no probes are found counts as unoccluded.
        Vector4f occlusion(1, 1, 1, 1);
        if (found)
            occlusion = GetInterpolatedProbeOcclusion(snapshot, sample);
        SphericalHarmonicsL2 sh;
        sh.SetZero();
        GetInterpolatedProbeSH(snapshot, sample, kModeBakedAndRealtime, sh);
        // Rotated by one place just as PackSHForTexture does it, so all four blocks of a row use
        // the same component order.
        const Vector4f occlusionTexel = job.floatFormatSupported
                                            ? occlusion
                                            : Vector4f(occlusion.w, occlusion.x, occlusion.y, occlusion.z);
        Vector4f packed[3];
        for (int c = 0; c < 3; ++c)
            packed[c] = PackSHForTexture(sh, c, job.floatFormatSupported);
        WritePoint(*job.combined, x, y, z, X, packed, occlusionTexel);
        if (job.realtime)
        {
            SphericalHarmonicsL2 rt;
            rt.SetZero();
            GetInterpolatedProbeSH(snapshot, sample, kModeRealtime, rt);
            for (int c = 0; c < 3; ++c)
                packed[c] = PackSHForTexture(rt, c, job.floatFormatSupported);
            // The realtime texture has the same layout and repeats the occlusion block; packed can
            // be reused because the combined texels are already written.
            WritePoint(*job.realtime, x, y, z, X, packed, occlusionTexel);
        }
    }
}
} // namespace

// Samples the probes at the grid points into the buffer that was not current until now, leaving
// the texels of the previous fill untouched. The textures need to have the volume's resolution
// already, which UpdateVolumeTextures sees to.
void FillVolumeSH(LightProbeProxyVolume& volume, const LightingSnapshot& snapshot, bool floatFormatSupported)
{
    volume.currentBuffer ^= 1;
    LPPVTexels& combined = volume.combined[volume.currentBuffer];
    LPPVTexels* realtime = volume.realtime[volume.currentBuffer].texels.empty() ? nullptr
                                                                                : &volume.realtime[volume.currentBuffer];
    const int X = volume.resolution[0], Y = volume.resolution[1];
    if (!combined.Matches(4 * X, Y, volume.resolution[2]))
        return;

    // The first contributor's last known cell serves as the starting point for the batches; -1
    // means there is no contributor to ask.
    int32_t hint = -1;
    for (const LPPVContributor& c : volume.contributors)
    {
        hint = c.probeCellHint;
        break;
    }
    std::vector<Vector3f> points;
    GetVolumeSamplePoints(volume, points);

    // Batches of 64 points run in parallel, each walking the probe cells
    // from its previous point's cell; the textures are applied only after
    // all of them are done.
    const int count = static_cast<int>(points.size());
    // Rounds up so that a partial batch is counted: 100 points give (100 + 63) / 64 = 2.
    const int batches = (count + kPointsPerBatch - 1) / kPointsPerBatch;
    VolumeFillJob job{&snapshot, &points, &combined, realtime, hint, X, Y, floatFormatSupported};
    JobFence fence;
    ScheduleJobForEach(fence, &FillVolumeBatch, &job, batches);
    // The wait is also what keeps job and points alive for the batches, since both are on this
    // stack frame.
    SyncJobFence(fence);
}

// ---------------------------------------------------------------------------

void FillLPPVRenderData(const LightProbeProxyVolume& volume, LPPVRenderData& out)
{
    out = LPPVRenderData(); // both ids the default 3D texture
    const LPPVTexels& combined = volume.combined[volume.currentBuffer];
    out.combinedSHTexture = TextureIdOr(combined, out.combinedSHTexture);
    out.realtimeSHTexture = TextureIdOr(volume.realtime[volume.currentBuffer], out.realtimeSHTexture);
    // One texel as a fraction of the full row, all four blocks included: a resolution of 8 gives
    // 1/32.
    out.texelSize = combined.width > 0 ? 1.0f / static_cast<float>(combined.width) : 1.0f;
    // The widened sampling box goes out, not the raw one, because it is the box the texture spans
    // from edge to edge.
    const AABB sampling = volume.GetSamplingBox();
    out.center = sampling.m_Center;
    out.extents = sampling.m_Extent;
    out.worldToVolume = volume.GetWorldToVolume();
    out.localSpace = volume.boundingBoxMode == kLPPVBoxAutomaticLocal || volume.boundingBoxMode == kLPPVBoxCustom;
}

// A volume needs a graphics device whose renderer is in the list, 3D textures and at least one of
// two texture formats. Without caps or a device the answer is false.
bool IsLightProbeProxyVolumeSupported()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps == nullptr || !HasGfxDevice())
        return false;
    static const int kRenderers[] = {2, 18, 17, 14, 13, 21, 16, 23};
    const int renderer = GetGfxDevice().GetRenderer();
    if (std::find(std::begin(kRenderers), std::end(kRenderers), renderer) == std::end(kRenderers))
        return false;
    return caps->has3DTextures != 0 && (caps->supportsTextureFormat[6] != 0 || caps->supportsTextureFormat[20] != 0);
}

// Ignores null and repeated volumes, since a volume listed twice would be updated twice and have
// its index overwritten.
void LightProbeProxyVolumeManager::Add(LightProbeProxyVolume* volume)
{
    if (volume && std::find(m_Volumes.begin(), m_Volumes.end(), volume) == m_Volumes.end())
        m_Volumes.push_back(volume);
}

// The volumes behind the removed one move up in the list, but their index and the render data are
// left as they are, so those two still match until the next Update rewrites both.
void LightProbeProxyVolumeManager::Remove(LightProbeProxyVolume* volume)
{
    m_Volumes.erase(std::remove(m_Volumes.begin(), m_Volumes.end(), volume), m_Volumes.end());
}

// Only sets the flag; the refill happens in the next Update with volumes enabled.
void LightProbeProxyVolumeManager::MarkAutomaticVolumesDirty()
{
    for (LightProbeProxyVolume* volume : m_Volumes)
        if (volume->refreshMode == kLPPVRefreshAutomatic)
            volume->dirty = true;
}

void LightProbeProxyVolumeManager::UpdateVolume(LightProbeProxyVolume& volume, int index, const LightingSnapshot& snapshot,
                                                bool volumesEnabled, bool realtimeWanted)
{
    // The box and resolution are refreshed even while volumes are disabled, so dirty stays set and
    // the fill takes place once they are enabled.
    volume.index = static_cast<int16_t>(index);
    UpdateVolumeBox(volume);
    UpdateVolumeResolution(volume);
    if (!volumesEnabled)
        return;
    // A refill is due when realtime textures have to appear or go away, when the volume refreshes
    // every frame, or when something marked it dirty. Otherwise the textures of the last fill stay
    // in use.
    const bool hasRealtime = !volume.realtime[0].texels.empty();
    if (hasRealtime == realtimeWanted && volume.refreshMode != kLPPVRefreshEveryFrame && !volume.dirty)
        return;
    UpdateVolumeTextures(volume, realtimeWanted);
    const GraphicsCaps* caps = GetGraphicsCaps();
    FillVolumeSH(volume, snapshot, caps != nullptr && caps->supportsTextureFormat[kTexFormatARGBFloat] != 0);
    ApplyVolumeTextures(volume);
    volume.dirty = false;
}

void LightProbeProxyVolumeManager::Update(const LightingSnapshot& snapshot, bool volumesEnabled, bool realtimeWanted)
{
    if (m_Volumes.empty())
        return;
    // Rebuilt in full with one entry per volume in list order, which is what lets a volume's index
    // address its entry.
    m_RenderData.clear();
    m_EnabledThisFrame = volumesEnabled;
    for (size_t i = 0; i < m_Volumes.size(); ++i)
    {
        UpdateVolume(*m_Volumes[i], static_cast<int>(i), snapshot, volumesEnabled, realtimeWanted);
        m_RenderData.emplace_back();
        FillLPPVRenderData(*m_Volumes[i], m_RenderData.back());
    }
}

namespace
{
LightProbeProxyVolumeManager* s_LPPVManager = nullptr;

void MarkAutomaticVolumesDirtyCallback()
{
    if (s_LPPVManager)
        s_LPPVManager->MarkAutomaticVolumesDirty();
}
} // namespace

// Does nothing when the manager exists, which also keeps the callback from being registered twice.
void CreateLightProbeProxyVolumeManager()
{
    if (s_LPPVManager)
        return;
    s_LPPVManager = new LightProbeProxyVolumeManager();
    GetEngineCallbacks().realtimeGIProbeDataChanged.Register(&MarkAutomaticVolumesDirtyCallback);
}

void DestroyLightProbeProxyVolumeManager()
{
    if (!s_LPPVManager)
        return;
    // Unregistered before the delete. The pointer is nulled afterwards because components
    // destroyed later ask for the manager and skip it when it is null.
    GetEngineCallbacks().realtimeGIProbeDataChanged.Unregister(&MarkAutomaticVolumesDirtyCallback);
    delete s_LPPVManager;
    s_LPPVManager = nullptr;
}

LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManager()
{
    return s_LPPVManager;
}

// ---------------------------------------------------------------------------
// The per-frame update and the renderers' volume lookup

namespace
{
LODGroupPresenceQuery s_LODGroupPresence = nullptr;
}

void SetLODGroupPresenceQuery(LODGroupPresenceQuery query)
{
    s_LODGroupPresence = query;
}

// Realtime textures need realtime GI and a presence query that answers true; with no query set the
// answer is false.
bool IsLPPVRealtimeWanted(bool realtimeGIOn)
{
    return realtimeGIOn && s_LODGroupPresence != nullptr && s_LODGroupPresence();
}

// Gathers contributors, takes a lighting snapshot and updates the volumes, in that order, because
// the box and the first search cell come from the contributors. With no volumes registered it
// returns before taking a snapshot.
void UpdateLightProbeProxyVolumes()
{
    LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager();
    if (manager == nullptr || manager->GetVolumes().empty())
        return;
    for (LightProbeProxyVolume* volume : manager->GetVolumes())
        if (volume->component)
            volume->component->GatherContributors();
    LightingSnapshot snapshot;
    if (const RenderSettings* settings = GetRenderSettingsPtr())
        snapshot.ambientSH = settings->GetEffectiveAmbientProbe();
    const LightmapSnapshotSource* source = GetLightmapSnapshotSource();
    void* token = source ? source->acquire(snapshot) : nullptr;
    // The OpenGL ES devices support no volumes: their renderers keep
    // sampling the probes themselves, and the volumes only follow their box.
    const TierGraphicsSettings* tier = GetActiveTierSettings();
    const bool enabled = snapshot.probes != nullptr && snapshot.probes->tetrahedralization.positionCount > 0 &&
                         IsLightProbeProxyVolumeSupported() && tier != nullptr && tier->enableLPPV;
    manager->Update(snapshot, enabled, IsLPPVRealtimeWanted(snapshot.realtimeGIOn));
    // Released after Update, whose sampling jobs read the snapshot and have finished by the time
    // it returns.
    if (source && token)
        source->release(token);
}

namespace
{
// Finds the object's proxy volume, treating a negative index as none. RemoveFromManager sets that
// index, so a removed volume is not handed out.
LightProbeProxyVolumeComponent* VolumeOf(GameObject* go)
{
    LightProbeProxyVolumeComponent* volume = go ? go->QueryComponent<LightProbeProxyVolumeComponent>() : nullptr;
    return volume && volume->GetVolume().index >= 0 ? volume : nullptr;
}
} // namespace

// Returns the index into the manager's render data for this renderer, or -1 when it uses no
// volume. A volume on the renderer's own object comes before the override object. Parents are not
// searched, so a child renderer needs the override to use a volume placed above it.
int GetProxyVolumeIndex(const BaseRenderer& renderer)
{
    const LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager();
    if (manager == nullptr || !manager->IsEnabledThisFrame() || renderer.GetLightProbeUsage() != 2)
        return -1;
    // Has to come before the cast below, which is unchecked and relies on the type test to exclude
    // renderers that are not a Renderer component.
    if (renderer.GetRendererType() > 10)
        return -1;
    const Renderer& component = static_cast<const Renderer&>(renderer);
    LightProbeProxyVolumeComponent* volume = VolumeOf(component.GetGameObjectPtr());
    if (volume == nullptr && renderer.GetLightProbeVolumeOverride() != 0)
    {
        Object* object = Object::IDToPointer(renderer.GetLightProbeVolumeOverride(), true);
        volume = VolumeOf(object && object->Is<GameObject>() ? static_cast<GameObject*>(object) : nullptr);
    }
    return volume ? volume->GetVolume().index : -1;
}

// ---------------------------------------------------------------------------
// The component

TypeRecord LightProbeProxyVolumeComponent::s_TypeRecord;

LightProbeProxyVolumeComponent::LightProbeProxyVolumeComponent(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
    // Starts from the volume's unset size, so a custom box without a stored size is fitted to the
    // contributors.
    m_BoundingBoxSize = m_Volume.customBoxSize;
}

// The manager keeps a bare pointer to m_Volume, which would dangle if the component went away
// while still listed.
LightProbeProxyVolumeComponent::~LightProbeProxyVolumeComponent()
{
    if (!m_InManager)
        return;
    if (LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager())
        manager->Remove(&m_Volume);
}

// The order of the fields is the order in which they are streamed, so moving one changes how
// existing data is read.
template<class TransferFunction>
void LightProbeProxyVolumeComponent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    TRANSFER(m_BoundingBoxMode);
    TRANSFER(m_ResolutionMode);
    TRANSFER(m_RefreshMode);
    TRANSFER(m_ResolutionX);
    TRANSFER(m_ResolutionY);
    TRANSFER(m_ResolutionZ);
    TRANSFER(m_ProbeDensity);
    TRANSFER(m_BoundingBoxSize);
    TRANSFER(m_BoundingBoxOrigin);
    TRANSFER(m_ProbePositionMode);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(LightProbeProxyVolumeComponent);

void LightProbeProxyVolumeComponent::RegisterClass()
{
    // The registered type name lacks the Component suffix of the C++ class.
    GetTypeRegistry().RegisterType(
        MakeTypeRegistrationDesc<LightProbeProxyVolumeComponent>("LightProbeProxyVolume", "", 259, kTypeIsSealed));
}

void RegisterLightProbeProxyVolumeClass()
{
    LightProbeProxyVolumeComponent::RegisterClass();
}

// Resolutions and the range of the density are not checked here: UpdateVolumeResolution limits
// each axis to 1 to 32, and ComputeAutomaticLPPVResolution clamps the density.
void LightProbeProxyVolumeComponent::CheckConsistency()
{
    Super::CheckConsistency();
    // Damaged data keeps a usable volume: known modes, a finite density and
    // origin, and a size that is either computed later or non-negative.
    if (m_BoundingBoxMode < kLPPVBoxAutomaticLocal || m_BoundingBoxMode > kLPPVBoxCustom)
        m_BoundingBoxMode = kLPPVBoxAutomaticLocal;
    if (m_ResolutionMode < kLPPVResolutionAutomatic || m_ResolutionMode > kLPPVResolutionCustom)
        m_ResolutionMode = kLPPVResolutionAutomatic;
    if (m_RefreshMode < kLPPVRefreshAutomatic || m_RefreshMode > kLPPVRefreshViaScripting)
        m_RefreshMode = kLPPVRefreshAutomatic;
    if (!std::isfinite(m_ProbeDensity))
        m_ProbeDensity = 1.0f;
    const float inf = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis)
    {
        if (!std::isfinite(m_BoundingBoxOrigin[axis]))
            m_BoundingBoxOrigin[axis] = 0.0f;
        // One bad axis resets all three, because IsUnsetSize recognises the mark only when every
        // axis is infinite.
        if (std::isnan(m_BoundingBoxSize[axis]) || m_BoundingBoxSize[axis] < 0.0f)
            m_BoundingBoxSize = Vector3f(inf, inf, inf);
    }
}

void LightProbeProxyVolumeComponent::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    ApplySettings();
}

// Copies the serialized settings into the volume the manager works on and marks it dirty, which
// gets it refilled in any refresh mode. It also discards a computed custom box by restoring the
// component's own size and origin.
void LightProbeProxyVolumeComponent::ApplySettings()
{
    LightProbeProxyVolume& v = m_Volume;
    GameObject* go = GetGameObjectPtr();
    v.transform = go ? go->QueryComponent<Transform>() : nullptr;
    v.component = this;
    v.boundingBoxMode = m_BoundingBoxMode;
    v.resolutionMode = m_ResolutionMode;
    v.refreshMode = m_RefreshMode;
    v.customResolution[0] = m_ResolutionX;
    v.customResolution[1] = m_ResolutionY;
    v.customResolution[2] = m_ResolutionZ;
    v.probeDensity = m_ProbeDensity;
    v.customBoxSize = m_BoundingBoxSize;
    v.customBoxOrigin = m_BoundingBoxOrigin;
    v.probePositionMode = m_ProbePositionMode;
    v.dirty = true;
}

void LightProbeProxyVolumeComponent::AddToManager()
{
    LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager();
    if (manager == nullptr)
        return;
    // Settings go in before the volume is listed, so the next update finds its transform and
    // component pointers set.
    ApplySettings();
    manager->Add(&m_Volume);
    m_InManager = true;
}

void LightProbeProxyVolumeComponent::RemoveFromManager()
{
    if (LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager())
        manager->Remove(&m_Volume);
    ReleaseVolumeTextures(m_Volume);
    // Makes VolumeOf ignore this volume, so renderers stop picking it up even before the next
    // update.
    m_Volume.index = -1;
    m_InManager = false;
}

namespace
{
// Adds every renderer with light probe usage 2 on this object and, recursively, below it;
// GetProxyVolumeIndex tests for the same value. An inactive object adds nothing itself, but its
// children are still visited.
void GatherFrom(Transform& transform, std::vector<LPPVContributor>& out)
{
    GameObject* go = transform.GetGameObjectPtr();
    if (go && go->IsActive())
        for (int i = 0; i < go->GetComponentCount(); ++i)
        {
            Renderer* renderer = dynamic_pptr_cast<Renderer>(&go->GetComponentAtIndex(i));
            if (renderer == nullptr || renderer->GetLightProbeUsage() != 2)
                continue;
            LPPVContributor c;
            c.localToWorld = transform.GetLocalToWorldMatrix();
            c.localBounds = renderer->GetLocalAABB();
            c.worldBounds = renderer->GetWorldAABB();
            // Passes on the renderer's last probe cell, from which FillVolumeSH may start its
            // search.
            c.probeCellHint = renderer->GetRenderData().lightProbeTetrahedronHint;
            out.push_back(c);
        }
    for (int i = 0; i < static_cast<int>(transform.GetChildrenCount()); ++i)
        if (Transform* child = transform.GetChild(i))
            GatherFrom(*child, out);
}
} // namespace

void LightProbeProxyVolumeComponent::GatherContributors()
{
    // The list is rebuilt from scratch, so renderers that left the hierarchy drop out. With no
    // transform it stays empty and an automatic box falls back to a unit cube.
    m_Volume.contributors.clear();
    if (Transform* transform = m_Volume.transform)
        GatherFrom(*transform, m_Volume.contributors);
}
