#pragma once
// One shadowed light's shadow map for one camera render: the main thread
// decides its size, format and cascades and packs them into a header; a
// job lists the casters and computes the light-space matrices, the split
// spheres and the receivers' lookup matrices. Reference counted: the render
// loop and the shadow drawing share it read-only after the job.

#include <atomic>
#include <cstdint>

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Camera/ShadowMaps.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"

struct ActiveLight;
struct CullingResults;
struct GraphicsCaps;
class SharedLightData;
class Shader;
class SharedMaterialData;

struct ShadowCascadeInfo
{
    bool valid = false;
    Matrix4x4f lightToWorld = Matrix4x4f(Matrix4x4f::kIdentity);
    Matrix4x4f worldToView = Matrix4x4f(Matrix4x4f::kIdentity);
    Matrix4x4f projection = Matrix4x4f(Matrix4x4f::kIdentity);
    Matrix4x4f viewProjection = Matrix4x4f(Matrix4x4f::kIdentity);
    Matrix4x4f worldToShadowTexture = Matrix4x4f(Matrix4x4f::kIdentity);
    Vector3f sphereCenter = Vector3f(0, 0, 0);
    float sphereRadius = -1e9f;
    float texelSizeX = 0.0f, texelSizeY = 0.0f;
    float nearDistance = 0.0f, farDistance = 0.0f;
    float projectionNear = 0.0f, projectionFar = 0.0f;
};

struct ShadowCasterPart
{
    int32_t subMeshIndex;
    int32_t subShaderIndex;
    Shader* shader;
    SharedMaterialData* material;
};

struct ShadowCasterEntry
{
    const AABB* bounds;
    int32_t nodeIndex;
    int32_t passMask;
    int64_t partsBegin;
    int64_t partsEnd;
};

class ShadowMapJobHeader
{
public:
    explicit ShadowMapJobHeader(const SharedLightData& light);
    ~ShadowMapJobHeader();
    ShadowMapJobHeader(const ShadowMapJobHeader&) = delete;
    ShadowMapJobHeader& operator=(const ShadowMapJobHeader&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release destroys the header.
    void Release();
    // Waits for the job that fills the header.
    void WaitForJob();

    const SharedLightData* lightData;
    const MinMaxAABB* receiverBounds = nullptr;
    int32_t projectionMode = 0;
    int32_t width = 0, height = 0;
    bool cube = false;
    int32_t resolutionShift = 0;
    int32_t customResolution = 0;
    float nearPlaneOffset = 0.0f;
    int32_t format = 3;
    int32_t depthMode = 1;
    Matrix4x4f stableProjection = Matrix4x4f(Matrix4x4f::kIdentity);
    Matrix4x4f stableCameraToWorld = Matrix4x4f(Matrix4x4f::kIdentity);
    MinMaxAABB casterBounds;
    ShadowCullData cull;
    dynamic_array<ShadowCasterEntry> casters;
    dynamic_array<ShadowCasterPart> parts;

    // The light as the job read it.
    int32_t lightType = 0;
    float range = 0.0f;
    int32_t shadowType = 0;
    float bias = 0.0f, normalBias = 0.0f, shadowNearPlane = 0.0f;
    Vector3f lightPosition = Vector3f(0, 0, 0);
    Vector3f lightForward = Vector3f(0, 0, 1);

    RenderNodeQueue nodes;
    Matrix4x4f worldToShadow[kMaxShadowCascades];
    JobFence fence;
    ShadowCascadeInfo cascades[kMaxShadowCascades];
    Vector4f splitSpheres[kMaxShadowCascades];
    ShadowSplits splits;
    int32_t columns = 1, rows = 1, tileWidth = 0, tileHeight = 0, cascadeRecords = 0;
    Matrix4x4f faceViews[6], faceProjections[6];
    Vector3f faceDirections[6];
    Matrix4x4f spotView, spotProjection;
    bool tierCascades = false, hasShadows = false, hasSoftShadows = false, reversedZ = false;
    int32_t qualityShadows = 0;
    float qualityShadowDistance = 0.0f;

private:
    std::atomic<int32_t> m_RefCount{1};
};

// The header with its job scheduled, or null when the light gets no map.
// The render-texture format of a point light's cube map on a device: the
// native shadow-map format with depth cube comparison, else ARGB32 where
// point shadows are kept in RGBA, else the first renderable float format
// (RFloat, RGFloat, RHalf); -1 when none fits or the device draws no
// point-light shadows.
int ChoosePointLightShadowFormat(const GraphicsCaps& caps);
ShadowMapJobHeader* StartShadowMapJob(CullingResults& results, const ActiveLight& light, const MinMaxAABB* receiverBounds);
// The job's work, for the scheduler (and tests, on the calling thread).
void ShadowMapJob(ShadowMapJobHeader* header);
// A directional light's cascades from the header's camera, splits, map
// size and caster bounds (the job's step for directional lights).
void ComputeDirectionalCascades(ShadowMapJobHeader& header, const SharedLightData& light);
// Per caster, the cascades it may reach (bits 0 to 3).
void SetCasterCascadeMasks(dynamic_array<ShadowCasterEntry>& casters, const ShadowCascadeInfo* cascades, int cascadeCount,
                           const Vector4f* splitSpheres, const Matrix4x4f& worldToLight, const Vector3f& lightDirection,
                           const ShadowCullData& cull, int fitMode);
