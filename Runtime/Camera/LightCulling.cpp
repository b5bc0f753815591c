/*
 * Finds the lights that matter to a camera and writes them, with their shadow caster records, into
 * the output kept in CullingResults. CullCameraLights clears the old output, fills the shadow data
 * and starts the pass; gathering and the directional lights are done at once on the calling
 * thread. Spot and point lights are tested in batch jobs, then a completion job appends them and
 * frees the job record. The output's lists may be read only after WaitForJobs, and the results and
 * parameters must stay in place until then.
 */
#include "Runtime/Camera/LightCulling.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
enum { kMinLightsPerBatch = 16 };

// A light's scene cull mask: every object lives in the default scene mask.
uint64_t GetLightSceneCullMask(const Light&) { return 1ull << 63; }

bool QualityShadowsOn()
{
    QualitySettings* quality = GetQualitySettingsPtr();
    return quality && quality->GetCurrent().shadows != 0;
}

// Rounds v up to a multiple of a, which must be a power of two for the mask to work: AlignUp(13,
// 8) is 20 & ~7 = 16.
size_t AlignUp(size_t v, size_t a) { return (v + a - 1) & ~(a - 1); }

// The record and its per-candidate arrays in one block.
LightCullingJobData* AllocateJobData(int n, int eyes)
{
    // Each offset is the running size before its array is added, rounded to 8 so the next array
    // starts aligned. With n = 3 and eyes = 2 the rects take 96 bytes and the fades 12, rounded to
    // 16. n may be 0 when only callbacks supply lights.
    size_t size = AlignUp(sizeof(LightCullingJobData), 8);
    const size_t lightDataOffset = size;
    size += AlignUp(sizeof(void*) * n, 8);
    const size_t spheresOffset = size;
    size += AlignUp(sizeof(float) * 4 * n, 8);
    const size_t rectsOffset = size;
    size += AlignUp(sizeof(float) * 4 * eyes * n, 8);
    const size_t fadesOffset = size;
    size += AlignUp(sizeof(float) * n, 8);
    const size_t wordsOffset = size;
    size += AlignUp(sizeof(int32_t) * n, 8);
    uint8_t* block = static_cast<uint8_t*>(VELMO_MALLOC_ALIGNED(kMemTempJobAlloc, size, 16));
    LightCullingJobData* job = new (block) LightCullingJobData();
    job->lightData = reinterpret_cast<const SharedLightData**>(block + lightDataOffset);
    job->spheres = reinterpret_cast<float*>(block + spheresOffset);
    job->screenRects = reinterpret_cast<float*>(block + rectsOffset);
    job->fades = reinterpret_cast<float*>(block + fadesOffset);
    job->visibilityWords = reinterpret_cast<int32_t*>(block + wordsOffset);
    job->eyes = eyes;
    return job;
}

void FreeJobData(LightCullingJobData* job)
{
    // The record was built with placement new at the start of the block, so it is destroyed by
    // hand, and freeing its address frees the arrays too.
    job->~LightCullingJobData();
    VELMO_FREE(kMemTempJobAlloc, job);
}

// Sorts one batch of spheres into visible and off-screen lights. Batches need no locks: each
// writes only the entries of its own lights and its own slice of the index arrays, which starts at
// batch.start.
void CullLightBatch(void* userData, unsigned batchIndex)
{
    LightCullingJobData& job = *static_cast<LightCullingJobData*>(userData);
    LightCullingJobData::Batch& batch = job.batches[batchIndex];
    batch.visibleStart = batch.offScreenStart = batch.start;
    batch.visibleCount = batch.offScreenCount = 0;
    for (int i = batch.start; i < batch.start + batch.count; ++i)
    {
        const float* s = job.spheres + 4 * i;
        const Vector3f c(s[0], s[1], s[2]);
        const float r = s[3];
        const float d = DistanceOutsidePlanes(c, job.cullingPlanes, job.cullingPlaneCount);
        if (r > d)
        {
            job.visibleIndices[batch.visibleStart + batch.visibleCount++] = i;
            // One bit per eye with a usable screen rect. A word of 0 means the sphere passed the
            // planes but has no rect in any eye; FillLocalActiveLights then files the light as
            // off-screen.
            int32_t word = 0;
            for (int e = 0; e < job.eyes; ++e)
                if (ComputeLightScreenRect(*job.lightData[i], job.worldToClip[e], job.nearPlane,
                                           job.screenRects + (static_cast<size_t>(i) * job.eyes + e) * 4))
                    word |= 1 << e;
            job.visibilityWords[i] = word;
        }
        else if (d < 2.0f * r)
        {
            // Lights up to one more radius outside are kept and faded: with r = 10, d = 10 gives
            // 1, d = 15 gives 0.5, and d = 20 is dropped. r cannot be 0 here, since r <= d < 2r
            // needs a positive radius.
            job.offScreenIndices[batch.offScreenStart + batch.offScreenCount++] = i;
            job.fades[i] = 1.0f - (d - r) / r;
        }
    }
}

// Closes the gaps between the batches' slices, keeping candidate order. With batches starting at 0
// and 16 that found 5 and 3 visible lights, the second moves from 16 to 5 and visibleCount is 8.
void CombineLightBatches(void* userData)
{
    LightCullingJobData& job = *static_cast<LightCullingJobData*>(userData);
    int visible = 0, offScreen = 0;
    for (int b = 0; b < job.batchCount; ++b)
    {
        const LightCullingJobData::Batch& batch = job.batches[b];
        // Source and target may overlap, hence memmove. The target never lies beyond the source,
        // because earlier batches found no more lights than they hold.
        std::memmove(job.visibleIndices + visible, job.visibleIndices + batch.visibleStart,
                     sizeof(int32_t) * batch.visibleCount);
        visible += batch.visibleCount;
        std::memmove(job.offScreenIndices + offScreen, job.offScreenIndices + batch.offScreenStart,
                     sizeof(int32_t) * batch.offScreenCount);
        offScreen += batch.offScreenCount;
    }
    job.visibleCount = visible;
    job.offScreenCount = offScreen;
}

// Runs once the culling fence is done and owns the job record: it turns the index lists into
// ActiveLight entries, starts caster culling for local lights and frees the record last.
void FinishLightCulling(void* userData)
{
    LightCullingJobData* job = static_cast<LightCullingJobData*>(userData);
    CullingLightOutput& out = GetCullingLightOutput(*job->results);
    FillLocalActiveLights(*job, out.activeLights);
    VELMO_FREE(kMemTempJobAlloc, job->visibleIndices);
    VELMO_FREE(kMemTempJobAlloc, job->offScreenIndices);
    job->visibleIndices = job->offScreenIndices = nullptr;
    if (job->shadowsOn && job->parameters->renderingPath != 0)
    {
        // Directional lights already have their records, so only those from k onwards are started
        // here. The range leaves out the off-screen lights, which lie behind the visible ones.
        const int k = static_cast<int>(out.shadowedLights.size());
        const ActiveLights& lights = out.activeLights;
        AssignShadowIndices(out.activeLights, out.shadowedLights, lights.numDirLights,
                            lights.numDirLights + lights.numVisibleSpotLights + lights.numVisiblePointLights);
        if (static_cast<int>(out.shadowedLights.size()) > k)
            StartLightCasterCullingForRange(k, static_cast<int>(out.shadowedLights.size()), *job->results);
    }
    // Gives back the references taken in GatherActiveLightCandidates. This has to follow the
    // shadow index step, which still reads the records through the active lights.
    for (int i = 0; i < job->localCount; ++i)
        job->lightData[i]->Release();
    job->extraLights.Clear();
    FreeJobData(job);
}
}

// ---- Output

CullingLightOutput::CullingLightOutput()
    : activeLights(kMemTempJobAlloc), shadowedLights(kMemTempJobAlloc), shadowBytes(kMemTempJobAlloc)
{
}

CullingLightOutput::~CullingLightOutput()
{
    Reset();
}

// The order matters: the completion job appends to shadowedLights and starts their jobs, so the
// list may be walked only after both light fences are done.
void CullingLightOutput::WaitForJobs()
{
    SyncJobFence(lightCullingFence);
    SyncJobFence(lightCompletionFence);
    for (LightCasterCulling& light : shadowedLights)
        SyncJobFence(light.fence);
}

void CullingLightOutput::Reset()
{
    WaitForJobs();
    activeLights.Clear();
    for (LightCasterCulling& light : shadowedLights)
        if (light.casterBounds)
            VELMO_DELETE(light.casterBounds, kMemTempJobAlloc);
    shadowedLights.clear();
    shadowBytes.clear();
    hasShadowCullData = false;
}

void CullingLightOutputDeleter::operator()(CullingLightOutput* output) const
{
    if (output == nullptr)
        return;
    output->Reset();
    VELMO_DELETE(output, kMemTempJobAlloc);
}

// Creates the output on first use. StartLightCulling calls this before it schedules a job, so the
// jobs find it already made.
CullingLightOutput& GetCullingLightOutput(CullingResults& results)
{
    if (!results.lights)
        results.lights.reset(VELMO_NEW(CullingLightOutput, kMemTempJobAlloc));
    return *results.lights;
}

const CullingLightOutput* FindCullingLightOutput(const CullingResults& results)
{
    return results.lights.get();
}

// ---- Shadow indices

LightCasterCulling& AppendLightCasterCulling(dynamic_array<LightCasterCulling>& shadowed)
{
    if (shadowed.size() == shadowed.capacity())
        shadowed.reserve(std::max<size_t>(1, shadowed.capacity() * 2));
    shadowed.push_back(LightCasterCulling());
    return shadowed.back();
}

// Handles lights in [first, end), with end cut to the list's length. The index is the list size
// before the append: with 2 records present the next caster gets 2, and its record points back
// through activeLightIndex.
void AssignShadowIndices(ActiveLights& lights, dynamic_array<LightCasterCulling>& shadowed, int first, int end)
{
    end = std::min(end, lights.GetCount());
    for (int i = first; i < end; ++i)
    {
        ActiveLight& light = lights.lights[static_cast<size_t>(i)];
        if (light.inView && light.castsShadows && light.lightData->HasShadows())
        {
            light.shadowIndex = static_cast<int32_t>(shadowed.size());
            AppendLightCasterCulling(shadowed).activeLightIndex = i;
        }
        else
            light.shadowIndex = -1;
    }
}

// ---- Gathering

int GatherActiveLightCandidates(LightCullingJobData& job, const CameraCullingParameters& parameters,
                                dynamic_array<const SharedLightData*>& dirList, dynamic_array<uint8_t>& shadowBytes)
{
    LightManager* manager = GetLightManagerPtr();
    int local = 0;
    if (manager == nullptr)
        return 0;
    bool reportedType = false;
    for (LightListNode* n = manager->First(); n != manager->End(); n = n->next)
    {
        Light& light = *n->light;
        if ((GetLightSceneCullMask(light) & parameters.sceneCullMask) == 0)
            continue;
        const SharedLightData& d = light.GetLightDataForRendering();
        if (!IsLightActiveForRendering(d, parameters.cullingMask))
            continue;
        switch (d.m_Type)
        {
        case kLightDirectional:
            dirList.push_back(&d);
            break;
        case kLightSpot:
        case kLightPoint:
        {
            // A point light's sphere has its range as radius; a spot's is scaled by m_SpotInvCos,
            // so range 10 with 1.25 gives 12.5.
            const float radius = d.m_Type == kLightPoint ? d.m_Range : d.m_Range * d.m_SpotInvCos;
            const Vector3f p = d.GetPosition();
            float* s = job.spheres + 4 * local;
            s[0] = p.x, s[1] = p.y, s[2] = p.z, s[3] = radius;
            // This reference keeps the record and its values alive for the jobs, since a later
            // change to the light goes to a private copy. FinishLightCulling releases it.
            d.AddRef();
            job.lightData[local] = &d;
            // Starting values are needed because the arrays come unset: CullLightBatch writes a
            // fade only for off-screen lights and a word only for visible ones.
            job.fades[local] = 1.0f;
            job.visibilityWords[local] = 0;
            shadowBytes.push_back(d.HasShadows() && d.m_Shadows.m_Strength >= 1.0f ? 1 : 0);
            ++local;
            break;
        }
        default:
            if (!reportedType)
                ErrorStringWithInstanceID("Unsupported light type", light.GetInstanceID());
            reportedType = true;
            break;
        }
    }
    return local;
}

void CullLocalLights(LightCullingJobData& job, JobFence& fence, const JobFence& dependency)
{
    if (job.localCount == 0)
        return;
    JobBatchRange ranges[16];
    job.batchCount = SplitIntoJobBatches(ranges, job.localCount, kMinLightsPerBatch);
    for (int b = 0; b < job.batchCount; ++b)
    {
        job.batches[b].start = ranges[b].start;
        job.batches[b].count = ranges[b].count;
    }
    ScheduleJobForEachDepends(fence, &CullLightBatch, &job, job.batchCount, dependency, &CombineLightBatches);
}

// Appends after the directional lights in a fixed order: visible spots, visible points, off-screen
// spots, off-screen points. FinishLightCulling relies on it when it derives the shadow range from
// the counts.
void FillLocalActiveLights(LightCullingJobData& job, ActiveLights& out)
{
    const CullingLightOutput& output = GetCullingLightOutput(*job.results);
    const ShadowCullData& cull = output.shadowCullData;
    dynamic_array<int32_t> offScreen(kMemTempJobAlloc);
    dynamic_array<float> offScreenFades(kMemTempJobAlloc);
    for (int i = 0; i < job.offScreenCount; ++i)
    {
        offScreen.push_back(job.offScreenIndices[i]);
        offScreenFades.push_back(job.fades[job.offScreenIndices[i]]);
    }
    const bool twoEyes = job.eyes == 2;
    for (int type : {static_cast<int>(kLightSpot), static_cast<int>(kLightPoint)})
    {
        int& visibleCount = type == kLightSpot ? out.numVisibleSpotLights : out.numVisiblePointLights;
        for (int v = 0; v < job.visibleCount; ++v)
        {
            const int i = job.visibleIndices[v];
            const SharedLightData& d = *job.lightData[i];
            if (d.m_Type != type)
                continue;
            // Inside the planes but with no screen rect: moved to the off-screen lists with full
            // fade 1. The off-screen loop therefore has to run after this one.
            if (job.visibilityWords[i] == 0)
            {
                offScreen.push_back(i);
                offScreenFades.push_back(1.0f);
                continue;
            }
            float rects[2][4] = {};
            for (int e = 0; e < job.eyes; ++e)
                for (int k = 0; k < 4; ++k)
                    rects[e][k] = job.screenRects[(static_cast<size_t>(i) * job.eyes + e) * 4 + k];
            const float* s = job.spheres + 4 * i;
            out.lights.push_back(ActiveLight());
            FillLocalActiveLight(cull, Sphere(Vector3f(s[0], s[1], s[2]), s[3]), rects, twoEyes, true, 1.0f, d,
                                 out.lights.back());
            ++visibleCount;
            if (out.lights.back().IsShadowmaskMixed())
                out.visibleShadowmask = true;
        }
        // Callback lights join the scene's visible lights of the same type, so each type stays one
        // unbroken run.
        for (const ActiveLight& extra : job.extraLights.lights)
            if (extra.type == type)
            {
                out.AppendCopy(extra);
                ++visibleCount;
            }
    }
    for (int type : {static_cast<int>(kLightSpot), static_cast<int>(kLightPoint)})
    {
        int& count = type == kLightSpot ? out.numOffScreenSpotLights : out.numOffScreenPointLights;
        for (size_t k = 0; k < offScreen.size(); ++k)
        {
            const int i = offScreen[k];
            const SharedLightData& d = *job.lightData[i];
            if (d.m_Type != type)
                continue;
            const float* s = job.spheres + 4 * i;
            out.lights.push_back(ActiveLight());
            FillLocalActiveLight(cull, Sphere(Vector3f(s[0], s[1], s[2]), s[3]), nullptr, false, false,
                                 offScreenFades[k], d, out.lights.back());
            ++count;
        }
    }
}

// ---- Driver

void StartLightCulling(const CameraCullingParameters& parameters, CullingResults& results)
{
    CullingLightOutput& out = GetCullingLightOutput(results);
    LightManager* manager = GetLightManagerPtr();
    const int n = manager ? manager->GetLightCount() : 0;
    GlobalCallbacks& callbacks = GetEngineCallbacks();
    if (n == 0 && callbacks.extraLightsForCulling.GetNumRegistered() == 0)
    {
        out.activeLights.hasMainLight = false;
        out.activeLights.anyShadowedDirectional = false;
        return;
    }
    const int eyes = parameters.stereoCulling ? 2 : 1;
    LightCullingJobData* job = AllocateJobData(n, eyes);
    job->shadowsOn = QualityShadowsOn();
    job->parameters = &parameters;
    job->results = &results;
    job->cullingPlaneCount = std::min(parameters.cullingPlaneCount, static_cast<int32_t>(kCullingPlaneCapacity));
    for (int i = 0; i < job->cullingPlaneCount; ++i)
        job->cullingPlanes[i] = parameters.cullingPlanes[i];

    dynamic_array<const SharedLightData*> dirList(kMemTempAlloc);
    dirList.reserve(static_cast<size_t>(n));
    out.shadowBytes.reserve(out.shadowBytes.size() + static_cast<size_t>(n));
    job->localCount = GatherActiveLightCandidates(*job, parameters, dirList, out.shadowBytes);

    const int m = static_cast<int>(dirList.size()) + job->localCount;
    out.activeLights.lights.reserve(out.activeLights.lights.size() + static_cast<size_t>(m));
    out.shadowedLights.reserve(out.shadowedLights.size() + static_cast<size_t>(m));
    FillDirectionalActiveLights(dirList.data(), static_cast<int>(dirList.size()), out.activeLights);
    // Directional lights come first in the list, so their caster records are made now and need not
    // wait for the local lights.
    AssignShadowIndices(out.activeLights, out.shadowedLights, 0, out.activeLights.numDirLights);

    const size_t localBytes = sizeof(int32_t) * static_cast<size_t>(std::max(job->localCount, 1));
    job->visibleIndices = static_cast<int32_t*>(VELMO_MALLOC(kMemTempJobAlloc, localBytes));
    job->offScreenIndices = static_cast<int32_t*>(VELMO_MALLOC(kMemTempJobAlloc, localBytes));

    const ShadowCullData& cull = out.shadowCullData;
    job->cameraForward = cull.viewDir;
    // Makes Dot(cameraForward, p) + forwardPlaneOffset the depth of p in front of the camera:
    // looking along z from z = 5, the offset is -5 and a point at z = 12 has depth 7.
    job->forwardPlaneOffset = -Dot(cull.viewDir, cull.position);
    job->farDistance = cull.farClip;
    job->shadowsPossible = cull.shadowDistance > cull.nearClip;
    job->cullingMask = parameters.cullingMask;
    job->nearPlane = Plane(cull.viewDir, -(cull.nearClip + Dot(cull.position, cull.viewDir)));
    job->worldToClip[0] = cull.worldToClip;
    job->worldToClip[1] = cull.worldToClip;

    int extraCounts[2] = {0, 0};
    if (callbacks.extraLightsForCulling.GetNumRegistered() != 0)
    {
        // The callbacks run only now because CullLight and AppendVisibleLight read the planes and
        // matrices from the job. Spots and points each get their own call.
        ExtraLightCallbackData spot = {job, &results, &job->extraLights, &extraCounts[0], kLightSpot};
        callbacks.extraLightsForCulling.Invoke(&spot);
        ExtraLightCallbackData point = {job, &results, &job->extraLights, &extraCounts[1], kLightPoint};
        callbacks.extraLightsForCulling.Invoke(&point);
        // Room for the extra records too, so the completion job's appends
        // never move records that caster culling jobs read.
        out.activeLights.lights.reserve(out.activeLights.lights.size() + job->extraLights.lights.size() +
                                        static_cast<size_t>(job->localCount));
        out.shadowedLights.reserve(out.shadowedLights.size() + job->extraLights.lights.size() +
                                   static_cast<size_t>(job->localCount));
    }

    CullLocalLights(*job, out.lightCullingFence, JobFence());
    // Has to come before the completion job is scheduled: that job appends to shadowedLights, so
    // the size read here covers just the records made so far.
    StartLightCasterCulling(static_cast<int>(out.shadowedLights.size()), parameters, results);
    // From here the completion job owns the record and may already have freed it, so it must not
    // be touched after this line.
    ScheduleJobDepends(out.lightCompletionFence, &FinishLightCulling, job, out.lightCullingFence, kJobFlagNone);
}

void CullCameraLights(const Camera& camera, CullingResults& results)
{
    CullingLightOutput& out = GetCullingLightOutput(results);
    out.Reset();
    QualitySettings* quality = GetQualitySettingsPtr();
    const float qualityDistance = quality ? quality->GetCurrent().shadowDistance : 0.0f;
    const bool stableFit = quality && quality->GetCurrent().shadowProjection == 1;
    // Shadows reach no farther than the far plane: far 1000 and quality distance 150 give 150, and
    // missing quality settings give 0.
    const float distance = std::min(camera.GetFarClipPlane(), qualityDistance);
    FillShadowCullData(camera, results.parameters, stableFit, distance, out.shadowCullData);
    out.shadowCullData.replacementShader = results.replacementShader;
    out.shadowCullData.replacementTag = results.replacementTag;
    out.shadowCullData.results = &results;
    out.hasShadowCullData = true;
    // The shadow data has to be filled by now, since StartLightCulling copies the view direction,
    // clip distances and matrix from it into the job.
    StartLightCulling(results.parameters, results);
}

// ---- Lights that other systems add to a pass

namespace LightCulling
{
bool TestTemplate(const SharedLightData& data, int type, uint32_t passMask)
{
    return data.m_Type == type && IsLightActiveForRendering(data, passMask);
}

void UpdateDerivedData(SharedLightData& data)
{
    data.UpdateDerivedValues();
}

namespace
{
// Same radius rule as in GatherActiveLightCandidates, but with a range chosen by the caller
// instead of m_Range.
float CullingRadius(const SharedLightData& data, float range)
{
    return data.m_Type == kLightSpot ? range * data.m_SpotInvCos : range;
}
} // namespace

// Returns true when the light is to be kept, not when it is culled. There is no fade band: with r
// = 10 and d = 15 a scene light is kept as off-screen, while this returns false.
bool CullLight(const SharedLightData& data, const LightCullingJobData& job)
{
    const float r = CullingRadius(data, data.GetEffectiveRange());
    return r > DistanceOutsidePlanes(data.GetPosition(), job.cullingPlanes, job.cullingPlaneCount);
}

// Adds a filled record to the extra list, which FillLocalActiveLights later copies into the
// output. No plane test is made here; the light is entered as in view with fade 1. The sphere uses
// the given position and range, the screen rects use data.
void AppendVisibleLight(ExtraLightCallbackData& pass, const SharedLightData& data, const Vector3f& position, float range)
{
    const LightCullingJobData& job = *pass.job;
    float rects[2][4] = {};
    for (int e = 0; e < job.eyes && e < 2; ++e)
        ComputeLightScreenRect(data, job.worldToClip[e], job.nearPlane, rects[e]);
    const ShadowCullData& cull = GetCullingLightOutput(*pass.results).shadowCullData;
    ActiveLights& list = *pass.extraLights;
    if (list.lights.size() == list.lights.capacity())
        list.lights.reserve(std::max<size_t>(8, list.lights.capacity() * 2));
    list.lights.push_back(ActiveLight());
    FillLocalActiveLight(cull, Sphere(position, CullingRadius(data, range)), rects, job.eyes == 2, true, 1.0f, data, list.lights.back());
}
} // namespace LightCulling
