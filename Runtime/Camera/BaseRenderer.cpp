/*
 * Keeps the state shared by renderers and copies it into render nodes: transform and flags, then
 * probes, then materials. FillRenderNodeBase has to run first, because it resets the probe and
 * material fields that the later steps fill and supplies the bounds and flags that the probe step
 * reads. Materials come by two routes: FillRenderNodeMaterials replaces missing ones, while
 * TryFillRenderNodeMaterials gives up as soon as a slot is not ready. A filled node holds
 * references on its property sheet and its shared materials, and ReleaseRenderNodeMaterials
 * returns only the latter.
 */
#include "Runtime/Camera/BaseRenderer.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Callbacks/CallbackArray.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/LightingSnapshot.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Shaders/BuiltinMaterials.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Transform/Transform.h"

uint32_t MakeSortingKey(int16_t layerValue, int16_t order)
{
    // Flipping the top bit makes signed layers compare correctly as unsigned numbers, and adding
    // 32768 does the same for the order. Layer 0 with order 0 gives 0x80008000; layer -1 with
    // order 5 gives 0x7FFF8005 and sorts before it. The layer fills the high half, so the order
    // decides only within one layer.
    const uint32_t high = (static_cast<uint32_t>(static_cast<uint16_t>(layerValue)) << 16) ^ 0x80000000u;
    const uint32_t low = static_cast<uint32_t>(static_cast<int32_t>(order) + 32768);
    return high | low;
}

BaseRenderer::BaseRenderer(RendererType type)
    : m_TransformUpdateFrame(-1), m_LightProbeVolumeOverride(0), m_ProbeAnchor(0)
{
    // The mask keeps a type value too large for its field from switching on other flags.
    m_Data.flags = (static_cast<uint32_t>(type) & RendererFlagBits::kTypeMask) | (1u << RendererFlagBits::kCastShadowsShift) |
                   RendererFlagBits::kReceiveShadows | (1u << RendererFlagBits::kMotionVectorsShift) |
                   RendererFlagBits::kDynamicOccludee;
}

BaseRenderer::~BaseRenderer()
{
}

void BaseRenderer::SetTransformInfo(int32_t frame, const Matrix4x4f& world, const AABB& worldBounds, const AABB& localBounds,
                                    uint32_t transformType)
{
    // Frame -1 means that no transform was set yet, so the first call shows no motion. A new frame
    // moves the old matrix to previous, and a repeat within the frame leaves previous alone. With
    // A in frame 7, then B and C in frame 8, previous stays A while the current matrix ends as C.
    if (m_TransformUpdateFrame == -1)
        m_Data.previousWorldMatrix = world;
    else if (m_TransformUpdateFrame != frame)
        m_Data.previousWorldMatrix = m_Data.worldMatrix;
    m_TransformUpdateFrame = frame;
    m_Data.worldMatrix = world;
    m_Data.worldBounds = worldBounds;
    m_Data.localBounds = localBounds;
    m_Data.transformType = transformType;
}

void BaseRenderer::InvokeRendererTypeCallbacks()
{
    CallbackArray1<void*>* list = GetVisibleRenderersCallbacks(GetRendererType());
    if (list == nullptr || list->GetNumRegistered() == 0)
        return;
    // The record points at locals of this call, so a callback may use it only while Invoke runs.
    // Without a current camera the culling parameters and camera values are not filled in.
    BaseRenderer* self = this;
    CameraCullingParameters culling;
    VisibleRenderersOfType record;
    record.rendererType = GetRendererType();
    record.renderers = &self;
    record.count = 1;
    record.culling = &culling;
    if (Camera* camera = GetCurrentCamera())
    {
        FillCullingParameters(*camera, culling);
        record.worldToCamera = camera->GetWorldToViewMatrix();
        FillVisibleRenderersCameraValues(*camera, record);
    }
    list->Invoke(&record);
}

// ---- Render node fill

void BaseRenderer::FillRenderNodeBase(const BaseRenderer& renderer, RenderNode& node, float lodFade)
{
    const RendererRenderData& data = renderer.m_Data;
    node.worldMatrix = data.worldMatrix;
    node.previousWorldMatrix = data.previousWorldMatrix;
    node.worldBounds = data.worldBounds;
    node.localBounds = data.localBounds;
    node.transformType = data.transformType;
    node.staticBatchFirstSubMesh = data.staticBatchInfo.firstSubMesh;
    node.staticBatchSubMeshCount = data.staticBatchInfo.subMeshCount;
    node.sortingKey = data.sortingKey;
    node.sortingGroup = data.sortingGroup;
    node.propertySheet = data.propertySheet;
    node.lightmapST = data.lightmapST;
    node.realtimeLightmapST = data.realtimeLightmapST;
    node.lightmapIndex = data.lightmapIndex;
    node.realtimeLightmapIndex = data.realtimeLightmapIndex;
    node.lightProbeTetrahedronHint = data.lightProbeTetrahedronHint;
    // Only the low 24 bits are copied; the top byte of the renderer's flags does not reach the
    // node.
    node.rendererFlags = data.flags & 0xFFFFFFu;

    node.nodeKind = kRenderNodeRenderer;
    // The value -1 stands for no probe, so a node whose probe step is skipped names none.
    node.probes.reflectionProbeIndices[0] = node.probes.reflectionProbeIndices[1] = -1;
    node.probes.lightProbeProxyVolumeIndex = -1;
    node.probes.reflectionProbeBlend = 0.0f;
    ResetLightProbeSample(node.probes.lightProbeSample, -1);
    node.materialCount = 0;
    node.materials = nullptr;
    node.kindData = nullptr;
    node.kindValue = 0;
    node.reserved = 0;
    node.canvasOrder = 0;
    node.sortingFudge = 0.0f;
    node.drawSingle = nullptr;
    node.drawCustom = nullptr;
    node.drawMultiple = nullptr;
    node.cleanup = nullptr;
    node.batchFlags = 0;
    node.batchWord = 0;
    node.propertySheetHashes[0] = node.propertySheetHashes[1] = 0;
    if (node.propertySheet)
    {
        // The node takes its own reference on the sheet. Its old pointers were overwritten without
        // a release, so a node being filled again must have given up its references first.
        node.propertySheet->Retain();
        node.propertySheetHashes[0] = node.propertySheet->GetHash();
        node.propertySheetHashes[1] = node.propertySheet->GetLayoutHash();
    }
    node.lodFade = lodFade;
    node.lodMask = renderer.GetLODMask();
    // Renderer components have no level-of-detail group source yet: index -1
    // and fade byte 0.
    node.lodFadeByte = 0;
    node.rendererInstanceID = renderer.GetRendererType() <= 10 ? renderer.GetRendererInstanceID() : 0;
    node.layer = static_cast<uint32_t>(renderer.GetLayer());
    node.renderer = const_cast<BaseRenderer*>(&renderer);
}

void BaseRenderer::FillRenderNodeProbes(BaseRenderer& renderer, RenderNode& node)
{
    // The anchor resolves without loading: this runs in extraction jobs.
    Transform* anchor = nullptr;
    if (renderer.m_ProbeAnchor != 0)
    {
        Object* object = Object::IDToPointer(renderer.m_ProbeAnchor, true);
        // An object that is not loaded or is no Transform leaves the anchor null, and the bounds'
        // centre is used instead.
        anchor = object && object->Is<Transform>() ? static_cast<Transform*>(object) : nullptr;
    }
    FillNodeReflectionProbes(node.GetReflectionProbeUsage(), anchor, node.worldBounds, node.probes.reflectionProbeIndices,
                             node.probes.reflectionProbeBlend);
    // A proxy-volume user without a volume filled this frame falls back to
    // sampling the probes itself.
    node.probes.lightProbeProxyVolumeIndex = static_cast<int16_t>(GetProxyVolumeIndex(renderer));
    // Usage is read from the node, and the fallback changes the node's flags alone. The renderer
    // still asks for a volume, so a later fill uses one as soon as it has an index.
    int usage = node.GetLightProbeUsage();
    if (usage == 2 && node.probes.lightProbeProxyVolumeIndex == -1)
    {
        usage = 1;
        node.rendererFlags = (node.rendererFlags & ~RendererFlagBits::kLightProbeMask) | (1u << RendererFlagBits::kLightProbeShift);
    }
    // Usage 1 and 2 both go on, so a node with a valid proxy volume gets a probe sample as well.
    if (usage != 1 && usage != 2)
        return;
    if (node.rendererFlags & RendererFlagBits::kKeepProbeSample)
    {
        // Hands on the stored cell with zero weights, without a search, and leaves the renderer's
        // hint as it is.
        ResetLightProbeSample(node.probes.lightProbeSample, renderer.m_Data.lightProbeTetrahedronHint);
        return;
    }
    // The anchor's position, else the bounds' centre.
    const Vector3f position = anchor ? anchor->GetPosition() : node.worldBounds.GetCenter();
    // Without loaded light probes the sample names no tetrahedron.
    ResetLightProbeSample(node.probes.lightProbeSample, -1);
    const LightProbeSetData* probes = GetSceneLightProbeData();
    if (probes && probes->HasCells())
    {
        // The cell goes in as the result of the last fill, a starting point for the search, and
        // comes out as the cell found for this position.
        int32_t cell = renderer.m_Data.lightProbeTetrahedronHint;
        float t = 0.0f;
        FindProbeCell(probes->tetrahedralization, position, cell, node.probes.lightProbeSample.weights, t);
        node.probes.lightProbeSample.tetrahedron = cell;
    }
    // Kept for the next fill; without probe data it becomes -1. This writes to the renderer, so
    // two threads must not fill probes for the same renderer at once.
    renderer.m_Data.lightProbeTetrahedronHint = node.probes.lightProbeSample.tetrahedron;
}

namespace
{
// An empty slot draws with the empty built-in material (no shader, so the
// error shader shows); before graphics start-up made it, the renderer default.
Material* MaterialForMissingSlot()
{
    // The result can still be null if the default material is missing too, which is why the caller
    // checks it again.
    Material* empty = GetEmptyMaterial();
    return empty ? empty : Material::GetDefaultMaterialForRenderer();
}

RenderNodeMaterial* TakeMaterialList(LinearPageBuffer& buffer, RenderNode& node, int count)
{
    // A negative count is taken as zero. When the buffer supplies no memory the count drops to
    // zero as well, so loops over materialCount never touch the null list. The entries are not
    // initialised here and must be written before they are released.
    node.materialCount = count < 1 ? 0 : count;
    node.materials = nullptr;
    if (count < 1)
        return nullptr;
    node.materials = static_cast<RenderNodeMaterial*>(buffer.Append(sizeof(RenderNodeMaterial) * static_cast<size_t>(count)));
    if (node.materials == nullptr)
        node.materialCount = 0;
    return node.materials;
}
}

void BaseRenderer::FillRenderNodeMaterials(const BaseRenderer& renderer, LinearPageBuffer& buffer, RenderNode& node)
{
    RenderNodeMaterial* list = TakeMaterialList(buffer, node, renderer.GetMaterialCount());
    for (int slot = 0; slot < node.materialCount; ++slot)
    {
        Material* material = PPtr<Material>(renderer.GetMaterial(slot)).Dereference();
        // Read before the fallback, so an empty slot gets -1 and not the queue of the material
        // that replaces it.
        int32_t queue = material ? material->GetCustomRenderQueue() : -1;
        if (material == nullptr)
            material = MaterialForMissingSlot();
        // Each non-null entry holds a reference that ReleaseRenderNodeMaterials gives back. Null
        // is allowed here, and the release skips it.
        list[slot].sharedMaterial = material ? material->AcquireSharedMaterialData() : nullptr;
        list[slot].customRenderQueue = queue;
    }
}

namespace
{
// A loaded material of the slot (no loading), or for an empty slot the empty
// built-in material. Before graphics start-up made it, the default is the
// pipeline's (asked of managed code) or a material made on first use: both
// only on the main thread, so the slot gives null and the renderer is
// deferred there.
Material* JobSlotMaterial(int32_t id)
{
    if (id == 0)
        return GetEmptyMaterial();
    Object* object = Object::IDToPointer(id, true);
    return object && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
}
}

bool BaseRenderer::TryFillRenderNodeMaterials(const BaseRenderer& renderer, RenderNodeExtractionJob& job, RenderNode& node)
{
    RenderNodeMaterial* list = TakeMaterialList(job.pageBuffer, node, renderer.GetMaterialCount());
    for (int slot = 0; slot < node.materialCount; ++slot)
    {
        const int32_t id = renderer.GetMaterial(slot);
        // Neighbouring slots or renderers with the same material skip the lookup, because the job
        // remembers the last id and its object. Id 0 is kept out, as it stands for an empty slot
        // and not for an object.
        Material* material = id != 0 && id == job.lastMaterialID ? job.lastMaterial : JobSlotMaterial(id);
        if (id != 0 && material != nullptr)
            job.lastMaterialID = id, job.lastMaterial = material;
        SharedMaterialData* shared = material ? material->GetSharedMaterialDataIfReady() : nullptr;
        if (shared == nullptr)
        {
            // Cutting the count to slot limits the release to the entries already written. If slot
            // 2 of 4 is not ready, entries 0 and 1 are released and the node ends without
            // materials, so the caller can fill it again from the start.
            node.materialCount = slot;
            ReleaseRenderNodeMaterials(node);
            return false;
        }
        job.references.Take(shared->GetRefCounter());
        list[slot].sharedMaterial = shared;
        // Material cannot be null at this point, since a null one gave no shared data and returned
        // above. An empty slot reports -1, as in FillRenderNodeMaterials.
        list[slot].customRenderQueue = id != 0 ? material->GetCustomRenderQueue() : -1;
    }
    return true;
}

void BaseRenderer::ClearProbeUsage(RenderNode& node)
{
    // Changes the node only; the renderer keeps its own usage bits, and the next base fill copies
    // them again.
    node.rendererFlags &= ~(RendererFlagBits::kLightProbeMask | RendererFlagBits::kReflectionProbeMask);
    node.probes.lightProbeProxyVolumeIndex = -1;
    node.probes.reflectionProbeIndices[0] = -1;
}

int32_t BaseRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    // Checked before the node is touched, so a result of -1 means that nothing was written or
    // retained. An index equal to the node count is already out of range.
    if (args.nodeIndex < 0 || args.nodeIndex >= queue.GetTotalNodeCount() || args.pageBuffer == nullptr)
        return -1;
    RenderNode& node = queue.GetNode(args.nodeIndex);
    FillRenderNodeBase(*this, node, args.lodFade);
    if (args.fillProbes)
        FillRenderNodeProbes(*this, node);
    FillRenderNodeMaterials(*this, *args.pageBuffer, node);
    node.drawSingle = nullptr;
    node.drawCustom = nullptr;
    node.drawMultiple = nullptr;
    node.cleanup = nullptr;
    node.kindData = nullptr;
    return args.nodeIndex;
}

void ResetLightProbeSample(LightProbeSample& sample, int32_t tetrahedron)
{
    // With zero weights no probe contributes until a search fills them in, whichever tetrahedron
    // is named.
    sample.weights[0] = sample.weights[1] = sample.weights[2] = sample.weights[3] = 0.0f;
    sample.tetrahedron = tetrahedron;
}

void ReleaseRenderNodeMaterials(RenderNode& node)
{
    // The array is not freed here, because its memory belongs to the page buffer. Clearing the
    // count and the pointer afterwards makes a second call do nothing.
    for (int m = 0; m < node.materialCount && node.materials; ++m)
    {
        if (node.materials[m].sharedMaterial)
            node.materials[m].sharedMaterial->Release();
        node.materials[m].sharedMaterial = nullptr;
    }
    node.materialCount = 0;
    node.materials = nullptr;
}
