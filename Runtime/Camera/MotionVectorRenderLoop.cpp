/*
 * Draws a camera's motion vectors into a temporary texture and publishes it to shaders.
 * RenderMotionVectors first covers the screen with the motion caused by the camera, then draws
 * over it the opaque objects that need motion of their own. Those objects become entries, are
 * sorted, and go in chunks to DrawChunk, which sets the per-object shader values and feeds a batch
 * renderer. At the end the camera's target is bound again and this render's matrix is stored on
 * the camera for later comparison; a call that leaves early does neither.
 */
#include "Runtime/Camera/MotionVectorRenderLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/DeferredRenderLoop.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/SharedMaterialData.h"

namespace
{
const int kPassTypeMotionVectors = 12;
const int kMotionFormat = 13;
const uint32_t kLastPositionsBit = 1u << 9;

int32_t s_MaterialID = 0;

// One object to draw. The pointers are borrowed: the material data has to outlive the drawing of
// the last chunk. The two view-projection matrices are the same for all entries of a render, while
// previousM belongs to the object.
struct MotionVectorEntry
{
    const SharedMaterialData* material;
    Shader* shader;
    ShaderPass* pass;
    int32_t passIndex;
    int32_t objectIndex;
    Matrix4x4f previousVP;
    Matrix4x4f previousM;
    Matrix4x4f nonJitteredVP;
};

// Reads the two bits just above kLastPositionsBit, so flags of 0x800 give mode 2. Mode 0 keeps an
// object out of the object pass, and mode 2 draws it with _ForceNoMotion set.
int MotionMode(const RenderNode& node)
{
    return static_cast<int>((node.rendererFlags >> 10) & 3u);
}

// The first motion-vectors pass of the shader's active sub-shader.
bool FindMotionPass(Shader* shader, ShaderPass*& pass, int32_t& index)
{
    ShaderLabShader* runtime = shader ? shader->GetShaderLabShader() : nullptr;
    if (runtime == nullptr || runtime->m_SubShaders.empty())
        return false;
    const SubShader& sub = runtime->GetActiveSubShader();
    for (size_t p = 0; p < sub.m_Passes.size(); ++p)
        if (sub.m_Passes[p]->GetLightMode() == kPassTypeMotionVectors)
        {
            pass = sub.m_Passes[p];
            index = static_cast<int32_t>(p);
            return true;
        }
    return false;
}

// Compares element by element with an absolute tolerance, so rounding noise doesn't count as
// movement: a shift of 0.001 does, one of 0.000001 does not.
bool MatricesDiffer(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.GetPtr()[i] - b.GetPtr()[i]) > 1e-5f)
            return true;
    return false;
}

// Copies the bytes with memcpy because reading a float through an integer pointer would break the
// aliasing rules.
uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// Strict ordering for the sort, each key deciding only when all keys before it are equal. The
// object index comes last and differs between entries, so no two tie and the order is the same on
// every run.
struct EntryOrder
{
    const RenderObjectData* objects;
    const RenderNodeQueue* queue;
    bool operator()(const MotionVectorEntry& ea, const MotionVectorEntry& eb) const
    {
        const RenderObjectData& a = objects[ea.objectIndex];
        const RenderObjectData& b = objects[eb.objectIndex];
        if (a.sortingKey != b.sortingKey)
            return a.sortingKey < b.sortingKey;
        if (a.renderQueue != b.renderQueue)
            return a.renderQueue < b.renderQueue;
        // The top byte holds the sign and the upper seven exponent bits, which makes coarse
        // distance bands. Distances 3 and 5 both give 0x40 and go on to the mesh key, while 1
        // gives 0x3F and sorts ahead of them.
        const uint32_t da = FloatBits(a.sortDistance) >> 24, db = FloatBits(b.sortDistance) >> 24;
        if (da != db)
            return da < db;
        if (a.meshAndSubMesh != b.meshAndSubMesh)
            return a.meshAndSubMesh > b.meshAndSubMesh;
        // Reached only within one band and for the same mesh key; here the larger distance goes
        // first, so 5 precedes 3.
        if (a.sortDistance != b.sortDistance)
            return a.sortDistance > b.sortDistance;
        const uint16_t ta = queue->GetNode(static_cast<int>(a.nodeIndex)).canvasOrder;
        const uint16_t tb = queue->GetNode(static_cast<int>(b.nodeIndex)).canvasOrder;
        if (ta != tb)
            return ta > tb;
        return ea.objectIndex < eb.objectIndex;
    }
};

void SetMatrix(ShaderPassContext& context, const char* name, const Matrix4x4f& m)
{
    context.properties.SetMatrix(PropertyNameToID(name), m.GetPtr(), 0);
}

// Draws a run of sorted entries through one batch renderer. The context must be the chunk's own,
// since each object overwrites the same property names in it.
void DrawChunk(const RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, const MotionVectorEntry* entries,
               int count, ShaderPassContext& passContext)
{
    GfxDevice& device = GetGfxDevice();
    const RenderNodeQueue& queue = *context.nodeQueue;
    BatchRenderer batch(nullptr, queue, false, false);
    const BuildSettings* build = GetBuildSettingsPtr();
    const float depthBias = build && build->enableDynamicBatching ? -0.001f : 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const MotionVectorEntry& e = entries[i];
        const RenderObjectData& o = objects[static_cast<size_t>(e.objectIndex)];
        const RenderNode& node = queue.GetNode(static_cast<int>(o.nodeIndex));
        // A fading object writes its motion whole: the fade's sign keeps its
        // mode, the value drawn is 1.
        SetLODFadeDirect(passContext, node.lodFade == 0.0f ? 0.0f : (node.lodFade < 0.0f ? -1.0f : 1.0f));
        BatchRenderer::SetFlipSign(device, (node.transformType & 4u) != 0);
        const bool lastPositions = (node.rendererFlags & kLastPositionsBit) != 0;
        // Written for each object, including the zeros, because a value left from the previous
        // object would otherwise apply to this one.
        passContext.properties.SetFloat(PropertyNameToID("_HasLastPositionData"), 0, lastPositions ? 1.0f : 0.0f);
        passContext.properties.SetFloat(PropertyNameToID("_ForceNoMotion"), 0, MotionMode(node) == 2 ? 1.0f : 0.0f);
        passContext.properties.SetFloat(PropertyNameToID("_MotionVectorDepthBias"), 0, depthBias);
        SetMatrix(passContext, "_NonJitteredVP", e.nonJitteredVP);
        SetMatrix(passContext, "_PreviousVP", e.previousVP);
        SetMatrix(passContext, "_PreviousM", e.previousM);
        batch.RenderSingle(passContext, *e.material, e.shader, *e.pass, e.passIndex, nullptr, o.nodeIndex, o.subMesh, lastPositions);
        ++GetMotionVectorStats().objects;
    }
    // Ends the batch while its pass context and the entries are still alive.
    batch.Flush(kBreakEndOfList);
}
}

// Answers a reference to a single set of counters, which the drawing code increments in place and
// resets by assignment.
MotionVectorStats& GetMotionVectorStats()
{
    static MotionVectorStats s_Stats;
    return s_Stats;
}

// Needs the settings, the device caps, a supported shader, the motion texture format and depth
// textures; lacking one of them answers false, and the render is skipped before it asks for a
// texture.
bool MotionVectorsSupported()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (settings == nullptr || caps == nullptr)
        return false;
    const BuiltinShaderSettings& setting = settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors);
    // Mode 0 switches the feature off whatever shader the setting names.
    if (setting.m_Mode == 0)
        return false;
    Shader* shader = setting.m_Shader.IsNull() ? nullptr : PPtr<Shader>(setting.m_Shader.instanceID).Dereference();
    return shader != nullptr && shader->IsSupported() && caps->supportsRenderTextureFormat[kMotionFormat] && caps->hasDepthTextures;
}

Matrix4x4f ComputeNonJitteredViewProjection(const Camera& camera)
{
    return camera.GetDeviceNonJitteredViewProjection();
}

void RenderMotionVectors(RenderLoopContext& context)
{
    if (context.camera == nullptr || context.nodeQueue == nullptr || !HasGfxDevice())
        return;
    Camera& camera = *context.camera;
    // Both bits of 5 must be set in the mode: 7 passes, while 4 or 1 alone returns here.
    if ((camera.GetDepthTextureMode() & 5) != 5 || !MotionVectorsSupported())
        return;
    Material* material = DeferredRenderLoop::LoadLoopMaterial(kBuiltinShaderMotionVectors, 3, s_MaterialID);
    ShaderPassContext* global = GetGlobalPassContextPtr();
    CameraStackState* stack = GetCurrentCameraStackState();
    if (material == nullptr || global == nullptr || stack == nullptr)
        return;
    MotionVectorEntry templ = {};
    templ.previousVP = camera.GetPreviousViewProjection();
    templ.nonJitteredVP = ComputeNonJitteredViewProjection(camera);
    if (!FindMotionPass(material->GetShader(), templ.pass, templ.passIndex))
        return;
    // From here on each way out must release this data. The pass lookup comes before it so that
    // its early return has nothing to give back.
    SharedMaterialData* builtinData = material->AcquireSharedMaterialData();
    if (builtinData == nullptr)
        return;
    templ.material = builtinData;
    templ.shader = material->GetShader();

    // A multi-sampled or missing target texture gives the motion texture a
    // depth buffer of its own.
    const CameraTargetSurfaces target = GetCameraTargetSurfaces(camera);
    // A target with anti-aliasing 1 lends its own depth surface, while one with 4 samples can't be
    // paired with the single-sampled motion texture.
    const bool ownDepth = target.texture == nullptr || target.texture->GetAntiAliasing() >= 2;
    RenderTexture* motion = stack->GetTemporaryBuiltinTexture(kBuiltinTexMotionVectors, target.width, target.height,
                                                              ownDepth ? kDepthFormat24 : kDepthFormatNone, kMotionFormat, 0, 1, 1);
    if (motion == nullptr || (!motion->IsCreated() && !motion->Create()))
    {
        builtinData->Release();
        return;
    }
    motion->SetName("Camera MotionVectors");
    motion->SetFilterMode(kTexFilterNearest);
    RenderSurfaceBase* explicitDepth =
        camera.GetTargetColorCount() > 0 && camera.GetTargetTextureID() == 0 ? camera.GetTargetDepthSurface() : nullptr;
    // A depth surface set explicitly on the camera wins, then the motion texture's own, then the
    // target's.
    RenderSurfaceBase* depth = explicitDepth ? explicitDepth : (ownDepth ? motion->GetDepthSurface() : target.depth);
    RenderSurfaceBase* color = motion->GetColorSurface();
    DeferredRenderLoop::BindTargets(1, &color, depth, target.texture);
    SetCameraViewportOnly(camera);
    // Counts start anew only once the targets are bound, so a call that returned earlier leaves
    // the previous numbers in place.
    GetMotionVectorStats() = MotionVectorStats();
    GetMotionVectorStats().ownDepth = ownDepth;

    GfxDevice& device = GetGfxDevice();
    {
        // The camera's motion over the whole screen.
        SaveDeviceViewProjection saved(device);
        LoadOrthoProjection(device, 0.0f, camera.GetProjectionFar());
        device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        // On the pass context, not the material: the objects drawn with the
        // built-in material set their own values there afterwards.
        SetMatrix(*global, "_PreviousVP", templ.previousVP);
        SetMatrix(*global, "_NonJitteredVP", templ.nonJitteredVP);
        DeferredRenderLoop::DrawScreenQuad(device, camera, Rectf(0, 0, 1, 1), camera.GetProjectionNear(),
                                           material->SetPass(ownDepth ? 2 : 1, *global, 0));
        ++GetMotionVectorStats().cameraPasses;
    }
    device.SetViewMatrix(context.viewMatrix);

    // The objects that move by themselves or ask for their own motion.
    const RenderNodeQueue& queue = *context.nodeQueue;
    const dynamic_array<RenderObjectData> objects(context.opaque);
    dynamic_array<MotionVectorEntry> entries(kMemTempJobAlloc);
    // Each object adds at most one entry, so the array never grows during the loop.
    entries.reserve(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const RenderObjectData& o = objects[i];
        const RenderNode& node = queue.GetNode(static_cast<int>(o.nodeIndex));
        const int mode = MotionMode(node);
        if (mode == 0)
            continue;
        // Entries refer to objects by position in this list, which is why it must not change
        // before the last chunk is drawn.
        ShaderPass* ownPass = nullptr;
        int32_t ownIndex = 0;
        const bool hasOwnPass = FindMotionPass(o.shader, ownPass, ownIndex);
        // One reason is enough. A mode 1 object that stands still, with no motion pass of its own
        // and no last positions, is left out because the camera pass already covers it. Mode 2 is
        // taken even when still, so that it can overwrite the camera's motion.
        const bool take = (node.rendererFlags & kLastPositionsBit) != 0 || hasOwnPass ||
                          MatricesDiffer(node.worldMatrix, node.previousWorldMatrix) || mode == 2;
        if (!take)
            continue;
        MotionVectorEntry e = templ;
        e.objectIndex = static_cast<int32_t>(i);
        e.previousM = node.previousWorldMatrix;
        const SharedMaterialData* own =
            o.materialIndex < node.materialCount ? node.materials[o.materialIndex].sharedMaterial : nullptr;
        // Material, shader, pass and index are replaced together, since a pass index only fits the
        // shader it was found in. Without material data the entry stays on the built-in material
        // from the template.
        if (hasOwnPass && own != nullptr)
        {
            e.material = own;
            e.shader = o.shader;
            e.pass = ownPass;
            e.passIndex = ownIndex;
        }
        entries.push_back(e);
    }
    RenderObjectSort(entries.data(), static_cast<int>(entries.size()), EntryOrder{objects.data(), &queue});

    // Chunks of at least 128 entries, each with its own pass context; the
    // device records on this thread, so they run one after another.
    const int n = static_cast<int>(entries.size());
    const int workers = std::max(1, GetJobWorkerCount());
    // The 1 added makes up for the integer division: 1000 entries and 4 workers give 251 per
    // chunk, so four chunks with 247 in the last. With 100 entries and 8 workers the minimum of
    // 128 puts them all in one.
    const int per = std::max(128, n / workers + 1);
    // With no entries the body still runs once, with a count of 0, and only flushes an empty
    // batch.
    for (int first = 0; first < n || first == 0; first += per)
    {
        ShaderPassContext scratch;
        scratch.CopyFrom(*global);
        DrawChunk(context, objects, entries.data() + first, std::min(per, n - first), scratch);
        if (n == 0)
            break;
    }
    // Must wait until all chunks are drawn, because entries without a pass of their own point at
    // this data.
    builtinData->Release();

    BindCameraTarget(target, explicitDepth ? explicitDepth : target.depth);
    camera.SetupViewport();
    // Published after the camera's target is bound again, as a shader must not read a texture that
    // is still being drawn into.
    DeferredRenderLoop::SetGlobalTexture(*global, "_CameraMotionVectorsTexture", motion);
    // This frame's matrices become the previous ones when the next frame
    // starts; another render of the camera in this frame still compares
    // with the last frame's.
    camera.SetCurrentViewProjection(templ.nonJitteredVP);
}
