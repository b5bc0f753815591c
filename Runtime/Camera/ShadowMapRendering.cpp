/*
 * Draws the shadow map of one light for one camera render, or hands back the light's earlier map
 * when nothing it was drawn from has changed. RenderShadowMap waits for the header's job, hashes
 * the content of spot and point maps, and on a miss takes a temporary texture and splits the
 * casters into scratches, one group for each cascade, cube face or spot pass. The pass functions
 * set matrices, bias and events, then run each chunk through RenderShadowCasterChunk into
 * RenderShadowCasters, which sorts and batches the draws. The bias built-in links these steps: it
 * must be set before a pass's chunks run, because the caster loop reads it back from there. Kept
 * maps and statistics are file-wide state shared by all lights.
 */
#include "Runtime/Camera/ShadowMapRendering.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/BillboardView.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraEvents.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightingBuiltins.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxPassMarkers.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Utilities/Hash128.h"

namespace
{
// While this is null, ExecuteLightCommandBuffers does nothing, so maps can be drawn with no
// executor installed.
LightCommandBufferExecutor s_Executor = nullptr;
ShadowRenderStats s_Stats;

// The last map drawn for each spot and point light (by the light's owner
// id): what it was drawn from, and the texture with the serial of the
// hand-out it was drawn in.
struct KeptShadowMap
{
    Hash128 content;
    // An instance id and not a pointer: the pool may have handed the texture on since, and
    // Reacquire is asked again each time before it is used.
    int32_t textureID = 0;
    uint32_t serial = 0;
};
// Keyed by the light's m_OwnerInstanceID, at most one map per light. RenderShadowMap replaces or
// erases the entry, and ForgetKeptShadowMap drops it from outside.
std::map<int32_t, KeptShadowMap> s_KeptMaps;

// Stack room for the small arrays of a chunk; larger ones go to TempAlloc.
const size_t kItemStackBytes = 1999;
const size_t kVisibilityStackBytes = 2003;
// Pointers, not bytes. A point light with 5247 casters is estimated at 6 * 41 = 246 scratches and
// stays on the stack; one caster more gives 6 * 42 = 252 and goes to TempAlloc.
const int kScratchStackCount = 249;
const int kMinCastersPerChunk = 128;

// Whole-map event masks: cube faces 0 to 5, cascades 0 to 3, the spot pass.
int WholeMapMask(int lightType)
{
    // One bit per pass, laid out side by side: 63 is bits 0 to 5, 960 is bits 6 to 9, 1024 is bit
    // 10. The pass functions build their single bits as 1 << face and 64 << cascade, so the two
    // must stay in step.
    return lightType == kLightPoint ? 63 : (lightType == kLightDirectional ? 960 : 1024);
}

// The device flags the shadow code reads. The ES device compares depth in
// its samplers when it has native shadow maps, and filters them then; it
// never doubles the bias.
bool FilteredShadowLookups(const GraphicsCaps& caps)
{
    return caps.hasNativeShadowMaps != 0;
}
bool SoftShadowCapable(const GraphicsCaps& caps)
{
    return caps.hasNativeShadowMaps != 0;
}
bool SoftShadowRestricted(const GraphicsCaps& caps)
{
    return caps.isGLES20 != 0;
}
const bool kDoubledShadowBias = false;

// For a renderer not listed here RenderShadowMap asks for depth mode 1 in place of the header's
// mode.
bool DeviceAllowsShadowDepthMode(int rendererID)
{
    return rendererID == 2 || rendererID == 13 || rendererID == 18 || rendererID == 22 || rendererID == 23;
}

// The normal bias grows for soft cascaded shadows, whose filter reaches
// further.
bool ScalesNormalBiasForSoftShadows(const ShadowMapJobHeader& h, const GraphicsCaps& caps)
{
    return h.shadowType == 2 && SoftShadowCapable(caps) && h.tierCascades && h.hasShadows && h.hasSoftShadows &&
           !SoftShadowRestricted(caps) && h.qualityShadows == 2 && h.qualityShadowDistance > 0.0f;
}

// Lets the LOD fade tracker push out the draws queued so far before a fade value changes, so that
// they keep the value they were queued under. It holds a reference to the batch, so the batch has
// to outlive it; RenderShadowCasters declares the batch first for that reason.
class DirectBatchTarget : public PerObjectBatchTarget
{
public:
    explicit DirectBatchTarget(BatchRenderer& batch) : m_Batch(batch) {}
    void FlushPending() override { m_Batch.Flush(kBreakMaterial); }
    ShaderPropertySheet* GetPerObjectSheet() override { return nullptr; }
    bool IsDirectMode() const override { return m_Batch.IsLODFadeDirect(); }

private:
    BatchRenderer& m_Batch;
};

// A buffer on the stack up to a byte limit, in TempAlloc above it.
template<class T, size_t StackBytes>
class ChunkBuffer
{
public:
    explicit ChunkBuffer(size_t count)
    {
        // The memory is raw: no constructor or destructor runs, so T must be a plain type and each
        // element be written before it is read. For the one-byte visibility flags 2003 casters
        // still fit on the stack and 2004 do not.
        if (count * sizeof(T) <= StackBytes)
            m_Data = reinterpret_cast<T*>(m_Stack);
        else
            m_Data = m_Heap = static_cast<T*>(VELMO_MALLOC(kMemTempAlloc, count * sizeof(T)));
    }
    ~ChunkBuffer()
    {
        if (m_Heap)
            VELMO_FREE(kMemTempAlloc, m_Heap);
    }
    // A copy would point into the other object's m_Stack, or free the same heap block twice.
    ChunkBuffer(const ChunkBuffer&) = delete;
    ChunkBuffer& operator=(const ChunkBuffer&) = delete;
    T* Get() { return m_Data; }

private:
    alignas(16) unsigned char m_Stack[StackBytes];
    T* m_Data = nullptr;
    T* m_Heap = nullptr;
};

int SignOf(float v)
{
    // A fade of -0.25 gives -1 and 0 gives 0. Only this sign picks the fade keywords; the value
    // itself goes through the LOD fade tracker.
    return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0);
}

// Trail, line and particle-system style renderers keep no normal bias.
int CasterCategory(const RenderNode& node)
{
    const int type = node.GetRendererType();
    return type >= 5 && type <= 8 ? 1 : 0;
}

// Runs the chunks one after another on the calling thread. The wait comes first because a chunk
// reads the parts, nodes and matrices that the header's job fills in.
void HandChunksToDevice(ShadowMapJobHeaderScratch* const* scratches, int count, ShadowMapJobHeader& header)
{
    header.WaitForJob();
    for (int i = 0; i < count; ++i)
    {
        scratches[i]->device = &GetGfxDevice();
        RenderShadowCasterChunk(*scratches[i], header);
        scratches[i]->OnComplete();
    }
}

// The scratches of the passes, in pass order; the count per pass is
// min(device jobs, ceil(C / 128)).
int CreateScratches(ShadowMapJobHeader& h, int passes, bool dynamicBatching, ShadowMapJobHeaderScratch** out, int& perPass)
{
    // With no casters perPass is 0, which the pass functions test before they touch a scratch;
    // leaving here also avoids dividing by zero below.
    const int casterCount = static_cast<int>(h.casters.size());
    if (casterCount == 0)
    {
        perPass = 0;
        return 0;
    }
    // At least one chunk even when the device reports no async jobs.
    const int wanted = std::max(1, GetGfxDevice().GetMaxAsyncCommandJobs());
    perPass = std::min(wanted, (casterCount + kMinCastersPerChunk - 1) / kMinCastersPerChunk);
    int n = 0;
    // Each pass gets its own scratches, also a cascade that turns out invalid, so that the group
    // of pass k starts at k * perPass without exception.
    for (int pass = 0; pass < passes; ++pass)
    {
        // Rounded down, with the rest going to the last chunk: 301 casters in 3 chunks give 100,
        // 100 and 101. As perPass is at most ceil(C / 128), a slice holds at least one caster.
        const int slice = casterCount / perPass;
        for (int k = 0; k < perPass; ++k)
        {
            ShadowMapJobHeaderScratch* s = VELMO_NEW(ShadowMapJobHeaderScratch, kMemTempJobAlloc, kMemTempJobAlloc);
            const int begin = k * slice;
            const int end = k == perPass - 1 ? casterCount : begin + slice;
            // The entries are copied, but their part ranges still index the header's whole parts
            // array, so a chunk must be drawn with h.parts from the start and not with a slice of
            // it.
            s->casters.assign(h.casters.begin() + begin, h.casters.begin() + end);
            s->passIndex = h.lightType == kLightSpot ? 0 : pass;
            s->dynamicBatching = dynamicBatching;
            out[n++] = s;
        }
    }
    return n;
}

void ApplyViewAndProjection(GfxDevice& device, const Matrix4x4f& projection, const Matrix4x4f& view)
{
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
}

// Billboards cast shadows as the light sees them: facing its view
// direction, or its position for point lights.
void ApplyBillboardView(BillboardParamsScope& scope, bool faceLightPosition, const Matrix4x4f& worldToView,
                        const Vector3f* lightPosition)
{
    // Scaling z by -1 after the view transform turns a view-space point (1, 2, 3) into (1, 2, -3).
    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1, 1, -1));
    Vector3f position = lightPosition != nullptr ? *lightPosition : Vector3f(0, 0, 0);
    Matrix4x4f viewToWorld;
    // Without a given position the light's place is read from the inverted view matrix. If that
    // cannot be inverted the position stays at the origin.
    if (lightPosition == nullptr && InvertMatrix4x4General3D(worldToView, viewToWorld))
        position = viewToWorld.GetPosition();
    scope.Apply(faceLightPosition, flipZ * worldToView, position);
}

void ClearMap(GfxDevice& device)
{
    // Colour and depth are both cleared to 1, so a texel that no caster covers holds the same
    // value in either part.
    const float white[4] = {1, 1, 1, 1};
    device.Clear(kGfxClearAll, white, 1.0f, 0);
}

// Draws all cascades into one texture as a grid of tiles. The target is set and cleared once
// before the loop, and each cascade then gets its own viewport.
void DrawDirectionalPasses(ShadowMapJobHeader& h, RenderTexture& map, ShaderPassContext& state, uint32_t flags,
                           ShadowMapJobHeaderScratch** scratches, int perPass)
{
    GfxDevice& device = GetGfxDevice();
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    const SharedLightData& light = *h.lightData;
    RenderTexture::SetActive(&map, 0, -1, 0, flags);
    ClearMap(device);
    ExecuteLightCommandBuffers(light, kLightEventBeforeShadowMap, 960, state);
    BillboardParamsScope billboards(state.keywords, device.GetBuiltinParamValues());
    // The factor enlarges only the normal bias; the depth bias in x is the same for hard and soft
    // shadows.
    const float normalBiasScale = ScalesNormalBiasForSoftShadows(h, *GetGraphicsCaps()) ? 3.65f : 1.0f;
    for (int k = 0; k < h.cascadeRecords; ++k)
    {
        const ShadowCascadeInfo& cascade = h.cascades[k];
        // A skipped cascade leaves its tile as cleared and fires no pass events.
        if (!cascade.valid)
            continue;
        ++s_Stats.passes;
        ApplyViewAndProjection(device, cascade.projection, cascade.worldToView);
        ApplyBillboardView(billboards, false, cascade.worldToView, nullptr);
        // Read back after the projection was set, as it depends on this cascade's matrix. Element
        // (2, 2) scales view z to depth, so it turns the bias from a distance into a depth offset:
        // a bias of 0.05 with -0.02 gives 0.001.
        const float p22 = device.GetDeviceProjectionMatrix().Get(2, 2);
        // The normal bias is measured in texels, so cascades with coarser texels push casters
        // further. A normal bias of 0.4 with the 3.65 factor and a larger texel side of 0.05 gives
        // 0.073.
        SetBuiltinVector(b.lightShadowBias,
                         Vector4f(-h.bias * p22, 1.0f,
                                  h.normalBias * normalBiasScale * std::max(cascade.texelSizeX, cascade.texelSizeY), 0.0f));
        // Tiles fill row by row: with 2 columns, cascade 3 lands in column 1, row 1, and with
        // 1024-wide square tiles its viewport starts at (1024, 1024).
        const int column = k % h.columns, row = k / h.columns;
        const RectInt tile(column * h.tileWidth, row * h.tileHeight, h.tileWidth, h.tileHeight);
        device.SetViewport(tile);
        // A single cascade fills the whole map, so a rim of one texel is kept out of drawing and
        // holds its cleared value. A 1024 map is drawn from texel 1 to 1022. The clear ran before
        // the scissor was set, so it still reached the rim.
        if (h.cascadeRecords == 1)
            device.SetScissorRect(RectInt(tile.x + 1, tile.y + 1, tile.width - 2, tile.height - 2));
        // Runs before the shader state is shared with the scratches, so what the buffers change in
        // it reaches this cascade's chunks. Cascade 2 passes 64 << 2 = 256.
        ExecuteLightCommandBuffers(light, kLightEventBeforeShadowMapPass, 64 << k, state);
        if (perPass > 0)
        {
            ShareShaderStateWithScratches(scratches + k * perPass, perPass, state);
            HandChunksToDevice(scratches + k * perPass, perPass, h);
        }
        ExecuteLightCommandBuffers(light, kLightEventAfterShadowMapPass, 64 << k, state);
        // Has to follow the after-pass buffers, which still run inside the scissor, and precede
        // whatever is drawn next.
        if (h.cascadeRecords == 1)
            device.DisableScissor();
    }
    billboards.Restore();
}

// Draws the six cube faces, each as its own render target with its own clear. The bias is not set
// here: SetLightPositionBuiltins has already done it for point lights, and it is the same for
// every face.
void DrawPointPasses(ShadowMapJobHeader& h, RenderTexture& map, ShaderPassContext& state, uint32_t flags,
                     ShadowMapJobHeaderScratch** scratches, int perPass, int scratchCount)
{
    GfxDevice& device = GetGfxDevice();
    const SharedLightData& light = *h.lightData;
    for (int face = 0; face < 6; ++face)
    {
        ++s_Stats.passes;
        RenderTexture::SetActive(&map, 0, face, 0, flags);
        ClearMap(device);
        // The whole-map event fires once, after the first face is bound and cleared, so that what
        // its buffers draw there is not wiped by that clear.
        if (face == 0)
            ExecuteLightCommandBuffers(light, kLightEventBeforeShadowMap, 63, state);
        BillboardParamsScope billboards(state.keywords, device.GetBuiltinParamValues());
        // Billboards turn towards the light's position, which is the same for all faces; otherwise
        // a billboard seen by two faces would have a different orientation in each.
        ApplyBillboardView(billboards, true, h.faceViews[face], &h.lightPosition);
        ApplyViewAndProjection(device, h.faceProjections[face], h.faceViews[face]);
        ExecuteLightCommandBuffers(light, kLightEventBeforeShadowMapPass, 1 << face, state);
        // With casters present there are 6 * perPass scratches, so the group of each face exists.
        if (scratchCount >= 6 && perPass > 0)
        {
            ShareShaderStateWithScratches(scratches + face * perPass, perPass, state);
            HandChunksToDevice(scratches + face * perPass, perPass, h);
        }
        ExecuteLightCommandBuffers(light, kLightEventAfterShadowMapPass, 1 << face, state);
        billboards.Restore();
    }
}

// Draws the one pass of a spot light. Its mask 1024 serves both the whole-map events and the pass
// events.
void DrawSpotPass(ShadowMapJobHeader& h, RenderTexture& map, ShaderPassContext& state, uint32_t flags,
                  ShadowMapJobHeaderScratch** scratches, int scratchCount)
{
    GfxDevice& device = GetGfxDevice();
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    const SharedLightData& light = *h.lightData;
    ++s_Stats.passes;
    RenderTexture::SetActive(&map, 0, -1, 0, flags);
    ClearMap(device);
    ExecuteLightCommandBuffers(light, kLightEventBeforeShadowMap, 1024, state);
    ApplyViewAndProjection(device, h.spotProjection, h.spotView);
    BillboardParamsScope billboards(state.keywords, device.GetBuiltinParamValues());
    ApplyBillboardView(billboards, false, h.spotView, nullptr);
    float bias = kDoubledShadowBias ? h.bias * 2.0f : h.bias;
    // With reversed depth, larger values are nearer, so pushing casters away from the light takes
    // the opposite sign.
    if (h.reversedZ)
        bias = -bias;
    // Set after the view and before the chunks, which read it back. The zero in z means that spot
    // casters get no normal bias.
    SetBuiltinVector(b.lightShadowBias, Vector4f(bias, 0.0f, 0.0f, 0.0f));
    ExecuteLightCommandBuffers(light, kLightEventBeforeShadowMapPass, 1024, state);
    if (scratchCount > 0)
    {
        ShareShaderStateWithScratches(scratches, scratchCount, state);
        HandChunksToDevice(scratches, scratchCount, h);
    }
    ExecuteLightCommandBuffers(light, kLightEventAfterShadowMapPass, 1024, state);
    billboards.Restore();
}

// Also called for a map that is taken back and not drawn. The fourth component tells the kinds
// apart: 0 for a directional light's vector, 1 for a position.
void SetLightPositionBuiltins(const ShadowMapJobHeader& h)
{
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    const Vector3f& p = h.lightPosition;
    if (h.lightType == kLightDirectional)
    {
        SetBuiltinVector(b.worldSpaceLightPos0, Vector4f(h.lightForward.x, h.lightForward.y, h.lightForward.z, 0.0f));
        return;
    }
    SetBuiltinVector(b.worldSpaceLightPos0, Vector4f(p.x, p.y, p.z, 1.0f));
    if (h.lightType != kLightPoint)
        return;
    // A missing range counts as 1, which keeps 1 / range and the depth terms below finite.
    const float range = h.range > 0.0f ? h.range : 1.0f;
    SetBuiltinVector(b.lightPositionRange, Vector4f(p.x, p.y, p.z, 1.0f / range));
    const float f = 1.01f * range;
    // The near plane is never below 1% of the range or 0.1, whichever is smaller. With range 10
    // and a near plane of 0.2, n is 0.2 and f is 10.1.
    const float n = std::max(h.shadowNearPlane, std::min(0.01f * range, 0.1f));
    // The first two values are the depth terms of a perspective projection from n to f; for n =
    // 0.2 and f = 10.1 they are about -1.020 and -0.204. The same range must be used here as for
    // the position above.
    SetBuiltinVector(b.lightProjectionParams, Vector4f(f / (n - f), f * n / (n - f), h.bias, 0.97f));
    SetBuiltinVector(b.lightShadowBias, Vector4f(kDoubledShadowBias ? h.bias * 2.0f : h.bias, 0.0f, 0.0f, 0.0f));
}

// Must cover the same modes as EnableStereoKeyword, since the pair brackets the drawing in
// RenderShadowMap and a mode found in one only would leave its keyword changed afterwards. Other
// modes touch nothing.
void DisableStereoKeyword(ShaderKeywordSet& keywords, int mode)
{
    if (mode == 1)
        keywords.Disable(kKeywordSinglePassStereo);
    else if (mode == 2)
        keywords.Disable(kKeywordStereoInstancingOn);
    else if (mode == 3)
        keywords.Disable(kKeywordStereoMultiviewOn);
}

void EnableStereoKeyword(ShaderKeywordSet& keywords, int mode)
{
    if (mode == 1)
        keywords.Enable(kKeywordSinglePassStereo);
    else if (mode == 2)
        keywords.Enable(kKeywordStereoInstancingOn);
    else if (mode == 3)
        keywords.Enable(kKeywordStereoMultiviewOn);
}
}

void SetLightCommandBufferExecutor(LightCommandBufferExecutor executor)
{
    s_Executor = executor;
}

void ExecuteLightCommandBuffers(const SharedLightData& light, int event, int passMask, ShaderPassContext& state)
{
    // An event outside the table, a light without buffers or a missing executor is ignored, so
    // callers can fire events without checking.
    if (s_Executor != nullptr && event >= 0 && event < kLightEventCount && light.m_CommandBuffers != nullptr)
        s_Executor(light, event, passMask, state);
}

ShadowRenderStats& GetShadowRenderStats()
{
    return s_Stats;
}

void ForgetKeptShadowMap(int32_t lightOwnerID)
{
    // An id with no entry is harmless. The light's next map has nothing to match and is drawn
    // anew.
    s_KeptMaps.erase(lightOwnerID);
}

int GetKeptShadowMapCount()
{
    return static_cast<int>(s_KeptMaps.size());
}

ShadowMapJobHeaderScratch::ShadowMapJobHeaderScratch(MemLabelId label) : GfxDeviceAsyncCommand::Arg(label), casters(label)
{
}

ShadowMapJobHeaderScratch::~ShadowMapJobHeaderScratch() = default;

void ShadowMapJobHeaderScratch::Release()
{
    // Acquire and release order makes the writes of the other holders visible to the one that
    // deletes. The scratch must not be touched by a caller after its own release.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        ShadowMapJobHeaderScratch* self = this;
        VELMO_DELETE(self, kMemTempJobAlloc);
    }
}

// Each chunk works on its own copy, so the fade and instancing keywords it switches do not leak
// into its neighbours or the caller's state. The copies also drop two stereo keywords, as the map
// is drawn as a single view.
void ShareShaderStateWithScratches(ShadowMapJobHeaderScratch* const* scratches, int count, const ShaderPassContext& state)
{
    for (int i = 0; i < count; ++i)
    {
        ShaderPassContext& copy = scratches[i]->passState;
        copy.CopyFrom(state);
        copy.keywords.Disable(kKeywordStereoInstancingOn);
        copy.keywords.Disable(kKeywordStereoMultiviewOn);
    }
}

// Packs the draw order into one number, most significant first: two-sided flag in bit 63, 23 bits
// of material hash from bit 40, 16 bits of kindValue from bit 24, then 24 bits of batch or depth
// data. Ascending order thus groups equal shader state first and equal geometry next.
// RenderShadowCasters relies on this layout when it shifts keys by 40 and 63.
uint64_t ShadowCasterSortKey(const RenderNode& node, const ShadowCasterPart& part, float depth01)
{
    uint64_t key = 0;
    if (node.GetCastShadows() == 2)
        key |= 1ull << 63;
    const uint32_t materialKey = part.material ? (part.material->shadowCasterHash & 0x7FFFFFu) : 0u;
    key |= static_cast<uint64_t>(materialKey) << 40;
    key |= static_cast<uint64_t>(node.kindValue & 0xFFFFu) << 24;
    if (node.staticBatchSubMeshCount != 0)
    {
        // Static batches sort by their place in the batch and not by depth, so that neighbouring
        // ranges meet in the list. First submesh 5 with a count of 3 gives 0x30005; only the low 8
        // bits of the count fit.
        const uint32_t info = static_cast<uint32_t>(node.staticBatchFirstSubMesh) |
                              static_cast<uint32_t>(node.staticBatchSubMeshCount) << 16;
        key |= info & 0xFFFFFFu;
    }
    else
    {
        // Submesh, then near to far: submesh 2 at depth 0.5 gives 0x20000 plus 8191, that is
        // 0x21FFF. Depth is clamped first so that it cannot spill into the submesh bits.
        key |= static_cast<uint64_t>(part.subMeshIndex & 0xFF) << 16;
        const float d = std::clamp(depth01, 0.0f, 1.0f);
        key |= static_cast<uint64_t>(static_cast<uint32_t>(d * 16383.0f) & 0x3FFFu);
    }
    return key;
}

// Appends one draw item per part and returns the new count. The caller must have reserved room for
// the parts of every entry it passes.
int AddShadowCasterDrawItems(const ShadowCasterEntry& entry, int entryIndex, const RenderNodeQueue& nodes,
                             const ShadowCasterPart* parts, const Matrix4x4f& worldToClip, int itemCount,
                             ShadowCasterDrawItem* items)
{
    const RenderNode& node = nodes.GetNode(entry.nodeIndex);
    const Vector3f c = entry.bounds ? entry.bounds->GetCenter() : node.worldBounds.GetCenter();
    const Vector4f clip = worldToClip.MultiplyVector4(Vector4f(c.x, c.y, c.z, 1.0f));
    // All parts of an entry share the depth of its centre. A w close to zero cannot be divided by,
    // so the depth becomes 0, which affects only the sort order.
    const float depth = std::fabs(clip.w) > 1e-7f ? clip.z / clip.w : 0.0f;
    for (int64_t p = entry.partsBegin; p < entry.partsEnd; ++p)
    {
        ShadowCasterDrawItem& item = items[itemCount++];
        item.key = ShadowCasterSortKey(node, parts[p], depth);
        item.entryIndex = entryIndex;
        item.partIndex = static_cast<int32_t>(p);
    }
    return itemCount;
}

// Draws the casters of one pass with the matrices and bias already set on the device. It turns
// entries into items, sorts them, and walks the list, flushing the batch whenever the next item
// needs other state.
void RenderShadowCasters(int passIndex, const ShadowCullData& cull, ShaderPassContext& state, const ShadowCasterEntry* entries,
                         int entryCount, const ShadowCasterPart* parts, const RenderNodeQueue& nodes, bool dynamicBatching,
                         const uint8_t* visibility)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();

    // Counts the parts of the unwanted entries too, which makes the buffer an upper bound without
    // testing the visibility twice.
    size_t partCount = 0;
    for (int i = 0; i < entryCount; ++i)
        partCount += static_cast<size_t>(entries[i].partsEnd - entries[i].partsBegin);
    ChunkBuffer<ShadowCasterDrawItem, kItemStackBytes> buffer(std::max<size_t>(partCount, 1));
    ShadowCasterDrawItem* items = buffer.Get();
    int count = 0;
    for (int i = 0; i < entryCount; ++i)
    {
        // A visibility list, as used for cube faces, replaces the pass mask. Otherwise the entry's
        // own bit decides: a mask of 5 draws it in cascades 0 and 2 but not in 1.
        const bool wanted = visibility ? (visibility[i] & 1) != 0 : (entries[i].passMask & (1 << passIndex)) != 0;
        if (wanted)
            count = AddShadowCasterDrawItems(entries[i], i, nodes, parts, cull.cullingWorldToClip, count, items);
    }
    RenderObjectSort(items, count, [](const ShadowCasterDrawItem& a, const ShadowCasterDrawItem& b) { return a.key < b.key; });
    s_Stats.casters += count;
    // Leaves before any device state is changed, so there is nothing to restore.
    if (count == 0)
        return;

    device.SetGlobalDepthBias(1.0f, 1.0f);
    SetLODFadeDirect(state, 0.0f);
    BatchRenderer batch(nullptr, nodes, dynamicBatching, true);
    DirectBatchTarget target(batch);
    LODFadeTracker lodFade;
    lodFade.Begin(&target);
    const LightingBuiltinIndices& b = GetLightingBuiltins();
    // The value the pass set is kept here, because the loop swaps the built-in between this and
    // the variant without normal bias.
    const Vector4f fullBias = GetBuiltinVector(b.lightShadowBias);
    const Vector4f noNormalBias(fullBias.x, fullBias.y, 0.0f, fullBias.w);

    const ShadowCasterDrawItem* previous = nullptr;
    int previousFade = 0, previousCategory = -1;
    bool twoSidedSet = false;
    for (int i = 0; i < count; ++i)
    {
        const ShadowCasterDrawItem& item = items[i];
        const ShadowCasterEntry& entry = entries[item.entryIndex];
        const ShadowCasterPart& part = parts[item.partIndex];
        const RenderNode& node = nodes.GetNode(entry.nodeIndex);
        // A new fade value went out after the pending draws: the caster pass
        // takes it only when applied again.
        const bool newFade = lodFade.Set(node.lodFade, state);
        const int fade = SignOf(node.lodFade);
        const int category = CasterCategory(node);
        const uint64_t upper = item.key >> 40;
        // An item can join the running batch only if the two-sided flag, material bits, fade sign
        // and caster category all match and no new fade value was sent.
        if (previous != nullptr && !newFade && upper == (previous->key >> 40) && fade == previousFade && category == previousCategory)
        {
            // A nonzero reason means the same shader state but draws that cannot be merged. The
            // batch is flushed and the code below starts a new one without applying the pass
            // again.
            const int reason = batch.BreaksBatch(node, node.batchFlags);
            if (reason == 0)
            {
                batch.Add(BatchRendererEntry{static_cast<uint32_t>(entry.nodeIndex), static_cast<uint32_t>(part.subMeshIndex)});
                previous = &item;
                continue;
            }
            batch.Flush(reason);
        }
        else if (previous != nullptr)
        {
            // The upper part holds 24 bits, so shifting it by 23 leaves the two-sided flag, the
            // same bit as the previous key's bit 63. The flush must come before the state changes
            // below, or the queued draws would use the new item's state.
            const bool twoSidedChanged = (upper >> 23) != (previous->key >> 63);
            batch.Flush(twoSidedChanged ? 9 : (upper != (previous->key >> 40) ? 10 : 1));
        }
        const bool keyChanged = previous == nullptr || upper != (previous->key >> 40);
        const bool categoryChanged = category != previousCategory;
        // Category 1 takes the variant whose z is 0. Set only on a change, and before the pass is
        // applied below.
        if (categoryChanged)
            SetBuiltinVector(b.lightShadowBias, category == 1 ? noNormalBias : fullBias);
        SetLODFadeKeywords(state, fade);
        const bool twoSided = (item.key >> 63) != 0;
        // Touches the cull mode only where the flag changes. As the flag is the top bit of the
        // sort key, that happens at most once per list.
        if (twoSided != twoSidedSet)
        {
            device.SetForceCullMode(twoSided ? 0 : -1);
            twoSidedSet = twoSided;
        }
        // A new category or fade needs the pass applied again even under an equal material,
        // because the values set above changed since the last time.
        if (categoryChanged || keyChanged || newFade)
        {
            int passInShader = 0;
            ShaderPass* pass = part.shader ? part.shader->GetShadowCasterPassToUse(part.subShaderIndex, passInShader) : nullptr;
            if (pass != nullptr && part.material != nullptr)
                batch.ApplyShaderPass(state, *part.material, part.shader, *pass, passInShader, node.batchFlags, false, nullptr);
        }
        batch.Add(BatchRendererEntry{static_cast<uint32_t>(entry.nodeIndex), static_cast<uint32_t>(part.subMeshIndex)});
        previous = &item;
        previousFade = fade;
        previousCategory = category;
    }
    // The last batch is still queued here and has to go out before the matrices, depth bias and
    // cull mode are put back.
    batch.Flush(kBreakEndOfList);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    device.SetGlobalDepthBias(0.0f, 0.0f);
    device.SetForceCullMode(-1);
    state.keywords.Disable(kKeywordInstancingOn);
    // The next chunk of the same pass reads its full bias from this built-in. If the list ended on
    // a category 1 caster and this were left out, that chunk would draw everything without normal
    // bias.
    SetBuiltinVector(b.lightShadowBias, fullBias);
}

// Draws one scratch's casters for its pass. Wireframe is switched off meanwhile, since a map drawn
// as lines would cast line shadows, and then put back.
void RenderShadowCasterChunk(ShadowMapJobHeaderScratch& scratch, const ShadowMapJobHeader& h)
{
    GfxDevice& device = GetGfxDevice();
    const bool wire = device.GetWireframe();
    device.SetWireframe(false);
    ++s_Stats.chunks;
    const int count = static_cast<int>(scratch.casters.size());
    if (h.lightType == kLightPoint)
    {
        const int face = std::clamp(scratch.passIndex, 0, 5);
        // Cube faces are culled here, as the pass mask holds cascade bits. Each face tests the
        // chunk's casters against its own frustum.
        const Matrix4x4f viewProjection = h.faceProjections[face] * h.faceViews[face];
        Plane planes[6];
        ExtractProjectionPlanes(viewProjection, planes);
        ChunkBuffer<uint8_t, kVisibilityStackBytes> visibility(static_cast<size_t>(std::max(count, 1)));
        for (int i = 0; i < count; ++i)
        {
            const ShadowCasterEntry& e = scratch.casters[static_cast<size_t>(i)];
            // Only the first four of the six planes are tested. A caster without bounds is not
            // drawn in any face.
            visibility.Get()[i] = e.bounds != nullptr && IntersectAABBPlanes(*e.bounds, planes, 4) ? 1 : 0;
        }
        // With a visibility list the pass index is not looked at, hence the plain 0.
        RenderShadowCasters(0, h.cull, scratch.passState, scratch.casters.data(), count, h.parts.data(), h.nodes,
                            scratch.dynamicBatching, visibility.Get());
    }
    else
        RenderShadowCasters(h.lightType == kLightDirectional ? scratch.passIndex : 0, h.cull, scratch.passState,
                            scratch.casters.data(), count, h.parts.data(), h.nodes, scratch.dynamicBatching, nullptr);
    device.SetWireframe(wire);
}

namespace
{
// Words that decide a map's texels, gathered and hashed together.
struct ShadowContentWriter
{
    dynamic_array<uint32_t> words{kMemTempAlloc};

    void Add(uint32_t w) { words.push_back(w); }
    void Add(int32_t w) { words.push_back(static_cast<uint32_t>(w)); }
    void Add(float f)
    {
        uint32_t w;
        // Copies the bits, so that any change of value gives a new hash. 0.0 and -0.0 count as
        // different, which at worst costs a redraw.
        std::memcpy(&w, &f, sizeof(w));
        words.push_back(w);
    }
    void Add(const void* p)
    {
        // Two words on every platform. A pointer stands for identity only, so changes inside the
        // object must be added separately, as is done with the material's hashes.
        const uint64_t v = reinterpret_cast<uintptr_t>(p);
        words.push_back(static_cast<uint32_t>(v));
        words.push_back(static_cast<uint32_t>(v >> 32));
    }
    void Add(const Vector3f& v) { Add(v.x), Add(v.y), Add(v.z); }
    void Add(const Matrix4x4f& m)
    {
        for (int i = 0; i < 16; ++i)
            Add(m.m_Data[i]);
    }
};

// The mesh a mesh renderer's node draws: its filter's mesh, when that is the
// mesh whose id the node carries.
Mesh* NodeMesh(const RenderNode& node)
{
    // Each step looks the object up by id and may fail. Any failure gives null, which makes the
    // caster untraceable and the map be drawn.
    Object* renderer = Object::IDToPointer(node.rendererInstanceID);
    if (renderer == nullptr || !renderer->Is<Velmo::Component>())
        return nullptr;
    const GameObject* go = static_cast<Velmo::Component*>(renderer)->GetGameObjectPtr();
    Object* object = go != nullptr ? Object::IDToPointer(GetMeshFilterMeshID(*go)) : nullptr;
    Mesh* mesh = object != nullptr && object->Is<Mesh>() ? static_cast<Mesh*>(object) : nullptr;
    // The filter may hold another mesh by now than the one the node was built with; then the node
    // does not describe what the filter's mesh would tell.
    return mesh != nullptr && mesh->GetMeshID() == node.kindValue ? mesh : nullptr;
}

// The mesh renderer's node with its mesh's device data, or false for a
// caster whose drawing may change without a trace in its node (skinned
// meshes, particles, anything not a plain mesh renderer).
bool AddCasterNode(ShadowContentWriter& w, const RenderNode& node)
{
    // Statically batched nodes are refused as well, though their renderer is a plain mesh
    // renderer.
    if (node.GetRendererType() != kRendererMesh || node.IsStaticBatched())
        return false;
    Mesh* mesh = NodeMesh(node);
    // A mesh flagged with changed vertices or indices is refused, so the data version added below
    // is relied on only when no such change is flagged.
    if (mesh == nullptr || (mesh->GetChangeFlags() & (kMeshVerticesChanged | kMeshIndicesChanged)) != 0)
        return false;
    w.Add(node.rendererInstanceID);
    w.Add(node.kindValue);
    w.Add(mesh->GetDeviceDataVersion());
    // Moving, rotating or scaling the caster changes the hash through this matrix.
    w.Add(node.worldMatrix);
    w.Add(node.transformType);
    w.Add(node.rendererFlags);
    w.Add(node.propertySheetHashes[0]);
    w.Add(node.propertySheetHashes[1]);
    w.Add(node.lodFade);
    return true;
}

// Buffers at the shadow-map events run while the map is drawn.
bool HasShadowMapCommandBuffers(const SharedLightData& light)
{
    if (light.m_CommandBuffers == nullptr)
        return false;
    const LightCommandBufferHooks* hooks = GetLightCommandBufferHooks();
    // If the buffers cannot be counted they are taken to matter, which costs a redraw but cannot
    // show an outdated map.
    if (hooks == nullptr || hooks->countAt == nullptr)
        return true;
    const int events[] = {kLightEventBeforeShadowMap, kLightEventAfterShadowMap, kLightEventBeforeShadowMapPass,
                          kLightEventAfterShadowMapPass};
    for (int event : events)
        if (hooks->countAt(*light.m_CommandBuffers, event) > 0)
            return true;
    return false;
}

// What the map of a spot or point light is drawn from, or false when it
// cannot be told (then the map is drawn every time). Light command buffers
// run around the drawing, so a light with any is drawn every time too.
bool ComputeShadowContent(const ShadowMapJobHeader& h, const ShaderPassContext& state, Hash128& out)
{
    const SharedLightData& light = *h.lightData;
    // Directional lights are never reused, as their cascades are fitted to the header's camera.
    if ((h.lightType != kLightSpot && h.lightType != kLightPoint) || HasShadowMapCommandBuffers(light))
        return false;
    ShadowContentWriter w;
    w.Add(light.m_OwnerInstanceID);
    w.Add(h.lightType), w.Add(h.width), w.Add(h.height), w.Add(h.format), w.Add(h.depthMode);
    w.Add(static_cast<int32_t>(h.cube)), w.Add(static_cast<int32_t>(h.reversedZ));
    w.Add(h.shadowType), w.Add(h.range), w.Add(h.bias), w.Add(h.normalBias), w.Add(h.shadowNearPlane);
    w.Add(h.lightPosition), w.Add(h.lightForward);
    if (h.lightType == kLightSpot)
        w.Add(h.spotView), w.Add(h.spotProjection);
    else
        for (int face = 0; face < 6; ++face)
            w.Add(h.faceViews[face]), w.Add(h.faceProjections[face]);
    // The keywords in force can select other shader variants, so the same casters under other
    // keywords count as different content.
    for (uint64_t word : state.keywords.words)
        w.Add(static_cast<uint32_t>(word)), w.Add(static_cast<uint32_t>(word >> 32));
    for (const ShadowCasterEntry& caster : h.casters)
    {
        // One caster that cannot be traced rules out reuse for the whole map. The output hash is
        // written only on success.
        if (caster.nodeIndex < 0 || caster.nodeIndex >= h.nodes.GetNodeCount() ||
            !AddCasterNode(w, h.nodes.GetNode(caster.nodeIndex)))
            return false;
        w.Add(caster.passMask);
        for (int64_t p = caster.partsBegin; p < caster.partsEnd; ++p)
        {
            const ShadowCasterPart& part = h.parts[static_cast<size_t>(p)];
            w.Add(part.subMeshIndex), w.Add(part.subShaderIndex), w.Add(part.shader), w.Add(part.material);
            // A material edited in place keeps its pointer, so its property hash is what shows the
            // edit.
            if (part.material != nullptr)
                w.Add(part.material->properties.GetHash()), w.Add(part.material->shadowCasterHash);
        }
    }
    SpookyHash128(w.words.data(), w.words.size() * sizeof(uint32_t), out);
    return true;
}

// The light's previous map when it is still free and untouched and was
// drawn from the same content.
RenderTexture* TakeBackKeptMap(const SharedLightData& light, const Hash128& content)
{
    const auto kept = s_KeptMaps.find(light.m_OwnerInstanceID);
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    // No entry, no pool or other content all mean a fresh map. The id and serial together let the
    // pool tell whether the texture is still in the state of that hand-out.
    if (kept == s_KeptMaps.end() || pool == nullptr || !(kept->second.content == content))
        return nullptr;
    return pool->Reacquire(kept->second.textureID, kept->second.serial);
}

void KeepMap(const SharedLightData& light, const Hash128& content, RenderTexture& map)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    // Creates the light's entry or overwrites it, so the previous map can no longer be matched.
    KeptShadowMap& kept = s_KeptMaps[light.m_OwnerInstanceID];
    kept.content = content;
    kept.textureID = map.GetInstanceID();
    kept.serial = pool != nullptr ? pool->GetHandOutSerial(&map) : 0;
}

void ApplyShadowMapFilter(const ShadowMapJobHeader& h, RenderTexture& map, const GraphicsCaps& caps)
{
    const TierGraphicsSettings* tier = GetActiveTierSettings();
    // Bilinear filtering is used only for the native shadow format, whose sampler can blend
    // comparison results. In the other formats it would average the depths themselves, giving
    // values that belong to no surface.
    const bool filtered = h.format == kRTFormatShadowMap &&
                          (FilteredShadowLookups(caps) || (tier && tier->useCascadedShadowMaps) ||
                           h.lightData->m_Shadows.m_Type == 2);
    map.SetFilterMode(filtered ? kTexFilterBilinear : kTexFilterNearest);
    map.ApplySettings();
}
} // namespace

// Returns the light's map, new or taken back, and does not release it. Null means no device, no
// texture or a failed creation; these exits come before any cull or stereo state is changed. The
// header must stay alive throughout.
RenderTexture* RenderShadowMap(ShadowMapJobHeader& h, ShaderPassContext& state, uint32_t renderTargetFlags)
{
    if (!HasGfxDevice())
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = *GetGraphicsCaps();
    const int depthMode = DeviceAllowsShadowDepthMode(device.GetRenderer()) ? h.depthMode : 1;
    // The job fills the header (the light type among it): wait first.
    h.WaitForJob();
    Hash128 content;
    // The hash contains the header's depth mode, so a map made with a substituted mode is neither
    // looked up nor kept.
    const bool reusable = depthMode == h.depthMode && ComputeShadowContent(h, state, content);
    if (reusable)
    {
        if (RenderTexture* kept = TakeBackKeptMap(*h.lightData, content))
        {
            // The tier settings that decide the filter are not part of the content hash, so the
            // filter is set again on a reused map.
            ApplyShadowMapFilter(h, *kept, caps);
            SetLightPositionBuiltins(h);
            ++s_Stats.reused;
            // Recorded again because the serial must be that of the present hand-out, not of the
            // one in which the map was drawn.
            KeepMap(*h.lightData, content, *kept);
            return kept;
        }
    }
    char markerDetail[48] = "";
    if (GfxPassMarkersEnabled())
        snprintf(markerDetail, sizeof(markerDetail), "%s %dx%d",
                 h.lightType == kLightDirectional ? "directional" : (h.lightType == kLightPoint ? "point" : "spot"), h.width,
                 h.height);
    GfxPassMarker marker("Shadow map", markerDetail);
    RenderTexture* map = GetTemporaryRenderTexture(GetTemporaryRenderTexturePool(), h.width, h.height, depthMode, h.format,
                                                   h.cube ? static_cast<uint32_t>(kTempRTCube) : 0u, 1, 1, 0);
    if (map == nullptr)
        return nullptr;
    map->SetName("Shadowmap");
    ApplyShadowMapFilter(h, *map, caps);
    if (!map->IsCreated() && !map->Create())
    {
        // A texture that could not be created goes back to the pool, since the caller gets null
        // and could not release it.
        ReleaseTemporaryRenderTexture(GetTemporaryRenderTexturePool(), map);
        return nullptr;
    }
    ++s_Stats.maps;
    const int wholeMask = WholeMapMask(h.lightType);
    SetLightPositionBuiltins(h);

    const int passes = h.lightType == kLightDirectional ? h.cascadeRecords : (h.lightType == kLightPoint ? 6 : 1);
    const BuildSettings* build = GetBuildSettingsPtr();
    const bool dynamicBatching = build != nullptr && build->enableDynamicBatching;
    const size_t casterCount = h.casters.size();
    // 1 + C / 128 is never less than ceil(C / 128), the most chunks CreateScratches makes per
    // pass, so the array cannot overflow. 300 casters give 3, and 128 give 2 where 1 is enough.
    const int perPassEstimate = casterCount == 0 ? 0 : 1 + static_cast<int>(casterCount / kMinCastersPerChunk);
    const int estimate = std::max(1, passes * perPassEstimate);
    ShadowMapJobHeaderScratch* stackScratches[kScratchStackCount];
    ShadowMapJobHeaderScratch** scratches = stackScratches;
    if (estimate > kScratchStackCount)
        scratches = static_cast<ShadowMapJobHeaderScratch**>(
            VELMO_MALLOC(kMemTempAlloc, sizeof(ShadowMapJobHeaderScratch*) * static_cast<size_t>(estimate)));
    int perPass = 0;
    const int scratchCount = CreateScratches(h, passes, dynamicBatching, scratches, perPass);

    const int stereoMode = device.GetSinglePassStereoMode();
    if (stereoMode != 0)
    {
        // The map is one view, so single-pass stereo is off on the device and in the keywords
        // together while it is drawn.
        device.SetSinglePassStereo(0);
        DisableStereoKeyword(state.keywords, stereoMode);
    }
    const bool invertCulling = device.GetInvertCulling();
    // Point lights draw their cube faces with inverted culling, the other types without; the
    // former setting is put back after the passes.
    device.SetInvertCulling(h.lightType == kLightPoint);
    const uint32_t flags = renderTargetFlags | 4u | 8u;
    switch (h.lightType)
    {
    case kLightDirectional: DrawDirectionalPasses(h, *map, state, flags, scratches, perPass); break;
    case kLightPoint: DrawPointPasses(h, *map, state, flags, scratches, perPass, scratchCount); break;
    default: DrawSpotPass(h, *map, state, flags, scratches, scratchCount); break;
    }
    device.SetInvertCulling(invertCulling);
    if (stereoMode != 0)
    {
        device.SetSinglePassStereo(stereoMode);
        EnableStereoKeyword(state.keywords, stereoMode);
    }
    // Fires after culling and stereo are restored, so these buffers run with the state the caller
    // had.
    ExecuteLightCommandBuffers(*h.lightData, kLightEventAfterShadowMap, wholeMask, state);
    // Only the first scratchCount slots were filled; the rest of the array is uninitialised.
    for (int i = 0; i < scratchCount; ++i)
        scratches[i]->Release();
    if (scratches != stackScratches)
        VELMO_FREE(kMemTempAlloc, scratches);
    // When the map just drawn cannot be described, the old record goes, so that an entry refers to
    // nothing but the light's latest map.
    if (reusable)
        KeepMap(*h.lightData, content, *map);
    else
        s_KeptMaps.erase(h.lightData->m_OwnerInstanceID);
    return map;
}
