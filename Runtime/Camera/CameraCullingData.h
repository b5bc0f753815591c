#pragma once
// The flat record a camera's state is condensed into before it culls or
// renders, or when a renderer asks for the current camera's view: planes,
// level-of-detail inputs, matrices with their inverses, axes, a separate
// frustum for shadow casters and the per-layer cull distances.

#include <cstdint>

#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Math/Rect.h"

class Camera;

// {culling mask, camera instance id, 0}.
struct CameraCullingKey
{
    uint32_t cullingMask = 0;
    int32_t cameraInstanceID = 0;
    int32_t reserved = 0;
};

enum CameraCullingDataFlags
{
    kCullingDataOcclusion = 1 << 1,
    kCullingDataAlways = 1 << 2,
    kCullingDataStereo = 1 << 3
};

struct CameraCullingData : CullingParameters
{
    float farClip = 0.0f;
    Rectf pixelViewport;
    Vector3f viewDirection;
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
    float nearClipPlane = 0.0f;
    float farClipPlane = 0.0f;
    float aspect = 0.0f;
    Matrix4x4f cameraToWorld;
    Matrix4x4f worldToClip;
    Matrix4x4f clipToWorld;
    Matrix4x4f shadowCullingMatrix;
    Matrix4x4f projection;
    Matrix4x4f eyeCullingMatrices[2];
    Matrix4x4f worldToCamera;
    Vector3f up;
    Vector3f right;
    // The camera's local +z in world space (the view looks down -z).
    Vector3f forward;
    Vector3f eulerAngles;
    float farPlaneWorldWidth = 0.0f;
    Plane shadowCullingPlanes[6];
    Plane shadowCullingPlanesCopy[6];
    float shadowFarDistance = 0.0f;
    float layerCullDistances[32] = {};
    bool layerCullSphericalFlag = false;
    uint32_t flags = 0;
    CameraCullingKey key;
    float stereoSeparation = 0.0f;
};

// False for an invalid camera, which leaves the record untouched. Callers
// zero the pixel viewport first. Cameras are mono: the stereo flag is read
// but no stereo module exists to supply combined matrices.
bool ExtractCameraCullingParameters(const Camera& camera, bool useStereo, CameraCullingData& out);

void GetCameraCullingKey(const Camera& camera, CameraCullingKey& out);
