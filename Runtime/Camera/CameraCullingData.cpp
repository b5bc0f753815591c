/*
 * Condenses a camera's current state into one flat CameraCullingData record.
 * ExtractCameraCullingParameters first lets FillCullingParameters write the geometric base part,
 * then adds clip distances, matrices and axes. The inverse clip matrix it derives feeds the corner
 * test, which decides whether shadow casters are culled with the camera's own projection or a
 * rebuilt one. The shadow planes follow from that choice, with the far one pulled in to the shadow
 * distance. Later steps read fields written by earlier ones, so their order matters.
 */
#include "Runtime/Camera/CameraCullingData.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Transform/Transform.h"

namespace
{
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0, 0, 0);
}

// The corner of clip space (x, y, z in -1..1) in world space; 0 when its w
// vanishes.
Vector3f ClipCorner(const Matrix4x4f& clipToWorld, float x, float y, float z)
{
    const float in[4] = {x, y, z, 1.0f};
    float out[4] = {0, 0, 0, 0};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r] += clipToWorld.Get(r, c) * in[c];
    if (std::fabs(out[3]) <= 1e-7f)
        return Vector3f(0, 0, 0);
    return Vector3f(out[0] / out[3], out[1] / out[3], out[2] / out[3]);
}

// True when the far corners lie on the rays from the camera through the
// near corners, as a standard projection's do.
bool FarCornersFollowNearCorners(const CameraCullingData& d, const Vector3f& position)
{
    // Scaling a near corner's offset from the camera by far/near gives the far corner of a
    // perspective view. An orthographic box fails this: with half-width 5, near 0.3 and far 1000,
    // the far corner is predicted about 16667 to the side instead of 5.
    const float ratio = d.projectionNear != 0.0f ? d.projectionFar / d.projectionNear : 0.0f;
    const float xs[4] = {-1, 1, 1, -1};
    const float ys[4] = {-1, -1, 1, 1};
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f nearCorner = ClipCorner(d.clipToWorld, xs[i], ys[i], -1.0f);
        const Vector3f farCorner = ClipCorner(d.clipToWorld, xs[i], ys[i], 1.0f);
        const Vector3f predicted = position + (nearCorner - position) * ratio;
        const Vector3f span = farCorner - nearCorner;
        // Both lengths are squared, so 0.01 allows a miss of a tenth of the near-to-far edge: 10
        // units on an edge 100 long.
        if (SqrMagnitude(predicted - farCorner) > 0.01f * SqrMagnitude(span))
            return false;
    }
    return true;
}
}

void GetCameraCullingKey(const Camera& camera, CameraCullingKey& out)
{
    out.cullingMask = camera.GetCullingMask();
    out.cameraInstanceID = camera.GetInstanceID();
    out.reserved = 0;
}

bool ExtractCameraCullingParameters(const Camera& camera, bool useStereo, CameraCullingData& out)
{
    if (!camera.IsValidToRender())
        return false;
    // Cameras never cull for stereo (no stereo module): useStereo changes nothing.
    (void)useStereo;

    FillCullingParameters(camera, out);
    out.farClip = camera.GetFarClipPlane();
    out.flags = kCullingDataAlways | (camera.GetOcclusionCulling() ? kCullingDataOcclusion : 0);
    GetCameraCullingKey(camera, out.key);

    out.cullingMask = camera.GetCullingMask();
    // The top bit alone is the mask of a camera bound to no scene; a bound scene's mask replaces
    // it at the end.
    out.sceneCullMask = 1ull << 63;
    out.pixelViewport = camera.GetScreenViewportRect(true);
    const Matrix4x4f cameraToWorld = camera.GetViewToWorldMatrix();
    out.viewDirection = NormalizeOrZero(-cameraToWorld.GetAxisZ());
    out.projectionNear = camera.GetProjectionNear();
    out.projectionFar = camera.GetProjectionFar();
    out.nearClipPlane = camera.GetNearClipPlane();
    out.farClipPlane = camera.GetFarClipPlane();
    out.aspect = camera.GetAspect();

    out.worldToCamera = camera.GetWorldToViewMatrix();
    out.worldToClip = camera.GetWorldToClipMatrix();
    InvertMatrix4x4Full(out.worldToCamera, out.cameraToWorld);
    InvertMatrix4x4Full(out.worldToClip, out.clipToWorld);

    const Vector3f position = camera.GetPosition();
    if (Transform* transform = camera.GetTransformPtr())
    {
        // Dropping local z from world up leaves the up direction within the view plane, whatever
        // the camera's roll. Looking straight up or down leaves next to nothing, so up, and with
        // it right, becomes zero.
        Vector3f localUp = transform->InverseTransformDirection(Vector3f(0, 1, 0));
        localUp.z = 0.0f;
        out.up = NormalizeOrZero(transform->TransformDirection(localUp));
        const Vector3f lookDirection = NormalizeOrZero(transform->TransformDirection(Vector3f(0, 0, -1)));
        out.right = NormalizeOrZero(Cross(lookDirection, out.up));
        out.forward = NormalizeOrZero(transform->TransformDirection(Vector3f(0, 0, 1)));
        out.eulerAngles = QuaternionToEuler(transform->GetRotation(), static_cast<RotationOrder>(4));
    }
    out.farPlaneWorldWidth = camera.GetFarPlaneWorldWidth();

    // Shadow casters: an oblique or custom projection gets a frustum rebuilt
    // from the clip planes.
    if (FarCornersFollowNearCorners(out, position))
        out.shadowCullingMatrix = out.worldToClip;
    else
    {
        // Built from the clip plane distances, not from projectionNear and projectionFar.
        // Inverting again keeps clipToWorld the inverse of shadowCullingMatrix, as it is in the
        // other branch.
        const Matrix4x4f projection =
            camera.BuildProjection(out.nearClipPlane, out.farClipPlane, camera.GetFieldOfView(), out.aspect);
        out.shadowCullingMatrix = projection * out.worldToCamera;
        InvertMatrix4x4Full(out.shadowCullingMatrix, out.clipToWorld);
    }
    out.projection = camera.BuildProjection(out.projectionNear, out.projectionFar, camera.GetFieldOfView(), out.aspect);

    // The shadow distance can shorten the range but not extend it: far 1000 with distance 150
    // gives 150, far 50 stays 50. With a custom pipeline or no quality settings the far plane
    // stands.
    out.shadowFarDistance = out.farClipPlane;
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const bool customPipeline = graphics && PPtr<Object>(graphics->GetCustomRenderPipeline()).Dereference() != nullptr;
    if (!customPipeline)
        if (QualitySettings* quality = GetQualitySettingsPtr())
            out.shadowFarDistance = std::min(out.farClipPlane, quality->GetShadowDistance());
    ExtractProjectionPlanes(out.shadowCullingMatrix, out.shadowCullingPlanes);
    const Vector3f look = out.viewDirection;
    // Replaces the extracted far plane, so it must follow the extraction and precede the copy.
    // With a distance of 150, a point 100 ahead of the camera evaluates to 50 (inside) and one 200
    // ahead to -50.
    out.shadowCullingPlanes[5] = Plane(-look, Dot(look, position) + out.shadowFarDistance);
    std::copy(out.shadowCullingPlanes, out.shadowCullingPlanes + 6, out.shadowCullingPlanesCopy);

    const float* distances = camera.GetLayerCullDistances();
    std::copy(distances, distances + 32, out.layerCullDistances);
    out.layerCullSphericalFlag = camera.GetLayerCullSpherical();
    out.eyeCullingMatrices[0] = out.eyeCullingMatrices[1] = camera.GetCullingMatrix();
    // A camera bound to a scene sees only what that scene's mask shares.
    if (const RuntimeScene* bound = static_cast<const RuntimeScene*>(camera.GetSceneBinding()))
        out.sceneCullMask = bound->GetCullingMask();
    return true;
}
