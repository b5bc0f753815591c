/*
 * Groups a list of cameras into stacks that share a target, then answers for each camera which
 * render texture it draws into. BuildCameraStacks keys the cameras and merges their settings;
 * BeginStack or BeginSingleCamera loads the result into a CameraStackState, where ChooseTargetKind
 * settles the route that GetRenderTarget and GetFinalTarget follow. The current camera must be set
 * before those two are asked, since their answers depend on whether it is the last. Textures taken
 * from the temporary pool are kept for the stack and go back in ReleaseTemporaries. The remaining
 * functions take released textures off cameras and set or restore device matrices.
 */
#include "Runtime/Camera/CameraStack.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

// Viewports are compared exactly, so a difference from rounding alone splits a stack. The explicit
// colour count needs no test: it is counted from the surfaces compared here.
bool CameraTargetKey::operator==(const CameraTargetKey& o) const
{
    if (reserved != o.reserved || stereo != o.stereo)
        return false;
    if (viewport.x != o.viewport.x || viewport.y != o.viewport.y || viewport.width != o.viewport.width ||
        viewport.height != o.viewport.height)
        return false;
    if (targetTexture != o.targetTexture || depthSurface != o.depthSurface)
        return false;
    for (int i = 0; i < 8; ++i)
        if (colorSurfaces[i] != o.colorSurfaces[i])
            return false;
    return true;
}

namespace
{
// The surface a camera draws into as the key sees it: the back buffer's
// record counts as no surface, so that a camera sent back to the screen
// stacks with one that never left it.
RenderSurfaceBase* KeySurface(RenderSurfaceBase* surface)
{
    if (surface != nullptr && HasGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        if (surface == device.GetBackBufferColorSurface() || surface == device.GetBackBufferDepthSurface())
            return nullptr;
    }
    return surface;
}
}

CameraTargetKey MakeCameraTargetKey(const Camera& camera)
{
    CameraTargetKey key;
    key.viewport = camera.GetNormalizedViewportRect();
    key.targetTexture = camera.GetTargetTextureID();
    // A target texture is the target whole: the surfaces it had when it was
    // set are gone once it is released and made again, and cameras set to
    // it before and after still draw into one texture. Splitting them would
    // cost a later camera the depth of the earlier ones in an intermediate
    // stack.
    if (key.targetTexture == 0)
    {
        for (int i = 0; i < 8 && i < camera.GetTargetColorCount(); ++i)
        {
            key.colorSurfaces[i] = KeySurface(camera.GetTargetColorSurface(i));
            // Counts what is left after the back buffer is dropped: the back buffer in slot 0 and
            // a texture in slot 1 give 1, while the back buffer alone gives 0 and ChooseTargetKind
            // treats the camera as one on the screen.
            if (key.colorSurfaces[i] != nullptr)
                ++key.explicitColorCount;
        }
        key.depthSurface = KeySurface(camera.GetTargetDepthSurface());
    }
    key.stereo = camera.IsStereoEnabled();
    key.stereoEye = camera.GetTargetEye();
    return key;
}

namespace
{
bool TierAllowsHDR()
{
    const TierGraphicsSettings* tier = GetActiveTierSettings();
    return tier && tier->useHDR;
}

bool IsDeferredPath(const Camera& camera)
{
    const int path = camera.GetRenderingPath();
    return path == 2 || path == 3;
}

bool HasImageFilters(Camera& camera)
{
    return !camera.GetRenderLoopHolder().imageFilters.IsEmpty();
}

// The OpenGL ES devices have no dynamic resolution.
const bool kDeviceSupportsDynamicResolution = false;

bool IsFloatColorFormat(int format)
{
    switch (format)
    {
        case 2: case 11: case 12: case 13: case 14: case 15: case 22: return true;
        default: return false;
    }
}

bool CanRenderFormat(int format)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps && format >= 0 && format < kRenderTextureFormatCount && caps->supportsRenderTextureFormat[format] != 0;
}

RenderTexture* TextureFromID(int32_t id)
{
    return id != 0 ? PPtr<RenderTexture>(id).Dereference() : nullptr;
}
}

// Tries formats from the most wanted down and returns the first the device can render. With
// hdrMode 2 and no support for 22 it returns 2; when 2 is missing as well, the HDR request ends in
// the ordinary choice, 8 or the default.
int GetCameraColorFormat(bool hdrWanted, bool deferred, bool noLowPrecision)
{
    const TierGraphicsSettings* tier = GetActiveTierSettings();
    const bool es2 = HasGfxDevice() && GetGfxDevice().GetRenderer() == kGfxRendererOpenGLES20;
    if (tier && tier->useHDR && hdrWanted && (!es2 || !deferred))
    {
        if (tier->hdrMode == 1 && CanRenderFormat(2))
            return 2;
        if (tier->hdrMode == 2 && CanRenderFormat(22))
            return 22;
        if (CanRenderFormat(2))
            return 2;
    }
    if (!noLowPrecision && CanRenderFormat(8))
        return 8;
    // No stereo module here gives an eye texture format.
    return kRTFormatDefault;
}

void BuildCameraStacks(const dynamic_array<int32_t>& cameraIDs, dynamic_array<CameraStack>& out)
{
    out.clear();
    CameraTargetKey previous;
    for (int32_t id : cameraIDs)
    {
        Camera* camera = PPtr<Camera>(id).Dereference();
        // Skipped cameras leave previous untouched, so one that no longer resolves or is not
        // registered does not split the stack of two neighbours with equal keys.
        if (camera == nullptr || !camera->IsAddedToManager())
            continue;
        const CameraTargetKey key = MakeCameraTargetKey(*camera);
        if (out.empty() || key != previous)
            out.push_back(CameraStack());
        previous = key;
        CameraStack& stack = out.back();
        stack.cameras.push_back(id);
        stack.forceIntermediate |= HasImageFilters(*camera) || camera->GetForceIntoRT();
        stack.hdr |= camera->GetHDR();
        stack.msaa |= camera->GetAllowMSAA();
        stack.dynamicResolution |= camera->GetAllowDynamicResolution() && kDeviceSupportsDynamicResolution;
        stack.deferred |= IsDeferredPath(*camera);
        stack.hasCommandBuffers |= camera->HasCommandBuffers();
        stack.key = key;
    }
    for (CameraStack& stack : out)
    {
        // Has to wait for the loop to end, because a deferred camera may come after one that asked
        // for MSAA: the pair first gives msaa and deferred both true, and ends with msaa false.
        if (stack.deferred || GetQualityMSAASampleCount() <= 1)
            stack.msaa = false;
        stack.hdr = stack.hdr && TierAllowsHDR();
    }
}

// Built-in temporaries are only forgotten here, not handed back, so ReleaseTemporaries has to run
// first while any are held.
void CameraStackState::Reset()
{
    if (m_StereoTextures.IsAllocated())
        m_StereoTextures.Release();
    for (int i = 0; i < kBuiltinTextureCount; ++i)
    {
        m_BuiltinTextures[i] = nullptr;
        m_BuiltinTried[i] = false;
    }
    m_TargetKind = kCameraTargetIntermediate;
    m_CurrentCamera = m_FirstCamera = m_LastCamera = nullptr;
    m_Key = CameraTargetKey();
    m_CurrentEye = 0;
    hdr = deferred = msaa = forceIntermediate = dynamicResolution = firstStack = hasCommandBuffers = false;
}

// Leaves the current camera alone: the caller sets it with SetCurrentCamera for each camera in
// turn. An intermediate still allocated from the stack before would be used again as it is, so
// temporaries have to be released between stacks.
void CameraStackState::BeginStack(const CameraStack& stack, bool first)
{
    forceIntermediate = stack.forceIntermediate;
    hdr = stack.hdr;
    deferred = stack.deferred;
    msaa = stack.msaa;
    dynamicResolution = stack.dynamicResolution;
    hasCommandBuffers = stack.hasCommandBuffers;
    firstStack = first;
    m_Key = stack.key;
    m_FirstCamera = stack.cameras.empty() ? nullptr : PPtr<Camera>(stack.cameras[0]).Dereference();
    m_LastCamera = stack.cameras.empty() ? nullptr : PPtr<Camera>(stack.cameras.back()).Dereference();
    ChooseTargetKind();
}

// Applies the rules of BuildCameraStacks to one camera, so the limits on MSAA and HDR must stay
// the same in both places.
void CameraStackState::BeginSingleCamera(Camera& camera)
{
    forceIntermediate = HasImageFilters(camera) || camera.GetForceIntoRT();
    hdr = camera.GetHDR() && TierAllowsHDR();
    deferred = IsDeferredPath(camera);
    msaa = !deferred && camera.GetAllowMSAA() && GetQualityMSAASampleCount() > 1;
    dynamicResolution = camera.GetAllowDynamicResolution() && kDeviceSupportsDynamicResolution;
    hasCommandBuffers = camera.HasCommandBuffers();
    firstStack = true;
    m_Key = MakeCameraTargetKey(camera);
    // First, last and current are the same camera, so IsLastCamera holds and GetRenderTarget gives
    // the intermediate only because true is passed to it.
    m_CurrentCamera = m_FirstCamera = m_LastCamera = &camera;
    ChooseTargetKind();
    camera.SetCurrentTargetID(GetRenderTarget(true));
}

// A target texture settles the route from its format, its sample count and the hdr and deferred
// flags; forceIntermediate and dynamicResolution count only without one.
void CameraStackState::ChooseTargetKind()
{
    if (m_Key.targetTexture != 0)
    {
        // An LDR target of an HDR stack, or a multisampled target of a
        // deferred one, is drawn through the intermediate.
        const RenderTexture* target = TextureFromID(m_Key.targetTexture);
        // A target that does not resolve has format -1, which keeps no range: an HDR stack then
        // goes through the intermediate, while any other stays on its own target.
        const int format = target ? target->GetColorFormat() : -1;
        const bool keepsRange = IsFloatColorFormat(format) || format == kRTFormatDefaultHDR || !hdr;
        if (!keepsRange && format != kRTFormatDepth && format != kRTFormatShadowMap)
            m_TargetKind = kCameraTargetIntermediate;
        else if (!deferred)
            m_TargetKind = kCameraTargetOwn;
        else
            m_TargetKind = target && target->GetAntiAliasing() > 1 ? kCameraTargetIntermediate : kCameraTargetOwn;
        return;
    }
    // Explicit colour surfaces win over HDR and a forced intermediate, but not over deferred,
    // which falls to the next test and takes the intermediate.
    if (!deferred && m_Key.explicitColorCount > 0)
        m_TargetKind = kCameraTargetOwn;
    else if (forceIntermediate || hdr || deferred || dynamicResolution)
        m_TargetKind = kCameraTargetIntermediate;
    else
        m_TargetKind = kCameraTargetBackBuffer;
}

RenderTextureDesc CameraStackState::GetIntermediateDesc() const
{
    RenderTextureDesc desc;
    // Sized by the pool from the rendering camera's viewport.
    desc.m_Width = desc.m_Height = -1;
    desc.m_AntiAliasing = msaa ? GetQualityMSAASampleCount() : 1;
    desc.m_ColorFormat = GetCameraColorFormat(hdr, deferred, true);
    desc.m_DepthFormat = kDepthFormat24;
    desc.m_Dimension = kTexDim2D;
    desc.m_CreationFlags = kRTAutoGenerateMips | kRTSRGB | kRTAllowVerticalFlip;
    if (UsesDynamicResolution())
        desc.m_CreationFlags |= kRTDynamicallyScalable;
    return desc;
}

// Asks the most specific target first: the texture, then the first colour surface or else the
// depth surface, and last what the cameras allow. A surface that no render texture owns counts as
// not scalable.
bool CameraStackState::UsesDynamicResolution() const
{
    if (m_Key.targetTexture != 0)
    {
        const RenderTexture* target = TextureFromID(m_Key.targetTexture);
        return target && (target->GetCreationFlags() & kRTDynamicallyScalable) && kDeviceSupportsDynamicResolution;
    }
    if (RenderSurfaceBase* surface = m_Key.colorSurfaces[0] ? m_Key.colorSurfaces[0] : m_Key.depthSurface)
    {
        const RenderTexture* texture = RenderTexture::FindRenderTextureForSurface(surface);
        return texture && (texture->GetCreationFlags() & kRTDynamicallyScalable);
    }
    return dynamicResolution;
}

// In an intermediate stack of cameras A, B and C asked with false, A and B get the intermediate
// and C gets its target texture or 0, so the last camera draws straight into the end result. If
// the intermediate cannot be had, all of them fall back to the last camera's target.
int32_t CameraStackState::GetRenderTarget(bool intermediateWanted)
{
    switch (m_TargetKind)
    {
        case kCameraTargetBackBuffer: return 0;
        case kCameraTargetOwn: return GetOwnTarget();
        default:
            if (intermediateWanted || !IsLastCamera())
            {
                if (!m_StereoTextures.IsAllocated() && GetTemporaryRenderTexturePool() != nullptr)
                    m_StereoTextures.Allocate(GetIntermediateDesc());
                if (RenderTexture* intermediate = m_StereoTextures.GetTexture(m_CurrentEye))
                    return intermediate->GetInstanceID();
            }
            return m_LastCamera ? m_LastCamera->GetTargetTextureID() : 0;
    }
}

int32_t CameraStackState::GetOwnTarget() const
{
    if (m_Key.targetTexture != 0 || IsLastCamera() || m_CurrentCamera == nullptr)
        return m_Key.targetTexture;
    // Cameras before the last of an explicit set draw into the texture
    // owning its first colour surface (bound as the set).
    RenderTexture* owner = m_CurrentCamera->GetTargetColorTexture(0);
    return owner ? owner->GetInstanceID() : 0;
}

int32_t CameraStackState::GetFinalTarget() const
{
    if (m_TargetKind == kCameraTargetBackBuffer)
        return 0;
    // Drawing into its own target the camera is at its final one already:
    // nothing is copied on.
    if (m_TargetKind == kCameraTargetOwn)
        return GetOwnTarget();
    if (m_TargetKind == kCameraTargetIntermediate && !IsLastCamera())
        if (RenderTexture* intermediate = m_StereoTextures.GetTexture(m_CurrentEye))
            return intermediate->GetInstanceID();
    return m_CurrentCamera ? m_CurrentCamera->GetTargetTextureID() : 0;
}

// Clears the tried marks along with the textures, so that the next request makes a texture again,
// even for a type that failed before. Pointers from GetTemporaryBuiltinTexture must not be used
// after this.
void CameraStackState::ReleaseTemporaries()
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    for (int i = 0; i < kBuiltinTextureCount; ++i)
    {
        if (m_BuiltinTextures[i] != nullptr && pool != nullptr)
            ReleaseTemporaryRenderTexture(pool, m_BuiltinTextures[i]);
        m_BuiltinTextures[i] = nullptr;
        m_BuiltinTried[i] = false;
    }
    if (m_StereoTextures.IsAllocated())
        m_StereoTextures.Release();
}

RenderTexture* CameraStackState::GetTemporaryBuiltinTexture(int type, int width, int height, int depthFormat, int colorFormat,
                                                            uint32_t flags, int readWrite, int samples)
{
    // Tested before the array is looked at because this type lies inside the valid range; its slot
    // is never filled.
    if (type == kBuiltinTexActive)
        return RenderTexture::GetActive();
    if (type < 0 || type >= kBuiltinTextureCount)
        return nullptr;
    // The first request fixes the texture: after a 256x256 one, asking the same type for 512x512
    // returns the 256x256 texture. A failure is remembered too, so it is logged once per type
    // until the marks are cleared.
    if (m_BuiltinTried[type])
        return m_BuiltinTextures[type];
    if (UsesDynamicResolution())
        flags |= kTempRTDynamicallyScalable;
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    RenderTexture* texture =
        pool ? GetTemporaryRenderTexture(pool, width, height, depthFormat, colorFormat, flags, 1, readWrite, samples, 0) : nullptr;
    if (texture == nullptr)
        LogString(FormatString("Failed to create temporary builtin render texture (type %i size %ix%i color format %i depth format %i)",
                               type, width, height, colorFormat, depthFormat)
                      .c_str());
    m_BuiltinTried[type] = true;
    m_BuiltinTextures[type] = texture;
    return texture;
}

CameraStackState* GetCurrentCameraStackState()
{
    return static_cast<CameraStackState*>(GetCameraRegistry().GetCurrentStackState());
}

// The outer camera is kept by id and resolved again in the destructor, so no pointer to it is held
// meanwhile. Nested scopes have to end in reverse order, or the wrong outer state comes back.
SingleCameraStackScope::SingleCameraStackScope(Camera& camera)
{
    CameraRegistry& registry = GetCameraRegistry();
    m_SavedCamera = registry.GetCurrentCameraID();
    m_SavedState = registry.GetCurrentStackState();
    // Registered before BeginSingleCamera, which may allocate the intermediate: its size is taken
    // from the current camera.
    registry.SetCurrentCamera(&camera, &m_State);
    m_State.BeginSingleCamera(camera);
}

SingleCameraStackScope::~SingleCameraStackScope()
{
    m_State.ReleaseTemporaries();
    GetCameraRegistry().SetCurrentCamera(PPtr<Camera>(m_SavedCamera).Dereference(), m_SavedState);
}

void CheckCamerasOnRenderTextureRelease(int32_t textureID)
{
    // Id 0 is what cameras on the screen carry as their target, so without this test all of them
    // would match and be reset.
    if (textureID == 0)
        return;
    const int count = GetAllCamerasCount();
    for (int i = 0; i < count; ++i)
    {
        Camera* camera = GetAllCamerasAt(i);
        if (camera == nullptr || camera->GetTargetTextureID() != textureID)
            continue;
        camera->SetTargetBuffersFromTexture(0);
        if (camera->GetEnabled())
            ErrorStringWithInstanceID("Releasing render texture that is set as Camera.targetTexture!", camera->GetInstanceID());
    }
}

void CheckCamerasOnRenderSurfaceRelease(const RenderSurfaceBase* surface, int32_t textureID, const RenderTexture* texture)
{
    const int count = GetAllCamerasCount();
    for (int i = 0; i < count; ++i)
    {
        Camera* camera = GetAllCamerasAt(i);
        if (camera == nullptr)
            continue;
        const bool usesTexture = textureID != 0 && camera->GetTargetTextureID() == textureID;
        // Tested apart from the target texture: while a camera renders through an intermediate,
        // its current target is that texture and its target texture is another or 0.
        const bool usesCurrent = textureID != 0 && camera->GetCurrentTargetID() == textureID;
        bool usesSurface = false;
        // A null surface is kept out of the comparisons, since it would match the empty slots of
        // cameras that do not use it.
        for (int c = 0; c < camera->GetTargetColorCount() && surface != nullptr; ++c)
            if (camera->GetTargetColorSurface(c) == surface)
            {
                usesSurface = true;
                break;
            }
        const bool isDepth = surface != nullptr && camera->GetTargetDepthSurface() == surface;
        if (isDepth || usesTexture || usesSurface)
            camera->ClearTargetSurfaces(texture);
        if (usesCurrent)
            camera->SetCurrentTargetID(0);
        if ((usesSurface || isDepth) && camera->GetTargetTextureID() == 0 && camera->GetEnabled())
            ErrorStringWithInstanceID(
                "Releasing render texture whose render buffer is set as Camera's target buffer with Camera.SetTargetBuffers!",
                camera->GetInstanceID());
    }
}

// One unit is one pixel: with a rect of 0, 0, 1920, 1080 the point (960, 540) lands in the middle.
// The depth range of -1 to 100 keeps geometry at z 0 off the near plane.
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setIdentityView)
{
    Matrix4x4f projection;
    projection.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    if (setIdentityView)
        device.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
}

// Maps 0..1 in x and y to the whole viewport whatever its pixel size, so (0.5, 0.5) is the middle.
// The old view is lost unless the caller saved it.
void LoadOrthoProjection(GfxDevice& device, float nearPlane, float farPlane)
{
    Matrix4x4f projection;
    projection.SetOrtho(0, 1, 0, 1, nearPlane, farPlane);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
}

void SetViewportFromRect(GfxDevice& device, const Rectf& rect)
{
    device.SetViewport(RectfToRectInt(rect));
}

// A scale of (2, 3, 4) gives false, a quarter turn about z true. Translation is not looked at, and
// the test is exact, so rounding noise in a cell counts.
bool MatrixHasOffDiagonal3x3(const Matrix4x4f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            if (r != c && m.Get(r, c) != 0.0f)
                return true;
    return false;
}

SaveDeviceMatrices::SaveDeviceMatrices(GfxDevice& device)
    : m_Device(device), m_View(device.GetViewMatrix()), m_World(device.GetWorldMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

SaveDeviceMatrices::~SaveDeviceMatrices()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    // World goes last because setting the view puts the world matrix at identity.
    m_Device.SetWorldMatrix(m_World);
    // The clip planes follow the matrices back, or shaders drawn after the
    // guarded pass would see its frustum.
    UpdateCameraFrustumPlaneParams(m_Device);
}

SaveDeviceViewProjection::SaveDeviceViewProjection(GfxDevice& device)
    : m_Device(device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

SaveDeviceViewProjection::~SaveDeviceViewProjection()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    UpdateCameraFrustumPlaneParams(m_Device);
}
