// The camera's side of drawing a frame: the render entries and their
// guards, the script messages around a render, the per-camera shader
// globals and the clear.

#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/BillboardView.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/FlareLayer.h"

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraTargets.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/Image/GraphicsFormat.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Camera/SkyboxDrawing.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxPassMarkers.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Resolved again by each start of the name table.
FastPropertyName s_Reflection("_Reflection");

// Null stands both for id 0, the screen, and for a texture that no longer exists. Code that must
// tell them apart has to look at the id too.
RenderTexture* TargetTexture(int32_t textureID)
{
    return textureID != 0 ? PPtr<RenderTexture>(textureID).Dereference() : nullptr;
}

bool TargetTextureSize(int32_t textureID, bool scaled, int& width, int& height)
{
    RenderTexture* texture = TargetTexture(textureID);
    if (texture == nullptr)
        return false;
    width = scaled ? texture->GetScaledWidth() : texture->GetWidth();
    height = scaled ? texture->GetScaledHeight() : texture->GetHeight();
    return true;
}

// Id 0 activates the screen. A non-zero id that does not resolve fails, so that a lost texture
// does not turn into drawing on the screen. A texture without surfaces yet is created here before
// it is bound.
bool SetTargetTextureActive(int32_t textureID)
{
    RenderTexture* texture = TargetTexture(textureID);
    if (textureID != 0 && texture == nullptr)
        return false;
    if (texture && !texture->IsCreated() && !texture->Create())
        return false;
    return RenderTexture::SetActive(texture);
}

// Whether the camera's screen loop will be skipped, as far as can be told
// before the render sets up its target: only a camera drawing to the screen
// itself, or through a stack that draws to it, counts (the active texture
// is still the last render's).
bool ScreenLoopSkippedBeforeSetup(const Camera& camera, const RenderLoopHolder& holder, int32_t ownTarget)
{
    int32_t target = ownTarget;
    // Inside a stack the stack's target decides, not the camera's own. Anything but the back
    // buffer becomes -1, which fails the test for 0 below.
    if (const CameraStackState* stack = static_cast<const CameraStackState*>(GetCameraRegistry().GetCurrentStackState()))
        target = stack->GetTargetKind() == kCameraTargetBackBuffer ? 0 : -1;
    return target == 0 && ScreenRenderLoopSkippable(camera, holder, target);
}

// Full and half float formats both count. SetupRender uses the answer to choose the HDR keyword.
bool TargetTextureIsFloat(int32_t textureID)
{
    RenderTexture* texture = TargetTexture(textureID);
    if (texture == nullptr)
        return false;
    const GraphicsFormat format = GetGraphicsFormatForRenderTextureFormat(texture->GetColorFormat(), false);
    return IsFloatFormat(format) || IsHalfFormat(format);
}

CameraTargetHooks MakeDefaultTargetHooks()
{
    CameraTargetHooks hooks;
    hooks.getTextureSize = &TargetTextureSize;
    hooks.setActiveTexture = &SetTargetTextureActive;
    hooks.isFloatFormat = &TargetTextureIsFloat;
    return hooks;
}

// Code that uses these hooks tests each pointer first, because SetCameraTargetHooks replaces the
// whole set and may leave entries null.
CameraTargetHooks s_TargetHooks = MakeDefaultTargetHooks();

// A built-in vector or matrix by name; -1 when the name table lacks it.
int VectorIndex(const char* name)
{
    InitializeBuiltinParamNames();
    int index = -1;
    FindBuiltinVectorParam(name, index);
    return index;
}

int MatrixIndex(const char* name)
{
    InitializeBuiltinParamNames();
    int index = -1;
    FindBuiltinMatrixParam(name, index);
    return index;
}

// A name missing from the table is passed over without a message, so a misspelt name shows up just
// as a value that never changes.
void SetVector(BuiltinShaderParamValues& values, const char* name, const Vector4f& v)
{
    const int index = VectorIndex(name);
    if (index >= 0)
        values.SetVector(index, v);
}

// The six planes fill consecutive vector slots starting at the one named here, with the normal in
// xyz and the distance in w. Nothing is written when the first slot is not found.
void SetWorldClipPlanes(BuiltinShaderParamValues& values, const Matrix4x4f& worldToClip)
{
    Plane planes[6];
    ExtractProjectionPlanes(worldToClip, planes);
    const int clipPlanes = VectorIndex("velmo_CameraWorldClipPlanes0");
    for (int i = 0; i < 6 && clipPlanes >= 0; ++i)
        values.SetVector(clipPlanes + i, Vector4f(planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, planes[i].d));
}

void SetMatrix(BuiltinShaderParamValues& values, const char* name, const Matrix4x4f& m)
{
    const int index = MatrixIndex(name);
    if (index >= 0)
        values.SetMatrix(index, m);
}

// The sRGB curve up to 1, then a plain 2.2 power for brighter values. For example 0.04 gives about
// 0.0031, 0.5 gives about 0.214 and 2 gives about 4.59. Exactly 1 is returned as it is, free of
// rounding.
float GammaToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

// With a last row of 0, 0, 0, 1 every point keeps w at 1, so there is no perspective division. The
// comparison is exact.
bool IsOrthographicMatrix(const Matrix4x4f& m)
{
    return m.Get(3, 0) == 0.0f && m.Get(3, 1) == 0.0f && m.Get(3, 2) == 0.0f && m.Get(3, 3) == 1.0f;
}

// A near plane of 0 (allowed for orthographic cameras) would make the depth
// constants infinite; the division takes the smallest positive near instead.
float SafeNear(float n)
{
    const float kTinyNear = 1e-5f;
    // Only magnitudes below the limit are replaced: 0 becomes 0.00001, while 0.3 and -2 pass
    // through unchanged.
    return std::fabs(n) < kTinyNear ? kTinyNear : n;
}
}

namespace
{
// The texture is given: its surfaces have left the surface map by now.
void ReleaseCameraTargetBuffer(RenderSurfaceBase* surface, RenderTexture* texture)
{
    CheckCamerasOnRenderSurfaceRelease(surface, texture ? texture->GetInstanceID() : 0, texture);
}

void ReleaseCameraTargetTexture(RenderTexture* texture)
{
    if (texture)
        CheckCamerasOnRenderTextureRelease(texture->GetInstanceID());
}

// Without a current camera the viewport is left untouched and the caller has to go by the false
// result.
bool CurrentCameraViewport(RectInt& viewport)
{
    Camera* camera = GetCurrentCamera();
    if (camera == nullptr)
        return false;
    viewport = RectfToRectInt(camera->GetScreenViewportRect(true));
    return true;
}
}

void InstallCameraRenderTextureHooks()
{
    RenderTextureHooks hooks;
    hooks.releaseCameraTargetBuffer = &ReleaseCameraTargetBuffer;
    hooks.releaseCameraTargetTexture = &ReleaseCameraTargetTexture;
    hooks.getCurrentCameraViewport = &CurrentCameraViewport;
    SetRenderTextureHooks(hooks);
}

void SetCameraTargetHooks(const CameraTargetHooks& hooks)
{
    s_TargetHooks = hooks;
}

const CameraTargetHooks& GetCameraTargetHooks()
{
    return s_TargetHooks;
}

Camera::DefaultPerformRenderFunction& Camera::DefaultPerformRenderFunction::Instance()
{
    static DefaultPerformRenderFunction instance;
    return instance;
}

// Runs the render loop on the camera's own holder. RenderCulled must have filled that holder
// through CreateRenderLoopContext first.
void Camera::DefaultPerformRenderFunction::Render(Camera& camera, int renderingPath, CullingResults& results)
{
    DoRenderLoop(camera.GetRenderLoopHolder(), renderingPath, results, false);
}

// Draws from culling results the caller already has, so no culling happens here. It goes through
// RenderCulled and thus through the same guards and script messages as a plain render.
void Camera::DefaultPerformEyeRenderFunction::RenderEye(Camera* camera, CullingResults* results, uint32_t renderFlags)
{
    if (camera == nullptr || results == nullptr)
        return;
    const CameraRenderMatrices matrices = camera->GetRenderMatrices();
    camera->RenderCulled(*results, &matrices, renderFlags, DefaultPerformRenderFunction::Instance());
}

// RenderCulled and RenderThroughPipeline call this after putting m_CurrentTarget back to the
// camera's own texture, so the layer comes after the image effects.
void Camera::RenderGUILayer()
{
    GameObject* go = GetGameObjectPtr();
    GUILayer* layer = go ? go->QueryComponent<GUILayer>() : nullptr;
    if (layer == nullptr || !layer->GetEnabled())
        return;
    const Rectf rect = GetScreenViewportRect(true);
    GfxPassMarker marker("GUI layer");
    layer->RenderGUIElements(GetCullingMask(), 0, rect.x, rect.y, rect.width, rect.height);
}

void Camera::RenderSkybox()
{
    // Cameras carry no skybox component of their own here: the scene's
    // skybox material is the one.
    if (m_ClearFlags != kCameraClearSkybox)
        return;
    RenderSettings* settings = GetRenderSettingsPtr();
    Material* material = settings ? settings->GetSkyboxMaterial() : nullptr;
    if (material == nullptr)
        return;
    // Both events sit behind the checks above, so command buffers attached to them do not run for
    // a camera that draws no skybox.
    ExecuteCameraEvent(*this, kCameraEventBeforeSkybox, nullptr);
    GfxPassMarker marker("Skybox");
    DrawSkybox(material, *this);
    ExecuteCameraEvent(*this, kCameraEventAfterSkybox, nullptr);
}

// Gives back what one render used: the temporaries of the camera's and the visible lights' command
// buffers, the depth textures and the render loop context. RenderCulled calls it last but for the
// unlocking, while the culling results are still alive, because the light list is read from them.
void Camera::ReleaseRenderResources(CullingResults* cullResults)
{
    if (m_CommandBuffers != nullptr)
        if (const CameraCommandBufferHooks* hooks = GetCameraCommandBufferHooks())
            hooks->releaseFrameResources(*m_CommandBuffers);
    // The visible lights' buffers made their temporaries during this render.
    // A skipped screen loop never waited for the light jobs, whose completion
    // is still appending to the list.
    const LightCommandBufferHooks* lightHooks = GetLightCommandBufferHooks();
    if (lightHooks != nullptr && cullResults != nullptr && cullResults->lights != nullptr)
    {
        cullResults->lights->WaitForJobs();
        for (const ActiveLight& light : cullResults->lights->activeLights.lights)
            if (light.lightData != nullptr && light.lightData->m_CommandBuffers != nullptr)
                lightHooks->releaseFrameResources(*light.lightData->m_CommandBuffers);
    }
    ReleaseDepthTextures();
    ReleaseRenderLoopContext(*m_RenderLoop);
    // With stereo enabled the cached shadow maps are kept beyond this render.
    if (!IsStereoEnabled())
        CameraShadowMapCache::Clear(*m_ShadowCache);
}

// Turns the wanted path into one this camera can use. -1 takes the active tier's setting, or 0
// without one. Paths 2 and 3 need the matching device capability and a plain perspective
// projection, else the result is 1: a wanted 3 on a device without deferred shading gives 1, and
// so does a wanted 3 on an orthographic camera.
int Camera::GetRenderingPath() const
{
    int path = m_RenderingPath;
    if (path == -1)
    {
        const TierGraphicsSettings* tier = GetActiveTierSettings();
        path = tier ? tier->renderingPath : 0;
    }
    if (path != 2 && path != 3)
        return path;
    const GraphicsCaps* caps = GetGraphicsCaps();
    const bool supported = caps && ((path == 2 && caps->supportsDeferredLighting) || (path == 3 && caps->supportsDeferredShading));
    if (!supported || m_Orthographic)
        return 1;
    const Matrix4x4f& p = GetProjectionMatrix();
    // Terms for x or y in the depth row mean a skewed near plane, as an oblique projection has,
    // and depth then no longer depends on distance along the view alone.
    if (p.Get(2, 0) != 0.0f || p.Get(2, 1) != 0.0f)
        return 1;
    return path;
}

void Camera::Render(uint32_t renderFlags)
{
    RenderWithStrategy(renderFlags, DefaultPerformRenderFunction::Instance());
}

void Camera::RenderWithStrategy(uint32_t renderFlags, PerformRenderFunction& strategy)
{
    // Culling, hooks and scripts called below may ask for this same camera again; such a nested
    // call returns without drawing. m_IsRendering is narrower: it covers the drawing part, not the
    // culling.
    if (m_IsInRender)
        return;
    m_IsInRender = true;
    if (RendererScene* scene = GetRendererScenePtr())
        scene->PrepareForCamera();
    // An explicitly requested render: the canvases are placed and updated
    // first, then the list hands them to this camera (the camera loop does
    // both once per frame in the player loop instead). A preview camera
    // hears none of it.
    if (m_CameraType != 4)
    {
        CameraRenderHooks(this);
        GetEngineCallbacks().beforeCameraCulling.Invoke(*this);
    }
    CameraDeviceState state;
    // Decided once, so that saving and restoring stay paired even if the device situation changes
    // in between.
    const bool saveState = (renderFlags & kCameraRenderNoDeviceStateSave) == 0 && HasGfxDevice();
    if (saveState)
        SaveDeviceState(state);
    {
        // This block must end before the state is restored: the scope object makes this camera a
        // stack of its own, and RestoreDeviceState then puts the outer camera and its stack state
        // back.
        SingleCameraStackScope scope(*this);
        RecomputeImplicitAspect();
        const bool hasDevice = HasGfxDevice();
        bool beganFrame = false;
        // A render requested in the middle of a frame joins that frame. Just a frame begun here is
        // ended below, so the outer one is not cut short.
        if (hasDevice && !GetGfxDevice().IsInsideFrame())
        {
            GetGfxDevice().BeginFrame();
            beganFrame = true;
        }
        if (!hasDevice || GetGfxDevice().IsValidState())
        {
            UpdateVelocity();
            if (ScriptRenderPipelineActive())
                RenderThroughPipeline(renderFlags | kCameraRenderExplicit);
            else
            {
                CullingResults results;
                Cull(results);
                // The explicit flag lets a disabled camera run its effects and GUI layer. A
                // replacement shader adds the second flag, which keeps the pre- and post-render
                // messages and the GUI layer out.
                const uint32_t flags = renderFlags | (results.replacementShader != 0 ? kCameraRenderExplicit | kCameraRenderReplacement
                                                                                     : kCameraRenderExplicit);
                RenderCulled(results, nullptr, flags, strategy);
                ClearPerCameraList(GetInstanceID(), 0);
            }
        }
        if (beganFrame)
            GetGfxDevice().EndFrame();
    }
    if (saveState)
        RestoreDeviceState(state);
    m_IsInRender = false;
}

// Draws one camera from finished culling results. The order matters: scripts get their pre-render
// message first, since they may change the target or invalidate the camera. Then the scene is
// locked, the target and shader globals are set, and depth textures are drawn before the main loop
// that may read them. Flares, image effects, the GUI layer and the final event follow. Resources
// are released last, before the scene is unlocked.
void Camera::RenderCulled(CullingResults& results, const CameraRenderMatrices* saved, uint32_t renderFlags,
                          PerformRenderFunction& strategy)
{
    // Nothing has been changed yet at this point, so an invalid camera or unfinished culling
    // leaves no state to undo.
    if (!IsValidToRender() || !results.complete)
        return;
    if (m_IsRendering)
    {
        WarningString("Attempting to render from a camera that is currently rendering. Create a copy of the camera "
                      "(Camera.CopyFrom) if you wish to do this.");
        return;
    }
    // A frame begun here is left open, so the cameras that follow in the same walk draw into it.
    if (HasGfxDevice() && !GetGfxDevice().IsInsideFrame())
        GetGfxDevice().BeginFrame();
    GfxPassMarker cameraMarker("Camera", GfxPassMarkersEnabled() && GetGameObjectPtr() ? GetGameObjectPtr()->GetName() : "");
    // Each way out from here on has to clear this flag, or the camera would refuse all later
    // renders.
    m_IsRendering = true;
    GetEngineCallbacks().beforeCameraRender.Invoke(*this);

    if ((renderFlags & kCameraRenderReplacement) == 0 && GetGameObjectPtr())
    {
        // Scripts run here: renderer registrations wait until the scene is
        // unlocked.
        RendererScene* scene = GetRendererScenePtr();
        if (scene)
            scene->SetLocked(true);
        // Bit 64 is set while the scripts run and taken away afterwards only if it was not there
        // before, so a flag set by someone else survives.
        const bool hadFlag = (GetHideFlags() & 64) != 0;
        SetHideFlags(GetHideFlags() | 64);
        const int32_t target = m_CurrentTarget;
        MessageData data;
        SendMessageAny(GetPreRenderMessage(), data);
        // A script gave the camera another target, so its surfaces and viewport are bound before
        // the next callbacks run.
        if (m_CurrentTarget != target)
            SetupViewport();
        FireCameraScriptCallback(kCameraScriptPreRender, *this);
        if (!hadFlag)
            SetHideFlags(GetHideFlags() & ~64);
        if (scene)
            scene->SetLocked(false);
    }
    // The scripts may have disabled or broken the camera. The scene lock has been released and the
    // node queue is not attached yet, so clearing m_IsRendering is all there is to undo.
    if (!IsValidToRender())
    {
        WarningString("After executing OnPreRender callback Camera is no longer valid to render.");
        m_IsRendering = false;
        return;
    }
    // The culling results point into the scene's node array and index it:
    // until they are released, renderers that register (scripts, or a
    // material fetched on demand finishing a background scene load) wait
    // among the pending changes rather than move or reorder the nodes. The
    // next culling applies them.
    RendererScene* lockedScene = GetRendererScenePtr();
    if (lockedScene)
        lockedScene->SetLocked(true);
    m_CurrentTarget = m_TargetTexture.instanceID;

    // The render data: the visible renderers as render nodes. A screen loop
    // nobody reads needs none, unless a depth texture is drawn from them; the
    // queue is filled later should the loop turn out to draw after all.
    RenderNodeQueue queue(kMemTempAlloc);
    bool extracted = false;
    // Three places below may ask for the nodes, depending on what turns out to be drawn. The flag
    // keeps the extraction to a single run.
    const auto extract = [&]() {
        if (!extracted)
            RenderNodeQueue::ExtractCullingResults(results, kExtractProjectionEntries | kExtractProbeData, queue);
        extracted = true;
    };
    if (!ScreenLoopSkippedBeforeSetup(*this, *m_RenderLoop, m_CurrentTarget) || DepthTexturesWanted(results) != 0)
        extract();
    else if (HasGfxDevice())
        // The vertex jobs culling started for visible particles and lines
        // are ended by their extraction; a frame that makes no nodes ends
        // them here, as a drawn one would (left open, the next drawn frames
        // showed other pixels).
        GetGfxDevice().EndAllGeometryJobs();
    // The results now point at a local variable, so the pointer is cleared at the end of the
    // function, before the queue is destroyed.
    results.nodeQueue = &queue;
    const CameraRenderMatrices savedMatrices = saved ? *saved : GetRenderMatrices();
    (void)savedMatrices;
    // Inside a stack the stack chooses the target, which can be an intermediate instead of the
    // camera's own. This must precede SetupRender, which derives the HDR keyword, the viewport and
    // the projection flip from m_CurrentTarget.
    if (CameraStackState* stack = static_cast<CameraStackState*>(GetCameraRegistry().GetCurrentStackState()))
        m_CurrentTarget = stack->GetRenderTarget(true);
    SetupRender(GetRenderMatrices(), renderFlags);
    const bool replacement = (renderFlags & kCameraRenderReplacement) != 0;
    if (IsValidToRender())
    {
        // Asked a second time after the setup. Nodes left out by the early guess are made now if a
        // depth texture needs them.
        if (DepthTexturesWanted(results) != 0)
            extract();
        RenderDepthTextures(results, renderFlags);
        CreateRenderLoopContext(*this, results, queue, *m_RenderLoop);
        // A camera that does not clear colour expects to draw over what its target already shows.
        // The intermediate lacks that picture, so the first camera of the stack copies it in; the
        // later ones find their predecessors' output there.
        if (CameraStackState* stack = GetCurrentCameraStackState())
            if (stack->GetTargetKind() == kCameraTargetIntermediate && stack->IsFirstCamera(*this) &&
                (m_ClearFlags == kCameraClearDepth || m_ClearFlags == kCameraClearNothing))
                CopyTargetIntoIntermediate();
        // The early guess is repeated with the real target. If the loop does draw after all, the
        // nodes are extracted at this point.
        if (!SkipsScreenRenderLoop(*this, *m_RenderLoop, m_CurrentTarget))
        {
            extract();
            strategy.Render(*this, results.parameters.renderingPath, results);
        }
        // The post-render messages go out even when the screen loop was skipped, so scripts see
        // matching pre- and post-render calls.
        if (!replacement && GetGameObjectPtr())
        {
            MessageData data;
            SendMessageAny(GetPostRenderMessage(), data);
            FireCameraScriptCallback(kCameraScriptPostRender, *this);
        }
    }
    // The enabled state is read after the scripts ran: a camera that was disabled during its own
    // render skips the effects and the GUI layer, unless the render was requested explicitly.
    const bool explicitOrEnabled = (renderFlags & kCameraRenderExplicit) || GetEnabled();
    if (explicitOrEnabled)
    {
        // A replacement render draws no flares and calls no OnRenderObject.
        if (results.replacementShader == 0)
            RenderLensFlares();
        if (TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool())
            pool->SetStereoMode(0);
        RenderImageEffects(*m_RenderLoop, false);
    }
    // Done after the image effects, which still work with the stack's target. The GUI layer and
    // the last event run with the camera's own target.
    m_CurrentTarget = m_TargetTexture.instanceID;
    m_IsRendering = false;
    if (explicitOrEnabled && !replacement)
        RenderGUILayer();
    if (explicitOrEnabled)
    {
        ExecuteCameraEvent(*this, kCameraEventAfterEverything, &queue);
        GetEngineCallbacks().afterCameraRender.Invoke(*this);
    }
    // Jobs that still depend on the queue must finish before the resources are released and the
    // local queue is destroyed.
    queue.SyncDependentJobs();
    ReleaseRenderResources(&results);
    results.nodeQueue = nullptr;
    // Unlocked last, when the results are no longer used, because changes to the scene's node
    // array would invalidate their indices.
    if (lockedScene)
        lockedScene->SetLocked(false);
}

// Hands this one camera to the script pipeline. The built-in culling, depth textures, image
// effects and script render messages of RenderCulled are not run here; the engine callback before
// the render, the GUI layer and the final event are.
void Camera::RenderThroughPipeline(uint32_t renderFlags, RenderPipelineCameraCallback callback, void* callbackData)
{
    if (!IsValidToRender())
        return;
    if (m_IsRendering)
    {
        WarningString("Attempting to render from a camera that is currently rendering. Create a copy of the camera "
                      "(Camera.CopyFrom) if you wish to do this.");
        return;
    }
    if (HasGfxDevice() && !GetGfxDevice().IsInsideFrame())
        GetGfxDevice().BeginFrame();
    m_IsRendering = true;
    GetEngineCallbacks().beforeCameraRender.Invoke(*this);
    // The callback may have invalidated the camera, so it is checked again and the flag is cleared
    // on the way out.
    if (!IsValidToRender())
    {
        WarningString("After executing OnPreRender callback Camera is no longer valid to render.");
        m_IsRendering = false;
        return;
    }
    if (RendererScene* scene = GetRendererScenePtr())
        scene->PrepareForCamera();
    dynamic_array<Camera*> cameras(kMemTempAlloc);
    cameras.push_back(this);
    RenderWithScriptPipeline(cameras, callback, callbackData);
    m_CurrentTarget = m_TargetTexture.instanceID;
    m_IsRendering = false;
    if ((renderFlags & kCameraRenderReplacement) == 0)
        RenderGUILayer();
    ExecuteCameraEvent(*this, kCameraEventAfterEverything, nullptr);
}

// Both events and the OnRenderObject calls happen for cameras without a flare layer too; just the
// flares themselves depend on it.
void Camera::RenderLensFlares()
{
    // Flares of a camera with a flare layer; the script render-object calls
    // come after them.
    ExecuteCameraEvent(*this, kCameraEventBeforeHaloAndLensFlares, nullptr);
    if (GetFlareManager().IsCameraRegistered(*this))
    {
        GfxPassMarker marker("Lens flares");
        GetFlareManager().RenderFlares(GetWorldToViewMatrix());
    }
    ExecuteCameraEvent(*this, kCameraEventAfterHaloAndLensFlares, nullptr);
    if (CameraRegistry* registry = GetCameraRegistryPtr())
        registry->CallOnRenderObject();
}

namespace
{
CameraDeviceState::GlobalTexture GlobalTextureValue(const char* name)
{
    const ShaderPassContext* global = GetGlobalPassContextPtr();
    // Without a shared context, or when the name has no slot, the offset is -1 and a default-made
    // value is returned.
    const int offset = global ? global->properties.FindTextureOffset(PropertyNameToID(name)) : -1;
    CameraDeviceState::GlobalTexture saved;
    if (offset < 0)
        return saved;
    const ShaderTextureValue& value = global->properties.GetTextureValueAt(offset);
    saved.textureID = value.textureID;
    saved.dimension = value.dimension;
    saved.expectedDimension = value.expectedDimension;
    saved.extraValue = value.extraValue;
    saved.bindMultisampled = value.bindMultisampled;
    return saved;
}

void RestoreGlobalTexture(const char* name, const CameraDeviceState::GlobalTexture& value)
{
    ShaderPassContext* global = GetGlobalPassContextPtr();
    if (global == nullptr)
        return;
    const int32_t id = PropertyNameToID(name);
    // With no slot for the name and nothing bound at the time of saving there is nothing to put
    // back, and the return below avoids making a slot for it.
    const int offset = global->properties.FindTextureOffset(id);
    if (offset < 0 && value.textureID == 0)
        return;
    // Companion slots belong to the sheet's layout: only the binding is put back.
    ShaderTextureValue restored = offset >= 0 ? global->properties.GetTextureValueAt(offset) : ShaderTextureValue();
    restored.textureID = value.textureID;
    restored.dimension = value.dimension;
    restored.expectedDimension = value.expectedDimension;
    restored.extraValue = value.extraValue;
    restored.bindMultisampled = value.bindMultisampled;
    global->properties.SetTextureValue(id, restored);
}
}

// Records what a nested render will overwrite, for RestoreDeviceState to put back. It needs a
// device, which RenderWithStrategy checks before calling.
void Camera::SaveDeviceState(CameraDeviceState& state)
{
    GfxDevice& device = GetGfxDevice();
    state.viewport = device.GetViewport();
    state.scissorEnabled = device.IsScissorEnabled();
    state.scissor = device.GetScissorRect();
    RenderTexture* active = RenderTexture::GetActive();
    // Textures and cameras are saved by id instead of by pointer, so one destroyed during the
    // nested render resolves to null later and not to freed memory.
    state.activeTexture = active ? active->GetInstanceID() : 0;
    state.sRGBWrite = device.GetSRGBWrite();
    CameraRegistry& registry = GetCameraRegistry();
    state.currentCamera = registry.GetCurrentCameraID();
    state.stackState = registry.GetCurrentStackState();
    state.world = device.GetWorldMatrix();
    state.view = device.GetViewMatrix();
    state.projection = device.GetProjectionMatrix();
    // The nested camera may bind depth textures of its own under these names, and the outer camera
    // still has to read its own afterwards.
    state.depthTexture = GlobalTextureValue("_CameraDepthTexture");
    state.depthNormalsTexture = GlobalTextureValue("_CameraDepthNormalsTexture");
}

// Goes from the general to the particular: the outer camera's full setup first, then the saved
// values over it. In the reverse order SetupRender would overwrite the saved matrices.
void Camera::RestoreDeviceState(const CameraDeviceState& state)
{
    CameraRegistry& registry = GetCameraRegistry();
    Camera* outer = PPtr<Camera>(state.currentCamera).Dereference();
    registry.SetCurrentCamera(outer, state.stackState);
    // Rebuilds the shader globals that are not saved, such as the camera position and the depth
    // constants. The flags are 0, so the viewport is left to the saved rectangle below.
    if (outer)
        outer->SetupRender(outer->GetRenderMatrices(), 0);
    RenderTexture::SetActive(PPtr<RenderTexture>(state.activeTexture).Dereference());
    GfxDevice& device = GetGfxDevice();
    device.SetSRGBWrite(state.sRGBWrite);
    // Viewport and scissor follow the texture binding, so the saved rectangles are the last ones
    // set for that target.
    device.SetViewport(state.viewport);
    if (state.scissorEnabled)
        device.SetScissorRect(state.scissor);
    else
        device.DisableScissor();
    device.SetProjectionMatrix(state.projection);
    device.SetViewMatrix(state.view);
    device.SetWorldMatrix(state.world);
    // The clip planes are computed from the device's matrices, so this has to follow the
    // projection and view calls above.
    UpdateCameraFrustumPlaneParams();
    RestoreGlobalTexture("_CameraDepthTexture", state.depthTexture);
    RestoreGlobalTexture("_CameraDepthNormalsTexture", state.depthNormalsTexture);
}

// Prepares device and shaders for m_CurrentTarget, which must be set beforehand. The keyword and
// the viewport are handled first, and the matrices and globals follow only with a device.
void Camera::SetupRender(const CameraRenderMatrices& matrices, uint32_t renderFlags)
{
    // The screen, id 0, counts as not HDR, and so does a target whose format cannot be asked for.
    m_TargetIsHDR = m_CurrentTarget != 0 && s_TargetHooks.isFloatFormat && s_TargetHooks.isFloatFormat(m_CurrentTarget);
    if (ShaderPassContext* context = GetGlobalPassContextPtr())
    {
        // The keyword lives in the context shared by all cameras, so it is also switched off
        // explicitly; otherwise a float target would leave it on for the next camera.
        if (m_TargetIsHDR)
            context->keywords.Enable(kKeywordHDROn);
        else
            context->keywords.Disable(kKeywordHDROn);
    }
    if (renderFlags & kCameraRenderSetupViewport)
        SetupViewport();
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(matrices.projection);
    device.SetViewMatrix(matrices.worldToView);
    SetupShaderGlobals(matrices);
    if (ShaderPassContext* context = GetGlobalPassContextPtr())
    {
        // Negates view-space z, the same conversion SetupShaderGlobals makes for the camera
        // matrix.
        Matrix4x4f flipZ;
        flipZ.SetScale(Vector3f(1, 1, -1));
        SetBillboardCameraParameters(context->keywords, device.GetBuiltinParamValues(), flipZ * matrices.worldToView,
                                     matrices.position);
    }
}

bool Camera::SetActiveTargetSurfaces()
{
    // An intermediate or the target texture is bound as a texture. Without
    // either the camera draws into its own surfaces: the back buffer's, or
    // the explicit set (the stack's working target for a camera before the
    // last one is that set's first texture, bound as the set all the same,
    // so that every camera of the stack shares its depth surface).
    RenderTexture* firstOwner = m_TargetColorTextures[0];
    const bool ownSurfaces = m_TargetTexture.instanceID == 0 &&
                             (m_CurrentTarget == 0 || (firstOwner != nullptr && m_CurrentTarget == firstOwner->GetInstanceID()));
    // The result tells whether a texture is now bound. The comparison with 0 stands last so that
    // the hook still binds the screen for id 0, although the answer is then false.
    if (!ownSurfaces)
        return s_TargetHooks.setActiveTexture && s_TargetHooks.setActiveTexture(m_CurrentTarget) && m_CurrentTarget != 0;
    RenderTexture::SetActiveSurfaces(m_TargetColorCount, m_TargetColorSurfaces, m_TargetDepthSurface, m_TargetColorTextures, 0, -1,
                                     0, 0);
    // An explicit set that starts with a texture counts as a texture target; one without, like the
    // back buffer, does not.
    return firstOwner != nullptr;
}

void Camera::SetupViewport()
{
    // Binding comes first, because its answer decides how the rectangle is found and the viewport
    // is meant for the newly bound surfaces.
    const bool textureTarget = SetActiveTargetSurfaces();
    Rectf rect;
    if (textureTarget)
    {
        rect = GetScreenViewportRect(true);
        rect.x = rect.y = 0.0f;
    }
    else
        rect = GetViewportRectInTarget();
    if (HasGfxDevice())
        GetGfxDevice().SetViewport(RectfToRectInt(rect));
}

Rectf Camera::GetViewportRectInTarget() const
{
    const RenderTexture* firstOwner = m_TargetColorTextures[0];
    // An intermediate is a current target that is neither the camera's own texture nor the first
    // of its explicit set.
    const bool intermediate = m_CurrentTarget != 0 && m_CurrentTarget != m_TargetTexture.instanceID &&
                              (firstOwner == nullptr || m_CurrentTarget != firstOwner->GetInstanceID());
    if (intermediate && s_TargetHooks.getTextureSize)
    {
        int w = 0, h = 0;
        // An intermediate is covered entirely: one with a scaled size of 960 by 540 gives 0, 0,
        // 960, 540, wherever the camera's rectangle lies on the screen. If the size cannot be
        // found, the camera's own viewport is used.
        if (s_TargetHooks.getTextureSize(m_CurrentTarget, true, w, h))
            return Rectf(0, 0, static_cast<float>(w), static_cast<float>(h));
    }
    return GetScreenViewportRect(true);
}

// Fills the built-in shader values for one camera. It uses the matrices passed in for the
// transforms, but near, far, size and aspect come from the camera itself. Values derived by
// division or inversion have a fallback for zero or singular input.
void Camera::SetupShaderGlobals(const CameraRenderMatrices& matrices)
{
    GfxDevice& device = GetGfxDevice();
    SetShaderTimeValues(-1.0f);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    const Vector3f& position = matrices.position;
    SetVector(values, "_WorldSpaceCameraPos", Vector4f(position.x, position.y, position.z, 0.0f));

    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1, 1, -1));
    const Matrix4x4f worldToCamera = flipZ * matrices.worldToView;
    Matrix4x4f cameraToWorld;
    // A view matrix that cannot be inverted, for instance one with a zero scale, gives the
    // identity rather than undefined numbers.
    if (!InvertMatrix4x4General3D(worldToCamera, cameraToWorld))
        cameraToWorld.SetIdentity();
    SetMatrix(values, "velmo_WorldToCamera", worldToCamera);
    SetMatrix(values, "velmo_CameraToWorld", cameraToWorld);

    SetWorldClipPlanes(values, matrices.projection * matrices.worldToView);

    const float n = GetProjectionNear();
    const float f = GetProjectionFar();
    // The flip is reported only when the device inverts the projection and the drawing goes to a
    // texture; on the back buffer the sign stays positive.
    const bool flipped = device.GetInvertProjectionMatrix() && (m_CurrentTarget != 0 || m_TargetColorTextures[0] != nullptr);
    // For near 0.3 and far 1000 without a flip this is 1, 0.3, 1000, 0.001.
    SetVector(values, "_ProjectionParams", Vector4f(flipped ? -1.0f : 1.0f, n, f, f != 0.0f ? 1.0f / f : 1.0f));

    const Rectf viewport = GetScreenViewportRect(true);
    const float w = viewport.width;
    const float h = viewport.height;
    // The last two values are one plus the size of a pixel: 1920 by 1080 gives about 1.00052 and
    // 1.00093.
    SetVector(values, "_ScreenParams", Vector4f(w, h, w != 0.0f ? 1.0f + 1.0f / w : 1.0f, h != 0.0f ? 1.0f + 1.0f / h : 1.0f));

    const float safeFar = f != 0.0f ? f : 1.0f;
    // With near 0.5 and far 100, y is 200 and x is -199. One over (x * depth + y) then gives
    // 1/200, which is near over far, at depth 0 and gives 1 at depth 1.
    const float y = f / SafeNear(n);
    const float x = 1.0f - y;
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps && caps->usesReversedZ)
        SetVector(values, "_ZBufferParams", Vector4f(-x, y + x, -x / safeFar, (y + x) / safeFar));
    else
        SetVector(values, "_ZBufferParams", Vector4f(x, y, x / safeFar, y / safeFar));

    const Matrix4x4f& projection = matrices.projection;
    // Half the width and half the height of the orthographic view: size 5 at aspect 2 gives 10 and
    // 5. The last value is judged from the matrix and not from m_Orthographic, so a custom
    // projection is reported as what it is.
    SetVector(values, "velmo_OrthoParams",
              Vector4f(m_OrthographicSize * m_Aspect, m_OrthographicSize, 0.0f, IsOrthographicMatrix(projection) ? 1.0f : 0.0f));
    Matrix4x4f inverseProjection;
    if (!InvertMatrix4x4Full(projection, inverseProjection))
        inverseProjection.SetIdentity();
    SetMatrix(values, "velmo_CameraProjection", projection);
    SetMatrix(values, "velmo_CameraInvProjection", inverseProjection);

    // The mono eye slots. The stereo block has no inverse-view kind: it
    // derives the inverse view itself when the view is set.
    const int kMonoEye = 2;
    device.SetStereoMatrix(kMonoEye, MatrixIndex("velmo_CameraInvProjection"), inverseProjection);
    device.SetStereoMatrix(kMonoEye, kShaderMatView, matrices.worldToView);

    // "_Reflection" of the shared pass context: the camera flipped upside down.
    if (ShaderPassContext* context = GetGlobalPassContextPtr())
    {
        Matrix4x4f flipY;
        flipY.SetScale(Vector3f(1, -1, 1));
        // The flip stands on the right, so it mirrors the world's y before the camera transform is
        // applied.
        const Matrix4x4f reflection = worldToCamera * flipY;
        context->properties.SetMatrix(s_Reflection.index, reflection.m_Data, 0);
    }
}

// Clears the camera's part of the bound target according to its clear flags. With colourOnly the
// depth and stencil bits are dropped from whatever mask the flags gave.
void Camera::ClearTarget(bool colourOnly)
{
    if (!HasGfxDevice())
        return;
    // The skybox draws over every pixel after the opaque objects, so with
    // one to draw only depth and stencil need clearing. This device never
    // asks for full clears.
    const RenderSettings* settings = GetRenderSettingsPtr();
    const bool skyboxWillDraw = m_ClearFlags == kCameraClearSkybox && settings != nullptr && settings->GetSkyboxMaterial() != nullptr;
    ColorRGBAf color = m_BackGroundColor;
    if (skyboxWillDraw)
        color = ColorRGBAf(0, 0, 0, 0);
    else if (GetActiveColorSpace() == 1)
    {
        // In linear colour space the device gets linear values, so the background colour is
        // converted. Alpha is not a colour and stays as it is.
        color.r = GammaToLinear(color.r);
        color.g = GammaToLinear(color.g);
        color.b = GammaToLinear(color.b);
    }
    uint32_t mask;
    switch (m_ClearFlags)
    {
        // With skybox flags but no skybox material nothing would cover the old picture, so colour
        // is cleared too, using the background colour.
        case kCameraClearSkybox: mask = skyboxWillDraw ? kGfxClearDepthStencil : kGfxClearAll; break;
        case kCameraClearSolidColor: mask = kGfxClearAll; break;
        case kCameraClearDepth: mask = kGfxClearDepthStencil; break;
        // A camera that clears nothing leaves here, before the scissor is touched.
        default: return;
    }
    if (colourOnly)
        mask &= kGfxClearColor;
    GfxDevice& device = GetGfxDevice();
    // The scissor limits the clear to this camera's rectangle; without it one half of a split
    // screen would wipe the other.
    device.SetScissorRect(RectfToRectInt(GetViewportRectInTarget()));
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    device.Clear(mask, rgba, 1.0f, 0);
    device.DisableScissor();
}

// Copies the camera's part of its target, or of the screen, into the stack's intermediate, so that
// a camera that keeps the colour draws over it. RenderCulled calls it after SetupRender and before
// the render loop.
void Camera::CopyTargetIntoIntermediate()
{
    RenderTexture* target = m_TargetTexture.instanceID != 0 ? PPtr<RenderTexture>(m_TargetTexture.instanceID).Dereference() : nullptr;
    RenderTexture* intermediate = m_CurrentTarget != 0 ? PPtr<RenderTexture>(m_CurrentTarget).Dereference() : nullptr;
    if (intermediate == nullptr || intermediate == target || !HasGfxDevice())
        return;
    const RectInt r = RectfToRectInt(GetScreenViewportRect(true));
    RenderTexture* previous = RenderTexture::GetActive();
    // The copy keeps the target's sample count: through a temporary of it
    // when the intermediate's differs, and always from the screen.
    RenderTexture* copy = intermediate;
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    const int samples = target ? target->GetAntiAliasing() : 1;
    if (target == nullptr || samples != intermediate->GetAntiAliasing())
    {
        // The temporary has the viewport's size, the intermediate's colour format and the source's
        // sample count, and no depth, as only colour is copied.
        copy = pool ? GetTemporaryRenderTexture(pool, r.width, r.height, kDepthFormatNone, intermediate->GetColorFormat(), 0, 0, samples, 0)
                    : nullptr;
        // No texture has been activated yet, so returning here leaves the caller's target bound.
        if (copy == nullptr)
            return;
        copy->Create();
    }
    // GrabPixels reads from the active target, so the source is activated first; null means the
    // screen.
    RenderTexture::SetActive(target);
    copy->GrabPixels(r.x, r.y, r.width, r.height);
    if (copy != intermediate)
    {
        ShaderPassContext local;
        ShaderPassContext* global = GetGlobalPassContextPtr();
        // The blit brings the temporary's picture into the intermediate, which is where the
        // differing sample counts are bridged. The local context serves only when no shared one
        // exists.
        BlitCopy(global ? *global : local, copy, intermediate, 0, Vector2f(1, 1), Vector2f(0, 0), false);
        ReleaseTemporaryRenderTexture(pool, copy);
    }
    // ClearTarget does nothing for this flag, so the intermediate's leftover depth and stencil are
    // cleared here and the copied colour is kept. For a depth-clearing camera ClearTarget takes
    // care of it.
    if (m_ClearFlags == kCameraClearNothing)
    {
        RenderTexture::SetActive(intermediate);
        const float black[4] = {0, 0, 0, 0};
        GetGfxDevice().Clear(kGfxClearDepthStencil, black, 1.0f, 0);
    }
    // The copy and the blit changed the active texture, and the render that follows expects the
    // one SetupRender bound.
    RenderTexture::SetActive(previous);
}

void UpdateCameraFrustumPlaneParams()
{
    if (HasGfxDevice())
        UpdateCameraFrustumPlaneParams(GetGfxDevice());
}

// Takes the matrices as the device holds them now. Code that sets projection or view directly on
// the device has to call this afterwards, or the planes still describe the previous camera.
void UpdateCameraFrustumPlaneParams(GfxDevice& device)
{
    SetWorldClipPlanes(device.GetBuiltinParamValues(), device.GetProjectionMatrix() * device.GetViewMatrix());
}
