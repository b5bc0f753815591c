#pragma once
// What the shadow code keeps of a camera for one culling, and the per-light
// record of the renderers that may cast a shadow into the camera's view.

#include <cstdint>

#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"

class Camera;
struct CullingResults;

struct ShadowCullData
{
    Matrix4x4f cameraToWorld = Matrix4x4f(Matrix4x4f::kIdentity);
    Matrix4x4f clipToWorld = Matrix4x4f(Matrix4x4f::kIdentity);
    Matrix4x4f cullingWorldToClip = Matrix4x4f(Matrix4x4f::kIdentity);
    Matrix4x4f worldToClip = Matrix4x4f(Matrix4x4f::kIdentity);
    Matrix4x4f eyeCullingMatrices[2] = {Matrix4x4f(Matrix4x4f::kIdentity), Matrix4x4f(Matrix4x4f::kIdentity)};
    Matrix4x4f projection = Matrix4x4f(Matrix4x4f::kIdentity);
    Matrix4x4f worldToCamera = Matrix4x4f(Matrix4x4f::kIdentity);
    float pixelWidth = 0.0f;
    float pixelHeight = 0.0f;
    bool stereo = false;
    bool orthographic = false;
    Plane cullingPlanes[6];
    Vector3f shadowCullCenter;
    float shadowCullRadius = 1e15f;
    float shadowCullSquareRadius = 1e30f;
    bool useSphereCulling = false;
    float shadowDistance = 0.0f;
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
    float nearClip = 0.0f;
    float farClip = 0.0f;
    float fieldOfView = 60.0f;
    int32_t replacementShader = 0;
    int32_t replacementTag = 0;
    // The camera's position and viewing direction (camera space looks down
    // -z, so this is minus the third axis of the camera-to-world matrix).
    Vector3f position;
    Vector3f viewDir;
    const CullingResults* results = nullptr;
};

// The camera's values with shadow distance D; the stable-fit flag gives the
// culling sphere.
void FillShadowCullData(const Camera& camera, const CullingParameters& parameters, bool stableFit, float shadowDistance,
                        ShadowCullData& out);

struct CasterBoundsRecord
{
    MinMaxAABB lists[kRendererListCount];
    JobFence fence;
    int lightIndex = 0;
    MinMaxAABB merged;
};

// One per shadow-casting light of a camera culling.
struct LightCasterCulling
{
    int32_t activeLightIndex = -1;
    CullingParameters parameters;
    VisibleIndices visible[kRendererListCount];
    JobFence fence;
    bool needsCasterBounds = false;
    CasterBoundsRecord* casterBounds = nullptr;
    MinMaxAABB casterBox;

    LightCasterCulling() = default;
    LightCasterCulling(const LightCasterCulling&) = default;
    LightCasterCulling& operator=(const LightCasterCulling&) = default;
};

// Starts the caster culling of the shadowed lights [0, count) of the
// results; the range form does the same for lights that the light culling
// jobs appended later.
void StartLightCasterCulling(int count, const CullingParameters& parameters, CullingResults& results);
void StartLightCasterCullingForRange(int first, int end, CullingResults& results);
