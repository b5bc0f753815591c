#pragma once
// The component that looks at the scene: the view and projection of one
// viewpoint, the part of its target it draws into, what it draws and how it
// clears. Matrices are column-major; camera space looks down -z. Implicit
// matrices are rebuilt lazily behind dirty flags.

#include <cstdint>

#include "Runtime/Camera/CameraEvents.h"
#include "Runtime/Camera/CameraTypes.h"
#include "Runtime/Camera/ScriptRenderPipeline.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

class Transform;
class RenderNodeQueue;
struct RenderSurfaceBase;
class RenderTexture;
class Texture;
class Shader;
struct CullingResults;

// The culling filter of each face's culling (CameraCulling.h): the probe
// code keeps no node to draw the sky alone.
class AABB;
struct CullingVisibleSlice;
struct RenderSceneNode;
typedef void (*CullingFilterCallback)(const RenderSceneNode* nodes, const AABB* bounds, CullingVisibleSlice& slice, void* data);
struct RenderLoopHolder;
class CameraShadowMapCache;
struct ShaderPassContext;

enum CameraClearFlags : uint32_t
{
    kCameraClearSkybox = 1,
    kCameraClearSolidColor = 2,
    kCameraClearDepth = 3,
    kCameraClearNothing = 4
};

enum CameraRenderFlags : uint32_t
{
    kCameraRenderExplicit = 1,
    kCameraRenderSetupViewport = 4,
    kCameraRenderNoDeviceStateSave = 16,
    kCameraRenderReplacement = 64
};

enum { kMaxCameraTargets = 8, kLayerCount = 32 };

// The matrices a pass saves before replacing them.
struct CameraMatrixState
{
    Matrix4x4f worldToView;
    Matrix4x4f projection;
    Matrix4x4f nonObliqueProjection;
    bool implicitWorldToView;
    bool implicitProjection;
    bool implicitNonObliqueProjection;
};

// What a nested render saves of the device and the registry.
struct CameraDeviceState
{
    RectInt viewport;
    RectInt scissor;
    bool scissorEnabled = false;
    int32_t activeTexture = 0;
    bool sRGBWrite = false;
    int32_t currentCamera = 0;
    void* stackState = nullptr;
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
    // The global "_CameraDepthTexture" and "_CameraDepthNormalsTexture"
    // bindings (texture id 0: none): a nested render must not leave its own
    // to the outer camera.
    struct GlobalTexture
    {
        int32_t textureID = 0;
        int32_t dimension = 0;
        int32_t expectedDimension = 1;
        int32_t extraValue = 0;
        int32_t bindMultisampled = 0;
    };
    GlobalTexture depthTexture;
    GlobalTexture depthNormalsTexture;
};

// Taken once per render.
struct CameraRenderMatrices
{
    Matrix4x4f worldToView;
    Matrix4x4f projection;
    Vector3f position;
};

class Camera : public Behaviour
{
    DECLARE_OBJECT_CLASS(Camera, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    // A render strategy: renders the camera with culling results.
    class PerformRenderFunction
    {
    public:
        virtual ~PerformRenderFunction() {}
        virtual void Render(Camera& camera, int renderingPath, CullingResults& results) = 0;
    };
    class DefaultPerformRenderFunction : public PerformRenderFunction
    {
    public:
        void Render(Camera& camera, int renderingPath, CullingResults& results) override;
        static DefaultPerformRenderFunction& Instance();
    };

    // Renders one eye of a stereo camera (the registry's on-screen walk).
    class PerformEyeRenderFunction
    {
    public:
        virtual void RenderEye(Camera* camera, CullingResults* results, uint32_t renderFlags) = 0;
        virtual ~PerformEyeRenderFunction() {}
    };
    class DefaultPerformEyeRenderFunction : public PerformEyeRenderFunction
    {
    public:
        void RenderEye(Camera* camera, CullingResults* results, uint32_t renderFlags) override;
    };

    Camera(MemLabelId label, ObjectCreationMode mode);
    ~Camera() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // ---- Settings
    float GetFieldOfView() const { return m_FieldOfView; }
    void SetFieldOfView(float degrees);
    float GetNearClipPlane() const { return m_NearClip; }
    float GetFarClipPlane() const { return m_FarClip; }
    void SetNearClipPlane(float value);
    void SetFarClipPlane(float value);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float value);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool value);
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    float GetDepth() const { return m_Depth; }
    void SetDepth(float depth) { m_Depth = depth; }
    uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
    void SetCullingMask(uint32_t mask) { m_CullingMask.m_Bits = mask; }
    uint32_t GetEventMask() const { return m_EventMask; }
    void SetEventMask(uint32_t mask) { m_EventMask = mask; }
    int GetRenderingPathSetting() const { return m_RenderingPath; }
    void SetRenderingPathSetting(int path) { m_RenderingPath = path; }
    float GetAspect() const { return m_Aspect; }
    void SetAspect(float aspect);
    bool IsImplicitAspect() const { return m_ImplicitAspect; }
    void ResetAspect();
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    void SetLayerCullDistances(const float distances[kLayerCount]);
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    // Whether the target of the render being set up is a float format (the
    // shaders' HDR keyword follows it).
    bool IsTargetHDR() const { return m_TargetIsHDR; }
    bool GetAllowMSAA() const { return m_AllowMSAA; }
    bool GetForceIntoRT() const { return m_ForceIntoRT; }
    bool GetOcclusionCulling() const { return m_OcclusionCulling; }
    void SetOcclusionCulling(bool value) { m_OcclusionCulling = value; }
    int GetTargetEye() const { return m_TargetEye; }
    int GetTargetDisplay() const { return 0; }
    int GetCameraType() const { return m_CameraType; }
    // The replacement shader's instance id (0: none).
    int32_t GetReplacementShaderID() const { return m_ReplacementShader; }
    // The replacement shader itself (loaded when needed), or null.
    Shader* GetReplacementShader() const;
    // Every object is drawn with the shader's subshader whose value of the
    // tag matches the object's own (the first subshader without a tag);
    // 0 draws with the objects' own shaders again.
    void SetReplacementShader(int32_t shaderID, const core::string& tag)
    {
        m_ReplacementShader = shaderID;
        m_ReplacementTag = tag;
    }
    void SetCameraType(int type) { m_CameraType = type; }
    int GetOpaqueSortMode() const { return m_OpaqueSortMode; }
    int GetTransparencySortMode() const { return m_TransparencySortMode; }
    const Vector3f& GetTransparencySortAxis() const { return m_TransparencySortAxis; }
    int GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(int mode) { m_DepthTextureMode = mode; }
    float GetStereoSeparation() const { return m_StereoSeparation; }
    float GetStereoConvergence() const { return m_StereoConvergence; }
    void* GetSceneBinding() const { return m_SceneBinding; }
    void SetSceneBinding(void* scene) { m_SceneBinding = scene; }

    // ---- Target
    // The target render texture's instance id (0: the screen).
    int32_t GetTargetTextureID() const { return m_TargetTexture.instanceID; }
    // Aims the camera at a render texture (created first) or, for 0, at the
    // device's back buffer; moves the camera between the registry's lists
    // when that changes.
    void SetTargetBuffersFromTexture(int32_t textureID);
    // Aims the camera at explicit surfaces: `count` colour surfaces (1 to 8;
    // a null one is the back buffer's), a depth surface and the render
    // texture owning each colour surface (null for none). False, logged,
    // when the count is out of range.
    bool SetTargetBuffers(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                          RenderTexture* const* colorTextures);
    int32_t GetCurrentTargetID() const { return m_CurrentTarget; }
    RenderSurfaceBase* GetTargetColorSurface(int index) const { return index >= 0 && index < kMaxCameraTargets ? m_TargetColorSurfaces[index] : nullptr; }
    RenderSurfaceBase* GetTargetDepthSurface() const { return m_TargetDepthSurface; }
    int GetTargetColorCount() const { return m_TargetColorCount; }
    RenderTexture* GetTargetColorTexture(int index) const { return index >= 0 && index < kMaxCameraTargets ? m_TargetColorTextures[index] : nullptr; }
    bool HasExplicitTargetBuffers() const { return m_ExplicitTargetBuffers; }
    // Whether the camera draws into surfaces of its own: no target texture,
    // and a colour or depth surface that is not the back buffer's.
    bool DrawsIntoExplicitSurfaces() const;
    // Forgets the first colour surface and the depth surface (one colour
    // slot), as a released surface leaves the camera; the first slot's
    // owner and every slot owned by `released` (going away) are forgotten
    // with them.
    void ClearTargetSurfaces(const RenderTexture* released = nullptr);
    // Binds where the camera draws now: an intermediate or target texture
    // in m_CurrentTarget, else the camera's own target surfaces. True when
    // that is a texture (the viewport then starts at its origin).
    bool SetActiveTargetSurfaces();
    void SetCurrentTargetID(int32_t textureID) { m_CurrentTarget = textureID; }

    // ---- Matrices
    const Matrix4x4f& GetWorldToViewMatrix() const;
    void SetWorldToViewMatrix(const Matrix4x4f& matrix);
    void ResetWorldToViewMatrix();
    Matrix4x4f GetViewToWorldMatrix() const;
    const Matrix4x4f& GetProjectionMatrix() const;
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    const Matrix4x4f& GetWorldToClipMatrix() const;
    const Matrix4x4f& GetCullingMatrix() const;
    void SetCullingMatrix(const Matrix4x4f& matrix);
    void ResetCullingMatrix();
    Matrix4x4f GetNonObliqueProjection(float nearPlane) const;
    Matrix4x4f BuildProjection(float nearPlane, float farPlane, float fov, float aspect) const;
    float GetProjectionNear() const;
    float GetProjectionFar() const;
    bool IsImplicitProjection() const { return m_ImplicitProjection; }
    void SaveMatrices(CameraMatrixState& state) const;
    void RestoreMatrices(const CameraMatrixState& state);
    CameraRenderMatrices GetRenderMatrices() const;
    Vector3f GetPosition() const;
    Transform* GetTransformPtr() const;

    bool IsStereoEnabled() const { return false; }
    bool IsValidToRender() const;
    void UpdateVelocity();
    const Vector3f& GetVelocity() const { return m_Velocity; }
    void CopyFrom(const Camera& other);

    // ---- Viewport and conversions
    // The target's width and height (a render texture's, else the screen's).
    void GetTargetSize(bool scaled, float& width, float& height) const;
    Rectf GetScreenViewportRect(bool scaled = true) const;
    RectInt GetPixelRect(bool scaled = true) const;
    Vector3f WorldToScreenPoint(const Vector3f& p, bool* ok = nullptr) const;
    Vector3f ScreenToWorldPoint(const Vector3f& s, bool* ok = nullptr) const;
    Vector3f WorldToViewportPoint(const Vector3f& p) const;
    Vector3f ScreenToViewportPoint(const Vector3f& s) const;
    Vector3f ViewportToWorldPoint(const Vector3f& v) const;
    Ray ScreenPointToRay(const Vector3f& s) const;
    Vector3f ViewportToViewPoint(const Vector3f& v) const;
    void GetFrustumCornersAtDistance(const Rectf& viewport, int eye, float distance, Vector3f corners[4]) const;
    float GetFarPlaneWorldWidth() const;

    // ---- Rendering (the camera's side of a frame)
    int GetRenderingPath() const;
    void Render(uint32_t renderFlags);
    void RenderWithStrategy(uint32_t renderFlags, PerformRenderFunction& strategy);
    void RenderCulled(CullingResults& results, const CameraRenderMatrices* saved, uint32_t renderFlags,
                      PerformRenderFunction& strategy);
    // The render while a script render pipeline is active: the pipeline
    // draws this camera alone.
    void RenderThroughPipeline(uint32_t renderFlags, RenderPipelineCameraCallback callback = nullptr,
                               void* callbackData = nullptr);
    void SetupRender(const CameraRenderMatrices& matrices, uint32_t renderFlags);
    void SetupViewport();
    void SetupShaderGlobals(const CameraRenderMatrices& matrices);
    static void SaveDeviceState(CameraDeviceState& state);
    static void RestoreDeviceState(const CameraDeviceState& state);
    void ClearTarget(bool colourOnly = false);
    // The first camera of a stack drawing through an intermediate texture
    // that keeps what its target shows (clear flags depth or nothing) starts
    // from the target's contents.
    void CopyTargetIntoIntermediate();
    // Draws the skybox after the opaque objects (clear flags 1 with a
    // skybox material only).
    void RenderSkybox();
    // Draws the elements of the enabled GUI layer on the camera's game
    // object into the camera's pixel rectangle.
    void RenderGUILayer();
    // Lens flares of the flare layer, then the scripts' "OnRenderObject".
    void RenderLensFlares();
    RenderLoopHolder& GetRenderLoopHolder() { return *m_RenderLoop; }
    // The lights' shadow maps of the current render, emptied after it.
    CameraShadowMapCache* GetShadowMapCache() const { return m_ShadowCache; }
    void ReleaseRenderResources(CullingResults* results);
    Rectf GetViewportRectInTarget() const;
    // The texture a command buffer names by built-in type: 4 the
    // depth-normals texture, 3 the depth texture, 2 the current target, 1
    // the active render texture while a camera stack renders, other types
    // the stack's built-in texture of that type (null when none).
    RenderTexture* GetBuiltinTexture(int type) const;

    // ---- Command buffers run at the camera's events (CameraCommandBuffers.cpp)
    // False (logged) for an event out of range, a null buffer, or when the
    // command-buffer code has not started.
    bool AddCommandBuffer(int event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffers(int event);
    void RemoveAllCommandBuffers();
    int GetCommandBufferCount() const;
    int GetCommandBufferCount(int event) const;
    void GetCommandBuffers(int event, dynamic_array<RenderingCommandBuffer*>& out) const;
    bool HasCommandBuffers() const { return GetCommandBufferCount() > 0; }
    // Runs the event's buffers in the order they were added.
    void ExecuteCommandBuffers(int event, ShaderPassContext& context, RenderNodeQueue& queue);

    // ---- Native render callbacks, run before forward events 10, 16 and 17
    void AddRenderCallback(CameraRenderCallback callback, void* userData, int kind);
    // Drops every entry with this function and user data.
    void RemoveRenderCallback(CameraRenderCallback callback, void* userData);
    // Calls, in list order, each entry of the kind.
    void InvokeRenderCallbacks(int kind);
    bool HasRenderCallbacks() const { return !m_RenderCallbacks.empty(); }

    // ---- Cubemaps (CameraRenderToCubemap.cpp)
    // Renders the faces of faceMask into a readable Cubemap or a cube
    // render texture; false (logged) for any other texture.
    bool RenderToCubemap(Texture* texture, int faceMask, CullingFilterCallback callback = nullptr, void* callbackData = nullptr,
                         int superSample = 1);

    // ---- Depth textures (CameraDepthTextures.cpp)
    // Decides which of the depth and depth-normals textures this render
    // needs and renders them before the render loop.
    void RenderDepthTextures(CullingResults& results, uint32_t renderFlags);
    // Which of the depth (1) and depth-normals (2) textures this render
    // draws, as a mask; 0 for neither.
    int DepthTexturesWanted(const CullingResults& results) const;
    void RenderDepthTexture(CullingResults& results, ShaderPassContext& passContext, uint32_t renderFlags);
    void RenderDepthNormalsTexture(CullingResults& results, ShaderPassContext& passContext, uint32_t renderFlags);
    // Gives both textures back to the temporary pool.
    void ReleaseDepthTextures();
    bool UsesDynamicResolution() const;
    RenderTexture* GetDepthTexture() const { return m_DepthTexture; }
    RenderTexture* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }
    bool GetAllowDynamicResolution() const { return m_AllowDynamicResolution; }
    void SetAllowDynamicResolution(bool allow) { m_AllowDynamicResolution = allow; }

    bool IsRendering() const { return m_IsRendering; }
    bool IsCulling() const { return m_IsCulling; }
    // Culling (CameraCulling.cpp): the explicit-render form, the per-frame
    // form and their common body.
    void Cull(CullingResults& results);
    void CullForFrame(CullingResults& results, uint32_t extraFlags = 0);
    void CullWithRequest(const struct CullRequest& request, CullingResults& results, bool sendPreCull);
    bool IsImplicitWorldToViewForCulling() const { return m_ImplicitWorldToView; }

    // The projection of motion vectors and of the draws that must not be
    // jittered: the projection itself for a mono camera.
    const Matrix4x4f& GetMotionVectorProjection() const { return GetProjectionMatrix(); }
    // Motion projection times the world-to-view matrix, in the device's clip
    // convention: the view-projection the motion-vector history keeps.
    Matrix4x4f GetDeviceNonJitteredViewProjection() const;
    bool GetJitteredProjectionForTransparent() const { return m_JitteredProjectionForTransparent; }
    void SetJitteredProjectionForTransparent(bool jittered) { m_JitteredProjectionForTransparent = jittered; }

    // Test and tool access to the motion-vector history.
    const Matrix4x4f& GetPreviousViewProjection() const { return m_PreviousViewProjection; }
    void AdvanceViewProjectionHistory() { m_PreviousViewProjection = m_CurrentViewProjection; }
    void SetCurrentViewProjection(const Matrix4x4f& m) { m_CurrentViewProjection = m; }

private:
    void MarkProjectionsDirty() { m_ProjectionDirty = m_NonObliqueDirty = true; }
    void RecomputeImplicitAspect();
    void StartViewProjectionHistory();
    void ReRegister();
    // The body both target setters share: stores the set unless it is the
    // one already held, then moves the camera where its target says.
    void StoreTargetBuffers(int32_t textureID, int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                            RenderTexture* const* colorTextures, bool explicitBuffers);
    void DestroyCommandBufferLists();

    // ---- CameraState: what CopyFrom copies
    mutable Matrix4x4f m_WorldToViewMatrix;
    mutable Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_WorldToClipMatrix;
    mutable Matrix4x4f m_NonObliqueProjectionMatrix;
    float m_FieldOfView;
    float m_SavedFieldOfView;
    Matrix4x4f m_StereoViewMatrices[2];
    Matrix4x4f m_StereoProjectionMatrices[2];
    Matrix4x4f m_StereoSpareMatrices[2];
    mutable Matrix4x4f m_CullingMatrix;
    RenderTextureRef m_TargetTexture;
    RenderSurfaceBase* m_TargetColorSurfaces[kMaxCameraTargets];
    int32_t m_TargetColorCount;
    RenderSurfaceBase* m_TargetDepthSurface;
    RenderTexture* m_TargetColorTextures[kMaxCameraTargets];
    int32_t m_TargetDisplay;
    int32_t m_TargetEye;
    int32_t m_ReplacementShader;
    core::string m_ReplacementTag;
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    BitField m_CullingMask;
    uint32_t m_EventMask;
    float m_Depth;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    float m_OrthographicSize;
    float m_NearClip;
    float m_FarClip;
    int32_t m_RenderingPath;
    float m_LayerCullDistances[kLayerCount];
    float m_Aspect;
    int32_t m_OpaqueSortMode;
    int32_t m_TransparencySortMode;
    Vector3f m_TransparencySortAxis;
    int32_t m_DepthTextureMode;
    mutable bool m_ProjectionDirty;
    mutable bool m_NonObliqueDirty;
    bool m_ImplicitWorldToView;
    bool m_ImplicitProjection;
    bool m_ImplicitNonObliqueProjection;
    int32_t m_StereoViewMode;
    bool m_ImplicitStereoProjection;
    bool m_ImplicitCullingMatrix;
    bool m_ImplicitAspect;
    bool m_Orthographic;
    bool m_OcclusionCulling;
    bool m_LayerCullSpherical;
    bool m_HDR;
    bool m_TargetIsHDR;
    bool m_AllowMSAA;
    bool m_AllowDynamicResolution;
    bool m_ForceIntoRT;
    float m_StereoSeparation;
    float m_StereoConvergence;
    int32_t m_CameraType;
    void* m_SceneBinding;

    // ---- Runtime part: never stored, never copied
    bool m_IsRendering;
    bool m_IsInRender;
    bool m_IsCulling;
    int32_t m_CurrentTarget;
    bool m_ExplicitTargetBuffers = false;
    Matrix4x4f m_PreviousViewProjection;
    Matrix4x4f m_CurrentViewProjection;
    bool m_JitteredProjectionForTransparent = true;
    RenderLoopHolder* m_RenderLoop;
    CameraShadowMapCache* m_ShadowCache;
    RenderTexture* m_DepthTexture;
    RenderTexture* m_DepthNormalsTexture;
    struct RenderCallbackEntry
    {
        CameraRenderCallback callback;
        void* userData;
        int32_t kind;
    };
    dynamic_array<RenderCallbackEntry> m_RenderCallbacks;
    // One list per event, made when the first buffer is added.
    EventCommandBufferLists* m_CommandBuffers;
};

// Tests the renderer lists against the results' parameters into their
// visible lists (RendererCulling.cpp).
void CullRenderers(Camera& camera, CullingResults& results);

// The world-to-view matrix of cube face 0..5 (+X, -X, +Y, -Y, +Z, -Z) seen
// from position.
Matrix4x4f GetCubeFaceViewMatrix(int face, const Vector3f& position);

// Rectangle helpers of the viewport code.
RectInt RectfToRectInt(const Rectf& r);
Rectf ClampRectToRect(const Rectf& rect, const Rectf& bounds);
// World point to screen point through the matrices; false (and zero) when
// the point lies in the camera plane.
bool CameraProject(const Vector3f& p, const Matrix4x4f& viewToWorld, const Matrix4x4f& worldToClip,
                   const RectInt& rect, Vector3f& out);
// Screen point (x, y, distance) to world point; false (and zero) for an
// empty rectangle or a point that cannot be unprojected.
bool CameraUnProject(const Vector3f& s, const Matrix4x4f& viewToWorld, const Matrix4x4f& clipToWorld,
                     const RectInt& rect, Vector3f& out);

// Registers Camera with the type registry.
void RegisterCameraClass();
