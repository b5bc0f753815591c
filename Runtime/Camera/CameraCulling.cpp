/*
 * Turns a camera's matrices and settings into culling parameters, then runs the cull that fills a
 * CullingResults. Cull and CullForFrame build a request and pass it to CullWithRequest, which
 * notifies the pre-cull handlers, fills the parameters, and then culls culling groups, renderers
 * and, on request, lights. The handlers must run before the parameters are read, so that changes
 * they make to the camera count in the same cull. A per-camera flag blocks re-entry for the whole
 * run.
 */
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CullingGroup.h"

#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightingSnapshot.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"

// Inside a frustum each clip coordinate lies between -w and w, so adding a row to row 3 or
// subtracting it gives one bounding plane, with its normal pointing inwards. With an identity
// matrix, row3 + row0 is (1, 0, 0, 1), which means x >= -1. The order is left, right, bottom, top,
// near, far, and callers rely on near at 4 and far at 5.
void ExtractProjectionPlanes(const Matrix4x4f& m, Plane planes[6])
{
    const Vector4f row0 = m.GetRow(0);
    const Vector4f row1 = m.GetRow(1);
    const Vector4f row2 = m.GetRow(2);
    const Vector4f row3 = m.GetRow(3);
    const Vector4f rows[6] = {row3 + row0, row3 - row0, row3 + row1, row3 - row1, row3 + row2, row3 - row2};
    for (int i = 0; i < 6; ++i)
    {
        planes[i] = Plane(rows[i].x, rows[i].y, rows[i].z, rows[i].w);
        // A degenerate matrix can give a zero normal; that plane is left as it is rather than
        // divided by zero.
        const float length = Magnitude(planes[i].normal);
        if (length > 0.0f)
            planes[i].Normalize();
    }
}

// Rebuilds the far plane, whose normal is the difference of two nearly equal rows when far is much
// larger than near. In a perspective matrix with near 0.3 and far 1000 its length is only about
// 0.0006. The distance is scaled by the same reciprocal as the normal, so both still describe one
// plane.
void ExtractProjectionPlanesRobust(const Matrix4x4f& m, Plane planes[6])
{
    ExtractProjectionPlanes(m, planes);
    const Vector4f far = m.GetRow(3) - m.GetRow(2);
    float reciprocal = 0.0f;
    const Vector3f normal = NormalizeRobust(Vector3f(far.x, far.y, far.z), 0.0f, reciprocal);
    planes[5] = Plane(normal.x, normal.y, normal.z, far.w * reciprocal);
}

void FillCullingParameters(const Camera& camera, CullingParameters& p)
{
    p.cullingMatrix = camera.GetCullingMatrix();
    p.position = camera.GetPosition();
    ExtractProjectionPlanes(p.cullingMatrix, p.cullingPlanes);

    const float nearClip = camera.GetNearClipPlane();
    const float farClip = camera.GetFarClipPlane();
    // The camera's offset along its view direction from the world origin. Without an implicit view
    // matrix it is recovered from the far plane: a distance of 110 with a far clip of 100 gives
    // 10.
    float base;
    if (camera.IsImplicitWorldToViewForCulling())
    {
        // View space looks down negative Z, hence the negated axis. Near and far are then rebuilt
        // from position and clip distances: a camera at z = 10 facing +Z, with near 0.3 and far
        // 100, keeps z from 10.3 to 110.
        const Matrix4x4f viewToWorld = camera.GetViewToWorldMatrix();
        Vector3f forward = -viewToWorld.GetAxisZ();
        const float length = Magnitude(forward);
        forward = length > 1e-5f ? forward / length : Vector3f(0, 0, 0);
        base = Dot(forward, p.position);
        p.cullingPlanes[4] = Plane(forward, -base - nearClip);
        p.cullingPlanes[5] = Plane(-forward, base + farClip);
    }
    else
        base = p.cullingPlanes[5].d - farClip;

    p.lodParameters.orthographic = camera.GetOrthographic() ? 1 : 0;
    p.lodParameters.cameraPosition = p.position;
    p.lodParameters.fieldOfView = camera.GetFieldOfView();
    p.lodParameters.orthographicSize = camera.GetOrthographicSize();
    p.lodParameters.cameraPixelHeight = static_cast<int32_t>(camera.GetScreenViewportRect(true).height);
    p.cullingPlaneCount = 6;
    p.cullingMask = camera.GetCullingMask();
    // Default for a camera bound to no scene; CullWithRequest overwrites it when there is a
    // binding.
    p.sceneCullMask = 1ull << 63;
    p.layerCull = kLayerCullNone;

    const float* distances = camera.GetLayerCullDistances();
    // Spherical distances are copied unchanged, zeros included. Planar ones become offsets from
    // the world origin along the view direction, with zero meaning the far clip: for base 10 and
    // far 100, a distance of 50 gives 60 and zero gives 110.
    if (camera.GetLayerCullSpherical())
    {
        for (int i = 0; i < 32; ++i)
            p.layerFarCullDistances[i] = distances[i];
        p.layerCull = kLayerCullSpherical;
    }
    else
    {
        for (int i = 0; i < 32; ++i)
            p.layerFarCullDistances[i] = base + (distances[i] != 0.0f ? distances[i] : farClip);
        p.layerCull = kLayerCullPlanar;
    }
}

namespace
{
// False when culling should not go on: the camera went away or was
// disabled by its own handlers (unless the request culls regardless).
bool SendPreCull(Camera& camera, const CullRequest& request)
{
    // Remembered before the handlers run, because they may make another camera current.
    CameraRegistry* registry = GetCameraRegistryPtr();
    const int32_t current = registry ? registry->GetCurrentCameraID() : 0;
    void* stack = registry ? registry->GetCurrentStackState() : nullptr;
    if (camera.GetGameObjectPtr())
    {
        MessageData data;
        camera.SendMessageAny(GetPreCullMessage(), data);
    }
    FireCameraScriptCallback(kCameraScriptPreCull, camera);
    if ((request.flags & kCullEvenWhenDisabled) == 0)
    {
        // Fetched again after the handlers, which may have removed or deactivated the object.
        GameObject* go = camera.GetGameObjectPtr();
        if (go == nullptr || !go->IsActive() || !camera.GetEnabled())
            return false;
    }
    if (registry && registry->GetCurrentCameraID() != current)
        registry->SetCurrentCamera(PPtr<Camera>(current).Dereference(), stack);
    return true;
}
}

namespace
{
// Optional; while it is null, the results carry no sorting groups.
SortingGroupSource s_SortingGroupSource = nullptr;

// In the quality level's shadow-mask mode 0 the lightmaps' shadow masks hold
// the static objects' shadows of mixed lights, so those objects cast no
// realtime shadows for them.
bool ShadowmaskKeepsStaticShadows()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return GetLightmapsUseShadowmask() && quality != nullptr && quality->GetCurrent().shadowmaskMode == 0;
}
}

void SetSortingGroupSource(SortingGroupSource source)
{
    s_SortingGroupSource = source;
}

// The early returns leave the results untouched. After the guard is raised, each exit must lower
// it, or this camera would refuse all later culls.
void Camera::CullWithRequest(const CullRequest& request, CullingResults& results, bool sendPreCull)
{
    if (m_IsCulling)
    {
        ErrorString("Recursive culling with the same camera is not possible.");
        return;
    }
    if (!IsValidToRender())
        return;
    // The guard is up before "OnPreCull", so that a handler culling this
    // camera again is refused instead of running a nested cull.
    m_IsCulling = true;
    if (sendPreCull && !SendPreCull(*this, request))
    {
        m_IsCulling = false;
        return;
    }
    CameraCullingParameters& parameters = results.parameters;
    FillCullingParameters(*this, parameters);
    parameters.cullLightsAndCasters = (request.flags & kCullLightsAndCasters) != 0;
    parameters.stereoCulling = (request.flags & kCullStereo) != 0;
    parameters.renderingPath = GetRenderingPath();
    parameters.shadowMaskFlag = ShadowmaskKeepsStaticShadows();
    // A camera bound to a scene sees only what that scene's mask shares.
    if (const RuntimeScene* bound = static_cast<const RuntimeScene*>(GetSceneBinding()))
        parameters.sceneCullMask = bound->GetCullingMask();
    // The groups' scripts hear their events before the renderers are culled:
    // renderers they show are seen by this culling already.
    CullCullingGroups(GetCullingGroups(), parameters, GetInstanceID());
    results.replacementShader = request.replacementShader;
    results.replacementTag = request.replacementTag;
    // A shader named by the request wins. The camera's own is used only if its ID still resolves,
    // and its tag is taken with it so the pair stays matched.
    if (request.replacementShader == 0 && GetReplacementShader() != nullptr)
    {
        results.replacementShader = m_ReplacementShader;
        results.replacementTag = RegisterShaderTag(m_ReplacementTag.c_str());
    }
    // Cleared first so that reused results don't keep groups from an earlier cull.
    results.sortingGroups.clear();
    if (s_SortingGroupSource != nullptr)
        s_SortingGroupSource(results.sortingGroups);
    CullRenderers(*this, results);
    if (parameters.cullLightsAndCasters)
        CullCameraLights(*this, results);
    results.complete = true;
    m_IsCulling = false;
}

// Null both when no replacement is set and when the stored ID no longer resolves.
Shader* Camera::GetReplacementShader() const
{
    return m_ReplacementShader != 0 ? PPtr<Shader>(m_ReplacementShader).Dereference() : nullptr;
}

void Camera::Cull(CullingResults& results)
{
    CullRequest request;
    request.camera = this;
    // The two values differ only in bit 2, which carries the camera's occlusion culling setting.
    request.flags = m_OcclusionCulling ? 7 : 5;
    CullWithRequest(request, results, true);
}

// Unlike Cull, leaves bit 1 to the caller: extraFlags of 1 with occlusion culling on gives 7, the
// same as Cull.
void Camera::CullForFrame(CullingResults& results, uint32_t extraFlags)
{
    CullRequest request;
    request.camera = this;
    request.flags = extraFlags | (m_OcclusionCulling ? 6 : 4);
    CullWithRequest(request, results, true);
}
