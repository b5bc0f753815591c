// The reflection pass of the deferred shading path: the default reflection
// over every pixel with geometry, then each reflection probe's box (bigger
// boxes first, so smaller ones blend over them) into a reflections
// texture, which is then added into the lighting target.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/DeferredRenderLoop.h"
#include "Runtime/Camera/LightingBuiltins.h"
#include "Runtime/Camera/LightingSnapshot.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Draws into a colour-only temporary that shares the G-buffer pass's depth and stencil, so the
// 0x80 stencil bit written with the geometry limits where a reflection can land. RenderReflections
// uses pass 0 of the material and returns the texture, or nullptr when it cannot be made;
// ComposeReflections uses pass 1 to put that texture into the lighting target. Probe data reaches
// the shader through the built-in parameters of cube slot 0 plus one vector of slot 1, set before
// the SetPass of the draw that reads them. How a probe's box meets the near and far planes decides
// whether its front faces, its back faces or a full-screen quad is drawn.
int32_t s_CubeMeshID = 0;
const int kCubeDimension = 4;

// Stencil reference bits: pixels with geometry, and the box marking bit.
const int kStencilGeometry = 0x80;
// The G-buffer stencil state writes through mask 0xCF, which leaves out 0x10 and 0x20. Objects
// drawn there leave this bit alone, so MarkBox can start from the cleared value.
const int kStencilMarked = 0x10;

// The camera target's colour format for the camera's HDR wish.
int ReflectionsFormat(const Camera& camera)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    // The range test comes before the lookup because the format indexes an array. Without caps
    // every format counts as unsupported, and the function then ends at format 0.
    auto supported = [caps](int format) {
        return caps != nullptr && format >= 0 && format < kRenderTextureFormatCount && caps->supportsRenderTextureFormat[format] != 0;
    };
    if (camera.IsTargetHDR())
    {
        const int hdr = GetGfxDevice().GetDefaultHDRRenderTextureFormat();
        if (supported(hdr))
            return hdr;
    }
    return supported(8) ? 8 : 0;
}

// The world direction the camera looks along (zero when degenerate): minus
// the view matrix's third row.
Vector3f ViewDirection(const Matrix4x4f& view)
{
    const Vector3f axis(-view.Get(2, 0), -view.Get(2, 1), -view.Get(2, 2));
    const float length = Magnitude(axis);
    // A degenerate view gives the zero vector instead of a division by almost zero. Distances
    // measured along it are 0, so RenderReflections then treats each box as crossing the near
    // plane.
    return length < 1e-5f ? Vector3f(0, 0, 0) : axis / length;
}

void SetBlend(Material& material, float src, float dst)
{
    material.SetFloat(PropertyNameToID("_SrcBlend"), src);
    material.SetFloat(PropertyNameToID("_DstBlend"), dst);
}

void SetLightAsQuad(ShaderPassContext& context, bool quad)
{
    context.properties.SetFloat(PropertyNameToID("_LightAsQuad"), 0, quad ? 1.0f : 0.0f);
}

// Fills cube slot 0 for the next draw. The box is the probe's own, without its blend margin, and
// position.w is 1 when box projection is wanted and 0 when not. The default reflection passes an
// infinite box and a zero position, so it has no bounds and no projection.
void SetCube(int textureID, const Vector4f& decode, const Vector3f& boxMin, const Vector3f& boxMax, const Vector4f& position)
{
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    SetBuiltinTexture(b.texSpecCube0, textureID, kCubeDimension);
    SetBuiltinVector(b.specCube0HDR, decode);
    SetBuiltinVector(b.specCube0BoxMin, Vector4f(boxMin.x, boxMin.y, boxMin.z, 1));
    SetBuiltinVector(b.specCube0BoxMax, Vector4f(boxMax.x, boxMax.y, boxMax.z, 1));
    SetBuiltinVector(b.specCube0ProbePosition, position);
}

// Sets *black when the id led to the fallback cube and not to a texture of its own.
// RenderReflections skips the draw in that case, both for the default reflection and for a probe.
int GPUTextureID(int32_t instanceID, bool* black)
{
    Texture* texture = GetTextureOrBlackCube(instanceID, black);
    return texture != nullptr ? static_cast<int>(texture->GetTextureID().m_ID) : 0;
}

const DeviceRasterState* RasterState(GfxDevice& device, int cullMode)
{
    GfxRasterState r = {};
    r.cullMode = static_cast<int8_t>(cullMode);
    r.depthClip = 1;
    return device.CreateRasterState(r);
}

void DrawQuad(GfxDevice& device, Camera& camera, int32_t channels)
{
    // The saved view and projection come back when this object goes out of scope, so a box drawn
    // after a quad still gets the camera's matrices.
    SaveDeviceViewProjection saved(device);
    LoadOrthoProjection(device, 0.0f, camera.GetProjectionFar());
    device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    DeferredRenderLoop::DrawScreenQuad(device, camera, Rectf(0, 0, 1, 1), camera.GetProjectionNear() * 1.001f, channels);
}

// Sets bit 4 of the stencil where geometry lies inside the box: both faces
// drawn, the bit inverted where the depth test fails.
void MarkBox(GfxDevice& device, Mesh& cube, const Matrix4x4f& matrix, ShaderPassContext& passContext)
{
    // With both faces drawn, the count of depth failures tells where the surface lies. In front of
    // the box both faces fail and the bit flips twice, back to 0; inside it just the far face
    // fails and the bit ends at 1; behind it neither fails. This needs both faces on screen, so
    // the caller leaves out boxes that cross the near or far plane.
    Material* stencilWrite = Material::GetStencilWriteMaterial();
    const int32_t channels = stencilWrite ? stencilWrite->SetPass(0, passContext, 0) : -1;
    device.SetBlendState(DeferredRenderLoop::ColorWriteState(device, false));
    device.SetRasterState(RasterState(device, 0));
    device.SetDepthState(device.CreateDepthState(GfxDepthState{0, 4}));
    device.SetStencilState(DeferredRenderLoop::MakeStencilState(device, 0xFF, kStencilMarked, 8, 0, 0, 5), kStencilGeometry);
    DeferredRenderLoop::DrawMeshNow(cube, matrix, channels);
    // Colour writes were off for the marking; without this the probe's own draw would leave no
    // colour.
    device.SetBlendState(DeferredRenderLoop::ColorWriteState(device, true));
}

// Orders by rising importance, so a more important probe is drawn later and covers the others. At
// equal importance the larger squared half size goes first: (5,5,5) gives 75 and is drawn before
// (2,2,2) with 12. A null probe counts as importance 1 and size 0, which keeps the order
// consistent for the sort.
bool DrawsBefore(const ReflectionProbe* a, const ReflectionProbe* b)
{
    const int16_t ia = a ? a->importance : 1;
    const int16_t ib = b ? b->importance : 1;
    if (ia != ib)
        return ia < ib;
    const float sa = a ? SqrMagnitude(GetProbeBoxHalfSize(*a)) : 0.0f;
    const float sb = b ? SqrMagnitude(GetProbeBoxHalfSize(*b)) : 0.0f;
    return sa > sb;
}
}

DeferredReflectionStats& GetDeferredReflectionStats()
{
    static DeferredReflectionStats s_Stats;
    return s_Stats;
}

RenderTexture* DeferredRenderLoop::RenderReflections(Camera& camera, Material& material, const CameraTargetSurfaces& target,
                                                     RenderSurfaceBase* depth, const Matrix4x4f& viewMatrix,
                                                     const LightingSnapshot& snapshot, ShaderPassContext& passContext)
{
    CameraStackState* stack = GetCurrentCameraStackState();
    if (stack == nullptr)
        return nullptr;
    // The texture has no depth format of its own, because the depth surface passed in is bound
    // beside it and supplies both the depth and the stencil tests.
    RenderTexture* texture = stack->GetTemporaryBuiltinTexture(kBuiltinTexReflections, target.width, target.height, kDepthFormatNone,
                                                               ReflectionsFormat(camera), 0, 0, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Deferred Reflections");
    texture->SetFilterMode(kTexFilterNearest);
    if (!texture->IsCreated() && !texture->Create())
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceBase* color = texture->GetColorSurface();
    BindTargets(1, &color, depth, target.texture);
    SetCameraViewportOnly(camera);
    const float clear[4] = {0, 0, 0, 0};
    // Colour is the one thing cleared here. The depth and stencil belong to the G-buffer pass and
    // are still needed by the box tests below and by the light pass.
    device.Clear(kGfxClearColor, clear, 1.0f, 0);
    device.SetNegativeScaleBackface(false);
    ExecuteCameraEvent(camera, kCameraEventBeforeReflections, passContext, nullptr);
    DeferredReflectionStats& stats = GetDeferredReflectionStats();
    ++stats.passes;

    const float nearPlane = camera.GetProjectionNear();
    const float farPlane = camera.GetProjectionFar();
    const Vector3f forward = ViewDirection(viewMatrix);
    const Vector3f eye = camera.GetPosition();
    const DeviceRasterState* frontCulled = RasterState(device, 1);
    const DeviceRasterState* backCulled = RasterState(device, 2);
    const DeviceRasterState* noCulling = RasterState(device, 0);
    const DeviceDepthState* greater = device.CreateDepthState(GfxDepthState{0, 5});
    const DeviceDepthState* lessEqual = device.CreateDepthState(GfxDepthState{0, 4});
    const DeviceDepthState* always = device.CreateDepthState(GfxDepthState{0, 8});
    const DeviceStencilState* stencilOff = MakeDisabledStencilState(device);
    const DeviceStencilState* geometry = MakeStencilState(device, kStencilGeometry, 0xFF, 3, 0, 0, 0);
    // Tests the geometry bit and the mark together but writes through the mark bit alone, so the
    // draw that consumes a mark cannot disturb the geometry bit or the layer bits that the lights
    // read later.
    const DeviceStencilState* marked = MakeStencilState(device, kStencilGeometry | kStencilMarked, kStencilMarked, 3, 1, 1, 1);
    device.SetStencilState(stencilOff, 0);

    // The default reflection over all geometry, replacing what is there.
    ReflectionProbeManager* manager = GetReflectionProbeManagerPtr();
    const int32_t defaultID = manager ? manager->GetDefaultReflectionID() : 0;
    bool black = false;
    const int defaultTexture = GPUTextureID(defaultID, &black);
    const float inf = std::numeric_limits<float>::infinity();
    SetCube(defaultTexture, GetDefaultDecodeValues(defaultID, manager ? manager->GetDefaultIntensity() : 1.0f), Vector3f(-inf, -inf, -inf),
            Vector3f(inf, inf, inf), Vector4f(0, 0, 0, 0));
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    const Vector4f second = GetBuiltinVector(b.specCube1ProbePosition);
    // Slot 1's position vector carries the blend distance in w during this pass. The default
    // reflection uses 1 there, and the loop below replaces it for each probe.
    SetBuiltinVector(b.specCube1ProbePosition, Vector4f(0, second.y, 0, 1));
    SetLightAsQuad(passContext, true);
    SetBlend(material, 1, 0);
    SetAmbientSHDirect(passContext, snapshot.ambientSH, false);
    // With no real default texture the quad is left out, and the cleared zero stands as the
    // default reflection.
    if (!black)
    {
        const int32_t channels = material.SetPass(0, passContext, 0);
        device.SetRasterState(noCulling);
        device.SetDepthState(always);
        device.SetStencilState(geometry, kStencilGeometry);
        DrawQuad(device, camera, channels);
        ++stats.skyQuads;
    }

    // Probes by importance, then bigger boxes first; each blends over what
    // is drawn by its weight.
    std::vector<ReflectionProbe*> probes;
    if (manager != nullptr)
        probes = manager->GetEnabledProbes();
    // The stable sort keeps the manager's order for probes of equal importance and size, so their
    // blending does not change from frame to frame while that order holds.
    std::stable_sort(probes.begin(), probes.end(), DrawsBefore);
    SetBlend(material, 5, 10);
    Mesh* cube = LoadBuiltinMesh("Cube.fbx", "Cube", s_CubeMeshID);
    int drawn = 0;
    for (ReflectionProbe* probe : probes)
    {
        if (probe == nullptr || probe->type != kReflectionProbeTypeCube)
            continue;
        const int32_t textureInstance = GetProbeTexture(*probe);
        bool missing = false;
        const int probeTexture = GPUTextureID(textureInstance, &missing);
        if (missing)
            continue; // not rendered or baked yet
        const Vector3f centre = GetProbeBoxCenter(*probe);
        const Vector3f half = GetProbeBoxHalfSize(*probe);
        const float blend = std::max(probe->blendDistance, 0.0f);
        // The drawn box is larger than the probe's box by the blend distance on each side, so the
        // fade has pixels to cover. A half size of (2,2,2) with blend 1 gives (3,3,3), and the
        // cube is scaled by 6.
        const Vector3f grown = half + Vector3f(blend, blend, blend);
        Matrix4x4f matrix;
        matrix.SetTranslate(centre);
        Matrix4x4f scale;
        scale.SetScale(grown * 2.0f);
        matrix = matrix * scale;
        const Vector3f position = probe->GetPosition();
        SetCube(probeTexture, GetProbeDecodeValues(*probe), centre - half, centre + half,
                Vector4f(position.x, position.y, position.z, probe->boxProjection ? 1.0f : 0.0f));
        // The lower limit of 0.001 keeps w above zero for a probe that has no blend distance.
        SetBuiltinVector(b.specCube1ProbePosition, Vector4f(0, 0, 0, std::max(probe->blendDistance, 0.001f)));

        // The box is tested as a sphere around its centre. For a grown half size of (3,3,3) the
        // radius is about 5.2. At distance 10, with near 0.3 and far 1000, the range 4.8 to 15.2
        // crosses neither plane and the box is marked. At distance 4 the range starts at -1.2 and
        // crosses the near plane.
        const float radius = Magnitude(grown);
        const float distance = Dot(centre - eye, forward);
        const bool crossesFar = farPlane * 0.999f <= distance + radius;
        const bool crossesNear = nearPlane * 1.001f >= distance - radius;
        const bool asQuad = crossesNear && crossesFar;
        SetLightAsQuad(passContext, asQuad);
        const bool mark = !crossesNear && !crossesFar && cube != nullptr;
        if (mark)
        {
            // MarkBox applies its own material, raster, depth and stencil states, so it has to run
            // before the SetPass and the state calls of the probe's draw.
            MarkBox(device, *cube, matrix, passContext);
            ++stats.marked;
        }
        const int32_t channels = material.SetPass(0, passContext, 0);
        device.SetStencilState(mark ? marked : geometry, mark ? (kStencilGeometry | kStencilMarked) : kStencilGeometry);
        if (asQuad)
        {
            device.SetRasterState(noCulling);
            device.SetDepthState(always);
            DrawQuad(device, camera, channels);
            ++stats.quads;
        }
        else if (cube != nullptr)
        {
            // When the near plane cuts the box its front faces may be clipped away, so the back
            // faces are drawn where they lie behind the surface. Otherwise the front faces are
            // drawn where they lie in front of it.
            device.SetRasterState(crossesNear ? frontCulled : backCulled);
            device.SetDepthState(crossesNear ? greater : lessEqual);
            if (crossesNear)
                ++stats.insideOut;
            DrawMeshNow(*cube, matrix, channels);
        }
        else
            continue;
        // Just the first eight ids are recorded, which bounds the index; later probes are still
        // counted.
        if (drawn < 8)
            stats.drawOrder[drawn] = probe->instanceID;
        ++drawn;
        ++stats.probes;
    }
    device.SetStencilState(stencilOff, 0);
    ExecuteCameraEvent(camera, kCameraEventAfterReflections, passContext, nullptr);
    return texture;
}

void DeferredRenderLoop::ComposeReflections(Camera& camera, Material& material, RenderTexture& reflections, RenderSurfaceBase* lighting,
                                            RenderSurfaceBase* depth, RenderTexture* orientation, bool hdr,
                                            ShaderPassContext& passContext)
{
    // Composing needs pass 1, so a material with a single pass leaves the lighting target as it
    // was.
    if (lighting == nullptr || material.GetPassCount() < 2)
        return;
    GfxDevice& device = GetGfxDevice();
    // Linear light adds; exp2(-light) multiplies.
    SetBlend(material, hdr ? 1.0f : 2.0f, hdr ? 1.0f : 0.0f);
    SetGlobalTexture(passContext, "_CameraReflectionsTexture", &reflections);
    SetLightAsQuad(passContext, true);
    BindTargets(1, &lighting, depth, orientation);
    SetCameraViewportOnly(camera);
    const int32_t channels = material.SetPass(1, passContext, 0);
    DrawQuad(device, camera, channels);
    ++GetDeferredReflectionStats().composed;
}
