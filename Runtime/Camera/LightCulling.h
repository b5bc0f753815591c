#pragma once
// Turning the enabled lights into a camera's active lights and shadowed
// lights: gathering on the main thread, then a culling job for the spot and
// point lights and a completion job that appends them, assigns their shadow
// indices and releases what the jobs held.

#include <cstdint>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Jobs/JobTypes.h"

class Camera;
struct CameraCullingParameters;
struct CullingResults;

// What a camera's culling produces about lights. Lives beside the culling
// results (created by the light culling, destroyed with the results, which
// waits for its jobs first).
struct CullingLightOutput
{
    CullingLightOutput();
    ~CullingLightOutput();
    CullingLightOutput(const CullingLightOutput&) = delete;
    CullingLightOutput& operator=(const CullingLightOutput&) = delete;

    // Waits for both light fences.
    void WaitForJobs();
    // Waits, then empties the lists for another culling.
    void Reset();

    ActiveLights activeLights;
    dynamic_array<LightCasterCulling> shadowedLights;
    // One byte per spot or point candidate: shadows on with full strength.
    dynamic_array<uint8_t> shadowBytes;
    JobFence lightCullingFence;
    JobFence lightCompletionFence;
    ShadowCullData shadowCullData;
    bool hasShadowCullData = false;
};

// The output of the results, made on first use.
CullingLightOutput& GetCullingLightOutput(CullingResults& results);
// Null when no light culling ran.
const CullingLightOutput* FindCullingLightOutput(const CullingResults& results);

struct LightCullingJobData
{
    Vector3f cameraForward;
    float forwardPlaneOffset;
    float farDistance;
    bool shadowsPossible;
    uint32_t cullingMask;
    ActiveLights extraLights;
    const CameraCullingParameters* parameters;
    const SharedLightData** lightData;
    float* fades;
    float* spheres;
    int32_t* visibleIndices;
    int32_t visibleCount;
    int32_t* offScreenIndices;
    int32_t offScreenCount;
    CullingResults* results;
    float* screenRects;
    int32_t* visibilityWords;
    bool shadowsOn;
    int32_t localCount;
    int32_t eyes;
    // Culling inputs kept for the jobs.
    Plane cullingPlanes[kCullingPlaneCapacity];
    int32_t cullingPlaneCount;
    Plane nearPlane;
    Matrix4x4f worldToClip[2];
    int32_t batchCount;
    struct Batch
    {
        int start, count;
        int visibleStart, visibleCount;
        int offScreenStart, offScreenCount;
    } batches[16];
};

// What a provider of extra lights gets for one light type of one culling
// pass (the engine callback extraLightsForCulling, on the main thread while
// the pass starts its light culling).
struct ExtraLightCallbackData
{
    LightCullingJobData* job;
    CullingResults* results;
    ActiveLights* extraLights;
    int* counter;
    int type;
};

namespace LightCulling
{
// Whether lights made from the template can light the pass: of the type,
// not baked only, in the pass's mask, bright enough and reaching somewhere.
bool TestTemplate(const SharedLightData& data, int type, uint32_t passMask);
// The derived colour and spot values brought up to date.
void UpdateDerivedData(SharedLightData& data);
// Whether the light's volume meets the pass's culling planes.
bool CullLight(const SharedLightData& data, const LightCullingJobData& job);
// Appends a visible light (the record takes a reference of its own).
void AppendVisibleLight(ExtraLightCallbackData& pass, const SharedLightData& data, const Vector3f& position, float range);
} // namespace LightCulling

// Fills the camera's shadow culling data, then builds its active lights and
// starts the light jobs. What the camera's culling calls when it culls
// lights and casters.
void CullCameraLights(const Camera& camera, CullingResults& results);
void StartLightCulling(const CameraCullingParameters& parameters, CullingResults& results);
void AssignShadowIndices(ActiveLights& lights, dynamic_array<LightCasterCulling>& shadowed, int first, int end);
LightCasterCulling& AppendLightCasterCulling(dynamic_array<LightCasterCulling>& shadowed);

// Gathering on the main thread: directional candidates into dirList, spot
// and point candidates into the job data; answers the local count.
int GatherActiveLightCandidates(LightCullingJobData& job, const CameraCullingParameters& parameters,
                                dynamic_array<const SharedLightData*>& dirList, dynamic_array<uint8_t>& shadowBytes);
// Schedules the local light culling after the dependency.
void CullLocalLights(LightCullingJobData& job, JobFence& fence, const JobFence& dependency);
void FillLocalActiveLights(LightCullingJobData& job, ActiveLights& out);
