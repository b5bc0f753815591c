/*
 * Keeps a camera's settings and derives its view, projection, clip and culling matrices from them
 * when a getter asks. Each matrix is either implicit, computed from the settings or the transform,
 * or explicit, held as a caller set it until the matching reset. The setters that shape the
 * projection only store a value and raise dirty flags, and the next getter call rebuilds. Both
 * ways of choosing a target end in one routine, which also keeps the aspect and the camera's
 * registration in step with the target. The rest covers the object's life: loading and repairing
 * stored values, joining and leaving the registry, copying, and serialization.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/LODSourceRegistry.h"
#include "Runtime/Camera/RenderLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

TypeRecord Camera::s_TypeRecord;

namespace
{
// Shared by the constructor and Reset, so a reset camera clears to the same colour as a new one.
// Its alpha is zero.
const ColorRGBAf kDefaultBackground(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);

// Both outputs get a value even when no graphics settings object exists: mode 0 and the +z axis.
void ReadSortSettingsFromGraphicsSettings(int32_t& mode, Vector3f& axis)
{
    mode = 0;
    axis = Vector3f(0, 0, 1);
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
    {
        mode = settings->m_TransparencySortMode;
        axis = settings->m_TransparencySortAxis;
    }
}

// Looks only at the upper-left 3x3 block, so the translation column and the bottom row do not
// count. A projection with an off-centre or oblique term in that block fails the test, and the
// near and far getters then return the stored clip distances instead.
bool IsOffDiagonalZero(const Matrix4x4f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            if (r != c && m.Get(r, c) != 0.0f)
                return false;
    return true;
}
}

// The cached matrices start as identity with both projection dirty flags raised, so the first
// getter call builds the real ones. The aspect of 1 is provisional as well: it is implicit and is
// computed from the viewport on awake or on joining the registry.
Camera::Camera(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode),
      m_WorldToViewMatrix(Matrix4x4f::kIdentity),
      m_ProjectionMatrix(Matrix4x4f::kIdentity),
      m_WorldToClipMatrix(Matrix4x4f::kIdentity),
      m_NonObliqueProjectionMatrix(Matrix4x4f::kIdentity),
      m_FieldOfView(60.0f),
      m_SavedFieldOfView(0.0f),
      m_CullingMatrix(Matrix4x4f::kIdentity),
      m_TargetColorCount(1),
      m_TargetDepthSurface(nullptr),
      m_TargetDisplay(0),
      m_TargetEye(3),
      m_ReplacementShader(0),
      m_ClearFlags(kCameraClearSkybox),
      m_BackGroundColor(kDefaultBackground),
      m_NormalizedViewPortRect(0, 0, 1, 1),
      m_EventMask(0xFFFFFFFFu),
      m_Depth(0.0f),
      m_Velocity(0, 0, 0),
      m_LastPosition(0, 0, 0),
      m_OrthographicSize(5.0f),
      m_NearClip(0.3f),
      m_FarClip(1000.0f),
      m_RenderingPath(-1),
      m_Aspect(1.0f),
      m_OpaqueSortMode(0),
      m_DepthTextureMode(0),
      m_ProjectionDirty(true),
      m_NonObliqueDirty(true),
      m_ImplicitWorldToView(true),
      m_ImplicitProjection(true),
      m_ImplicitNonObliqueProjection(true),
      m_StereoViewMode(0),
      m_ImplicitStereoProjection(true),
      m_ImplicitCullingMatrix(true),
      m_ImplicitAspect(true),
      m_Orthographic(false),
      m_OcclusionCulling(true),
      m_LayerCullSpherical(false),
      m_HDR(true),
      m_TargetIsHDR(false),
      m_AllowMSAA(true),
      m_AllowDynamicResolution(false),
      m_ForceIntoRT(false),
      m_StereoSeparation(0.022f),
      m_StereoConvergence(10.0f),
      m_CameraType(1),
      m_SceneBinding(nullptr),
      m_IsRendering(false),
      m_IsInRender(false),
      m_IsCulling(false),
      m_CurrentTarget(0),
      m_PreviousViewProjection(Matrix4x4f::kIdentity),
      m_CurrentViewProjection(Matrix4x4f::kIdentity),
      m_RenderLoop(CreateRenderLoopHolder()),
      m_ShadowCache(CameraShadowMapCache::Create()), m_DepthTexture(nullptr), m_DepthNormalsTexture(nullptr),
      m_RenderCallbacks(kMemRenderer), m_CommandBuffers(nullptr)
{
    for (int i = 0; i < 2; ++i)
    {
        m_StereoViewMatrices[i] = Matrix4x4f(Matrix4x4f::kIdentity);
        m_StereoProjectionMatrices[i] = Matrix4x4f(Matrix4x4f::kIdentity);
        m_StereoSpareMatrices[i] = Matrix4x4f(Matrix4x4f::kIdentity);
    }
    for (int i = 0; i < kMaxCameraTargets; ++i)
    {
        m_TargetColorSurfaces[i] = nullptr;
        m_TargetColorTextures[i] = nullptr;
    }
    for (int i = 0; i < kLayerCount; ++i)
        m_LayerCullDistances[i] = 0.0f;
    ReadSortSettingsFromGraphicsSettings(m_TransparencySortMode, m_TransparencySortAxis);
    // Undone in CleanupBeforeDestroy, not in the destructor.
    AddToAllCameras(this);
}

// Frees what the object itself still holds. Everything that needs the instance ID, the registry or
// the target texture has its place in CleanupBeforeDestroy.
Camera::~Camera()
{
    ReleaseDepthTextures();
    DestroyRenderLoopHolder(m_RenderLoop);
    CameraShadowMapCache::Destroy(m_ShadowCache);
    DestroyCommandBufferLists();
}

void Camera::CleanupBeforeDestroy()
{
    RemoveAllCommandBuffers();
    // The target's surfaces go with the camera that drew into them; the
    // texture makes them again when it is next used.
    if (RenderTexture* target = PPtr<RenderTexture>(m_TargetTexture.instanceID).Dereference())
        target->Release();
    ReleaseRenderResources(nullptr);
    // The per-camera request list and the LOD sources are keyed by instance ID, so their entries
    // are dropped here, before the camera disappears from the list of all cameras.
    ErasePerCameraList(GetInstanceID());
    ForgetCameraInLODSources(GetInstanceID());
    Super::CleanupBeforeDestroy();
    RemoveFromAllCameras(this);
}

void Camera::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // A camera that was already registered is taken out and added again, so that the registry
    // files it by the values just loaded.
    if ((mode & 1) == 0 && IsAddedToManager())
        ReRegister();
    // A camera made at run time joins scripts already on its game object.
    if (mode & 4)
        AddScriptImageFiltersToCamera(*this);
    // Needed besides the aspect update, which returns early when the aspect is explicit and would
    // then leave projections built from the old values in use.
    MarkProjectionsDirty();
    RecomputeImplicitAspect();
}

void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    // A damaged stored form may hold values that are not finite; every
    // matrix built from them would be NaN, so they take their defaults.
    if (!std::isfinite(m_NearClip))
        m_NearClip = 0.3f;
    if (!std::isfinite(m_FarClip))
        m_FarClip = 1000.0f;
    if (!std::isfinite(m_FieldOfView))
        m_FieldOfView = 60.0f;
    if (!std::isfinite(m_OrthographicSize))
        m_OrthographicSize = 5.0f;
    if (!std::isfinite(m_Depth))
        m_Depth = 0.0f;
    // Distances so large that the projection's near-far product overflows
    // are cut back as well.
    const float kMaxDistance = 1e15f;
    // The finite checks have to come first: this clamp would turn a NaN into -1e15 and an infinity
    // into 1e15 instead of the default. At the limit, twice near times far is 2e30, which still
    // fits a float.
    m_NearClip = std::max(-kMaxDistance, std::min(m_NearClip, kMaxDistance));
    m_FarClip = std::max(-kMaxDistance, std::min(m_FarClip, kMaxDistance));
    m_OrthographicSize = std::max(-kMaxDistance, std::min(m_OrthographicSize, kMaxDistance));
    const Rectf& v = m_NormalizedViewPortRect;
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.width) || !std::isfinite(v.height))
        m_NormalizedViewPortRect = Rectf(0, 0, 1, 1);
    // A perspective projection needs a near plane in front of the eye. An orthographic one may
    // start at or behind the camera, so its near value is left alone.
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    // Runs after the near plane has its final value. Near 5 with far 3 gives far 5.01, which keeps
    // far minus near, a divisor in the projection, from being zero or negative.
    if (m_FarClip < m_NearClip + 0.01f)
        m_FarClip = m_NearClip + 0.01f;
    // The setting is held to -1 through 3, so a stored 7 becomes 3.
    if (m_RenderingPath < -1)
        m_RenderingPath = -1;
    if (m_RenderingPath > 3)
        m_RenderingPath = 3;
    MarkProjectionsDirty();
    RecomputeImplicitAspect();
}

// The code here does not touch the target texture, the culling and event masks, or the flags that
// mark matrices and aspect as explicit. A matrix set by a caller therefore stays in force after a
// reset.
void Camera::Reset()
{
    Super::Reset();
    m_BackGroundColor = kDefaultBackground;
    m_NormalizedViewPortRect = Rectf(0, 0, 1, 1);
    m_Depth = 0.0f;
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_RenderingPath = -1;
    m_Aspect = 1.0f;
    m_Orthographic = false;
    m_HDR = true;
    m_AllowMSAA = true;
    m_ForceIntoRT = false;
    m_OpaqueSortMode = 0;
    ReadSortSettingsFromGraphicsSettings(m_TransparencySortMode, m_TransparencySortAxis);
    m_OrthographicSize = 5.0f;
    m_FieldOfView = 60.0f;
    m_SavedFieldOfView = 0.0f;
    m_ClearFlags = kCameraClearSkybox;
    MarkProjectionsDirty();
    m_TargetDisplay = 0;
    m_TargetEye = 3;
    m_SceneBinding = nullptr;
}

void Camera::AddToManager()
{
    GetCameraRegistry().AddCamera(this);
    RecomputeImplicitAspect();
    // Starting from the present position keeps the first velocity update from measuring a jump
    // from wherever the camera was when it was last enabled.
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f(0, 0, 0);
    StartViewProjectionHistory();
}

void Camera::RemoveFromManager()
{
    // A disabled camera draws none of the requests made for it.
    ClearPerCameraList(GetInstanceID(), 0);
    GetCameraRegistry().RemoveCamera(this);
}

// Removal followed by addition makes the registry choose the camera's place again from its current
// state.
void Camera::ReRegister()
{
    CameraRegistry& registry = GetCameraRegistry();
    registry.RemoveCamera(this);
    registry.AddCamera(this);
}

Matrix4x4f Camera::GetDeviceNonJitteredViewProjection() const
{
    // A copy, because the device call adjusts the matrix in place and the cached projection must
    // keep its own convention. Without a device or its caps, the unadjusted projection is used.
    Matrix4x4f projection = GetMotionVectorProjection();
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (HasGfxDevice() && caps != nullptr)
        GetGfxDevice().CalculateDeviceProjectionMatrix(projection, caps->clipDepthMinusOneToOne != 0, false);
    return projection * GetWorldToViewMatrix();
}

// Previous and current start equal, so the first frame after enabling shows no camera motion.
// Otherwise it would be compared with a view from before the camera was disabled.
void Camera::StartViewProjectionHistory()
{
    m_CurrentViewProjection = GetDeviceNonJitteredViewProjection();
    m_PreviousViewProjection = m_CurrentViewProjection;
}

Transform* Camera::GetTransformPtr() const
{
    GameObject* go = GetGameObjectPtr();
    return go ? go->QueryComponent<Transform>() : nullptr;
}

Vector3f Camera::GetPosition() const
{
    Transform* t = GetTransformPtr();
    return t ? t->GetPosition() : Vector3f(0, 0, 0);
}

// ---------------------------------------------------------------------------
// Settings

void Camera::SetFieldOfView(float degrees)
{
    // Stored as given, as in the clip plane and size setters below. The range rules live in
    // CheckConsistency and IsValidToRender.
    m_FieldOfView = degrees;
    MarkProjectionsDirty();
}

void Camera::SetNearClipPlane(float value)
{
    m_NearClip = value;
    MarkProjectionsDirty();
}

void Camera::SetFarClipPlane(float value)
{
    m_FarClip = value;
    MarkProjectionsDirty();
}

void Camera::SetOrthographicSize(float value)
{
    m_OrthographicSize = value;
    MarkProjectionsDirty();
}

void Camera::SetOrthographic(bool value)
{
    m_Orthographic = value;
    MarkProjectionsDirty();
}

// Pins the aspect: later viewport or target changes leave it alone, because
// RecomputeImplicitAspect returns early until ResetAspect is called.
void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    m_ImplicitAspect = false;
    MarkProjectionsDirty();
}

void Camera::ResetAspect()
{
    m_ImplicitAspect = true;
    RecomputeImplicitAspect();
}

void Camera::RecomputeImplicitAspect()
{
    if (!m_ImplicitAspect)
        return;
    // Uses the camera's rectangle in its target, so both a viewport change and a target change
    // have to lead here. A 960 by 1080 rectangle gives about 0.889, and a zero height gives 1
    // without dividing.
    const Rectf r = GetScreenViewportRect(true);
    m_Aspect = r.height != 0.0f ? r.width / r.height : 1.0f;
    // An empty pixel rectangle would give a projection of infinities.
    if (!(m_Aspect > 0.0f) || !std::isfinite(m_Aspect))
        m_Aspect = 1.0f;
    MarkProjectionsDirty();
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    RecomputeImplicitAspect();
}

void Camera::SetLayerCullDistances(const float distances[kLayerCount])
{
    memcpy(m_LayerCullDistances, distances, sizeof(m_LayerCullDistances));
}

// ID 0 selects the back buffer. A non-zero ID that resolves to no texture is still stored as the
// target, with null surfaces. With no device, ID 0 also yields null surfaces.
void Camera::SetTargetBuffersFromTexture(int32_t textureID)
{
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    RenderTexture* texture = textureID != 0 ? PPtr<RenderTexture>(textureID).Dereference() : nullptr;
    if (texture != nullptr)
    {
        // Must precede the surface getters, since the surfaces read next are those of the created
        // texture.
        texture->Create();
        color = texture->GetColorSurface();
        depth = texture->GetDepthSurface();
    }
    else if (textureID == 0 && HasGfxDevice())
    {
        color = GetGfxDevice().GetBackBufferColorSurface();
        depth = GetGfxDevice().GetBackBufferDepthSurface();
    }
    RenderTexture* const textures[1] = {texture};
    StoreTargetBuffers(textureID, 1, &color, depth, textures, false);
}

bool Camera::SetTargetBuffers(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                              RenderTexture* const* colorTextures)
{
    // Checked before anything is stored: the surface arrays have eight slots, and a refused call
    // leaves the current target unchanged.
    if (count < 1 || count > kMaxCameraTargets)
    {
        ErrorStringWithInstanceID(FormatString("Camera target buffers take 1 to %d colour buffers, not %d.", kMaxCameraTargets, count).c_str(),
                                  GetInstanceID());
        return false;
    }
    // Passing texture ID 0 drops any target texture, so the camera has either a target texture or
    // explicit surfaces, not both.
    StoreTargetBuffers(0, count, colors, depth, colorTextures, true);
    return true;
}

// Stores the new set, refreshes the aspect, then brings the registry up to date. A set that
// matches the one held returns early, so setting the same target every frame does not re-register
// the camera.
void Camera::StoreTargetBuffers(int32_t textureID, int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                                RenderTexture* const* colorTextures, bool explicitBuffers)
{
    // Set first: the target size, and so the aspect, depends on it.
    m_ExplicitTargetBuffers = explicitBuffers;
    if (textureID != 0 && textureID == m_TargetTexture.instanceID)
        return;
    // The back buffer and explicit surfaces both use ID 0, so the ID cannot tell them apart and
    // the surfaces are compared one by one.
    if (textureID == 0 && m_TargetTexture.instanceID == 0 && count == m_TargetColorCount && depth == m_TargetDepthSurface)
    {
        bool same = true;
        for (int i = 0; i < count && same; ++i)
            same = m_TargetColorSurfaces[i] == (colors ? colors[i] : nullptr);
        if (same)
            return;
    }
    const int32_t previous = m_TargetTexture.instanceID;
    m_TargetTexture.instanceID = textureID;
    // Writes all eight slots, not just the used ones. Going from three colour surfaces to one sets
    // slots 1 and 2 to null, so no pointer from the larger set lingers.
    for (int i = 0; i < kMaxCameraTargets; ++i)
    {
        m_TargetColorSurfaces[i] = i < count && colors ? colors[i] : nullptr;
        m_TargetColorTextures[i] = i < count && colorTextures ? colorTextures[i] : nullptr;
    }
    m_TargetColorCount = count;
    m_TargetDepthSurface = depth;
    m_CurrentTarget = textureID;
    RecomputeImplicitAspect();
    // An unregistered camera has no place to correct; AddToManager registers it with the target
    // stored here.
    if (!IsAddedToManager())
        return;
    // A camera switching from one texture to another while it renders stays
    // in its list: the stack it renders in draws into the new texture.
    CameraStackState* stack = GetCurrentCameraStackState();
    // The shortcut needs the old and the new target to be textures and this camera to be the one
    // the registry is rendering. A switch to or from ID 0 re-registers even in mid-render.
    if (stack && m_IsRendering && previous != 0 && textureID != 0 && GetCameraRegistry().GetCurrentCameraID() == GetInstanceID())
        stack->SetTargetTexture(textureID);
    else
        ReRegister();
}

// A null colour slot counts as the back buffer's, as does a null depth surface. With no device,
// both back buffer surfaces are null, so a non-null surface in use counts as the camera's own.
bool Camera::DrawsIntoExplicitSurfaces() const
{
    if (m_TargetTexture.instanceID != 0)
        return false;
    const RenderSurfaceBase* backColor = HasGfxDevice() ? GetGfxDevice().GetBackBufferColorSurface() : nullptr;
    const RenderSurfaceBase* backDepth = HasGfxDevice() ? GetGfxDevice().GetBackBufferDepthSurface() : nullptr;
    for (int i = 0; i < m_TargetColorCount && i < kMaxCameraTargets; ++i)
        if (m_TargetColorSurfaces[i] != nullptr && m_TargetColorSurfaces[i] != backColor)
            return true;
    return m_TargetDepthSurface != nullptr && m_TargetDepthSurface != backDepth;
}

void Camera::ClearTargetSurfaces(const RenderTexture* released)
{
    m_TargetColorSurfaces[0] = nullptr;
    m_TargetDepthSurface = nullptr;
    m_TargetColorCount = 1;
    m_TargetColorTextures[0] = nullptr;
    // Searches all eight owner slots although the count is now 1, so that no slot keeps a pointer
    // to a texture that is going away.
    if (released != nullptr)
        for (RenderTexture*& owner : m_TargetColorTextures)
            if (owner == released)
                owner = nullptr;
}

// ---------------------------------------------------------------------------
// Matrices

const Matrix4x4f& Camera::GetWorldToViewMatrix() const
{
    // No dirty flag covers the view: while it is implicit, every call reads the transform again,
    // so a moved object shows at once. The returned reference is to the cached member, which a
    // later call may overwrite.
    if (m_ImplicitWorldToView)
    {
        Matrix4x4f flip;
        // The transform looks along +z while camera space looks down -z. A point 5 units ahead is
        // (0, 0, 5) in local space and becomes (0, 0, -5). The object's scale is left out so that
        // it cannot stretch the view, and without a transform the flip alone is the view.
        flip.SetScale(Vector3f(1, 1, -1));
        Transform* t = GetTransformPtr();
        m_WorldToViewMatrix = t ? flip * t->GetWorldToLocalMatrixNoScale() : flip;
    }
    return m_WorldToViewMatrix;
}

void Camera::SetWorldToViewMatrix(const Matrix4x4f& matrix)
{
    m_WorldToViewMatrix = matrix;
    m_ImplicitWorldToView = false;
}

void Camera::ResetWorldToViewMatrix()
{
    m_ImplicitWorldToView = true;
}

Matrix4x4f Camera::GetViewToWorldMatrix() const
{
    Matrix4x4f out;
    // A view set by a caller may have no inverse; identity is returned then.
    if (!InvertMatrix4x4Full(GetWorldToViewMatrix(), out))
        out.SetIdentity();
    return out;
}

// The orthographic size is half the view's height: size 5 with aspect 2 spans -10 to 10 across and
// -5 to 5 up. The fov and aspect arguments serve the perspective branch only; the orthographic one
// takes the camera's own aspect.
Matrix4x4f Camera::BuildProjection(float nearPlane, float farPlane, float fov, float aspect) const
{
    Matrix4x4f m;
    if (m_Orthographic)
    {
        const float s = m_OrthographicSize;
        m.SetOrtho(-s * m_Aspect, s * m_Aspect, -s, s, nearPlane, farPlane);
    }
    else
        m.SetPerspective(fov, aspect, nearPlane, farPlane);
    return m;
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    // An explicit matrix is never rebuilt, even when a setter has raised the flag. The non-oblique
    // projection has a flag of its own, so cleaning one does not hide that the other is stale.
    if (m_ImplicitProjection && m_ProjectionDirty)
    {
        m_ProjectionMatrix = BuildProjection(m_NearClip, m_FarClip, GetFieldOfView(), m_Aspect);
        m_ProjectionDirty = false;
    }
    return m_ProjectionMatrix;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_ImplicitProjection = false;
    // Non-zero x or y terms in the depth row mean a tilted near plane. Such a matrix is not taken
    // as the non-oblique projection, which stays as it was. A matrix without them serves as both.
    if (matrix.Get(2, 0) == 0.0f && matrix.Get(2, 1) == 0.0f)
    {
        m_NonObliqueProjectionMatrix = matrix;
        m_ImplicitNonObliqueProjection = false;
    }
}

void Camera::ResetProjectionMatrix()
{
    m_ImplicitProjection = true;
    m_ImplicitNonObliqueProjection = true;
    MarkProjectionsDirty();
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    // Multiplied anew on every call because an implicit view can change at any time. The view
    // applies first, then the projection.
    m_WorldToClipMatrix = GetProjectionMatrix() * GetWorldToViewMatrix();
    return m_WorldToClipMatrix;
}

const Matrix4x4f& Camera::GetCullingMatrix() const
{
    // Culling follows the rendered view until SetCullingMatrix fixes it; after that, moving the
    // camera does not change what is culled against.
    if (m_ImplicitCullingMatrix)
        m_CullingMatrix = GetWorldToClipMatrix();
    return m_CullingMatrix;
}

void Camera::SetCullingMatrix(const Matrix4x4f& matrix)
{
    m_CullingMatrix = matrix;
    m_ImplicitCullingMatrix = false;
}

void Camera::ResetCullingMatrix()
{
    m_ImplicitCullingMatrix = true;
}

// Takes the non-oblique projection and rewrites only its depth terms for the given near plane,
// leaving its x and y scaling intact. The work is done on a copy, so the cached matrix keeps its
// own near plane. The near plane must differ from the far plane, as their difference is the
// divisor.
Matrix4x4f Camera::GetNonObliqueProjection(float nearPlane) const
{
    if (m_ImplicitNonObliqueProjection && m_NonObliqueDirty)
    {
        m_NonObliqueProjectionMatrix = BuildProjection(m_NearClip, m_FarClip, GetFieldOfView(), m_Aspect);
        m_NonObliqueDirty = false;
    }
    Matrix4x4f m = m_NonObliqueProjectionMatrix;
    const float n = nearPlane;
    const float f = m_FarClip;
    // A bottom row of (0, 0, 0, 1) leaves w at 1, which marks an orthographic matrix. Anything
    // else is treated as perspective.
    const bool perspective = !(m.Get(3, 0) == 0 && m.Get(3, 1) == 0 && m.Get(3, 2) == 0 && m.Get(3, 3) == 1);
    if (perspective)
    {
        // With n = 1 and f = 3 the two terms are -2 and -3. A point at z = -1 gets depth 2 - 3 =
        // -1 over w = 1, and one at z = -3 gets 6 - 3 = 3 over w = 3, so the planes land on -1 and
        // 1.
        m.Get(2, 2) = -(n + f) / (f - n);
        m.Get(2, 3) = -2.0f * f * n / (f - n);
    }
    else
    {
        m.Get(2, 2) = -2.0f / (f - n);
        m.Get(2, 3) = -(n + f) / (f - n);
    }
    return m;
}

float Camera::GetProjectionNear() const
{
    if (m_ImplicitProjection)
        return m_NearClip;
    const Matrix4x4f& p = m_ProjectionMatrix;
    if (!IsOffDiagonalZero(p))
        return m_NearClip;
    // The near plane is the sum of the matrix's w and z rows, and its distance is the offset over
    // the normal's length. For a perspective matrix with near 1 and far 3, the normal is (0, 0,
    // -3) and the offset -3, which gives 1. A zero normal falls back to the stored distance.
    const Vector3f n(p.Get(3, 0) + p.Get(2, 0), p.Get(3, 1) + p.Get(2, 1), p.Get(3, 2) + p.Get(2, 2));
    const float len = Magnitude(n);
    return len > 0.0f ? -(p.Get(3, 3) + p.Get(2, 3)) / len : m_NearClip;
}

float Camera::GetProjectionFar() const
{
    if (m_ImplicitProjection)
        return m_FarClip;
    const Matrix4x4f& p = m_ProjectionMatrix;
    if (!IsOffDiagonalZero(p))
        return m_FarClip;
    // The far plane is the w row minus the z row, with the sign of the distance reversed to match.
    // The same matrix gives the normal (0, 0, 1) and the offset 3, hence 3.
    const Vector3f n(p.Get(3, 0) - p.Get(2, 0), p.Get(3, 1) - p.Get(2, 1), p.Get(3, 2) - p.Get(2, 2));
    const float len = Magnitude(n);
    return len > 0.0f ? (p.Get(3, 3) - p.Get(2, 3)) / len : m_FarClip;
}

// Copies the cached members as they are, without rebuilding. A stale implicit matrix may be saved,
// which is harmless because its implicit flag is saved with it and restoring forces a rebuild.
void Camera::SaveMatrices(CameraMatrixState& state) const
{
    state.worldToView = m_WorldToViewMatrix;
    state.projection = m_ProjectionMatrix;
    state.nonObliqueProjection = m_NonObliqueProjectionMatrix;
    state.implicitWorldToView = m_ImplicitWorldToView;
    state.implicitProjection = m_ImplicitProjection;
    state.implicitNonObliqueProjection = m_ImplicitNonObliqueProjection;
}

void Camera::RestoreMatrices(const CameraMatrixState& state)
{
    m_WorldToViewMatrix = state.worldToView;
    m_ProjectionMatrix = state.projection;
    m_NonObliqueProjectionMatrix = state.nonObliqueProjection;
    m_ImplicitWorldToView = state.implicitWorldToView;
    m_ImplicitProjection = state.implicitProjection;
    m_ImplicitNonObliqueProjection = state.implicitNonObliqueProjection;
    // The dirty flags are not part of the saved state and the settings may have changed since.
    // Implicit projections are therefore rebuilt on next use, while explicit ones ignore the
    // flags.
    MarkProjectionsDirty();
}

// Returns values, not references, so the set stays consistent if the camera moves or its matrices
// change during the render.
CameraRenderMatrices Camera::GetRenderMatrices() const
{
    CameraRenderMatrices m;
    m.worldToView = GetWorldToViewMatrix();
    m.projection = GetProjectionMatrix();
    m.position = GetPosition();
    return m;
}

bool Camera::IsValidToRender() const
{
    const Rectf& v = m_NormalizedViewPortRect;
    if (v.width <= 1e-5f || v.height <= 1e-5f)
        return false;
    // Rejects a rectangle wholly outside the target; one that overlaps it partly passes. With x =
    // -0.5, a width of 0.5 ends exactly at 0 and is refused, while 0.6 is accepted.
    if (v.x >= 1.0f || v.x + v.width <= 0.0f)
        return false;
    if (v.y >= 1.0f || v.y + v.height <= 0.0f)
        return false;
    if (m_FarClip <= m_NearClip)
        return false;
    // The sign of the size is ignored, so a negative size passes and only one near zero fails. The
    // near plane may be zero or negative here, unlike in perspective below.
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 1e-6f;
    if (m_NearClip <= 0.0f)
        return false;
    return std::fabs(m_FieldOfView) >= 1e-6f;
}

void Camera::UpdateVelocity()
{
    const Vector3f position = GetPosition();
    float inverseFrameTime = 0.0f;
    if (TimeManager* time = GetTimeManagerPtr())
    {
        const float dt = time->GetDeltaTime();
        // A zero frame time, or no time manager, gives zero velocity instead of a division by
        // zero. A move of 2 units in 0.5 seconds gives 4 units per second.
        inverseFrameTime = dt > 0.0f ? 1.0f / dt : 0.0f;
    }
    m_Velocity = (position - m_LastPosition) * inverseFrameTime;
    m_LastPosition = position;
}

void Camera::CopyFrom(const Camera& other)
{
    Transform* mine = GetTransformPtr();
    Transform* theirs = other.GetTransformPtr();
    if (mine && theirs)
    {
        mine->SetLocalScale(theirs->GetLocalScale());
        mine->SetPosition(theirs->GetPosition());
        mine->SetRotation(NormalizeSafe(theirs->GetRotation()));
    }
    if (GetGameObjectPtr() && other.GetGameObjectPtr())
        GetGameObject().SetLayer(static_cast<int>(other.GetGameObject().GetLayer()));

    // The copy is written out field by field, so a new field in the state part of the class has to
    // be added here too. Registration, render flags, the render loop, the shadow cache and command
    // buffers stay the camera's own.
    m_WorldToViewMatrix = other.m_WorldToViewMatrix;
    m_ProjectionMatrix = other.m_ProjectionMatrix;
    m_WorldToClipMatrix = other.m_WorldToClipMatrix;
    m_NonObliqueProjectionMatrix = other.m_NonObliqueProjectionMatrix;
    m_FieldOfView = other.m_FieldOfView;
    m_SavedFieldOfView = other.m_SavedFieldOfView;
    for (int i = 0; i < 2; ++i)
    {
        m_StereoViewMatrices[i] = other.m_StereoViewMatrices[i];
        m_StereoProjectionMatrices[i] = other.m_StereoProjectionMatrices[i];
        m_StereoSpareMatrices[i] = other.m_StereoSpareMatrices[i];
    }
    m_CullingMatrix = other.m_CullingMatrix;
    m_TargetTexture = other.m_TargetTexture;
    // Copies pointers, so both cameras then name the same surfaces.
    memcpy(m_TargetColorSurfaces, other.m_TargetColorSurfaces, sizeof(m_TargetColorSurfaces));
    m_TargetColorCount = other.m_TargetColorCount;
    m_TargetDepthSurface = other.m_TargetDepthSurface;
    memcpy(m_TargetColorTextures, other.m_TargetColorTextures, sizeof(m_TargetColorTextures));
    m_TargetDisplay = other.m_TargetDisplay;
    m_TargetEye = other.m_TargetEye;
    m_ReplacementShader = other.m_ReplacementShader;
    m_ReplacementTag = other.m_ReplacementTag;
    m_ClearFlags = other.m_ClearFlags;
    m_BackGroundColor = other.m_BackGroundColor;
    // From the viewport to the end of the state.
    m_NormalizedViewPortRect = other.m_NormalizedViewPortRect;
    m_CullingMask = other.m_CullingMask;
    m_EventMask = other.m_EventMask;
    m_Depth = other.m_Depth;
    m_Velocity = other.m_Velocity;
    m_LastPosition = other.m_LastPosition;
    m_OrthographicSize = other.m_OrthographicSize;
    m_NearClip = other.m_NearClip;
    m_FarClip = other.m_FarClip;
    m_RenderingPath = other.m_RenderingPath;
    memcpy(m_LayerCullDistances, other.m_LayerCullDistances, sizeof(m_LayerCullDistances));
    m_Aspect = other.m_Aspect;
    m_OpaqueSortMode = other.m_OpaqueSortMode;
    m_TransparencySortMode = other.m_TransparencySortMode;
    m_TransparencySortAxis = other.m_TransparencySortAxis;
    m_DepthTextureMode = other.m_DepthTextureMode;
    // Dirty and implicit flags travel with the cached matrices copied above. Without them a stale
    // matrix could pass for current, or an explicit one be rebuilt.
    m_ProjectionDirty = other.m_ProjectionDirty;
    m_NonObliqueDirty = other.m_NonObliqueDirty;
    m_ImplicitWorldToView = other.m_ImplicitWorldToView;
    m_ImplicitProjection = other.m_ImplicitProjection;
    m_ImplicitNonObliqueProjection = other.m_ImplicitNonObliqueProjection;
    m_StereoViewMode = other.m_StereoViewMode;
    m_ImplicitStereoProjection = other.m_ImplicitStereoProjection;
    m_ImplicitCullingMatrix = other.m_ImplicitCullingMatrix;
    m_ImplicitAspect = other.m_ImplicitAspect;
    m_Orthographic = other.m_Orthographic;
    m_OcclusionCulling = other.m_OcclusionCulling;
    m_LayerCullSpherical = other.m_LayerCullSpherical;
    m_HDR = other.m_HDR;
    m_TargetIsHDR = other.m_TargetIsHDR;
    m_AllowMSAA = other.m_AllowMSAA;
    m_AllowDynamicResolution = other.m_AllowDynamicResolution;
    m_ForceIntoRT = other.m_ForceIntoRT;
    m_StereoSeparation = other.m_StereoSeparation;
    m_StereoConvergence = other.m_StereoConvergence;
    m_CameraType = other.m_CameraType;
    m_SceneBinding = other.m_SceneBinding;
}

// ---------------------------------------------------------------------------
// Stored form

template<class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    // The same body serves reading and writing, so the order and the quoted names define the
    // stored form. The names with spaces differ from the members and must stay as they are for
    // existing data to load.
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_ClearFlags);
    TRANSFER(m_BackGroundColor);
    TRANSFER(m_NormalizedViewPortRect);
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view");
    transfer.Transfer(m_Orthographic, "orthographic");
    // Pads after the single bool so that the float that follows starts aligned; the call after the
    // run of five bools below does the same.
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    TRANSFER(m_Depth);
    TRANSFER(m_CullingMask);
    transfer.Transfer(m_RenderingPath, "m_RenderingPath", kNotAnimatableMetaFlag);
    TRANSFER(m_TargetTexture);
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", kNotAnimatableMetaFlag);
    // Goes through a local: writing sends the member's value, and reading stores the result back.
    int32_t targetEye = m_TargetEye;
    transfer.Transfer(targetEye, "m_TargetEye");
    m_TargetEye = targetEye;
    TRANSFER(m_HDR);
    TRANSFER(m_AllowMSAA);
    transfer.Transfer(m_AllowDynamicResolution, "m_AllowDynamicResolution", kNotAnimatableMetaFlag);
    TRANSFER(m_ForceIntoRT);
    TRANSFER(m_OcclusionCulling);
    transfer.Align();
    TRANSFER(m_StereoConvergence);
    TRANSFER(m_StereoSeparation);
    // The current target is runtime state and is not stored, so reading sets it from the loaded
    // texture. Writing leaves it alone, since it may name an intermediate texture at that moment.
    if (transfer.IsReading())
        m_CurrentTarget = m_TargetTexture.instanceID;
}

IMPLEMENT_OBJECT_SERIALIZE(Camera);

void Camera::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<Camera>("Camera", "", 20, kTypeIsSealed));
    // Lets data stored under the older spelling of the field load into the present one.
    TypeTreeReader::RegisterRenamedField("Camera", "is ortho graphic", "orthographic");
}

void RegisterCameraClass()
{
    Camera::RegisterClass();
}
