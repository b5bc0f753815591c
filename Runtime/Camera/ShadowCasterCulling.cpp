/*
 * Finds the renderers that can throw a shadow of a light into the camera's view. StartOneLight
 * turns the camera's frustum into caster planes, splits the renderer lists into batches and
 * schedules them; CullCasterBatch writes the surviving indices into the light's own arrays, and
 * CombineCasterBatches closes the gaps and frees the job. The batches need no locks because each
 * writes a separate stretch of the output. A light's lists may be read only after its fence has
 * been synced.
 */
#include "Runtime/Camera/ShadowCasterCulling.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Camera/ShadowMaps.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
enum { kLeft, kRight, kBottom, kTop, kNear, kFar };

// The centre of each frustum face in normalized device space, indexed by the plane enum. Adding
// two gives the middle of their shared edge, and a third gives its ends: left plus bottom is (-1,
// -1, 0), and with far the ends are at z = -1 and z = 1.
const Vector3f kPlanePoints[6] = {Vector3f(-1, 0, 0), Vector3f(1, 0, 0), Vector3f(0, -1, 0),
                                  Vector3f(0, 1, 0),  Vector3f(0, 0, -1), Vector3f(0, 0, 1)};
// Neighbours in this cycle share an edge of the view; opposite sides never stand next to each
// other.
const int kSideCycle[4] = {kLeft, kBottom, kRight, kTop};

struct PlaneBuilder
{
    bool orthographic;
    const Plane* frustum;
    const Matrix4x4f* clipToWorld;
    Vector3f camera;
    bool directional;
    Vector3f light;
    float nearFactor, farFactor;
    Plane* out;
    int count;

    Vector3f Endpoint(const Vector3f& ndc) const
    {
        const Matrix4x4f& m = *clipToWorld;
        const float x = m.Get(0, 0) * ndc.x + m.Get(0, 1) * ndc.y + m.Get(0, 2) * ndc.z + m.Get(0, 3);
        const float y = m.Get(1, 0) * ndc.x + m.Get(1, 1) * ndc.y + m.Get(1, 2) * ndc.z + m.Get(1, 3);
        const float z = m.Get(2, 0) * ndc.x + m.Get(2, 1) * ndc.y + m.Get(2, 2) * ndc.z + m.Get(2, 3);
        const float w = m.Get(3, 0) * ndc.x + m.Get(3, 1) * ndc.y + m.Get(3, 2) * ndc.z + m.Get(3, 3);
        Vector3f e = std::fabs(w) <= 1e-7f ? Vector3f(0, 0, 0) : Vector3f(x / w, y / w, z / w);
        if (!orthographic)
        {
            // Scaling a corner about the camera scales its depth by the same factor: with the far
            // plane at 1000 and a factor of 0.05, the far corners come to depth 50. This needs
            // corner rays that meet at the camera, so orthographic corners stay where they are.
            const float f = ndc.z < 0.0f ? nearFactor : farFactor;
            e = camera + (e - camera) * f;
        }
        return e;
    }

    // The plane through the edge of planes a and b (endpoints along plane c)
    // and the light.
    void AddEdgePlane(int a, int b, int c)
    {
        if (count >= kMaxShadowCasterCullingPlanes)
            return;
        const Vector3f base = kPlanePoints[a] + kPlanePoints[b];
        const Vector3f start = Endpoint(base - kPlanePoints[c]);
        const Vector3f end = Endpoint(base + kPlanePoints[c]);
        Vector3f normal;
        // The plane holds the edge and either the light's direction or its position. When these
        // line up, the cross product is almost zero and no plane is added; the volume is then
        // larger, which may keep extra casters but loses none.
        if (directional)
        {
            Vector3f edge = end - start;
            const float length = Magnitude(edge);
            edge = length <= 1e-5f ? Vector3f(0, 0, 0) : edge / length;
            normal = Cross(edge, light);
            const float n = Magnitude(normal);
            if (n < 0.001f)
                return;
            normal /= n;
        }
        else
        {
            normal = Cross(end - start, light - start);
            const float n = Magnitude(normal);
            if (n < 1e-5f)
                return;
            normal /= n;
        }
        // Frustum normals point inward, so the sum of the two adjoining ones points into the view.
        // Turning the new normal to agree with it keeps the view on the positive side.
        if (Dot(normal, frustum[a].normal + frustum[b].normal) < 0.0f)
            normal = -normal;
        out[count++] = Plane(normal, -Dot(normal, start));
    }
};
}

// Writes the kept frustum planes first, then a plane for each silhouette edge, where a kept plane
// meets a dropped one. A light outside two adjoining planes keeps four and leaves six such edges,
// which fills the ten entries; a light well inside the view keeps all six planes and has no
// silhouette.
int CalculateShadowCasterCullingPlanes(bool orthographic, const Plane frustum[6], const Matrix4x4f& clipToWorld,
                                       const Vector3f& cameraPosition, int lightType, const Vector3f& lightVector,
                                       Plane out[kMaxShadowCasterCullingPlanes], const bool* skip, float nearFactor,
                                       float farFactor)
{
    PlaneBuilder b{orthographic, frustum, &clipToWorld, cameraPosition, lightType == kLightDirectional, lightVector,
                   nearFactor, farFactor, out, 0};
    bool kept[6], valid[6];
    for (int i = 0; i < 6; ++i)
    {
        Plane p = frustum[i];
        if (b.directional)
        {
            // An inward normal against the light direction marks a plane through which light
            // leaves the view. A caster beyond it throws its shadow away from the view, while one
            // beyond an entry plane can still reach it, so entry planes are dropped.
            kept[i] = Dot(p.normal, lightVector) < 0.0f;
            valid[i] = true;
        }
        else
        {
            // The light's signed distance from the plane, positive inside. Closer than 0.01 the
            // plane is kept but not valid, because an edge plane through so near a light would be
            // unsteady.
            const float m = Dot(p.normal, lightVector) + p.d;
            if (m <= -0.01f)
            {
                kept[i] = false;
                valid[i] = true;
            }
            else
            {
                kept[i] = true;
                valid[i] = m >= 0.01f;
                // Moves the plane outward until it passes through the light: at m = -0.005, d
                // grows by 0.005.
                if (m < 0.0f)
                    p.d -= m;
            }
        }
        if (kept[i] && !(skip && skip[i]) && b.count < kMaxShadowCasterCullingPlanes)
            out[b.count++] = p;
    }
    for (int s = 0; s < 4; ++s)
    {
        const int p = kSideCycle[s], q = kSideCycle[(s + 1) & 3];
        if (skip && skip[p])
            continue;
        if (kept[p] != kept[q] && valid[p] && valid[q])
            b.AddEdgePlane(p, q, kFar);
    }
    for (int cap : {static_cast<int>(kNear), static_cast<int>(kFar)})
    {
        if (skip && skip[cap])
            continue;
        // A cap's edge with a side ends on the next side of the cycle and on its opposite: near
        // and left give (-1, 0, -1), and bottom gives the ends at y = 1 and y = -1.
        for (int s = 0; s < 4; ++s)
        {
            const int side = kSideCycle[s], next = kSideCycle[(s + 1) & 3];
            if (kept[cap] != kept[side] && valid[cap] && valid[side])
                b.AddEdgePlane(cap, side, next);
        }
    }
    return b.count;
}

// Takes the nearest crossing of a plane that faces against direction, which has to be a unit
// vector for the result to be a distance. The radius adds r times the tangent of the angle between
// direction and normal, as the rim of the sphere crosses later on a slanted path. A centre 10 from
// the plane with nd = -0.5 crosses at 20, and r = 2 adds about 3.46.
float CasterExtrusion(const Vector3f& centre, const Vector3f& direction, const Plane planes[6], float r)
{
    float best = -1.0f;
    int hit = -1;
    for (int i = 0; i < 6; ++i)
    {
        const float nd = Dot(planes[i].normal, direction);
        if (nd >= 0.0f || std::fabs(nd) <= 1e-6f)
            continue;
        const float t = (-Dot(planes[i].normal, centre) - planes[i].d) / nd;
        if (hit < 0 || t < best)
        {
            best = t;
            hit = i;
        }
    }
    if (hit < 0)
        return 0.0f;
    const float c = std::fabs(Dot(planes[hit].normal, centre) + planes[hit].d) / (best + 0.0001f);
    const float s = std::sqrt(std::max(1.0f - c * c, 0.0f));
    return best + r / (c / std::max(s, 1e-6f) + 0.0001f);
}

// ---- The per-light caster culling jobs

namespace
{
const int kMinCastersPerBatch = 4096;
const int kMaxCasterBatches = 16;

// A stretch of one renderer list. start is also where the batch writes its kept indices, and as it
// keeps at most count of them, it never reaches the next stretch.
struct CasterBatch
{
    int list;
    int start;
    int count;
    int kept;
    MinMaxAABB box;
};

// Shared by the batches of one light. They write through the light pointer, so the light has to
// stay at its address until its fence is done.
struct CasterCullingJob
{
    LightCasterCulling* light;
    const RendererCullingList* lists;
    uint32_t cullingMask;
    bool excludeLightmapped;
    bool rangeMode;
    int lightType;
    Sphere sphere;
    Plane spotPlanes[6];
    Plane planes[kMaxShadowCasterCullingPlanes];
    int planeCount;
    int batchCount;
    CasterBatch batches[kMaxCasterBatches * static_cast<int>(kRendererListCount)];
};

bool CasterBasicTest(const RenderSceneNode& node, const CasterCullingJob& job)
{
    if (node.GetShadowCastingMode() == 0)
        return false;
    // An index of 0xFFFF counts as having no lightmap.
    if (job.excludeLightmapped && node.renderer != nullptr && node.renderer->GetRenderData().lightmapIndex != 0xFFFF)
        return false;
    return (job.cullingMask & (1u << (node.layer & 31))) != 0;
}

void CullCasterBatch(void* userData, unsigned index)
{
    CasterCullingJob& job = *static_cast<CasterCullingJob*>(userData);
    CasterBatch& batch = job.batches[index];
    const RendererCullingList& list = job.lists[batch.list];
    int32_t* out = job.light->visible[batch.list].indices.data() + batch.start;
    int kept = 0;
    for (int i = batch.start; i < batch.start + batch.count; ++i)
    {
        const AABB& bounds = list.bounds[i];
        const RenderSceneNode& node = list.nodes[i];
        if (!IntersectAABBPlanes(bounds, job.planes, job.planeCount) || !CullingBasicTest(node, job.light->parameters))
            continue;
        if (!CasterBasicTest(node, job))
            continue;
        // In range mode, casters out of the light's own reach are dropped too, for a spot light by
        // the sphere first and then by the planes of its cone.
        if (job.rangeMode && (job.lightType == kLightSpot || job.lightType == kLightPoint))
        {
            if (!IntersectAABBSphere(bounds, job.sphere))
                continue;
            if (job.lightType == kLightSpot && !IntersectAABBFrustum(bounds, job.spotPlanes))
                continue;
        }
        out[kept++] = i;
        if (job.light->needsCasterBounds)
        {
            batch.box.Encapsulate(bounds.GetMin());
            batch.box.Encapsulate(bounds.GetMax());
        }
    }
    batch.kept = kept;
}

// Runs after the batches. These were queued list by list with rising starts, so kept indices move
// only towards the front, and a forward copy is right even where the stretches overlap. Batches at
// 0 and 4096 that keep 100 and 50 end up as entries 0 to 99 and 100 to 149.
void CombineCasterBatches(void* userData)
{
    CasterCullingJob* job = static_cast<CasterCullingJob*>(userData);
    LightCasterCulling& light = *job->light;
    int written[kRendererListCount] = {};
    for (int b = 0; b < job->batchCount; ++b)
    {
        const CasterBatch& batch = job->batches[b];
        VisibleIndices& v = light.visible[batch.list];
        int32_t* data = v.indices.data();
        if (written[batch.list] != batch.start)
            std::copy(data + batch.start, data + batch.start + batch.kept, data + written[batch.list]);
        written[batch.list] += batch.kept;
        if (light.casterBounds != nullptr)
            light.casterBounds->lists[batch.list].Encapsulate(batch.box);
    }
    for (int l = 0; l < kRendererListCount; ++l)
    {
        light.visible[l].count = written[l];
        light.visible[l].indices.resize_uninitialized(static_cast<size_t>(written[l]));
    }
    if (light.casterBounds != nullptr)
    {
        MinMaxAABB merged;
        for (int l = 0; l < kRendererListCount; ++l)
            merged.Encapsulate(light.casterBounds->lists[l]);
        light.casterBounds->merged = merged;
        light.casterBox = merged;
    }
    VELMO_DELETE(job, kMemTempJobAlloc);
}

// Empties the light's lists before the early exits, so a light with a bad index or without
// renderers to test ends with no casters and no job.
void StartOneLight(LightCasterCulling& light, const CullingParameters& parameters, CullingResults& results,
                   bool rangeMode)
{
    const CullingLightOutput& output = GetCullingLightOutput(results);
    const ShadowCullData& cull = output.shadowCullData;
    light.parameters = parameters;
    for (VisibleIndices& v : light.visible)
    {
        v.indices.clear();
        v.indices.set_memory_label(kMemTempJobAlloc);
        v.count = 0;
    }
    if (light.activeLightIndex < 0 || light.activeLightIndex >= output.activeLights.GetCount())
        return;
    const ActiveLight& active = output.activeLights.lights[static_cast<size_t>(light.activeLightIndex)];
    const SharedLightData& d = *active.lightData;

    int total = 0;
    for (int l = 0; l < kRendererListCount; ++l)
        total += results.rendererLists[l].count;
    if (total == 0)
        return;

    CasterCullingJob* job = VELMO_NEW(CasterCullingJob, kMemTempJobAlloc);
    job->light = &light;
    job->lists = results.rendererLists;
    job->cullingMask = d.m_CullingMask & parameters.cullingMask;
    job->excludeLightmapped = ExcludesLightmappedShadowCasters(d, results.parameters.shadowMaskFlag);
    job->rangeMode = rangeMode;
    job->lightType = d.m_Type;
    job->sphere = Sphere(d.GetPosition(), d.GetEffectiveRange());
    if (d.m_Type == kLightSpot)
    {
        Matrix4x4f projection;
        projection.SetPerspectiveCotan(d.m_SpotCotangent, 0.0001f, d.GetEffectiveRange());
        // The light looks along +z but the projection looks down -z, so z is flipped between the
        // two.
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1, 1, -1));
        ExtractProjectionPlanes(projection * flip * d.m_WorldToLight, job->spotPlanes);
    }
    const Vector3f lightVector = d.m_Type == kLightDirectional ? d.GetForward() : d.GetPosition();
    // Brings the far corners in to the shadow distance: 50 against a far clip of 1000 gives 0.05.
    // This moves the silhouette edges, not the kept frustum planes.
    const float farFactor = cull.farClip > 0.0f ? cull.shadowDistance / cull.farClip : 1.0f;
    job->planeCount = CalculateShadowCasterCullingPlanes(cull.orthographic, cull.cullingPlanes, cull.clipToWorld,
                                                         cull.position, d.m_Type, lightVector, job->planes, nullptr, 1.0f,
                                                         farFactor);
    // The light's copy of the parameters gets the caster planes in place of the camera's, as far
    // as they fit; the batches test the full set in the job.
    for (int i = 0; i < job->planeCount && i < kCullingPlaneCapacity; ++i)
        light.parameters.cullingPlanes[i] = job->planes[i];
    light.parameters.cullingPlaneCount = std::min<int32_t>(job->planeCount, kCullingPlaneCapacity);
    if (light.needsCasterBounds && light.casterBounds == nullptr)
    {
        light.casterBounds = VELMO_NEW(CasterBoundsRecord, kMemTempJobAlloc);
    }
    for (int l = 0; l < kRendererListCount; ++l)
    {
        const int count = results.rendererLists[l].count;
        if (count == 0)
            continue;
        // Sized for the whole list before scheduling, so the batches can write at their own starts
        // without the array growing under them.
        light.visible[l].indices.resize_uninitialized(static_cast<size_t>(count));
        JobBatchRange ranges[kMaxCasterBatches];
        const int n = SplitIntoJobBatches(ranges, count, kMinCastersPerBatch);
        for (int b = 0; b < n; ++b)
        {
            CasterBatch& batch = job->batches[job->batchCount++];
            batch.list = l;
            batch.start = ranges[b].start;
            batch.count = ranges[b].count;
            batch.kept = 0;
        }
    }
    // Once scheduled, the job may already have been deleted by CombineCasterBatches, so nothing
    // after this may touch it.
    ScheduleJobForEachDepends(light.fence, &CullCasterBatch, job, job->batchCount, JobFence(), &CombineCasterBatches);
}
}

// Lights started here are tested against the caster planes and masks, but not against their own
// range.
void StartLightCasterCulling(int count, const CullingParameters& parameters, CullingResults& results)
{
    CullingLightOutput& out = GetCullingLightOutput(results);
    count = std::min(count, static_cast<int>(out.shadowedLights.size()));
    for (int i = 0; i < count; ++i)
        StartOneLight(out.shadowedLights[static_cast<size_t>(i)], parameters, results, false);
}

// Takes the parameters from the results and adds the range tests. end is cut to the number of
// lights; first is used as given and must not be negative.
void StartLightCasterCullingForRange(int first, int end, CullingResults& results)
{
    CullingLightOutput& out = GetCullingLightOutput(results);
    end = std::min(end, static_cast<int>(out.shadowedLights.size()));
    for (int i = first; i < end; ++i)
        StartOneLight(out.shadowedLights[static_cast<size_t>(i)], results.parameters, results, true);
}
