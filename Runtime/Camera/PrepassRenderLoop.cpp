/*
 * Draws opaque objects in three steps: a base pass that writes normals and stencil marks, a
 * lighting pass that gathers the lights in a screen buffer, and a final pass that draws the
 * objects again and reads that buffer. Control enters at DoPrepassRenderLoop, which fills one
 * PrepassLoop and hands it from step to step, so they share its sorted order, depth surface and
 * light layer table. The order is fixed: lighting reads the normals and works on the base pass's
 * depth and stencil, and the final pass reads the result. Objects without a usable sub shader go
 * to the caller's forward list.
 */
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/PrepassRenderLoop.h"

#include <algorithm>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/DeferredRenderLoop.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightKeywords.h"
#include "Runtime/Camera/LightingBuiltins.h"
#include "Runtime/Camera/LightingSnapshot.h"
#include "Runtime/Camera/ObjectLightList.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ShadowMaps.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SharedMaterialData.h"

namespace
{
const int kPathPrepass = 3;
const int kPassTypePrepassBase = 6;
const int kPassTypePrepassFinal = 7;
// Tested against a node's rendererFlags; together with the shadow range it decides whether the
// object's bounds count as a shadow receiver.
const uint32_t kReceiveShadowsBit = 1u << 8;

// Static because the PrepassLoop lives for one call, while this ID is handed to LoadLoopMaterial
// on every lighting pass.
int32_t s_LightingMaterialID = 0;

// Joins the per-object trackers to a BatchRenderer that draws at once. The draw loops clear
// flushed before the trackers run for an object and read it afterwards, to learn whether a value
// changed under a pass that is already applied.
class DirectBatchTarget : public PerObjectBatchTarget
{
public:
    explicit DirectBatchTarget(BatchRenderer& batch) : m_Batch(batch) {}
    void FlushPending() override
    {
        // Queued draws must go out before the tracker writes its new value, or they would be drawn
        // with the next object's lighting.
        m_Batch.Flush(kBreakLightmaps);
        flushed = true;
    }
    // Null tells the trackers that no draws are recorded, so their values go to the device alone.
    ShaderPropertySheet* GetPerObjectSheet() override { return nullptr; }
    bool IsDirectMode() const override { return m_Batch.IsLODFadeDirect(); }

    // A per-object value changed since it was cleared: the pass is applied
    // again, which hands the new values to the program.
    bool flushed = false;

private:
    BatchRenderer& m_Batch;
};

// The state of one run, built on the stack by DoPrepassRenderLoop. The pointers are borrowed, so
// the context, the object list and the depth surface must outlive the run.
struct PrepassLoop
{
    RenderLoopContext* context = nullptr;
    // Taken once before the passes, so the base and final passes choose probe modes and lightmaps
    // from the same settings.
    LightingSnapshot snapshot;
    LightmapSnapshotHold lightmaps;
    dynamic_array<RenderObjectData>* objects = nullptr;
    // Indices into objects in draw order. Sorting these leaves the caller's list untouched, and
    // the passes all walk the same sequence.
    dynamic_array<int32_t> order{kMemTempJobAlloc};
    LightLayerTable layers;
    // Stays 0 when there is neither shadow culling data nor a quality level to read it from.
    float shadowDistance = 0.0f;
    CameraTargetSurfaces target;
    RenderSurfaceBase* depth = nullptr;
    bool hdr = false;
};

// An index already chosen for the object wins; otherwise the shader's own choice for the prepass
// path is used. The result is -1 without a shader and is not range-checked here, so callers pair
// it with SubShaderAt.
int PrepassSubShader(const RenderObjectData& o)
{
    if (o.subShaderIndex >= 0)
        return o.subShaderIndex;
    ShaderLabShader* runtime = o.shader ? o.shader->GetShaderLabShader() : nullptr;
    return runtime ? runtime->m_PathSubShader[kPathPrepass] : -1;
}

// Gives null for a missing shader and for an index outside the list, -1 included, so the result of
// PrepassSubShader can be passed straight in.
SubShader* SubShaderAt(const RenderObjectData& o, int index)
{
    ShaderLabShader* runtime = o.shader ? o.shader->GetShaderLabShader() : nullptr;
    if (runtime == nullptr || index < 0 || index >= static_cast<int>(runtime->m_SubShaders.size()))
        return nullptr;
    return runtime->m_SubShaders[static_cast<size_t>(index)];
}

// Null when the object's material slot lies past the node's material count. The passes skip such
// an object because there is nothing to apply.
const SharedMaterialData* MaterialAt(const RenderNodeQueue& queue, const RenderObjectData& o)
{
    const RenderNode& node = queue.GetNode(static_cast<int>(o.nodeIndex));
    return o.materialIndex < node.materialCount ? node.materials[o.materialIndex].sharedMaterial : nullptr;
}

// A material lists its disabled passes as light mode tags, so the pass type is first turned into
// its tag and then searched for.
bool PassDisabled(const SharedMaterialData& material, int passType)
{
    for (int32_t tag : material.disabledPasses)
        if (tag == g_ShaderLightModeTags[passType])
            return true;
    return false;
}

// Packs what must match for two objects to share an applied pass: the sub shader in bits 0 to 14,
// the flip bit of the transform in bit 15 and the sign of the LOD fade in bits 16 and 17. Sub
// shader 2 with the flip bit and a fade of -0.5 gives 0x38002; with a fade of 0.5 it gives
// 0x18002. The fade's amount is not in the key, as the LOD tracker watches that.
uint32_t StateKey(const RenderObjectData& o, int sub, const RenderNode& node)
{
    return (static_cast<uint32_t>(sub) & 0x7FFFu) | ((node.transformType & 4u) ? 1u << 15 : 0u) |
           (node.lodFade > 0.0f ? 0x10000u : 0u) | (node.lodFade < 0.0f ? 0x30000u : 0u);
}

// The baked index fills the low half and the realtime index the high half: baked 2 with no
// realtime lightmap gives 0xFFFF0002. The cast comes before the shift so that a high index does
// not run into a sign bit.
uint32_t LightmapWord(const RenderNode& node)
{
    return static_cast<uint32_t>(node.lightmapIndex) | static_cast<uint32_t>(node.realtimeLightmapIndex) << 16;
}

void SetLODKeywordsFromKey(ShaderPassContext& context, uint32_t key)
{
    // A negative fade sets both bits, including the one that a positive fade sets, so the two bits
    // are compared together. Testing 0x10000 alone would take a percentage fade for a cross-fade.
    const uint32_t bits = key & 0x30000u;
    SetLODFadeKeywords(context, bits == 0x30000u ? -1 : (bits == 0x10000u ? 1 : 0));
}

// Two opposite corners are enough, since the bounds are kept per axis as a minimum and a maximum.
void Grow(MinMaxAABB& bounds, const AABB& box)
{
    bounds.Encapsulate(box.GetMin());
    bounds.Encapsulate(box.GetMax());
}

// Previous pass state of the batch walk.
struct PassState
{
    const SharedMaterialData* material = nullptr;
    const ShaderPass* pass = nullptr;
    // StateKey sets no bit above 17, so this start value equals no real key and the first object
    // always applies its pass. The lightmap word could not serve for that, as an object without
    // lightmaps also yields 0xFFFFFFFF.
    uint32_t key = 0xFFFFFFFFu;
    uint32_t lightmaps = 0xFFFFFFFFu;
    // The final pass leaves this at -1 in both states it compares, so there the stencil never
    // splits a batch.
    int stencil = -1;

    // Materials and passes are compared by address, so two materials with equal contents still
    // count as different.
    bool Same(const PassState& o) const
    {
        return material == o.material && pass == o.pass && key == o.key && lightmaps == o.lightmaps && stencil == o.stencil;
    }
};

// Returns the normals texture, or null when it cannot be made; that happens before any object is
// looked at, so forwardOut is then unchanged. Objects that lack a sub shader are appended to
// forwardOut, and receiverBounds grows over the shadow receivers of both kinds.
RenderTexture* PrepassRenderBasePass(PrepassLoop& loop, dynamic_array<RenderObjectData>& forwardOut, bool& forwardReceivers,
                                     MinMaxAABB& receiverBounds, ShaderPassContext& passContext)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *loop.context->camera;
    const RenderNodeQueue& queue = *loop.context->nodeQueue;
    device.SetNegativeScaleBackface(false);
    GfxStencilState s = {};
    s.stencilEnable = 1;
    s.readMask = 0xFF;
    // 0xCF leaves out bits 4 and 5, so those two bits keep their value in the buffer whatever
    // reference a pass declares.
    s.writeMask = 0xCF;
    s.stencilFuncFront = s.stencilFuncBack = 8;
    s.stencilPassOpFront = s.stencilPassOpBack = 2;
    const DeviceStencilState* stencil = device.CreateStencilState(s);

    CameraStackState* stack = GetCurrentCameraStackState();
    RenderTexture* normals = stack ? stack->GetTemporaryBuiltinTexture(kBuiltinTexNormalsSpec, loop.target.width, loop.target.height,
                                                                       kDepthFormatNone, 0, 0, 1, 1)
                                   : nullptr;
    if (normals == nullptr)
        return nullptr;
    normals->SetName("Deferred NormalsSpec");
    normals->SetFilterMode(kTexFilterNearest);
    if (!normals->IsCreated() && !normals->Create())
        return nullptr;
    RenderSurfaceBase* color = normals->GetColorSurface();
    // The normals go to their own texture, but depth and stencil go to the camera's surface. The
    // lighting pass binds that same surface again and finds the marks there.
    DeferredRenderLoop::BindTargets(1, &color, loop.depth, loop.target.texture);
    const float zero[4] = {0, 0, 0, 0};
    // The normals must start from zero in any case. A camera that clears nothing keeps the depth
    // and stencil it already has, so just the colour is cleared for it.
    device.Clear(camera.GetClearFlags() == kCameraClearNothing ? kGfxClearColor : kGfxClearAll, zero, 1.0f, 0);
    SetCameraViewportOnly(camera);
    device.SetViewMatrix(loop.context->viewMatrix);
    ExecuteCameraEvent(camera, kCameraEventBeforeGBuffer, passContext, loop.context->nodeQueue);

    BatchRenderer batch(nullptr, queue, false, true);
    DirectBatchTarget target(batch);
    LODFadeTracker lodFade;
    lodFade.Begin(&target);
    ReflectionProbeTracker reflections;
    reflections.Begin(&target, ReflectionProbeData());
    PassState last;
    for (int32_t index : loop.order)
    {
        RenderObjectData& o = (*loop.objects)[static_cast<size_t>(index)];
        const RenderNode& node = queue.GetNode(static_cast<int>(o.nodeIndex));
        // Both conditions are needed: an object beyond the shadow distance would stretch the
        // receiver bounds without showing any shadow.
        const bool receiver = !DeferredRenderLoop::IsOutOfShadowRange(*loop.context, loop.shadowDistance, o, node) &&
                              (node.rendererFlags & kReceiveShadowsBit) != 0;
        const int sub = PrepassSubShader(o);
        SubShader* subShader = SubShaderAt(o, sub);
        const SharedMaterialData* material = MaterialAt(queue, o);
        if (sub < 0 || subShader == nullptr)
        {
            if (receiver)
            {
                // An object left to the forward loop can still receive shadows, so it counts in
                // the bounds too, and forwardReceivers passes that fact on to the light drawing.
                Grow(receiverBounds, node.worldBounds);
                forwardReceivers = true;
            }
            RenderObjectData copy = o;
            // The stored index may be one that SubShaderAt refused. Setting -1 on the copy drops
            // that choice and leaves the entry in the opaque list as it was.
            copy.subShaderIndex = -1;
            forwardOut.push_back(copy);
            continue;
        }
        if (receiver)
            Grow(receiverBounds, node.worldBounds);
        if (material == nullptr)
            continue;
        // Cleared once for each object, not for each pass. If a tracker flushes, every matching
        // pass of this object is applied again, since each needs the new values.
        target.flushed = false;
        lodFade.Set(node.lodFade, passContext);
        reflections.Set(NodeReflectionData(node));
        const int probeMode = GetObjectProbeMode(loop.snapshot, node, loop.snapshot.realtimeGIOn);
        // True for an object with no baked lightmap, as both 0xFFFE and 0xFFFF are special
        // indices, whose probe mode is below 2. Instancing is kept for these objects alone.
        const bool dynamicObject = node.lightmapIndex >= 0xFFFE && probeMode < 2;
        int32_t nodeFlags = node.batchFlags;
        if (!dynamicObject)
            nodeFlags &= ~kRenderNodeInstancing;
        // Bit 7 marks every object of this pass and bit 6 is added for dynamic ones. A light layer
        // adds its own bit: a dynamic object whose layer has bit 2 gets 0xC4. A negative entry in
        // the table means the layer has no bit.
        int stencilRef = dynamicObject ? 0xC0 : 0x80;
        const int layerBit = loop.layers.bits[node.layer & 31];
        if (layerBit >= 0)
            stencilRef |= 1 << layerBit;
        PassState state;
        state.material = material;
        state.key = StateKey(o, sub, node);
        state.lightmaps = LightmapWord(node);
        state.stencil = stencilRef;
        for (size_t p = 0; p < subShader->m_Passes.size(); ++p)
        {
            ShaderPass* pass = subShader->m_Passes[p];
            if (pass->GetLightMode() != kPassTypePrepassBase || PassDisabled(*material, kPassTypePrepassBase))
                continue;
            state.pass = pass;
            // The state can match while a tracked value differs. Fades of 0.3 and 0.5 give the
            // same key, and then the tracker's flush is what forces the pass to be applied again.
            if (!state.Same(last) || target.flushed || batch.BreaksBatch(node, nodeFlags) != 0)
            {
                // The draws already queued belong to the pass applied before, so they must leave
                // before the keywords, flip sign and stencil change.
                batch.Flush(kBreakMaterial);
                last = state;
                SetLODKeywordsFromKey(passContext, state.key);
                BatchRenderer::SetFlipSign(device, (state.key & (1u << 15)) != 0);
                if (batch.ApplyShaderPass(passContext, *material, o.shader, *pass, static_cast<int>(p), nodeFlags, false, nullptr) < 0)
                {
                    // last already names the pass that failed. Without this reset the next object
                    // with the same state would match it and be queued with no pass applied.
                    last = PassState();
                    continue;
                }
                // The pass could not set its own stencil state: it left the
                // reference it declares in the device, which joins ours.
                device.SetStencilState(stencil, stencilRef | device.GetDefaultStencilRef());
            }
            // This queues the draw; it reaches the device at a later flush, which is why the loop
            // ends with one.
            batch.Add(BatchRendererEntry{o.nodeIndex, o.subMesh});
            ++GetPrepassStats().baseDraws;
        }
    }
    batch.Flush(kBreakEndOfList);
    // The keyword set is shared with the code that runs next, and the last applied pass may have
    // left instancing on.
    passContext.keywords.Disable(kKeywordInstancingOn);
    // The passes drawn until the lighting may not set a stencil state of
    // their own: none of them writes the base pass's marks.
    device.SetStencilState(DeferredRenderLoop::MakeDisabledStencilState(device), 0);
    ExecuteCameraEvent(camera, kCameraEventAfterGBuffer, passContext, loop.context->nodeQueue);
    return normals;
}

// OpenGL ES 2.0 cannot sample the camera's depth buffer: the base passes
// draw the objects' depth once more into a depth texture of their own.
RenderTexture* RenderBasePassDepth(PrepassLoop& loop, ShaderPassContext& passContext)
{
    GfxDevice& device = GetGfxDevice();
    const RenderNodeQueue& queue = *loop.context->nodeQueue;
    CameraStackState* stack = GetCurrentCameraStackState();
    RenderTexture* texture = stack ? stack->GetTemporaryBuiltinTexture(kBuiltinTexBasePassDepth, loop.target.width, loop.target.height,
                                                                        kDepthFormat24, kRTFormatDepth, 0, 1, 1)
                                   : nullptr;
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Deferred BasePassDepth");
    texture->SetFilterMode(kTexFilterNearest);
    if (!texture->IsCreated() && !texture->Create())
        return nullptr;
    RenderSurfaceBase* color = texture->GetColorSurface();
    // This replaces the camera's surfaces as the bound target, so the caller has to bind them
    // again before it goes on.
    DeferredRenderLoop::BindTargets(1, &color, texture->GetDepthSurface(), texture);
    const float zero[4] = {0, 0, 0, 0};
    device.Clear(kGfxClearAll, zero, 1.0f, 0);
    device.SetViewMatrix(loop.context->viewMatrix);
    BatchRenderer batch(nullptr, queue, false, true);
    for (int32_t index : loop.order)
    {
        const RenderObjectData& o = (*loop.objects)[static_cast<size_t>(index)];
        const int sub = PrepassSubShader(o);
        SubShader* subShader = SubShaderAt(o, sub);
        const SharedMaterialData* material = MaterialAt(queue, o);
        if (sub < 0 || subShader == nullptr || material == nullptr)
            continue;
        const RenderNode& node = queue.GetNode(static_cast<int>(o.nodeIndex));
        // There is no tracker or state comparison in this walk. Each draw goes out singly, so
        // keywords and flip sign are set anew for each object.
        SetLODFadeKeywords(passContext, node.lodFade > 0.0f ? 1 : (node.lodFade < 0.0f ? -1 : 0));
        BatchRenderer::SetFlipSign(device, (node.transformType & 4u) != 0);
        for (size_t p = 0; p < subShader->m_Passes.size(); ++p)
        {
            ShaderPass* pass = subShader->m_Passes[p];
            if (pass->GetLightMode() != kPassTypePrepassBase)
                continue;
            batch.RenderSingle(passContext, *material, o.shader, *pass, static_cast<int>(p), nullptr, o.nodeIndex, o.subMesh, false);
            ++GetPrepassStats().baseDepthDraws;
        }
    }
    return texture;
}

// The light buffer is made by the first light drawn: "Light Buffer" with
// the camera target's depth and stencil, cleared to no light.
struct LightBufferBinding
{
    PrepassLoop* loop;
    // Null until a light has been bound successfully; FinishLighting and the caller use that to
    // tell whether there is real light to read.
    RenderTexture* buffer;
    Vector4f fade;
};

// An HDR buffer starts at black and the other kind at white, because the two encode light
// differently. The built-in textures that the final pass falls back on follow the same rule.
void ClearToNoLight(bool hdr)
{
    const float white[4] = {1, 1, 1, 1};
    const float black[4] = {0, 0, 0, 0};
    GetGfxDevice().Clear(kGfxClearColor, hdr ? black : white, 1.0f, 0);
}

// Called back through RenderLights with a LightBufferBinding. The first successful call creates
// and clears the buffer; later ones bind it again and keep the light gathered so far. On failure
// it returns false and leaves the buffer null, so another call tries again.
bool BindLightBuffer(void* user)
{
    LightBufferBinding& b = *static_cast<LightBufferBinding*>(user);
    PrepassLoop& loop = *b.loop;
    // Read before the buffer is stored, because the clear further down has to wait until the new
    // surface is bound.
    const bool first = b.buffer == nullptr;
    if (first)
    {
        CameraStackState* stack = GetCurrentCameraStackState();
        const GraphicsCaps* caps = GetGraphicsCaps();
        // Without HDR the format is 0. With HDR, format 2 is taken if the device reports support
        // for it, and otherwise the default HDR format.
        const int format = !loop.hdr ? 0 : (caps && caps->supportsRenderTextureFormat[2] ? 2 : kRTFormatDefaultHDR);
        RenderTexture* buffer =
            stack ? stack->GetTemporaryBuiltinTexture(kBuiltinTexLightBuffer, loop.target.width, loop.target.height, kDepthFormatNone,
                                                      format, 0, 1, 1)
                  : nullptr;
        if (buffer == nullptr)
            return false;
        buffer->SetName("Light Buffer");
        buffer->SetFilterMode(kTexFilterNearest);
        if (!buffer->IsCreated() && !buffer->Create())
            return false;
        // Stored after Create has succeeded, so a texture that could not be created is never taken
        // for a light buffer.
        b.buffer = buffer;
    }
    RenderSurfaceBase* color = b.buffer->GetColorSurface();
    // Single-pass stereo into texture arrays (modes 2 and 3) binds both
    // eyes' slices; a mono camera the first.
    const int stereoMode = GetGfxDevice().GetSinglePassStereoMode();
    DeferredRenderLoop::BindTargets(1, &color, loop.depth, loop.target.texture, stereoMode == 2 || stereoMode == 3 ? -1 : 0);
    if (first)
    {
        ClearToNoLight(loop.hdr);
        GetPrepassStats().lightBuffer = true;
    }
    return true;
}

// After the last light: the lightmap fade for the objects drawn next, and
// when no light made a light buffer, a small stand-in that reads as no
// light.
void FinishLighting(void* user)
{
    LightBufferBinding& b = *static_cast<LightBufferBinding*>(user);
    // x and y carry the shadow fade computed for the camera, while z and w are set to 1 for the
    // final pass. This happens even if no light was drawn, so it comes before the early return.
    SetBuiltinVector(GetLightingBuiltins().lightmapFade, Vector4f(b.fade.x, b.fade.y, 1, 1));
    if (b.buffer != nullptr)
        return;
    CameraStackState* stack = GetCurrentCameraStackState();
    RenderTexture* fake = stack ? stack->GetTemporaryBuiltinTexture(kBuiltinTexLightBuffer, 16, 16, kDepthFormatNone, 0, 0, 1, 1) : nullptr;
    if (fake == nullptr)
        return;
    fake->SetName("Fake Light Buffer");
    if (!RenderTexture::SetActive(fake))
        return;
    ClearToNoLight(b.loop->hdr);
    GetPrepassStats().fakeLightBuffer = true;
    b.buffer = fake;
}

RenderTexture* PrepassRenderLighting(PrepassLoop& loop, DeferredLightList& lights, RenderTexture* depthTexture, RenderTexture* normals,
                                     const Vector4f& fade, bool forwardReceivers, ShaderPassContext& passContext)
{
    Material* material = DeferredRenderLoop::LoadLoopMaterial(kBuiltinShaderLegacyDeferred, 2, s_LightingMaterialID);
    if (material == nullptr)
    {
        GetPrepassStats().noMaterial = true;
        return nullptr;
    }
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps && caps->hasDepthTextures && depthTexture != nullptr)
    {
        DeferredRenderLoop::SetGlobalTexture(passContext, "_CameraDepthTexture", depthTexture);
        DeferredRenderLoop::SetGlobalTexture(passContext, "_LastCameraDepthTexture", depthTexture);
    }
    DeferredRenderLoop::SetGlobalTexture(passContext, "_CameraNormalsTexture", normals);
    DeferredRenderLoop::SetGlobalTexture(passContext, "_LastCameraNormalsTexture", normals);

    // Lives on this stack frame and is reached by the callbacks through setup.user, so it must
    // stay in place until RenderLights has returned. The buffer they chose is read from it
    // afterwards.
    LightBufferBinding binding{&loop, nullptr, fade};
    DeferredLightDrawSetup setup;
    setup.camera = loop.context->camera;
    setup.context = loop.context;
    setup.material = material;
    setup.pass = loop.hdr ? 1 : 0;
    setup.hdr = loop.hdr;
    setup.setBlend = false; // each pass blends as its buffer encodes light
    setup.layers = &loop.layers;
    setup.forwardReceivers = forwardReceivers;
    setup.fade = fade;
    setup.bindTarget = &BindLightBuffer;
    setup.afterLights = &FinishLighting;
    setup.user = &binding;
    DeferredRenderLoop::RenderLights(setup, lights, loop.depth);
    return binding.buffer;
}

// Draws the prepass objects a second time into the camera's target, now with ambient light,
// lightmaps and the gathered light. A null lightBuffer is allowed and reads as no light.
void PrepassRenderFinalPass(PrepassLoop& loop, RenderTexture* lightBuffer, ShaderPassContext& passContext)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *loop.context->camera;
    const RenderNodeQueue& queue = *loop.context->nodeQueue;
    device.SetNegativeScaleBackface(false);
    // Lighting leaves its own buffer bound, so the camera's colour target has to come back before
    // anything is drawn here.
    BindCameraTarget(loop.target, loop.depth);
    camera.ClearTarget(false);
    SetCameraViewportOnly(camera);
    device.SetViewMatrix(loop.context->viewMatrix);
    Texture* light = lightBuffer;
    if (light == nullptr)
        light = loop.hdr ? GetBuiltinBlackTexture() : GetBuiltinWhiteTexture();
    DeferredRenderLoop::SetGlobalTexture(passContext, "_LightBuffer", light);
    ExecuteCameraEvent(camera, kCameraEventBeforeFinalPass, passContext, loop.context->nodeQueue);
    SetLightmapDecodeValues(loop.snapshot.lightmapDecode, loop.snapshot.realtimeLightmapDecode, passContext);

    BatchRenderer batch(nullptr, queue, false, true);
    DirectBatchTarget target(batch);
    AmbientSHTracker ambient;
    ambient.Begin(&target, passContext);
    LODFadeTracker lodFade;
    lodFade.Begin(&target);
    LightmapSTCache lightmapST;
    lightmapST.Begin(&target);
    ProxyVolumeTracker volumes;
    volumes.Begin(&target);
    PassState last;
    for (int32_t index : loop.order)
    {
        const RenderObjectData& o = (*loop.objects)[static_cast<size_t>(index)];
        const int sub = PrepassSubShader(o);
        SubShader* subShader = SubShaderAt(o, sub);
        const SharedMaterialData* material = MaterialAt(queue, o);
        if (sub < 0 || subShader == nullptr || material == nullptr)
            continue;
        const RenderNode& node = queue.GetNode(static_cast<int>(o.nodeIndex));
        target.flushed = false;
        // The trackers must all run before the pass loop, since any of them can flush and set
        // target.flushed for this object.
        SetObjectLightmapScaleOffsets(lightmapST, node);
        lodFade.Set(node.lodFade, passContext);
        const int probeMode = GetObjectProbeMode(loop.snapshot, node, loop.snapshot.realtimeGIOn);
        SetObjectSH(ambient, passContext, loop.snapshot, node, probeMode);
        SetObjectProxyVolume(volumes, node, probeMode);
        int32_t nodeFlags = node.batchFlags;
        // Objects with probe mode 2 or above lose instancing here, even though the base pass may
        // have treated their neighbours as one batch.
        if (probeMode >= 2)
            nodeFlags &= ~kRenderNodeInstancing;
        PassState state;
        state.material = material;
        state.key = StateKey(o, sub, node);
        state.lightmaps = LightmapWord(node);
        for (size_t p = 0; p < subShader->m_Passes.size(); ++p)
        {
            ShaderPass* pass = subShader->m_Passes[p];
            if (pass->GetLightMode() != kPassTypePrepassFinal || PassDisabled(*material, kPassTypePrepassFinal))
                continue;
            state.pass = pass;
            if (!state.Same(last) || target.flushed || batch.BreaksBatch(node, nodeFlags) != 0)
            {
                batch.Flush(kBreakMaterial);
                last = state;
                SetLODKeywordsFromKey(passContext, state.key);
                BatchRenderer::SetFlipSign(device, (state.key & (1u << 15)) != 0);
                // Bound just when a new batch starts. That is enough because the lightmap word is
                // part of the state, so objects with other indices cannot join the batch.
                SetupLightmapState(loop.snapshot.lightmaps, node.lightmapIndex, node.realtimeLightmapIndex, passContext);
                if (batch.ApplyShaderPass(passContext, *material, o.shader, *pass, static_cast<int>(p), nodeFlags, false, nullptr) < 0)
                {
                    // Forgets the failed pass, for the same reason as in the base pass: a later
                    // object must not match a state that was never applied.
                    last = PassState();
                    continue;
                }
            }
            batch.Add(BatchRendererEntry{o.nodeIndex, o.subMesh});
            ++GetPrepassStats().finalDraws;
        }
    }
    batch.Flush(kBreakEndOfList);
    passContext.keywords.Disable(kKeywordInstancingOn);
    ExecuteCameraEvent(camera, kCameraEventAfterFinalPass, passContext, loop.context->nodeQueue);
}
}

// One shared record, returned by reference. The loop just adds to the counts and sets flags to
// true, so the values build up from call to call unless the caller resets them.
PrepassStats& GetPrepassStats()
{
    static PrepassStats s_Stats;
    return s_Stats;
}

// Runs the whole prepass path for one camera. On return forwardOut holds what the forward loop
// still has to draw, and depthMade tells whether depthOut is a real depth texture or merely the
// normals texture. The keywords, the stencil flag and the current camera are put back before it
// returns.
void DoPrepassRenderLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& opaque,
                         dynamic_array<RenderObjectData>& forwardOut, CullingResults& results, RenderTexture*& depthOut,
                         RenderTexture*& depthNormalsOut, bool& depthMade)
{
    // Set before the early return, so that a call that draws nothing still leaves defined results.
    depthOut = depthNormalsOut = nullptr;
    depthMade = false;
    ShaderPassContext* global = GetGlobalPassContextPtr();
    if (!HasGfxDevice() || context.camera == nullptr || context.nodeQueue == nullptr || global == nullptr)
        return;
    ShaderPassContext& passContext = *global;
    const ShaderKeywordSet savedKeywords = passContext.keywords;
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *context.camera;
    CameraStackState localStack;
    // Outside the camera walks the loop has a stack state of its own; the
    // registry's current camera is restored afterwards.
    const bool ownStack = GetCurrentCameraStackState() == nullptr;
    const int32_t savedCamera = GetCameraRegistry().GetCurrentCameraID();
    if (ownStack)
        GetCameraRegistry().SetCurrentCamera(&camera, &localStack);

    PrepassLoop loop;
    loop.context = &context;
    loop.objects = &opaque;
    DeferredRenderLoop::CaptureLightingSettings(loop.snapshot, loop.lightmaps);
    loop.order.resize_uninitialized(opaque.size());
    for (size_t i = 0; i < loop.order.size(); ++i)
        loop.order[i] = static_cast<int32_t>(i);
    // The sort context keeps a raw pointer into opaque, so the list must not be resized while the
    // sort runs.
    DeferredRenderLoop::SortContext sort{opaque.data(), context.nodeQueue, DeferredRenderLoop::DistanceSortWanted(camera)};
    RenderObjectSort(loop.order.data(), static_cast<int>(loop.order.size()),
                     [&sort](int32_t a, int32_t b) { return DeferredRenderLoop::ObjectLess(sort, a, b); });

    // An empty list for the reference below to bind to when culling produced no light output, so
    // later code need not test for null.
    static const ActiveLights kNoLights;
    CullingLightOutput* lightOutput = const_cast<CullingLightOutput*>(FindCullingLightOutput(results));
    // The active lights and shadow data are read right after this, so the jobs that fill them have
    // to be finished.
    if (lightOutput != nullptr)
        lightOutput->WaitForJobs();
    const ActiveLights& lights = lightOutput ? lightOutput->activeLights : kNoLights;
    Vector4f fade(0, 0, 0, 0);
    if (lightOutput != nullptr && lightOutput->hasShadowCullData)
    {
        Vector4f center;
        float distance = 0.0f, radius = 0.0f;
        GetShadowFadeCenterAndType(lightOutput->shadowCullData, center, distance, radius);
        SetBuiltinVector(GetLightingBuiltins().shadowFadeCenterAndType, center);
        ComputeShadowFadeValues(camera, fade, 1.0f, distance, radius);
        loop.shadowDistance = lightOutput->shadowCullData.shadowDistance;
    }
    else if (QualitySettings* quality = GetQualitySettingsPtr(); quality && quality->GetLevelCount() > 0)
        loop.shadowDistance = quality->GetCurrent().shadowDistance;
    // Without shadow culling data this writes zeros. FinishLighting writes the value again later,
    // with z and w at 1.
    SetBuiltinVector(GetLightingBuiltins().lightmapFade, fade);
    DeferredRenderLoop::SetAmbientConstant();
    if (const RenderSettings* renderSettings = GetRenderSettingsPtr())
        renderSettings->SetupAmbient();
    DeferredRenderLoop::SetProbeColorSpace(passContext);

    loop.target = GetCameraTargetSurfaces(camera);
    loop.depth = loop.target.depth;
    loop.hdr = camera.IsTargetHDR();
    // Every light-culled layer among the visible lights; the table gives
    // the first four their stencil bits.
    loop.layers.Build(DeferredRenderLoop::LayerCullMask(lights));

    MinMaxAABB receiverBounds;
    bool forwardReceivers = false;
    // The base and lighting passes own the stencil: shader passes applied
    // meanwhile do not set a stencil state of their own.
    const bool passesSetStencil = passContext.flag;
    passContext.flag = false;
    RenderTexture* normals = PrepassRenderBasePass(loop, forwardOut, forwardReceivers, receiverBounds, passContext);
    DeferredLightList lightList;
    if (normals == nullptr)
    {
        passContext.flag = passesSetStencil;
        // Without the normals texture no pass can run: the forward loop
        // draws every object.
        ++GetDeferredLightStats().skippedPasses;
        // Assign replaces the list instead of appending, so objects are not listed twice, and
        // clearing the indices below drops any choice made for the prepass path.
        forwardOut.assign(opaque.begin(), opaque.end());
        for (RenderObjectData& o : forwardOut)
            o.subShaderIndex = -1;
    }
    else
    {
        // With no receiver the bounds keep their empty start state, minimum above maximum, and
        // must not be grown. Otherwise the margin gives flat receivers some thickness: a floor
        // lying at y = 0 spans -0.01 to 0.01.
        if (receiverBounds.m_Min.x <= receiverBounds.m_Max.x)
        {
            const Vector3f grow(0.01f, 0.01f, 0.01f);
            receiverBounds = MinMaxAABB(receiverBounds.m_Min - grow, receiverBounds.m_Max + grow);
        }
        DeferredRenderLoop::BuildLightList(lightList, lights, results, camera.GetShadowMapCache(), receiverBounds);
        // A fallback for the caller: if neither of the steps below makes a depth texture, depthOut
        // stays the normals texture and depthMade stays false.
        depthOut = normals;
        RenderTexture* depthTexture = nullptr;
        if (device.GetRenderer() == kGfxRendererOpenGLES20)
            if (RenderTexture* baseDepth = RenderBasePassDepth(loop, passContext))
            {
                depthOut = depthTexture = baseDepth;
                depthMade = true;
            }
        const ActiveLight* main = lights.GetMainLight();
        const bool mainShadowed = main != nullptr && main->type == kLightDirectional && main->HasShadows();
        const GraphicsCaps* caps = GetGraphicsCaps();
        RenderSurfaceBase* normalsColor = normals->GetColorSurface();
        // The forward objects are missing from the camera's depth so far. They are added when a
        // shadowed directional main light or the camera's depth texture mode calls for them, and
        // before the depth is resolved so that the copy holds them.
        if (caps && caps->hasDepthTextures && (mainShadowed || (camera.GetDepthTextureMode() & 1)))
            DeferredRenderLoop::RenderForwardObjectsDepth(context, results, loop.target, forwardOut, normalsColor, loop.depth,
                                                          (camera.GetDepthTextureMode() & 1) != 0);
        // The depth steps above may have bound other surfaces, so the normals and the camera's
        // depth are bound again before the resolve.
        DeferredRenderLoop::BindTargets(1, &normalsColor, loop.depth, loop.target.texture);
        if (RenderTexture* resolved = DeferredRenderLoop::ResolveDepthTexture(loop.target, loop.depth))
        {
            // A resolved depth takes the place of the one drawn by RenderBasePassDepth.
            depthOut = depthTexture = resolved;
            depthMade = true;
        }
        RenderTexture* lightBuffer = PrepassRenderLighting(loop, lightList, depthTexture, normals, fade, forwardReceivers, passContext);
        // Restored before the final pass, whose shader passes may set stencil states of their own
        // again.
        passContext.flag = passesSetStencil;
        PrepassRenderFinalPass(loop, lightBuffer, passContext);
        if (camera.GetDepthTextureMode() & 2)
            depthNormalsOut = DeferredRenderLoop::RenderDepthNormals(camera, passContext);
    }
    // Both branches end here, and either may have left other surfaces bound, so the target,
    // viewport and view matrix are set again for whoever draws next.
    BindCameraTarget(loop.target, loop.depth);
    camera.SetupViewport();
    device.SetViewMatrix(context.viewMatrix);
    device.SetNegativeScaleBackface(false);
    // Reached on the failure path too, where the list was never built and is still empty.
    DeferredRenderLoop::ReleaseLightList(lightList);
    passContext.keywords = savedKeywords;
    if (ownStack)
    {
        localStack.ReleaseTemporaries();
        // localStack ends with this function, so the registry must stop pointing at it. The
        // earlier camera was kept as an ID and is looked up again here, because camera events have
        // run in between.
        GetCameraRegistry().SetCurrentCamera(PPtr<Camera>(savedCamera).Dereference(), nullptr);
    }
}
