#pragma once
// Cameras that draw into the same target one after another form a stack;
// one stack state decides for all of them where they render (the back
// buffer, their own target, or an intermediate texture). Also the checks
// run when a targeted texture is released, and small device helpers.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/StereoRenderTexture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class Camera;
class GfxDevice;
class RenderTexture;
struct Plane;
struct RenderSurfaceBase;

struct CameraTargetKey
{
    Rectf viewport;
    int32_t targetTexture = 0;
    RenderSurfaceBase* colorSurfaces[8] = {};
    RenderSurfaceBase* depthSurface = nullptr;
    int32_t reserved = 0;
    int32_t explicitColorCount = 0;
    bool stereo = false;
    int32_t stereoEye = 0;

    // Compares everything but the explicit colour count and the eye.
    bool operator==(const CameraTargetKey& o) const;
    bool operator!=(const CameraTargetKey& o) const { return !(*this == o); }
};

CameraTargetKey MakeCameraTargetKey(const Camera& camera);

struct CameraStack
{
    dynamic_array<int32_t> cameras = dynamic_array<int32_t>(kMemTempAlloc);
    CameraTargetKey key;
    bool forceIntermediate = false;
    bool hdr = false;
    bool deferred = false;
    bool msaa = false;
    bool dynamicResolution = false;
    bool hasCommandBuffers = false;
};

// Groups the enabled cameras of a list: neighbours with equal keys share a
// stack (targets A, A, B, A give three stacks).
void BuildCameraStacks(const dynamic_array<int32_t>& cameraIDs, dynamic_array<CameraStack>& out);

enum CameraTargetKind
{
    kCameraTargetIntermediate = 0,
    kCameraTargetOwn = 1,
    kCameraTargetBackBuffer = 2
};

// The colour format a camera renders in: the tier's HDR format when HDR is
// wanted and allowed (not for deferred lighting on OpenGL ES 2.0), else the
// device's default.
int GetCameraColorFormat(bool hdrWanted, bool deferred, bool noLowPrecision);

class CameraStackState
{
    enum { kBuiltinTextureCount = 20 };

public:
    CameraStackState() = default;
    CameraStackState(const CameraStackState&) = delete;
    CameraStackState& operator=(const CameraStackState&) = delete;

    // Forgets the stack (an intermediate still held goes back to the pool).
    void Reset();
    void BeginStack(const CameraStack& stack, bool first);
    void BeginSingleCamera(Camera& camera);
    void SetCurrentCamera(Camera* camera) { m_CurrentCamera = camera; }
    Camera* GetCurrentCamera() const { return m_CurrentCamera; }
    bool IsLastCamera() const { return m_CurrentCamera == m_LastCamera; }
    bool IsFirstCamera(const Camera& camera) const { return m_FirstCamera == &camera; }
    int GetTargetKind() const { return m_TargetKind; }
    // The stack's target texture, replaced while its camera renders.
    void SetTargetTexture(int32_t textureID) { m_Key.targetTexture = textureID; }
    // The render texture id to draw into (0: the back buffer). The stack's
    // intermediate texture is taken from the temporary pool when first
    // asked for, sized by the current camera; without a pool the stack
    // renders into the final target.
    int32_t GetRenderTarget(bool intermediateWanted);
    // Where a camera's final image filters write: the target, or for a
    // camera before the last of an intermediate stack the intermediate, so
    // that its filters' output is what the later cameras draw over.
    int32_t GetFinalTarget() const;
    RenderTextureDesc GetIntermediateDesc() const;
    void EndStack() {}
    // Hands every built-in temporary back to the pool.
    void ReleaseTemporaries();
    bool UsesDynamicResolution() const;
    // The render loops' textures by built-in type (0..19): made once per
    // stack from the temporary pool, kept (null included) until released.
    // Type 1 is the active render texture. Width or height -1 is the
    // camera's size.
    RenderTexture* GetTemporaryBuiltinTexture(int type, int width, int height, int depthFormat, int colorFormat, uint32_t flags,
                                              int readWrite, int samples);
    // The built-in texture of the type made so far (null when not made).
    RenderTexture* GetBuiltinTexture(int type) const
    {
        return type >= 0 && type < kBuiltinTextureCount ? m_BuiltinTextures[type] : nullptr;
    }

    bool hdr = false;
    bool deferred = false;
    bool msaa = false;
    bool forceIntermediate = false;
    bool dynamicResolution = false;
    bool firstStack = false;
    bool hasCommandBuffers = false;

private:
    void ChooseTargetKind();
    // Where a camera of a stack drawing into its own target draws.
    int32_t GetOwnTarget() const;

    int32_t m_TargetKind = kCameraTargetIntermediate;
    Camera* m_CurrentCamera = nullptr;
    Camera* m_FirstCamera = nullptr;
    Camera* m_LastCamera = nullptr;
    CameraTargetKey m_Key;
    StereoRenderTexture m_StereoTextures;
    int32_t m_CurrentEye = 0;
    RenderTexture* m_BuiltinTextures[kBuiltinTextureCount] = {};
    bool m_BuiltinTried[kBuiltinTextureCount] = {};
};

// Built-in temporary types the render loops ask for.
enum CameraBuiltinTextureType
{
    kBuiltinTexActive = 1,
    kBuiltinTexDepthNormals = 4,
    kBuiltinTexDeferredDepth = 5,
    kBuiltinTexBasePassDepth = 6,
    kBuiltinTexNormalsSpec = 7,
    kBuiltinTexLightBuffer = 8,
    kBuiltinTexGBuffer0 = 10,
    kBuiltinTexGBuffer1 = 11,
    kBuiltinTexGBuffer2 = 12,
    kBuiltinTexGBuffer3 = 13,
    kBuiltinTexReflections = 14,
    kBuiltinTexMotionVectors = 15,
    kBuiltinTexGBuffer4 = 16
};

// The registry's stack state of the camera rendering now (null outside
// the camera walks and single-camera scopes).
CameraStackState* GetCurrentCameraStackState();

// The scope of a camera rendered outside the walks: its own stack state is
// current while it lives, the outer camera and state afterwards.
class SingleCameraStackScope
{
public:
    explicit SingleCameraStackScope(Camera& camera);
    ~SingleCameraStackScope();
    SingleCameraStackScope(const SingleCameraStackScope&) = delete;
    SingleCameraStackScope& operator=(const SingleCameraStackScope&) = delete;
    CameraStackState& GetState() { return m_State; }

private:
    CameraStackState m_State;
    int32_t m_SavedCamera;
    void* m_SavedState;
};

// Release checks the render texture code runs: cameras targeting the
// texture go back to the screen (enabled ones log an error). The surface
// check is given the texture itself where it is known: a texture being
// destroyed no longer resolves by id, and explicit target sets that name it
// as an owner must forget it.
void CheckCamerasOnRenderTextureRelease(int32_t textureID);
void CheckCamerasOnRenderSurfaceRelease(const RenderSurfaceBase* surface, int32_t textureID,
                                        const RenderTexture* texture = nullptr);

// Device helpers.
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setIdentityView);
void LoadOrthoProjection(GfxDevice& device, float nearPlane, float farPlane);
void SetViewportFromRect(GfxDevice& device, const Rectf& rect);
bool MatrixHasOffDiagonal3x3(const Matrix4x4f& m);
// Viewport and pixel matrix over a whole display: the main display's size
// from the screen manager, another's from the display list.
void SetupDisplayPixelMatrix(GfxDevice& device, int display);

// Saves the device's view, world and projection matrices and puts them back
// (projection, view, world, then the camera clip planes from them) when it
// goes.
class SaveDeviceMatrices
{
public:
    explicit SaveDeviceMatrices(GfxDevice& device);
    ~SaveDeviceMatrices();
    SaveDeviceMatrices(const SaveDeviceMatrices&) = delete;
    SaveDeviceMatrices& operator=(const SaveDeviceMatrices&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_World;
    Matrix4x4f m_Projection;
};

// While the device draws both eyes in one pass, its per-eye built-in
// matrices are saved and put back (and uploaded again) when it goes;
// otherwise it does nothing.
class StereoBuiltinsGuard
{
public:
    explicit StereoBuiltinsGuard(GfxDevice& device);
    ~StereoBuiltinsGuard();
    StereoBuiltinsGuard(const StereoBuiltinsGuard&) = delete;
    StereoBuiltinsGuard& operator=(const StereoBuiltinsGuard&) = delete;

private:
    GfxDevice& m_Device;
    bool m_Saved;
};

// The same guard for the view and projection only (projection, then view,
// then the clip planes); setting the view back leaves the world matrix at
// identity, as every view change does, not at the one saved.
class SaveDeviceViewProjection
{
public:
    explicit SaveDeviceViewProjection(GfxDevice& device);
    ~SaveDeviceViewProjection();
    SaveDeviceViewProjection(const SaveDeviceViewProjection&) = delete;
    SaveDeviceViewProjection& operator=(const SaveDeviceViewProjection&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};
