#pragma once
// The deferred shading loop: opaque objects go into a G-buffer of four or
// five targets, every light is accumulated into the lighting target with
// light volumes or screen quads, and cameras without HDR get the lighting
// target copied into their own. Objects without a deferred pass are handed
// back for the forward loop. The light list, the light-layer stencil table
// and the light drawing are shared with the light pre-pass loop.

#include <atomic>
#include <cstdint>

#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class CameraShadowMapCache;
class GfxDevice;
class Material;
class Mesh;
class RenderTexture;
class ShadowMapJobHeader;
struct ActiveLight;
struct CachedShadowMap;
struct DeviceBlendState;
struct DeviceStencilState;
class MinMaxAABB;
struct RenderSurfaceBase;
struct ShaderPassContext;
struct LightingSnapshot;
class LightmapSnapshotHold;
struct RenderNode;
class ActiveLights;
class Texture;

// Up to four light-culled layers get a stencil bit each (3, 2, 1, 0 in
// ascending layer order); the others cannot be excluded by lights.
struct LightLayerTable
{
    uint32_t mask = 0;
    int32_t bits[32];
    int32_t count = 0;

    LightLayerTable();
    void Build(uint32_t layers);
    // The stencil bits of the layers the light's culling mask leaves out.
    uint32_t ExclusionBits(uint32_t cullingMask) const;
};

struct DeferredLightEntry
{
    const ActiveLight* light = nullptr;
    ShadowMapJobHeader* job = nullptr;
    const CachedShadowMap* cached = nullptr;
};

struct DeferredLightList
{
    dynamic_array<DeferredLightEntry> entries = dynamic_array<DeferredLightEntry>(kMemTempJobAlloc);
    DeferredLightEntry main;
    bool hasMain = false;
};

// The camera's current target: the render texture (null: back buffer) and
// the surfaces the loops bind with their own targets.
struct CameraTargetSurfaces
{
    RenderTexture* texture = nullptr;
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    int width = 0;
    int height = 0;
};
CameraTargetSurfaces GetCameraTargetSurfaces(Camera& camera);
bool BindCameraTarget(const CameraTargetSurfaces& target, RenderSurfaceBase* depth);
// The camera's pixel rectangle as the device viewport, keeping the bound
// targets (the camera's own set-up binds its target).
void SetCameraViewportOnly(Camera& camera);

// What one light draw needs of its loop: the lighting material and pass,
// the target to bind, HDR and the light-layer table.
struct DeferredLightDrawSetup
{
    Camera* camera = nullptr;
    RenderLoopContext* context = nullptr;
    Material* material = nullptr;
    int pass = 0;
    bool hdr = false;
    bool setBlend = true; // the loop picks the blend through _SrcBlend / _DstBlend
    const LightLayerTable* layers = nullptr;
    bool forwardReceivers = false;
    Vector4f fade = Vector4f(0, 0, 0, 0);
    // The G-buffer has its shadow-mask target (4), which shadow-mask lights
    // read; without it their baked shadows are left out.
    bool shadowMaskTarget = false;
    // Binds the lighting target; false when it cannot be had (the light is
    // skipped).
    bool (*bindTarget)(void* user) = nullptr;
    // Runs after the last light, before the lighting's after-event, so
    // that the event's buffers see what the loop makes there.
    void (*afterLights)(void* user) = nullptr;
    void* user = nullptr;
};

// Counters of the last light passes, for tests and frame statistics.
struct DeferredLightStats
{
    int lightsDrawn = 0;
    int quads = 0;
    int volumes = 0;
    int marked = 0;
    int spheres = 0;       // point lights drawn with the fine sphere
    int frontCulled = 0;   // volumes drawn inside out (crossing the near plane)
    int shadowMaps = 0;
    int skippedPasses = 0; // passes skipped for a texture that could not be made
    int finalCopies = 0;   // lighting targets copied into an LDR camera's target
};
DeferredLightStats& GetDeferredLightStats();

namespace DeferredRenderLoop
{
// The entry of the deferred shading path: draws the opaque list and fills
// forwardOut with the objects the forward loop draws afterwards. The
// outputs are the camera depth texture (a separate one or the G-buffer's
// first target), the depth-normals texture and whether depth is separate.
void Render(RenderLoopContext& context, dynamic_array<RenderObjectData>& opaque, dynamic_array<RenderObjectData>& forwardOut,
            CullingResults& results, RenderTexture*& depthOut, RenderTexture*& depthNormalsOut, bool& separateDepth);

// The sort order of the G-buffer pass (a goes before b).
struct SortContext
{
    const RenderObjectData* objects;
    const class RenderNodeQueue* queue;
    bool distanceSort;
};
bool ObjectLess(const SortContext& context, int32_t a, int32_t b);

// The complement of the AND of the lights' non-zero culling masks.
uint32_t LayerCullMask(const ActiveLights& lights);

// Lights in view but the main one, then the main light kept apart: cached
// maps from the camera's cache, else a started shadow job.
void BuildLightList(DeferredLightList& out, const ActiveLights& lights, CullingResults& results, CameraShadowMapCache* cache,
                    const MinMaxAABB& receiverBounds);
void ReleaseLightList(DeferredLightList& list);

// Draws every light of the list with the setup's material; the main light
// last.
void RenderLights(const DeferredLightDrawSetup& setup, DeferredLightList& list, RenderSurfaceBase* depthSurface);
void RenderLight(const DeferredLightDrawSetup& setup, const DeferredLightEntry& entry, ShaderPassContext& passContext,
                 const DeviceStencilState* stencilOff);

// The objects' depth into the given depth surface: all of them, or the
// shadow receivers with a shadow caster pass.
void RenderForwardObjectsDepth(RenderLoopContext& context, CullingResults& results, const CameraTargetSurfaces& target,
                               dynamic_array<RenderObjectData>& objects, RenderSurfaceBase* color, RenderSurfaceBase* depth,
                               bool allObjects);
// "Deferred Depth": the bound depth resolved into a texture (OpenGL ES 3
// and desktop GL only); null elsewhere.
RenderTexture* ResolveDepthTexture(const CameraTargetSurfaces& target, RenderSurfaceBase* depth);
// The camera depth-normals texture from the bound depth and normals.
RenderTexture* RenderDepthNormals(Camera& camera, ShaderPassContext& passContext);

// ---- Shared with the light pre-pass loop
// The loop material of a graphics settings' built-in shader (kept by id
// across frames); null without the shader or with fewer passes.
Material* LoadLoopMaterial(int builtinShader, int passes, int32_t& keptMaterialID);
// The ambient probe and, held for the render, the lightmap settings' part.
void CaptureLightingSettings(LightingSnapshot& snapshot, LightmapSnapshotHold& lightmaps);
// Front-to-back order of the opaque objects by the camera's sort mode.
bool DistanceSortWanted(const Camera& camera);
bool IsOutOfShadowRange(const RenderLoopContext& context, float shadowDistance, const RenderObjectData& o, const RenderNode& node);
// "velmo_Ambient": the ambient colour of the active colour space.
void SetAmbientConstant();
// Binds the loop's own targets with the camera target's orientation; depth
// slice -1 binds every slice (single-pass stereo into texture arrays).
void BindTargets(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, RenderTexture* orientation, int depthSlice = 0);
void SetGlobalTexture(ShaderPassContext& context, const char* name, Texture* texture);
// The pass-context value that turns the probes' linear light into the
// gamma colour space's in the loops' shaders.
void SetProbeColorSpace(ShaderPassContext& context);

// Screen quad over the rectangle (viewport fractions) at the view depth
// with the applied pass's channels; its normals carry the camera-space
// corner points.
void DrawScreenQuad(GfxDevice& device, Camera& camera, const Rectf& rect, float depth, int32_t channels);

// ---- Volume drawing shared by the light and reflection passes
// Draws all sub-meshes of the mesh with the applied pass under the matrix.
void DrawMeshNow(Mesh& mesh, const Matrix4x4f& matrix, int32_t channels);
// A built-in mesh by resource name, kept by id in keptID across calls.
Mesh* LoadBuiltinMesh(const char* resourceName, const char* objectName, int32_t& keptID);
// Blend states writing RGBA on every target, or keeping target 0.
const DeviceBlendState* ColorWriteState(GfxDevice& device, bool on);
const DeviceStencilState* MakeStencilState(GfxDevice& device, int readMask, int writeMask, int func, int pass, int fail, int zFail);
// The stencil test and writes off: what the loop's passes leave behind.
const DeviceStencilState* MakeDisabledStencilState(GfxDevice& device);

// ---- Reflection probes over the G-buffer
// Draws the default reflection and every probe's box into a temporary
// "Deferred Reflections" texture (null when it cannot be made: no
// reflections).
RenderTexture* RenderReflections(Camera& camera, Material& material, const CameraTargetSurfaces& target, RenderSurfaceBase* depth,
                                 const Matrix4x4f& viewMatrix, const LightingSnapshot& snapshot, ShaderPassContext& passContext);
// Adds the reflections texture into the lighting target (only with a
// shader that has the compose pass).
void ComposeReflections(Camera& camera, Material& material, RenderTexture& reflections, RenderSurfaceBase* lighting,
                        RenderSurfaceBase* depth, RenderTexture* orientation, bool hdr, ShaderPassContext& passContext);
}

// Counters of the last reflection passes, for tests and frame statistics.
struct DeferredReflectionStats
{
    int passes = 0;     // reflection textures drawn
    int skyQuads = 0;   // default reflections drawn
    int probes = 0;     // probe boxes drawn
    int quads = 0;      // boxes drawn as screen quads (crossing both planes)
    int marked = 0;     // boxes marked in the stencil first
    int insideOut = 0;  // boxes crossing the near plane, drawn with front faces
    int composed = 0;   // reflection textures added into the lighting target
    int drawOrder[8] = {}; // instance ids of the first probes in drawing order
};
DeferredReflectionStats& GetDeferredReflectionStats();
