/*
 * Runs the deferred path for one camera: Render sorts a copy of the opaque objects,
 * PartitionObjects sends those that cannot be deferred to the forward list, and RenderGBuffer
 * draws the rest. Reflections and lights then go into G-buffer target 3, which is the camera's own
 * colour surface with HDR and is otherwise copied there by RenderFinalPass. A DeferredLoop carries
 * the state between the steps, and the stencil written with the geometry is read by the later
 * passes. The order matters: the forward flags follow the sorted order, the reflection flag has to
 * be known before the G-buffer is drawn, and forward objects add their depth before the lights
 * run. If a G-buffer target cannot be made, the whole list is handed back for forward drawing.
 */
#include "Runtime/Camera/DeferredRenderLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <limits>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/DepthReplacementPasses.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightKeywords.h"
#include "Runtime/Camera/LightingBuiltins.h"
#include "Runtime/Camera/LightingSnapshot.h"
#include "Runtime/Camera/ObjectLightList.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialTextures.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SharedMaterialData.h"

namespace
{
const int kPathDeferred = 4;
const int kPassTypeDeferred = 10;
const uint32_t kReceiveShadowsBit = 1u << 8;

// These slots outlive a frame and hold object ids, not pointers, so each use dereferences them
// again and checks the shader.
PPtr<Material> s_DeferredMaterial;
PPtr<Material> s_ReflectionsMaterial;
PPtr<Material> s_CombineDepthNormalsMaterial;

struct GBufferKind
{
    int type;
    const char* name;
};
// Indexed by G-buffer target number: the kind of temporary to ask the camera stack for, and the
// shader property under which Render publishes it. The order has to match the order in which the
// surfaces are bound.
const GBufferKind kGBufferKinds[5] = {{kBuiltinTexGBuffer0, "_CameraGBufferTexture0"},
                                      {kBuiltinTexGBuffer1, "_CameraGBufferTexture1"},
                                      {kBuiltinTexGBuffer2, "_CameraGBufferTexture2"},
                                      {kBuiltinTexGBuffer3, "_CameraGBufferTexture3"},
                                      {kBuiltinTexGBuffer4, "_CameraGBufferTexture4"}};

// A material kept across frames by id; the id may name another object once
// the object ids start over (a new runtime in the same process), so it is
// only used while it is a material of the wanted shader.
Material* LoadKeptMaterial(const BuiltinShaderSettings& setting, PPtr<Material>& slot, int passes)
{
    Material* kept = slot.Dereference();
    Shader* shader = setting.m_Shader.IsNull() ? nullptr : PPtr<Shader>(setting.m_Shader.instanceID).Dereference();
    // A missing shader also drops the kept material. The slot is merely emptied, nothing is
    // destroyed here, and LoadCustomShaderMaterial then works from the empty slot.
    if (kept != nullptr && (kept->GetShader() != shader || shader == nullptr))
        slot = PPtr<Material>();
    return LoadCustomShaderMaterial(setting, slot, passes);
}

// The layout has to match kQuadChannels: three position floats, then three normal floats, 24 bytes
// in all. The normal carries the camera-space corner of the quad and not a surface normal.
struct QuadVertex
{
    float x, y, z;
    float nx, ny, nz;
};
const uint32_t kQuadChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);

// Copies the bits with memcpy because reading a float through an integer pointer would break the
// aliasing rules. ObjectLess uses the top byte as a coarse distance bucket.
uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// Packs both lightmap indices into one word for sorting and comparing: static index 3 and realtime
// index 1 give 0x00010003.
uint32_t LightmapWord(const RenderNode& node)
{
    return static_cast<uint32_t>(node.lightmapIndex) | static_cast<uint32_t>(node.realtimeLightmapIndex) << 16;
}

// Gives nullptr when the object's material index is beyond the node's materials;
// RenderGBufferObjects skips such an object.
const SharedMaterialData* MaterialOf(const RenderNodeQueue& queue, const RenderObjectData& o)
{
    const RenderNode& node = queue.GetNode(static_cast<int>(o.nodeIndex));
    return o.materialIndex < node.materialCount ? node.materials[o.materialIndex].sharedMaterial : nullptr;
}

// An index already set on the object wins over the shader's choice for the deferred path. A result
// of -1 means that there is no deferred sub-shader, and PartitionObjects then sends the object
// forward.
int DeferredSubShader(const RenderObjectData& o)
{
    if (o.subShaderIndex >= 0)
        return o.subShaderIndex;
    ShaderLabShader* runtime = o.shader ? o.shader->GetShaderLabShader() : nullptr;
    return runtime ? runtime->m_PathSubShader[kPathDeferred] : -1;
}

SubShader* SubShaderOf(const RenderObjectData& o, int index)
{
    ShaderLabShader* runtime = o.shader ? o.shader->GetShaderLabShader() : nullptr;
    if (runtime == nullptr || index < 0 || index >= static_cast<int>(runtime->m_SubShaders.size()))
        return nullptr;
    return runtime->m_SubShaders[static_cast<size_t>(index)];
}

void SetPassTexture(ShaderPassContext& context, const char* name, Texture* texture)
{
    // A null texture leaves the property as it was. Render relies on this with HDR, where target 3
    // has no texture of its own in the G-buffer.
    if (texture == nullptr)
        return;
    TextureSamplingInfo info;
    GetTextureSamplingInfo(*texture, info);
    context.properties.SetTexture(TexturePropertyName(PropertyNameToID(name)), &info);
}

// Gamma to linear per channel, alpha kept.
float GammaToLinear(float c)
{
    // This is the sRGB curve up to 1, where 0.5 becomes about 0.214. Above 1 a plain power of 2.2
    // takes over, so 2 becomes about 4.59 and bright colours are not clamped.
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

// Working state of one Render call. Objects stay in their incoming order and the sort moves the
// indices in order instead. A position in the sorted order has to go through order before it can
// index objects.
struct DeferredLoop
{
    RenderLoopContext* context = nullptr;
    LightingSnapshot snapshot;
    LightmapSnapshotHold lightmaps;
    dynamic_array<RenderObjectData> objects{kMemTempJobAlloc};
    // Indexed by sorted position, not by object index. Bit 0 means that the object was copied to
    // the forward list and must not be drawn into the G-buffer.
    dynamic_array<uint8_t> forwardFlags{kMemTempJobAlloc};
    // World bounds of all shadow receivers in range, deferred and forward alike. Render takes a
    // minimum above the maximum as no receivers at all.
    MinMaxAABB receiverBounds;
    std::atomic<int32_t> forwardReceivers{0};
    dynamic_array<RenderObjectData>* forwardList = nullptr;
    dynamic_array<int32_t> order{kMemTempJobAlloc};
    LightLayerTable layers;
    uint8_t flags = 2; // bit 0 reflections, bit 1 dynamic batching
    // 0 when no light needs a shadow mask, 1 when the mask goes into a fifth G-buffer target, 2
    // when the device has too few targets and PartitionObjects sends the objects with a lightmap
    // index forward.
    int shadowMaskMode = 0;
    bool mainLightMixedMode1 = false;
    const ActiveLights* activeLights = nullptr;
    float shadowDistance = 0.0f;
};

// While the reflection pass draws the probes, objects reflect nothing of
// their own: both probes are the black cube.
ReflectionProbeData NeutralReflectionData()
{
    ReflectionProbeData data;
    Cubemap* black = GetBuiltinBlackCubeTexture();
    for (ReflectionProbeData::Probe& probe : data.probes)
    {
        probe.cubeTextureID = black ? static_cast<int32_t>(black->GetTextureID().m_ID) : 0;
        probe.hdr = GetDefaultDecodeValues(0, 1.0f);
    }
    return data;
}

// The per-object trackers write to the device after the pending draws went
// out.
class GBufferBatchTarget : public PerObjectBatchTarget
{
public:
    explicit GBufferBatchTarget(BatchRenderer& batch) : m_Batch(batch) {}
    void FlushPending() override
    {
        // The pending draws still need the old per-object value, so they go out before the tracker
        // replaces it. The flag then makes RenderGBufferObjects apply the pass again even if
        // material and key are unchanged.
        m_Batch.Flush(kBreakLightmaps);
        flushed = true;
    }
    ShaderPropertySheet* GetPerObjectSheet() override { return nullptr; }
    bool IsDirectMode() const override { return m_Batch.IsLODFadeDirect(); }

    // A per-object value changed since it was cleared: the pass is applied
    // again, which hands the new values to the program.
    bool flushed = false;

private:
    BatchRenderer& m_Batch;
};

bool DistanceSortWanted(const Camera& camera)
{
    switch (camera.GetOpaqueSortMode())
    {
        case 1: return true;
        case 2: return false;
        default: return true; // the caps report no GPU with hidden-surface removal
    }
}

void CaptureLightingSettings(LightingSnapshot& snapshot, LightmapSnapshotHold& lightmaps)
{
    // Without render settings the snapshot keeps the ambient probe it was constructed with; the
    // lightmap state is acquired either way.
    if (const RenderSettings* settings = GetRenderSettingsPtr())
        snapshot.ambientSH = settings->GetEffectiveAmbientProbe();
    // The light probes, the lightmaps and the realtime GI state.
    lightmaps.Acquire(snapshot);
}

bool IsOutOfShadowRange(const RenderLoopContext& context, float shadowDistance, const RenderObjectData& o, const RenderNode& node)
{
    const Matrix4x4f& v = context.viewMatrix;
    // The camera's forward axis in world space: minus the view matrix's
    // third row.
    const Vector3f axis(-v.Get(2, 0), -v.Get(2, 1), -v.Get(2, 2));
    const Vector3f e = node.worldBounds.GetExtent();
    // Half the length of the box along the view axis, so viewDepth - reach is its nearest depth.
    // With shadow distance 50, depth 53 and reach 4 the box begins at 49 and is in range; at depth
    // 55 it begins at 51 and is out.
    const float reach = std::fabs(axis.x) * e.x + std::fabs(axis.y) * e.y + std::fabs(axis.z) * e.z;
    return shadowDistance < o.viewDepth - reach;
}

void Grow(MinMaxAABB& bounds, const AABB& box)
{
    bounds.Encapsulate(box.GetMin());
    bounds.Encapsulate(box.GetMax());
}

// Walks the objects in sorted order, so the forward list gets them in that order too. It also
// gathers the receiver bounds, records whether a forward object receives shadows, and collects the
// layers that need a stencil bit.
void PartitionObjects(DeferredLoop& loop, uint32_t lightCulledLayers)
{
    const RenderNodeQueue& queue = *loop.context->nodeQueue;
    loop.forwardList->reserve(loop.objects.size());
    loop.forwardReceivers.store(0);
    loop.forwardFlags.resize_initialized(loop.objects.size(), static_cast<uint8_t>(0));
    uint32_t layerSet = 0;
    for (size_t position = 0; position < loop.order.size(); ++position)
    {
        const int32_t index = loop.order[position];
        RenderObjectData& o = loop.objects[static_cast<size_t>(index)];
        const RenderNode& node = queue.GetNode(static_cast<int>(o.nodeIndex));
        const int sub = DeferredSubShader(o);
        const bool inRange = !IsOutOfShadowRange(*loop.context, loop.shadowDistance, o, node);
        const bool receiver = inRange && (node.rendererFlags & kReceiveShadowsBit) != 0;
        if (receiver)
            Grow(loop.receiverBounds, node.worldBounds);
        if (sub < 0)
        {
            // No forward flag is set here. The sub-shader index stays negative in loop.objects,
            // and RenderGBufferObjects skips the object for that reason.
            loop.forwardList->push_back(o);
            if (receiver)
                loop.forwardReceivers.store(1);
            continue;
        }
        // The resolved index is stored back into the loop's own copy, because RenderGBufferObjects
        // reads it from there and does not look it up again.
        o.subShaderIndex = static_cast<int16_t>(sub);
        const int probeMode = GetObjectProbeMode(loop.snapshot, node, loop.snapshot.realtimeGIOn);
        const bool lightmapped = node.lightmapIndex < kLightmapIndexFirstSpecial;
        // Two cases go forward despite having a deferred sub-shader: objects with baked light
        // while the main light has bake state 1, and objects with a lightmap index while a shadow
        // mask is wanted but no fifth target exists.
        const bool toForward = ((lightmapped || probeMode >= 2) && loop.mainLightMixedMode1) ||
                               (node.lightmapIndex != 0xFFFF && loop.shadowMaskMode == 2);
        if (toForward)
        {
            RenderObjectData copy = o;
            // The copy loses its sub-shader index, because the one just resolved belongs to the
            // deferred path and the forward loop has to choose its own.
            copy.subShaderIndex = -1;
            loop.forwardList->push_back(copy);
            loop.forwardFlags[position] |= 1;
            if (receiver)
                loop.forwardReceivers.store(1);
            continue;
        }
        layerSet |= 1u << (node.layer & 31);
    }
    // A layer gets a stencil bit when a light leaves it out and a G-buffer object uses it. The
    // table has four bits to give, so layers that matter to no drawn object are kept out.
    loop.layers.Build(layerSet & lightCulledLayers);
}

// G-buffer targets and their surfaces for one render.
struct GBuffer
{
    // Entry 3 stays null with HDR, while colors[3] is then the camera's colour surface. Code that
    // needs the lighting target should use colors.
    RenderTexture* textures[5] = {};
    RenderSurfaceBase* colors[5] = {};
    int count = 4;
    bool ownLighting = true; // target 3 is a texture of ours (not the HDR camera target)
};

// Returns false as soon as one target cannot be had, and the caller must then draw nothing into
// the G-buffer. The textures are temporaries of the camera stack, so a partly filled result is not
// released here.
bool MakeGBuffer(CameraStackState& stack, const CameraTargetSurfaces& target, bool hdr, int shadowMaskMode, GBuffer& out)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    const int wideFormat = caps && caps->supportsRenderTextureFormat[8] ? 8 : 0;
    out.count = shadowMaskMode == 1 ? 5 : 4;
    out.ownLighting = !hdr;
    for (int i = 0; i < out.count; ++i)
    {
        // With HDR the lighting is gathered straight in the camera's colour surface, which saves
        // the final copy.
        if (i == 3 && hdr)
        {
            out.colors[3] = target.color;
            continue;
        }
        // Targets 2 and 3 take format 8 where the device supports it, and the others use format 0.
        // Targets from 2 up are also requested as linear, because they hold data and light rather
        // than surface colour.
        const int format = (i == 2 || i == 3) ? wideFormat : 0;
        const bool linear = i >= 2;
        RenderTexture* texture = stack.GetTemporaryBuiltinTexture(kGBufferKinds[i].type, target.width, target.height,
                                                                  kDepthFormatNone, format, 0, linear ? 1 : 0, 1);
        if (texture == nullptr)
            return false;
        texture->SetName("Deferred GBuffer");
        texture->SetFilterMode(kTexFilterNearest);
        if (!texture->IsCreated() && !texture->Create())
            return false;
        out.textures[i] = texture;
        out.colors[i] = texture->GetColorSurface();
    }
    return true;
}

// The loop's own targets take the camera target's orientation (a flipped
// render texture or the back buffer), so that the passes reading them by
// pixel and the final copy agree with what the forward loop draws.
void BindSurfaces(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, RenderTexture* orientation, int depthSlice = 0)
{
    RenderTexture* const textures[1] = {orientation};
    RenderTexture::SetActiveSurfaces(count, colors, depth, textures, 0, -1, depthSlice, 0);
}

// The G-buffer's shadow-mask target takes each object's baked occlusion:
// the shadow-mask texture of its lightmap (white without one), or for
// objects without a lightmap the probe occlusion set with the other
// per-object values.
void SetGBufferShadowMask(const LightmapData& lightmaps, uint16_t staticIndex, ShaderPassContext& passContext)
{
    passContext.keywords.Enable(kKeywordShadowsShadowmask);
    // Special lightmap indices have no entry to look up, so they skip GetStatic and end at the
    // white texture, as does a lightmap without a mask.
    const int id = staticIndex < kLightmapIndexFirstSpecial ? lightmaps.GetStatic(staticIndex).shadowMask : 0;
    int white = 0;
    if (Texture2D* texture = GetBuiltinWhiteTexture())
        white = static_cast<int>(texture->GetTextureID().m_ID);
    SetBuiltinTexture(GetLightingBuiltins().texShadowMask, id != 0 ? id : white, 2);
}

// Draws the objects that stayed deferred, in sorted order, and joins neighbours into one batch
// while material, pass, key, lightmaps, stencil reference and per-object values all agree. Any
// difference flushes the batch and applies the pass again.
void RenderGBufferObjects(DeferredLoop& loop, ShaderPassContext& passContext, const DeviceStencilState* stencil)
{
    GfxDevice& device = GetGfxDevice();
    const RenderNodeQueue& queue = *loop.context->nodeQueue;
    SetLightmapDecodeValues(loop.snapshot.lightmapDecode, loop.snapshot.realtimeLightmapDecode, passContext);
    BatchRenderer batch(nullptr, queue, (loop.flags & 2) != 0, true);
    GBufferBatchTarget target(batch);
    AmbientSHTracker ambient;
    ambient.Begin(&target, passContext);
    const bool probePass = (loop.flags & 1) != 0;
    ReflectionProbeTracker reflections;
    // The neutral data is set once and the loop below leaves it alone, because the reflection pass
    // adds the probes later and the objects must not reflect them twice.
    reflections.Begin(&target, probePass ? NeutralReflectionData() : ReflectionProbeData());
    LODFadeTracker lodFade;
    lodFade.Begin(&target);
    LightmapSTCache lightmapST;
    lightmapST.Begin(&target);
    ProbeOcclusionTracker occlusion;
    occlusion.Begin(&target);
    ProxyVolumeTracker volumes;
    volumes.Begin(&target);
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    // Scale 1 and offset 0 are the starting values, which leave lightmap coordinates unchanged
    // until an object sets its own.
    SetBuiltinVector(b.lightmapST, Vector4f(1, 1, 0, 0));
    SetBuiltinVector(b.dynamicLightmapST, Vector4f(1, 1, 0, 0));

    // These describe the pass applied last. The null material makes the first object apply its
    // pass, whatever its key and lightmap words are.
    const SharedMaterialData* lastMaterial = nullptr;
    ShaderPass* lastPass = nullptr;
    uint32_t lastKey = 0xFFFFFFFFu, lastLightmaps = 0xFFFFFFFFu;
    int lastStencil = -1;
    for (size_t position = 0; position < loop.order.size(); ++position)
    {
        if (loop.forwardFlags[position] & 1)
            continue;
        const RenderObjectData& o = loop.objects[static_cast<size_t>(loop.order[position])];
        if (o.subShaderIndex < 0)
            continue;
        SubShader* sub = SubShaderOf(o, o.subShaderIndex);
        const SharedMaterialData* material = MaterialOf(queue, o);
        if (sub == nullptr || material == nullptr)
            continue;
        const RenderNode& node = queue.GetNode(static_cast<int>(o.nodeIndex));
        const int probeMode = GetObjectProbeMode(loop.snapshot, node, loop.snapshot.realtimeGIOn);
        const bool lightmapped = node.lightmapIndex < kLightmapIndexFirstSpecial;
        int32_t nodeFlags = node.batchFlags;
        // Objects with a lightmap or with probe mode 2 and up carry lighting of their own, so they
        // are kept out of instancing.
        if (lightmapped || probeMode >= 2)
            nodeFlags &= ~kRenderNodeInstancing;
        // Bit 0x80 marks geometry for the later passes, 0x40 marks objects with neither a lightmap
        // nor a probe mode of 2 or more, and bits 0 to 3 name a layer that some light leaves out.
        // An unlit-map object on a layer with bit 3 gets 0x80 | 0x40 | 0x08 = 0xC8.
        int stencilRef = 0x80 | ((!lightmapped && probeMode < 2) ? 0x40 : 0);
        const int layerBit = loop.layers.bits[node.layer & 31];
        if (layerBit >= 0)
            stencilRef |= 1 << layerBit;
        // Bits 0 to 14 hold the sub-shader, bit 15 the flipped winding, bit 16 a running LOD fade
        // and bit 17 a negative fade. Each of these changes device or keyword state, so objects
        // that differ in one cannot share a batch.
        const uint32_t key = (static_cast<uint32_t>(o.subShaderIndex) & 0x7FFFu) | ((node.transformType & 4u) ? 1u << 15 : 0u) |
                             (node.lodFade != 0.0f ? 1u << 16 : 0u) | (node.lodFade < 0.0f ? 1u << 17 : 0u);
        const uint32_t lightmaps = LightmapWord(node);
        // Per-object values: each tracker ends the open batch when its value
        // changes, so objects of one material still get their own. Without
        // the reflection pass each object reflects its own probes, as in the
        // forward loop.
        target.flushed = false;
        if (!probePass)
            reflections.Set(NodeReflectionData(node));
        SetObjectLightmapScaleOffsets(lightmapST, node);
        lodFade.Set(node.lodFade, passContext);
        SetObjectSH(ambient, passContext, loop.snapshot, node, probeMode);
        SetObjectProxyVolume(volumes, node, probeMode);
        SetObjectProbeOcclusion(occlusion, loop.snapshot, node,
                                node.lightmapIndex == 0xFFFF && probeMode >= 2 && loop.shadowMaskMode == 1);
        for (size_t p = 0; p < sub->m_Passes.size(); ++p)
        {
            ShaderPass* pass = sub->m_Passes[p];
            if (pass->GetLightMode() != kPassTypeDeferred)
                continue;
            bool disabled = false;
            // A material can switch off passes by their light mode tag; one matching entry is
            // enough to skip the pass.
            for (int32_t tag : material->disabledPasses)
                disabled = disabled || tag == g_ShaderLightModeTags[kPassTypeDeferred];
            if (disabled)
                continue;
            const bool same = material == lastMaterial && pass == lastPass && key == lastKey && lightmaps == lastLightmaps &&
                              stencilRef == lastStencil && !target.flushed;
            if (same && batch.BreaksBatch(node, nodeFlags) == 0)
            {
                batch.Add(BatchRendererEntry{o.nodeIndex, o.subMesh});
                continue;
            }
            // The open batch belongs to the state applied before, so it has to be drawn before the
            // keywords, winding and lightmaps below change.
            batch.Flush(kBreakMaterial);
            lastMaterial = material;
            lastPass = pass;
            lastKey = key;
            lastLightmaps = lightmaps;
            lastStencil = stencilRef;
            SetLODFadeKeywords(passContext, node.lodFade == 0.0f ? 0 : (node.lodFade < 0.0f ? -1 : 1));
            BatchRenderer::SetFlipSign(device, (node.transformType & 4u) != 0);
            SetupLightmapState(loop.snapshot.lightmaps, node.lightmapIndex, node.realtimeLightmapIndex, passContext);
            if (loop.shadowMaskMode == 1)
                SetGBufferShadowMask(loop.snapshot.lightmaps, node.lightmapIndex, passContext);
            if (batch.ApplyShaderPass(passContext, *material, o.shader, *pass, static_cast<int>(p), nodeFlags, false, nullptr) < 0)
                continue;
            // The pass could not set its own stencil state: it left the
            // reference it declares in the device, which joins ours.
            device.SetStencilState(stencil, stencilRef | device.GetDefaultStencilRef());
            batch.Add(BatchRendererEntry{o.nodeIndex, o.subMesh});
        }
    }
    batch.Flush(kBreakEndOfList);
    // Both keywords live in the shared pass context and would otherwise leak into the passes that
    // follow.
    passContext.keywords.Disable(kKeywordInstancingOn);
    passContext.keywords.Disable(kKeywordShadowsShadowmask);
}

void RenderGBuffer(DeferredLoop& loop, CameraStackState& stack, const CameraTargetSurfaces& target, bool hdr,
                   RenderSurfaceBase* depth, ShaderPassContext& passContext, GBuffer& gbuffer, bool& made)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *loop.context->camera;
    device.SetNegativeScaleBackface(false);
    GfxStencilState s = {};
    s.stencilEnable = 1;
    s.readMask = 0xFF;
    // 0xCF keeps 0x10 and 0x20 out of reach of the objects; the reflection pass uses 0x10 to mark
    // the inside of a probe's box.
    s.writeMask = 0xCF;
    s.stencilFuncFront = s.stencilFuncBack = 8;
    s.stencilPassOpFront = s.stencilPassOpBack = 2;
    s.stencilFailOpFront = s.stencilFailOpBack = 0;
    s.stencilZFailOpFront = s.stencilZFailOpBack = 0;
    const DeviceStencilState* stencil = device.CreateStencilState(s);

    // The caller reads made to choose between the lighting passes and the forward fallback, so the
    // function leaves before touching a target when it is false.
    made = MakeGBuffer(stack, target, hdr, loop.shadowMaskMode, gbuffer);
    if (!made)
        return;
    if (hdr)
    {
        // The camera's own clear has to reach its colour surface before that surface becomes
        // target 3, or the background would be missing under the added light.
        BindCameraTarget(target, depth);
        camera.ClearTarget(false);
    }
    // A camera that clears nothing keeps the depth and stencil it was given, and just the G-buffer
    // colours are reset.
    const bool keep = camera.GetClearFlags() == kCameraClearNothing;
    const uint32_t clearFlags = keep ? kGfxClearColor : kGfxClearAll;
    if (gbuffer.count == 5)
    {
        // One Clear gives all bound targets the same colour, so the shadow mask target is bound
        // alone to become white, which stands for no occlusion, while the others become zero.
        BindSurfaces(1, &gbuffer.colors[4], depth, target.texture);
        const float white[4] = {1, 1, 1, 1};
        device.Clear(clearFlags, white, 1.0f, 0);
    }
    BindSurfaces(4, gbuffer.colors, depth, target.texture);
    const float zero[4] = {0, 0, 0, 0};
    if (hdr)
    {
        // The camera target keeps its own clear; only the other targets.
        BindSurfaces(3, gbuffer.colors, depth, target.texture);
        device.Clear(kGfxClearColor, zero, 1.0f, 0);
        BindSurfaces(4, gbuffer.colors, depth, target.texture);
        if (!keep)
            device.Clear(kGfxClearDepth | kGfxClearStencil, zero, 1.0f, 0);
    }
    else
        device.Clear(clearFlags, zero, 1.0f, 0);
    // The clears ran with at most four targets bound; the shadow mask joins the others just before
    // the objects are drawn.
    if (gbuffer.count == 5)
        BindSurfaces(5, gbuffer.colors, depth, target.texture);
    SetCameraViewportOnly(camera);
    device.SetViewMatrix(loop.context->viewMatrix);
    const BuildSettings* build = GetBuildSettingsPtr();
    ExecuteCameraEvent(camera, kCameraEventBeforeGBuffer, passContext, loop.context->nodeQueue);
    // Rewrites the batching bit and keeps bit 0, which Render has already set for the reflection
    // pass.
    loop.flags = static_cast<uint8_t>((loop.flags & ~2u) | (build && build->enableDynamicBatching ? 2u : 0u));
    RenderGBufferObjects(loop, passContext, stencil);
    // The passes drawn until the lighting do not set a stencil state of
    // their own: none of them writes the G-buffer's marks.
    device.SetStencilState(DeferredRenderLoop::MakeDisabledStencilState(device), 0);
    ExecuteCameraEvent(camera, kCameraEventAfterGBuffer, passContext, loop.context->nodeQueue);
}

void LightingAmbient()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (settings == nullptr)
        return;
    ColorRGBAf c = settings->m_AmbientSkyColor;
    // The sky colour is stored in gamma space, so it is converted when the active colour space is
    // linear; alpha is passed on unchanged.
    if (GetActiveColorSpace() == 1)
        c = ColorRGBAf(GammaToLinear(c.r), GammaToLinear(c.g), GammaToLinear(c.b), c.a);
    // The names have to be registered before the lookup. If the parameter is not found, the
    // ambient colour is not set.
    InitializeBuiltinParamNames();
    int index = -1;
    if (FindBuiltinVectorParam("velmo_Ambient", index))
        SetBuiltinVector(index, Vector4f(c.r, c.g, c.b, c.a));
}

// Lives on Render's stack and is handed on as an untyped pointer, so it is valid just for the
// duration of the RenderLights call.
struct LightTargetBinding
{
    RenderSurfaceBase* color;
    RenderSurfaceBase* depth;
    RenderTexture* orientation;
};

// Callback for the light pass, which can bind the lighting target through it without knowing the
// G-buffer. The result is false when there is no colour surface to draw into.
bool BindLightingTarget(void* user)
{
    const LightTargetBinding& b = *static_cast<const LightTargetBinding*>(user);
    BindSurfaces(1, &b.color, b.depth, b.orientation);
    return b.color != nullptr;
}

// Runs without HDR, where the light was gathered in a texture of the loop's own. It clears the
// camera's colour, draws that texture over the target with pass 1, and leaves depth and stencil as
// they are.
void RenderFinalPass(Camera& camera, Material& material, const CameraTargetSurfaces& target, RenderTexture* lighting,
                     RenderSurfaceBase* depth, ShaderPassContext& passContext)
{
    GfxDevice& device = GetGfxDevice();
    device.SetNegativeScaleBackface(false);
    BindCameraTarget(target, depth);
    const bool wireframe = device.GetWireframe();
    // Wireframe would turn the full-screen quad into two outlined triangles, so it is off for this
    // draw and restored at the end.
    device.SetWireframe(false);
    // 128 is 0x80, the bit that RenderGBufferObjects puts into the stencil for each object it
    // draws.
    material.SetFloat(PropertyNameToID("_StencilNonBackground"), 128.0f);
    // Colour only: the depth and stencil of the G-buffer pass stay for the
    // stencil test here and for the objects drawn after.
    camera.ClearTarget(true);
    if (lighting != nullptr)
        SetPassTexture(passContext, "_LightBuffer", lighting);
    else if (Texture2D* white = GetBuiltinWhiteTexture())
    {
        TextureSamplingInfo info;
        GetTextureSamplingInfo(*white, info);
        passContext.properties.SetTexture(TexturePropertyName(PropertyNameToID("_LightBuffer")), &info);
    }
    // A full-target quad with the final pass, keeping the camera target
    // and its depth bound so the pass can test the stencil.
    SaveDeviceMatrices saved(device);
    ExecuteCameraEvent(camera, kCameraEventBeforeFinalPass, passContext, nullptr);
    LoadOrthoProjection(device, -1.0f, 100.0f);
    device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    DeferredRenderLoop::DrawScreenQuad(device, camera, Rectf(0, 0, 1, 1), camera.GetProjectionNear() * 1.001f,
                                       material.SetPass(1, passContext, 0));
    ++GetDeferredLightStats().finalCopies;
    ExecuteCameraEvent(camera, kCameraEventAfterFinalPass, passContext, nullptr);
    device.SetWireframe(wireframe);
}
}

// Keeps the material for a caller that stores a plain id between frames. The id is updated on each
// call and becomes 0 when no material could be loaded, so a stale one is not carried on.
Material* DeferredRenderLoop::LoadLoopMaterial(int builtinShader, int passes, int32_t& keptMaterialID)
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    PPtr<Material> slot(keptMaterialID);
    Material* material = LoadKeptMaterial(settings->GetBuiltinShaderSettings(builtinShader), slot, passes);
    keptMaterialID = material ? material->GetInstanceID() : 0;
    return material;
}

// The :: in the body picks the file-local function; without it the member would call itself. The
// other forwarding members here follow the same pattern.
void DeferredRenderLoop::CaptureLightingSettings(LightingSnapshot& snapshot, LightmapSnapshotHold& lightmaps)
{
    ::CaptureLightingSettings(snapshot, lightmaps);
}

bool DeferredRenderLoop::DistanceSortWanted(const Camera& camera)
{
    return ::DistanceSortWanted(camera);
}

bool DeferredRenderLoop::IsOutOfShadowRange(const RenderLoopContext& context, float shadowDistance, const RenderObjectData& o,
                                            const RenderNode& node)
{
    return ::IsOutOfShadowRange(context, shadowDistance, o, node);
}

void DeferredRenderLoop::SetAmbientConstant()
{
    LightingAmbient();
}

void DeferredRenderLoop::BindTargets(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, RenderTexture* orientation,
                                     int depthSlice)
{
    BindSurfaces(count, colors, depth, orientation, depthSlice);
}

void DeferredRenderLoop::SetGlobalTexture(ShaderPassContext& context, const char* name, Texture* texture)
{
    SetPassTexture(context, name, texture);
}

void DeferredRenderLoop::SetProbeColorSpace(ShaderPassContext& context)
{
    // The shader is asked to convert to gamma unless the active colour space is linear.
    context.properties.SetFloat(PropertyNameToID("_SHToGamma"), 0, GetActiveColorSpace() == 1 ? 0.0f : 1.0f);
}

DeferredLightStats& GetDeferredLightStats()
{
    // One instance for the process. The counters add up across cameras and frames, since nothing
    // here resets them.
    static DeferredLightStats s_Stats;
    return s_Stats;
}

LightLayerTable::LightLayerTable()
{
    for (int32_t& b : bits)
        b = -1;
}

// Hands out stencil bits 3, 2, 1 and 0 to the first four layers, lowest layer first. Layers 5 and
// 8 give bits[5] = 3, bits[8] = 2 and count = 2. From the fifth on a layer keeps -1, but count
// still rises, so a count above 4 shows that some layers have no bit.
void LightLayerTable::Build(uint32_t layers)
{
    mask = layers;
    count = 0;
    for (int layer = 0; layer < 32; ++layer)
    {
        bits[layer] = -1;
        if ((layers & (1u << layer)) == 0)
            continue;
        if (count < 4)
            bits[layer] = 3 - count;
        ++count;
    }
}

// Collects the stencil bits of the layers that a light does not reach. With layer 8 on bit 2, a
// culling mask without layer 8 gives 0x04. A layer that got no bit adds nothing to the result.
uint32_t LightLayerTable::ExclusionBits(uint32_t cullingMask) const
{
    uint32_t result = 0;
    for (int layer = 0; layer < 32; ++layer)
        if ((cullingMask & (1u << layer)) == 0 && bits[layer] >= 0)
            result |= 1u << bits[layer];
    return result;
}

void SetCameraViewportOnly(Camera& camera)
{
    Rectf rect = camera.GetScreenViewportRect(true);
    // A render texture target is drawn from its own origin, so just the size of the viewport
    // rectangle is kept.
    if (camera.GetCurrentTargetID() != 0)
        rect.x = rect.y = 0.0f;
    GetGfxDevice().SetViewport(RectfToRectInt(rect));
}

CameraTargetSurfaces GetCameraTargetSurfaces(Camera& camera)
{
    CameraTargetSurfaces out;
    const int32_t id = camera.GetCurrentTargetID();
    // An id that no longer leads to a render texture is handled like id 0, and the back buffer is
    // used.
    out.texture = id != 0 ? PPtr<RenderTexture>(id).Dereference() : nullptr;
    if (out.texture != nullptr)
    {
        // The surfaces are read right below, so the texture has to be created first.
        if (!out.texture->IsCreated())
            out.texture->Create();
        out.color = out.texture->GetColorSurface();
        out.depth = out.texture->GetDepthSurface();
        out.width = out.texture->GetWidth();
        out.height = out.texture->GetHeight();
        return out;
    }
    GfxDevice& device = GetGfxDevice();
    out.color = device.GetBackBufferColorSurface();
    out.depth = device.GetBackBufferDepthSurface();
    float w = 0, h = 0;
    camera.GetTargetSize(true, w, h);
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    return out;
}

// A depth surface given here replaces the target's own. Render passes the same one throughout, so
// the depth and stencil of the G-buffer stay bound for the later passes.
bool BindCameraTarget(const CameraTargetSurfaces& target, RenderSurfaceBase* depth)
{
    RenderSurfaceBase* color = target.color;
    RenderTexture* const textures[1] = {target.texture};
    return RenderTexture::SetActiveSurfaces(1, &color, depth ? depth : target.depth, textures, 0, -1, 0, 0);
}

// Sorting key and render queue come first because they decide what must be drawn before what. The
// later criteria bring together objects that can share state or a batch, and distance is mixed in
// as a coarse bucket so that it does not break up those groups too much.
bool DeferredRenderLoop::ObjectLess(const SortContext& c, int32_t ia, int32_t ib)
{
    const RenderObjectData& a = c.objects[ia];
    const RenderObjectData& b = c.objects[ib];
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    const RenderNode& na = c.queue->GetNode(static_cast<int>(a.nodeIndex));
    const RenderNode& nb = c.queue->GetNode(static_cast<int>(b.nodeIndex));
    const bool sa = na.staticBatchSubMeshCount != 0;
    const bool sb = nb.staticBatchSubMeshCount != 0;
    // Two static-batched objects are grouped by batch key, kind and first sub-mesh, so that
    // neighbours can be joined. When just one of the two is static-batched, it goes first.
    if (sa && sb)
    {
        if (a.batchKey != b.batchKey)
            return a.batchKey < b.batchKey;
        const int32_t ka = static_cast<int32_t>(na.kindValue);
        const int32_t kb = static_cast<int32_t>(nb.kindValue);
        if (ka != kb)
            return ka < kb;
        if (na.staticBatchFirstSubMesh != nb.staticBatchFirstSubMesh)
            return na.staticBatchFirstSubMesh < nb.staticBatchFirstSubMesh;
    }
    else if (sa != sb)
        return sa;
    if (c.distanceSort)
    {
        // The top byte holds the sign and the upper seven exponent bits, so a bucket spans a
        // factor of four: 2 up to just under 8 gives 0x40, and 8 gives 0x41. Negative values set
        // the sign bit and sort by growing size: -3 gives 0xC0 and comes before -20 with 0xC1.
        const uint32_t ba = FloatBits(a.sortDistance) >> 24;
        const uint32_t bb = FloatBits(b.sortDistance) >> 24;
        if (ba != bb)
            return ba < bb;
    }
    const uint32_t la = LightmapWord(na);
    const uint32_t lb = LightmapWord(nb);
    if (la != lb)
        return la < lb;
    if (a.batchKey != b.batchKey)
        return a.batchKey < b.batchKey;
    if (a.meshAndSubMesh != b.meshAndSubMesh)
        return a.meshAndSubMesh > b.meshAndSubMesh;
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance > b.sortDistance;
    return na.canvasOrder > nb.canvasOrder;
}

// Returns the layers that at least one light leaves out. Masks 0xFFFFFFFF and 0xFFFFFEFF combine
// to 0xFFFFFEFF, and its complement 0x100 is layer 8. Lights with an empty mask are passed over,
// since they would otherwise make every layer count.
uint32_t DeferredRenderLoop::LayerCullMask(const ActiveLights& lights)
{
    if (lights.lights.empty())
        return 0;
    uint32_t all = 0xFFFFFFFFu;
    for (const ActiveLight& light : lights.lights)
        if (light.cullingMask != 0)
            all &= light.cullingMask;
    return ~all;
}

// Adds the forward objects to the G-buffer's depth, because they were not drawn there and the
// shadow and depth texture work would miss them. With allObjects false, just shadow receivers that
// have a shadow caster pass are kept.
void DeferredRenderLoop::RenderForwardObjectsDepth(RenderLoopContext& context, CullingResults& results, const CameraTargetSurfaces& target,
                                                   dynamic_array<RenderObjectData>& objects, RenderSurfaceBase* color,
                                                   RenderSurfaceBase* depth, bool allObjects)
{
    if (objects.empty() || context.nodeQueue == nullptr || context.camera == nullptr)
        return;
    dynamic_array<RenderObjectData> kept(kMemTempJobAlloc);
    for (const RenderObjectData& o : objects)
    {
        if (!allObjects)
        {
            const RenderNode& node = context.nodeQueue->GetNode(static_cast<int>(o.nodeIndex));
            ShaderLabShader* runtime = o.shader ? o.shader->GetShaderLabShader() : nullptr;
            const bool caster = runtime && runtime->m_SubShaders.size() > 0 && runtime->GetActiveSubShader().m_ShadowCasterPass >= 0;
            if ((node.rendererFlags & kReceiveShadowsBit) == 0 || !caster)
                continue;
        }
        kept.push_back(o);
    }
    if (kept.empty())
        return;
    // The depth goes in without a global depth bias: none of our devices'
    // caps asks for one here.
    BindSurfaces(1, &color, depth, target.texture);
    ShaderPassContext* global = GetGlobalPassContextPtr();
    // Used just when there is no global pass context, so the depth pass gets a valid one either
    // way.
    ShaderPassContext local;
    RenderDepthPassForList(kept, results, ReplacementShader(), false, global ? *global : local);
}

// Gives a depth texture that shaders can read on the two renderers named below and nullptr on the
// others. Render treats nullptr as having no separate depth texture.
RenderTexture* DeferredRenderLoop::ResolveDepthTexture(const CameraTargetSurfaces& target, RenderSurfaceBase* depth)
{
    GfxDevice& device = GetGfxDevice();
    const int renderer = device.GetRenderer();
    if (renderer != kGfxRendererOpenGLES3x && renderer != 17)
        return nullptr;
    CameraStackState* stack = GetCurrentCameraStackState();
    if (stack == nullptr)
        return nullptr;
    RenderTexture* texture =
        stack->GetTemporaryBuiltinTexture(kBuiltinTexDeferredDepth, target.width, target.height, kDepthFormat24, kRTFormatDepth, 0, 1, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Deferred Depth");
    texture->SetFilterMode(kTexFilterNearest);
    if (!texture->IsCreated() && !texture->Create())
        return nullptr;
    (void)depth;
    // The call names just the destination. The source is the depth surface bound at that moment,
    // which is why Render binds it right before calling.
    device.ResolveDepthIntoTexture(nullptr, texture->GetDepthSurface());
    return texture;
}

RenderTexture* DeferredRenderLoop::RenderDepthNormals(Camera& camera, ShaderPassContext& passContext)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper ? mapper->FindShader(core::string("Hidden/Internal-CombineDepthNormals")) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = s_CombineDepthNormalsMaterial.Dereference();
    // The material is built again when its object is gone or belongs to another shader; otherwise
    // it is reused from frame to frame.
    if (material == nullptr || material->GetShader() != shader)
    {
        material = Material::CreateMaterial(shader, 61);
        s_CombineDepthNormalsMaterial = material;
    }
    CameraStackState* stack = GetCurrentCameraStackState();
    if (stack == nullptr)
        return nullptr;
    const CameraTargetSurfaces target = GetCameraTargetSurfaces(camera);
    RenderTexture* texture =
        stack->GetTemporaryBuiltinTexture(kBuiltinTexDepthNormals, target.width, target.height, kDepthFormatNone, 0, 0, 1, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Camera DepthNormals");
    texture->SetFilterMode(kTexFilterNearest);
    if (!RenderTexture::SetActive(texture))
        return nullptr;
    const float clear[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    GetGfxDevice().Clear(kGfxClearColor, clear, 1.0f, 0);
    BlitWithMaterial(passContext, nullptr, texture, 0, *material, 0, 0, -1, Vector2f(1, 1), Vector2f(0, 0));
    SetPassTexture(passContext, "_CameraDepthNormalsTexture", texture);
    // The same texture is also published under the name for the last camera, so both properties
    // agree after this camera.
    SetPassTexture(passContext, "_LastCameraDepthNormalsTexture", texture);
    return texture;
}

void DeferredRenderLoop::DrawScreenQuad(GfxDevice& device, Camera& camera, const Rectf& rect, float depth, int32_t channels)
{
    // -1 is what a failed SetPass returns, so callers can pass its result straight in and a failed
    // pass draws nothing.
    if (channels == -1)
        return;
    Vector3f corners[4];
    // The corners have to come back in the order used by xs and ys below, since each one is stored
    // in the vertex with the same index. The shader can interpolate them into a view ray for the
    // pixel.
    camera.GetFrustumCornersAtDistance(rect, 2, depth, corners);
    // Corners (x, y), (x, y + h), (x + w, y + h), (x + w, y), each with its
    // camera-space point in the normal.
    const float xs[4] = {rect.x, rect.x, rect.x + rect.width, rect.x + rect.width};
    const float ys[4] = {rect.y, rect.y + rect.height, rect.y + rect.height, rect.y};
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    // When the dynamic buffer has no room for the quad, the draw is dropped and the caller is not
    // told.
    if (!vbo.GetChunkShortIndices(sizeof(QuadVertex), 4, 6, kPrimitiveTriangles, chunk))
        return;
    QuadVertex* v = static_cast<QuadVertex*>(chunk.vertices);
    for (int i = 0; i < 4; ++i)
        v[i] = QuadVertex{xs[i], ys[i], 0.0f, corners[i].x, corners[i].y, corners[i].z};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    std::copy(indices, indices + 6, static_cast<uint16_t*>(chunk.indices));
    // The chunk is released with the counts actually written, 4 vertices and 6 indices, before it
    // is drawn.
    vbo.ReleaseChunk(chunk, 4, 6);
    VertexChannelsLayout layout = {};
    BuildChannelLayoutFromMask(kQuadChannels, GetDefaultChannelFormats(), layout.channels);
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
    VertexDeclaration* declaration = format->GetVertexDeclaration(static_cast<uint32_t>(channels), nullptr, false);
    vbo.DrawChunk(chunk, static_cast<uint32_t>(channels), kQuadChannels, declaration, nullptr, 0);
}

// Entry point for one camera. If something it needs is missing, it returns before changing device
// state and leaves forwardOut alone, with both textures null. Otherwise forwardOut holds the
// objects left for the forward loop, and the camera target, viewport, view matrix and keywords are
// set again for the drawing that follows.
void DeferredRenderLoop::Render(RenderLoopContext& context, dynamic_array<RenderObjectData>& opaque,
                                dynamic_array<RenderObjectData>& forwardOut, CullingResults& results, RenderTexture*& depthOut,
                                RenderTexture*& depthNormalsOut, bool& separateDepth)
{
    depthOut = depthNormalsOut = nullptr;
    separateDepth = false;
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    ShaderPassContext* global = GetGlobalPassContextPtr();
    if (!HasGfxDevice() || context.camera == nullptr || context.nodeQueue == nullptr || settings == nullptr || global == nullptr)
        return;
    Material* material = LoadKeptMaterial(settings->GetBuiltinShaderSettings(kBuiltinShaderDeferred), s_DeferredMaterial, 2);
    if (material == nullptr)
        return;
    CameraStackState* stack = GetCurrentCameraStackState();
    // Stands in when no camera stack is active, so that the G-buffer temporaries have an owner;
    // they are released at the end of this function.
    CameraStackState localStack;
    if (stack == nullptr)
        stack = &localStack;
    ShaderPassContext& passContext = *global;
    // The G-buffer and light passes switch keywords in the shared context, so the set found here
    // is put back at the end.
    const ShaderKeywordSet savedKeywords = passContext.keywords;
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *context.camera;

    DeferredLoop loop;
    loop.context = &context;
    loop.forwardList = &forwardOut;
    // Works on a copy because PartitionObjects writes sub-shader indices into the objects, while
    // the fallback below still needs the incoming list unchanged.
    loop.objects.assign(opaque.begin(), opaque.end());
    loop.order.resize_uninitialized(loop.objects.size());
    for (size_t i = 0; i < loop.order.size(); ++i)
        loop.order[i] = static_cast<int32_t>(i);
    const BuildSettings* build = GetBuildSettingsPtr();
    loop.flags = static_cast<uint8_t>(build && build->enableDynamicBatching ? 2 : 0);
    SortContext sort{loop.objects.data(), context.nodeQueue, DistanceSortWanted(camera)};
    RenderObjectSort(loop.order.data(), static_cast<int>(loop.order.size()),
                     [&sort](int32_t a, int32_t b) { return ObjectLess(sort, a, b); });
    CaptureLightingSettings(loop.snapshot, loop.lightmaps);

    static const ActiveLights kNoLights;
    const CullingLightOutput* lightOutput = FindCullingLightOutput(results);
    // The light list is filled by jobs, so it must not be read before they are done.
    if (lightOutput != nullptr)
        const_cast<CullingLightOutput*>(lightOutput)->WaitForJobs();
    const ActiveLights& lights = lightOutput ? lightOutput->activeLights : kNoLights;
    loop.activeLights = &lights;
    bool shadowMask = false;
    // A directional light counts even when it is not in view, while other lights have to be in
    // view.
    for (const ActiveLight& light : lights.lights)
        if ((light.type == kLightDirectional || light.inView) && light.IsShadowmaskMixed())
            shadowMask = true;
    const GraphicsCaps* caps = GetGraphicsCaps();
    // The mask needs a fifth render target. A device that reports fewer than 5 gets mode 2, and
    // one with 5 or more gets mode 1; missing caps also give mode 1.
    loop.shadowMaskMode = shadowMask ? ((caps && caps->maxMRTs < 5) ? 2 : 1) : 0;
    const ActiveLight* main = lights.GetMainLight();
    loop.mainLightMixedMode1 = main != nullptr && main->bakeState == 1;
    // The distance used for culling shadows is preferred, so that receivers are judged by the same
    // limit. The quality level is the next choice, and without either the distance stays 0.
    if (lightOutput != nullptr && lightOutput->hasShadowCullData)
        loop.shadowDistance = lightOutput->shadowCullData.shadowDistance;
    else if (QualitySettings* quality = GetQualitySettingsPtr(); quality && quality->GetLevelCount() > 0)
        loop.shadowDistance = quality->GetCurrent().shadowDistance;
    PartitionObjects(loop, LayerCullMask(lights));

    Vector4f fade(0, 0, 0, 0);
    if (lightOutput != nullptr && lightOutput->hasShadowCullData)
    {
        Vector4f center;
        float distance = 0.0f, radius = 0.0f;
        GetShadowFadeCenterAndType(lightOutput->shadowCullData, center, distance, radius);
        SetBuiltinVector(GetLightingBuiltins().shadowFadeCenterAndType, center);
        ComputeShadowFadeValues(camera, fade, 1.0f, distance, radius);
    }
    LightingAmbient();
    if (const RenderSettings* renderSettings = GetRenderSettingsPtr())
        renderSettings->SetupAmbient();
    const CameraTargetSurfaces target = GetCameraTargetSurfaces(camera);
    const bool hdr = camera.IsTargetHDR();
    passContext.properties.SetFloat(PropertyNameToID("_LightAsQuad"), 0, 0.0f);
    SetProbeColorSpace(passContext);
    // z and w are held at 1 while the G-buffer and reflections are drawn; the complete fade is set
    // just before the light pass.
    SetBuiltinVector(GetLightingBuiltins().lightmapFade, Vector4f(fade.x, fade.y, 1, 1));
    // A depth surface set on the camera directly is used just when a colour surface is set too and
    // no target texture is assigned; otherwise the target's own depth serves.
    RenderSurfaceBase* explicitDepth = camera.GetTargetColorCount() > 0 && camera.GetTargetDepthSurface() != nullptr &&
                                               camera.GetTargetTextureID() == 0
                                           ? camera.GetTargetDepthSurface()
                                           : nullptr;
    RenderSurfaceBase* depth = explicitDepth ? explicitDepth : target.depth;
    // The reflection pass runs with its material and the setting's mode on.
    const BuiltinShaderSettings& reflectionSetting = settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections);
    Material* reflectionsMaterial = LoadKeptMaterial(reflectionSetting, s_ReflectionsMaterial, 1);
    // This has to be set before RenderGBuffer, which gives the objects black reflections when the
    // bit is on. With mode 0 or no material they reflect their own probes instead.
    if (reflectionsMaterial != nullptr && reflectionSetting.m_Mode != 0)
        loop.flags |= 1;

    GBuffer gbuffer;
    bool made = false;
    // The G-buffer, reflection and light passes own the stencil: shader
    // passes applied meanwhile do not set a stencil state of their own.
    passContext.flag = false;
    RenderGBuffer(loop, *stack, target, hdr, depth, passContext, gbuffer, made);
    DeferredLightList lightList;
    if (!made)
    {
        passContext.flag = true;
        // A G-buffer target could not be made: no deferred pass can run, so
        // the objects are drawn forward.
        ++GetDeferredLightStats().skippedPasses;
        // Replaces what PartitionObjects put into the list, so no object appears twice. The
        // indices are reset because the forward loop has to choose its own sub-shaders.
        forwardOut.assign(opaque.begin(), opaque.end());
        for (RenderObjectData& o : forwardOut)
            o.subShaderIndex = -1;
    }
    else
    {
        depthOut = gbuffer.textures[0];
        MinMaxAABB bounds = loop.receiverBounds;
        // Without a receiver the bounds are still inverted and stay so. Otherwise a margin of 0.01
        // on each side gives flat receivers, such as a floor with no height, some volume.
        if (bounds.m_Min.x <= bounds.m_Max.x)
        {
            const Vector3f grow(0.01f, 0.01f, 0.01f);
            bounds = MinMaxAABB(bounds.m_Min - grow, bounds.m_Max + grow);
        }
        BuildLightList(lightList, lights, results, camera.GetShadowMapCache(), bounds);
        const bool mainShadowed = main != nullptr && main->type == kLightDirectional && main->HasShadows();
        // Forward objects need their depth here when the main directional light casts shadows or
        // when the camera asked for a depth texture, which is bit 0 of the mode. In the second
        // case all of them are drawn, not just the receivers.
        if ((mainShadowed || (camera.GetDepthTextureMode() & 1)) && caps)
        {
            RenderForwardObjectsDepth(context, results, target, forwardOut, gbuffer.colors[0], depth, (camera.GetDepthTextureMode() & 1) != 0);
            if (hdr)
                BindCameraTarget(target, depth);
        }
        BindSurfaces(1, &gbuffer.colors[0], depth, target.texture);
        if (RenderTexture* resolved = ResolveDepthTexture(target, depth))
        {
            depthOut = resolved;
            separateDepth = true;
            SetPassTexture(passContext, "_CameraDepthTexture", resolved);
            SetPassTexture(passContext, "_LastCameraDepthTexture", resolved);
        }
        for (int i = 0; i < gbuffer.count; ++i)
        {
            SetPassTexture(passContext, kGBufferKinds[i].name, gbuffer.textures[i]);
            if (i == 2)
            {
                SetPassTexture(passContext, "_CameraNormalsTexture", gbuffer.textures[2]);
                SetPassTexture(passContext, "_LastCameraNormalsTexture", gbuffer.textures[2]);
            }
        }
        // When the pass returns no texture, the composing step is skipped and the lighting target
        // stays as the objects wrote it.
        if ((loop.flags & 1) != 0)
            if (RenderTexture* reflections =
                    RenderReflections(camera, *reflectionsMaterial, target, depth, context.viewMatrix, loop.snapshot, passContext))
                ComposeReflections(camera, *reflectionsMaterial, *reflections, gbuffer.colors[3], depth, target.texture, hdr, passContext);
        SetBuiltinVector(GetLightingBuiltins().lightmapFade, fade);

        // Light pass into target 3 with the depth surface.
        LightTargetBinding binding{gbuffer.colors[3], depth, target.texture};
        DeferredLightDrawSetup setup;
        setup.camera = &camera;
        setup.context = &context;
        setup.material = material;
        setup.pass = 0;
        setup.hdr = hdr;
        setup.layers = &loop.layers;
        // Tells the light pass that shadows are also needed by objects drawn after it, so it can
        // take the forward receivers into account.
        setup.forwardReceivers = loop.forwardReceivers.load() != 0;
        setup.fade = fade;
        setup.shadowMaskTarget = gbuffer.count == 5;
        setup.bindTarget = &BindLightingTarget;
        setup.user = &binding;
        RenderLights(setup, lightList, depth);

        passContext.flag = true;
        if (!hdr)
            RenderFinalPass(camera, *material, target, gbuffer.textures[3], depth, passContext);
        else
        {
            // The lighting target is the camera's own: no copy, only the
            // events around where it would be.
            ExecuteCameraEvent(camera, kCameraEventBeforeFinalPass, passContext, nullptr);
            ExecuteCameraEvent(camera, kCameraEventAfterFinalPass, passContext, nullptr);
        }
        if (camera.GetDepthTextureMode() & 2)
            depthNormalsOut = RenderDepthNormals(camera, passContext);
    }
    // Reached on success and after the fallback alike, so the drawing that follows starts from the
    // camera's target, viewport and winding in both cases.
    BindCameraTarget(target, depth);
    camera.SetupViewport();
    device.SetViewMatrix(context.viewMatrix);
    device.SetNegativeScaleBackface(false);
    BatchRenderer::SetFlipSign(device, false);
    ReleaseLightList(lightList);
    passContext.keywords = savedKeywords;
    if (stack == &localStack)
        localStack.ReleaseTemporaries();
}
