/*
 * Copies a camera's matrices, clip distances, planes and viewport into one record and works out
 * the sphere that limits where shadows matter. The culling parameters give the position, planes
 * and culling matrix, the camera gives the rest.
 */
#include "Runtime/Camera/ShadowCulling.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Math/Matrix4x4.h"

void FillShadowCullData(const Camera& camera, const CullingParameters& parameters, bool stableFit, float shadowDistance,
                        ShadowCullData& out)
{
    out.cameraToWorld = camera.GetViewToWorldMatrix();
    out.worldToCamera = camera.GetWorldToViewMatrix();
    out.worldToClip = camera.GetWorldToClipMatrix();
    out.cullingWorldToClip = parameters.cullingMatrix;
    InvertMatrix4x4Full(out.worldToClip, out.clipToWorld);
    out.eyeCullingMatrices[0] = out.eyeCullingMatrices[1] = parameters.cullingMatrix;
    out.nearClip = camera.GetNearClipPlane();
    out.farClip = camera.GetFarClipPlane();
    out.projectionNear = camera.GetProjectionNear();
    out.projectionFar = camera.GetProjectionFar();
    out.fieldOfView = camera.GetFieldOfView();
    out.orthographic = camera.GetOrthographic();
    // A perspective matrix is rebuilt from the clip distances, field of view and aspect, so it
    // need not equal the one that went into worldToClip.
    out.projection = camera.GetOrthographic() ? camera.GetProjectionMatrix()
                                              : camera.BuildProjection(out.nearClip, out.farClip, out.fieldOfView,
                                                                       camera.GetAspect());
    const Rectf pixels = camera.GetScreenViewportRect(true);
    out.pixelWidth = pixels.width;
    out.pixelHeight = pixels.height;
    out.stereo = false;
    for (int i = 0; i < 6; ++i)
        out.cullingPlanes[i] = parameters.cullingPlanes[i];
    out.position = parameters.position;
    Vector3f forward = -out.cameraToWorld.GetAxisZ();
    const float length = Magnitude(forward);
    out.viewDir = length > 1e-5f ? forward / length : Vector3f(0, 0, 1);
    out.shadowDistance = shadowDistance;
    if (stableFit)
    {
        // The sphere touches the shadow distance straight ahead. At 60 degrees k is about 0.267,
        // so a distance of 150 puts the centre 40 ahead with a radius of 110. A wider view moves
        // the centre back to the camera.
        const float k = out.orthographic ? 0.4f : 0.4f * std::clamp(1.0f - out.fieldOfView / 180.0f, 0.0f, 1.0f);
        out.shadowCullCenter = out.position + out.viewDir * (k * shadowDistance);
        out.shadowCullRadius = (1.0f - k) * shadowDistance;
        out.useSphereCulling = true;
    }
    else
    {
        out.shadowCullCenter = Vector3f(0, 0, 0);
        // Large enough to leave the sphere without effect, while its square, 1e30, still fits a
        // float.
        out.shadowCullRadius = 1e15f;
        out.useSphereCulling = false;
    }
    out.shadowCullSquareRadius = out.shadowCullRadius * out.shadowCullRadius;
}
