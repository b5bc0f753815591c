/*
 * Builds short-lived renderers for meshes and canvas batches, keeps them in one global list or in
 * a list per camera, and turns them into render nodes for the queue. A Create function takes a
 * block from a pool, constructs and initialises the renderer there, and adds it to a list, which
 * from then on owns it. During extraction each renderer fills a node through FillIntermediateNode,
 * which takes its own references to what drawing needs. Shrinking, clearing or deleting a list
 * calls Destroy on the renderers it drops, which returns their blocks to the pools. The lists, the
 * pools and the mesh fill callback are state shared across the whole program.
 */
#include "Runtime/Camera/IntermediateRenderer.h"

#include <new>

#include "Runtime/Allocator/FixedBlockPool.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/HandleAllocator.h"

namespace
{
// While this is null, mesh renderers produce no nodes: their fill returns false before it touches
// the node.
MeshIntermediateNodeFill s_MeshNodeFill = nullptr;

// Blocks fit the class; bubbles hold 64 of them.
FixedBlockPool& MeshRendererPool()
{
    // The pool is allocated once and never deleted, so a renderer destroyed late, even during
    // program exit, can still give its block back. The size is rounded up to a multiple of 16 to
    // match the alignment: a class of 200 bytes would take 208, and a bubble 64 * 208 = 13312.
    static FixedBlockPool* pool = new FixedBlockPool(kMemRenderer, true, "MeshIntermediateRenderer",
                                                     (sizeof(MeshIntermediateRenderer) + 15u) & ~15u,
                                                     64u * ((sizeof(MeshIntermediateRenderer) + 15u) & ~15u), 16);
    return *pool;
}

FixedBlockPool& CanvasRendererPool()
{
    static FixedBlockPool* pool = new FixedBlockPool(kMemRenderer, true, "CanvasBatchIntermediateRenderer",
                                                     (sizeof(CanvasBatchIntermediateRenderer) + 15u) & ~15u,
                                                     64u * ((sizeof(CanvasBatchIntermediateRenderer) + 15u) & ~15u), 16);
    return *pool;
}

IntermediateRendererList* s_GlobalList = nullptr;
PerCameraIntermediateRenderers* s_CameraLists = nullptr;
HandleAllocator* s_RendererHandles = nullptr;

// The start-up callback and GetOrCreatePerCameraList can both reach the creation, in either order;
// the second call finds the map and does nothing.
void InitializePerCameraLists(void*)
{
    CreatePerCameraIntermediateRenderers();
}

void CleanupPerCameraLists(void*)
{
    DestroyPerCameraIntermediateRenderers();
}

RegisterRuntimeInitializeAndCleanup s_PerCameraListsRegistration(&InitializePerCameraLists, &CleanupPerCameraLists, 0);

// Takes the pointer by reference and nulls it, so a second call on the same field does nothing.
void ReleaseSheet(ShaderPropertySheet*& sheet)
{
    if (sheet)
        sheet->Release();
    sheet = nullptr;
}

// Undoes the references a partly filled node has taken, for the paths where a fill fails after its
// base data and materials were written. The failed node's slot is handed to the next item, which
// would overwrite the pointers and leak the references.
void DropNodeReferences(RenderNode& node)
{
    if (node.propertySheet)
        node.propertySheet->Release();
    node.propertySheet = nullptr;
    ReleaseRenderNodeMaterials(node);
    node.materialCount = 0;
}

// Intermediate renderers fill their nodes on the main thread: the mesh may
// need its GPU data brought up to date first.
void ExtractIntermediateOnMain(RenderNodeExtractionJob& job)
{
    while (job.currentItem < job.endItem)
    {
        const RenderSceneNode& sceneNode = job.CurrentSceneNode();
        // Stops at the first item that is not an intermediate renderer and leaves currentItem on
        // it, so the caller can go on from there with the extractor for that type.
        if (sceneNode.renderer == nullptr || sceneNode.renderer->GetRendererType() != kRendererIntermediate)
            return;
        IntermediateRenderer* renderer = static_cast<IntermediateRenderer*>(sceneNode.renderer);
        // The output index moves only when the fill succeeds, while the item index below always
        // moves. With three items of which the second fails, the first and third land in adjacent
        // slots, with no hole between them.
        if (renderer->FillIntermediateNode(job.nodes[job.nextOutputIndex], job.pageBuffer, job.CurrentLODFade(), job.WantsProbes()))
            ++job.nextOutputIndex;
        ++job.currentItem;
    }
}

// Handles one item per call: it is queued for the main thread and then stepped over, so the job
// writes no node for it here.
void ExtractIntermediateOnJob(RenderNodeExtractionJob& job)
{
    RenderNodeQueue::DeferToMainThread(job);
    ++job.currentItem;
}
}

IntermediateRenderer::IntermediateRenderer()
    : BaseRenderer(kRendererIntermediate), m_Material(0), m_CustomProperties(nullptr), m_Layer(0), m_SceneCullMask(1ull << 63)
{
}

IntermediateRenderer::~IntermediateRenderer()
{
    ReleaseSheet(m_CustomProperties);
    ReleaseSheet(m_Data.propertySheet);
    m_Data.flags &= ~RendererFlagBits::kVisible;
}

// Must run before the renderer is added to a list, because IntermediateRendererList::Add copies
// the layer, cull mask, shadow mode and world bounds and does not read them again.
void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int32_t material, int layer,
                                      uint64_t sceneCullMask, int castShadows, bool receiveShadows)
{
    m_Material = material;
    // A layer outside 0 to 31 becomes 0, so 32 and -1 both end up on layer 0.
    m_Layer = layer >= 0 && layer < 32 ? layer : 0;
    m_SceneCullMask = sceneCullMask;
    // The shadow and motion vector bits are cleared before the new ones are merged in, since OR
    // alone could not turn an old bit off. Motion vector bits are left at zero.
    uint32_t flags = m_Data.flags & ~(RendererFlagBits::kCastShadowsMask | RendererFlagBits::kReceiveShadows |
                                      RendererFlagBits::kMotionVectorsMask);
    // Only the low two bits of the shadow mode are kept, so a larger value cannot spill into
    // neighbouring flags.
    flags |= (static_cast<uint32_t>(castShadows) & 3u) << RendererFlagBits::kCastShadowsShift;
    if (receiveShadows)
        flags |= RendererFlagBits::kReceiveShadows;
    m_Data.flags = flags;
    AABB world;
    TransformAABB(localBounds, matrix, world);
    SetTransformInfo(0, matrix, world, localBounds, static_cast<uint32_t>(ClassifyMatrixScale(matrix, 1e-5f)));
    BecameVisible();
}

// Copy on write: returns a sheet that only this renderer refers to. If the current sheet has other
// holders, such as m_Data, they keep the old one with its values unchanged and the renderer moves
// on to a private copy.
ShaderPropertySheet& IntermediateRenderer::GetWritableProperties()
{
    if (m_CustomProperties == nullptr)
        m_CustomProperties = VELMO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    else if (m_CustomProperties->GetRefCount() != 1)
    {
        ShaderPropertySheet* copy = VELMO_NEW(ShaderPropertySheet, kMemShader, *m_CustomProperties, kMemShader);
        m_CustomProperties->Release();
        m_CustomProperties = copy;
    }
    return *m_CustomProperties;
}

void IntermediateRenderer::SetPropertyBlock(ShaderPropertySheet& sheet)
{
    const uint32_t hash = sheet.ComputeHash();
    // Equal hashes count as equal content, so setting the same block again reuses the stored sheet
    // without copying.
    if (m_CustomProperties == nullptr || m_CustomProperties->GetHash() != hash)
    {
        ShaderPropertySheet& writable = GetWritableProperties();
        writable.CopyFrom(sheet);
        // Refreshes the stored sheet's hash after the copy, because the next call compares against
        // GetHash.
        writable.ComputeHash();
    }
    // Retained before the old sheet is released, because both pointers may name the same sheet.
    // After this the sheet is held twice, by m_CustomProperties and by m_Data, so the next change
    // of content finds a count above 1 and makes a copy in GetWritableProperties.
    m_CustomProperties->Retain();
    ReleaseSheet(m_Data.propertySheet);
    m_Data.propertySheet = m_CustomProperties;
}

MeshIntermediateRenderer::MeshIntermediateRenderer() : m_MeshID(0), m_SubMeshIndex(0)
{
}

MeshIntermediateRenderer::~MeshIntermediateRenderer() = default;

void MeshIntermediateRenderer::Destroy()
{
    // The object was built with placement new in a pool block, so its destructor is called by hand
    // and the block goes back to the pool; a plain delete would pass pool memory to the wrong
    // allocator.
    this->~MeshIntermediateRenderer();
    MeshRendererPool().Deallocate(this);
}

void MeshIntermediateRenderer::SetMesh(Mesh* mesh, int subMeshIndex)
{
    // Keeps the instance ID instead of a pointer, so the mesh is looked up again at each use and
    // callers of GetMesh must handle null.
    m_MeshID = mesh ? mesh->GetInstanceID() : 0;
    const int count = mesh ? mesh->GetSubMeshCount() : 0;
    // An index outside the mesh falls back to 0: with three sub-meshes, 2 is kept and 3 becomes 0.
    // Without a mesh the count is 0, so the result is 0 too.
    m_SubMeshIndex = subMeshIndex >= 0 && subMeshIndex < count ? subMeshIndex : 0;
}

Mesh* MeshIntermediateRenderer::GetMesh() const
{
    return m_MeshID != 0 ? PPtr<Mesh>(m_MeshID).Dereference() : nullptr;
}

// Fills one given slot of the queue outside the extraction loop. Returns the node index on
// success, and -1 for a missing page buffer, an index out of range or a failed fill.
int32_t IntermediateRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    if (args.pageBuffer == nullptr || args.nodeIndex < 0 || args.nodeIndex >= queue.GetTotalNodeCount())
        return -1;
    return FillIntermediateNode(queue.GetNode(args.nodeIndex), *args.pageBuffer, args.lodFade, args.fillProbes) ? args.nodeIndex : -1;
}

bool MeshIntermediateRenderer::FillIntermediateNode(RenderNode& node, LinearPageBuffer& buffer, float lodFade, bool fillProbes)
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr || s_MeshNodeFill == nullptr)
        return false;
    // Pending vertex or index changes are applied first, so that the fill callback below sees
    // up-to-date buffers.
    if (mesh->GetChangeFlags() & (kMeshVerticesChanged | kMeshIndicesChanged))
        mesh->CreateMesh();
    FillRenderNodeBase(*this, node, lodFade);
    if (fillProbes)
        FillRenderNodeProbes(*this, node);
    node.kindValue = mesh->GetMeshID();
    node.staticBatchFirstSubMesh = static_cast<uint16_t>(m_SubMeshIndex);
    node.staticBatchSubMeshCount = 0;
    // One material: the renderer's, or the default one when it does not
    // resolve.
    FillRenderNodeMaterials(*this, buffer, node);
    // Cleared before the fill callback runs, so the node does not keep function pointers or data
    // from an earlier use of the slot and the callback sets just what it needs.
    node.drawSingle = nullptr;
    node.drawCustom = nullptr;
    node.drawMultiple = nullptr;
    node.cleanup = nullptr;
    node.kindData = nullptr;
    if (!s_MeshNodeFill(*mesh, buffer, node))
    {
        DropNodeReferences(node);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- canvas batches
void CanvasBatchGeometry::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // Acquire-release ordering makes writes by other holders visible to the thread that deletes.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (HasGfxDevice())
    {
        if (vertexBuffer)
            GetGfxDevice().DeleteBuffer(vertexBuffer);
        if (indexBuffer)
            GetGfxDevice().DeleteBuffer(indexBuffer);
    }
    // Copied out first because the label is a member of the object about to be deleted.
    const MemLabelId memLabel = label;
    CanvasBatchGeometry* self = this;
    VELMO_DELETE(self, memLabel);
}

void CanvasBatchUsers::ReleaseAll()
{
    // Ends because ReleaseBatchData unlinks the renderer, which moves m_First to the next one. The
    // renderers stay in their render lists, but without geometry and sub-batches they no longer
    // yield nodes.
    while (m_First)
        m_First->ReleaseBatchData();
}

namespace
{
// The node's scratch: the buffers and a copy of the sub-batches.
struct CanvasBatchNodeData
{
    GfxBuffer* vertexBuffer;
    GfxBuffer* indexBuffer;
    MeshVertexFormat* format;
    uint32_t stride;
    int32_t subBatchCount;
    CanvasSubBatch* subBatches;
};

// Draws the sub-batches in order with one vertex stream and 16-bit indices. The pass state doubles
// as the channel mask that selects the vertex declaration; -1 means there is nothing to draw with.
void DrawCanvasBatchNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t passState, uint32_t)
{
    const RenderNode& node = queue.GetNode(static_cast<int>(nodeIndex));
    const CanvasBatchNodeData* data = static_cast<const CanvasBatchNodeData*>(node.kindData);
    if (passState == -1 || data == nullptr || data->format == nullptr || !HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrixAndType(node.worldMatrix, static_cast<int>(node.transformType));
    const uint32_t channels = static_cast<uint32_t>(passState);
    VertexDeclaration* declaration = data->format->GetVertexDeclaration(channels, nullptr, false);
    const VertexStreamSource stream = { data->vertexBuffer, data->stride };
    for (int32_t i = 0; i < data->subBatchCount; ++i)
    {
        const CanvasSubBatch& sub = data->subBatches[i];
        // Applied just before its own draw, so each sub-batch with a sheet sets its properties
        // ahead of the buffers being drawn.
        if (sub.properties)
            device.SetShaderPropertiesCopied(*sub.properties);
        device.DrawBuffers(data->indexBuffer, kIndexFormat16, &stream, 1, &sub.range, 1, declaration, channels);
    }
}

// Gives back the sheet references taken in FillIntermediateNode. The node's data is raw page
// buffer memory without destructors, so nothing else would release them.
void CleanupCanvasBatchNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(static_cast<int>(nodeIndex));
    CanvasBatchNodeData* data = static_cast<CanvasBatchNodeData*>(node.kindData);
    if (data == nullptr)
        return;
    for (int32_t i = 0; i < data->subBatchCount; ++i)
        if (data->subBatches[i].properties)
            data->subBatches[i].properties->Release();
    // With the count at zero, a second cleanup of the same node releases nothing.
    data->subBatchCount = 0;
}
} // namespace

CanvasBatchIntermediateRenderer::CanvasBatchIntermediateRenderer()
    : m_Users(nullptr), m_Previous(nullptr), m_Next(nullptr), m_Geometry(nullptr), m_Format(nullptr), m_Stride(0),
      m_SortingValue(0), m_Clip(false), m_SubBatches(kMemRenderer)
{
}

CanvasBatchIntermediateRenderer::~CanvasBatchIntermediateRenderer()
{
    // Also takes the renderer out of its users list, so that list is not left pointing at a freed
    // block.
    ReleaseBatchData();
}

void CanvasBatchIntermediateRenderer::Destroy()
{
    this->~CanvasBatchIntermediateRenderer();
    CanvasRendererPool().Deallocate(this);
}

void CanvasBatchIntermediateRenderer::Attach(CanvasBatchUsers& users, CanvasBatchGeometry* geometry, MeshVertexFormat* format,
                                             uint32_t stride, int16_t sortingValue, bool clip)
{
    // Leaves the previous users list first, since the renderer has only one pair of links, and
    // then goes in at the head of the new one.
    Unlink();
    m_Users = &users;
    m_Next = users.m_First;
    if (m_Next)
        m_Next->m_Previous = this;
    users.m_First = this;
    // The new geometry is retained before the old one is released. If the same geometry is
    // attached again while its count is 1, the count goes 1, 2, 1; the other order would reach 0
    // and delete it.
    if (geometry)
        geometry->Retain();
    if (m_Geometry)
        m_Geometry->Release();
    m_Geometry = geometry;
    m_Format = format;
    m_Stride = stride;
    m_SortingValue = sortingValue;
    m_Clip = clip;
}

void CanvasBatchIntermediateRenderer::Unlink()
{
    if (m_Users == nullptr)
        return;
    // Without a previous neighbour the renderer is the head, so the list's first pointer moves on
    // instead.
    if (m_Previous)
        m_Previous->m_Next = m_Next;
    else
        m_Users->m_First = m_Next;
    if (m_Next)
        m_Next->m_Previous = m_Previous;
    m_Users = nullptr;
    m_Previous = m_Next = nullptr;
}

void CanvasBatchIntermediateRenderer::AddSubBatch(const DrawBuffersRange& range, ShaderPropertySheet* properties)
{
    // Grows by doubling, asking for room for 1, 2, 4, 8 and so on, so adding many sub-batches
    // reallocates rarely.
    if (m_SubBatches.capacity() == m_SubBatches.size())
        m_SubBatches.reserve(m_SubBatches.empty() ? 1 : m_SubBatches.size() * 2);
    CanvasSubBatch sub;
    sub.range = range;
    sub.properties = properties;
    // Each sub-batch holds its own reference to its sheet, which ReleaseBatchData gives back.
    if (properties)
        properties->Retain();
    m_SubBatches.push_back(sub);
}

void CanvasBatchIntermediateRenderer::ReleaseBatchData()
{
    for (CanvasSubBatch& sub : m_SubBatches)
        if (sub.properties)
            sub.properties->Release();
    m_SubBatches.clear_dealloc();
    if (m_Geometry)
        m_Geometry->Release();
    m_Geometry = nullptr;
    Unlink();
}

bool CanvasBatchIntermediateRenderer::FillIntermediateNode(RenderNode& node, LinearPageBuffer& buffer, float lodFade, bool fillProbes)
{
    Material* material = m_Material != 0 ? PPtr<Material>(m_Material).Dereference() : nullptr;
    // Checked before any references are taken, so this early exit has nothing to undo.
    if (m_SubBatches.empty() || material == nullptr || m_Geometry == nullptr)
        return false;
    if (m_Clip)
        material->EnableKeyword("VELMO_UI_CLIP_RECT");
    else
        material->DisableKeyword("VELMO_UI_CLIP_RECT");
    FillRenderNodeBase(*this, node, lodFade);
    if (fillProbes)
        FillRenderNodeProbes(*this, node);
    // Goes through the unsigned 16-bit type so that a negative value is not sign-extended: -1 is
    // stored as 65535, with the upper half zero.
    node.kindValue = static_cast<uint32_t>(static_cast<uint16_t>(m_SortingValue));
    FillRenderNodeMaterials(*this, buffer, node);
    CanvasBatchNodeData* data = static_cast<CanvasBatchNodeData*>(buffer.Append(sizeof(CanvasBatchNodeData)));
    CanvasSubBatch* copy = static_cast<CanvasSubBatch*>(buffer.Append(sizeof(CanvasSubBatch) * m_SubBatches.size()));
    // If either allocation fails, only the base data and materials hold references so far; the
    // sub-batch sheets are retained further down, so dropping the node's references is enough.
    if (data == nullptr || copy == nullptr)
    {
        DropNodeReferences(node);
        return false;
    }
    for (size_t i = 0; i < m_SubBatches.size(); ++i)
    {
        copy[i] = m_SubBatches[i];
        // The node needs references of its own, because the renderer may release its sub-batches
        // before the node is drawn. CleanupCanvasBatchNode releases these.
        if (copy[i].properties)
            copy[i].properties->Retain();
    }
    data->vertexBuffer = m_Geometry->vertexBuffer;
    data->indexBuffer = m_Geometry->indexBuffer;
    data->format = m_Format;
    data->stride = m_Stride;
    data->subBatchCount = static_cast<int32_t>(m_SubBatches.size());
    data->subBatches = copy;
    node.kindData = data;
    node.drawSingle = &DrawCanvasBatchNode;
    node.drawCustom = nullptr;
    node.drawMultiple = nullptr;
    node.cleanup = &CleanupCanvasBatchNode;
    return true;
}

// Returns null when the pool gives no block. The returned pointer is borrowed: the list owns the
// renderer and destroys it when cleared. Sub-batches are added afterwards through AddSubBatch, and
// until then the renderer yields no node.
CanvasBatchIntermediateRenderer* CreateCanvasBatchIntermediateRenderer(CanvasBatchUsers& users, CanvasBatchGeometry* geometry,
                                                                       MeshVertexFormat* format, uint32_t stride,
                                                                       const Matrix4x4f& matrix, int16_t sortingValue,
                                                                       const AABB& bounds, int32_t material, int layer,
                                                                       int castShadows, bool receiveShadows, bool clip,
                                                                       int32_t cameraID)
{
    void* block = CanvasRendererPool().Allocate();
    if (block == nullptr)
        return nullptr;
    CanvasBatchIntermediateRenderer* renderer = new (block) CanvasBatchIntermediateRenderer();
    renderer->Attach(users, geometry, format, stride, sortingValue, clip);
    renderer->Initialize(matrix, bounds, material, layer, 1ull << 63, castShadows, receiveShadows);
    // Camera ID 0 selects the global list, any other ID that camera's own list.
    IntermediateRendererList& list = cameraID != 0 ? GetOrCreatePerCameraList(cameraID) : GetGlobalIntermediateRenderers();
    list.Add(*renderer);
    return renderer;
}

IntermediateRendererList::IntermediateRendererList() : m_Nodes(kMemRenderer), m_Bounds(kMemRenderer)
{
}

IntermediateRendererList::~IntermediateRendererList()
{
    Resize(0);
}

// Takes ownership of the renderer. m_Nodes and m_Bounds run in parallel, entry i of both
// describing the same renderer, so they must grow and shrink together.
void IntermediateRendererList::Add(IntermediateRenderer& renderer)
{
    RenderSceneNode node;
    node.renderer = &renderer;
    node.layer = renderer.GetLayer();
    node.sceneCullMask = renderer.GetSceneCullMask();
    node.flags = static_cast<uint32_t>(renderer.GetCastShadows()) << RenderSceneNode::kShadowCastingShift;
    m_Nodes.push_back(node);
    m_Bounds.push_back(renderer.GetWorldBoundsField());
}

// Only ever shrinks: with five entries, Resize(2) destroys entries 2, 3 and 4, while Resize(8)
// changes nothing. Negative sizes count as 0.
void IntermediateRendererList::Resize(int n)
{
    if (n < 0)
        n = 0;
    for (size_t i = static_cast<size_t>(n); i < m_Nodes.size(); ++i)
        if (IntermediateRenderer* renderer = static_cast<IntermediateRenderer*>(m_Nodes[i].renderer))
            renderer->Destroy();
    if (static_cast<size_t>(n) < m_Nodes.size())
    {
        m_Nodes.resize_uninitialized(static_cast<size_t>(n));
        m_Bounds.resize_uninitialized(static_cast<size_t>(n));
    }
}

IntermediateRendererList& GetGlobalIntermediateRenderers()
{
    if (s_GlobalList == nullptr)
        s_GlobalList = new IntermediateRendererList();
    return *s_GlobalList;
}

void CreatePerCameraIntermediateRenderers()
{
    if (s_CameraLists)
        return;
    if (s_RendererHandles == nullptr)
    {
        s_RendererHandles = VELMO_NEW(HandleAllocator, kMemRenderer);
        s_RendererHandles->Init(kMemRenderer);
    }
    s_CameraLists = VELMO_NEW(PerCameraIntermediateRenderers, kMemRenderer);
    s_CameraLists->handleIndex = s_RendererHandles->AllocateIndex();
}

void DestroyPerCameraIntermediateRenderers()
{
    if (s_CameraLists == nullptr)
        return;
    // Deleting a list destroys the renderers in it, because its destructor resizes it to 0.
    for (auto& entry : s_CameraLists->lists)
        VELMO_DELETE(entry.value, kMemRenderer);
    s_CameraLists->lists.clear_dealloc();
    if (s_RendererHandles)
    {
        // The index is freed while both the allocator and the map that stores the index still
        // exist, so this has to come before either is deleted.
        s_RendererHandles->FreeIndex(s_CameraLists->handleIndex);
        s_RendererHandles->Destroy();
        VELMO_DELETE(s_RendererHandles, kMemRenderer);
        s_RendererHandles = nullptr;
    }
    VELMO_DELETE(s_CameraLists, kMemRenderer);
    s_CameraLists = nullptr;
}

PerCameraIntermediateRenderers* GetPerCameraIntermediateRenderers()
{
    return s_CameraLists;
}

IntermediateRendererList& GetOrCreatePerCameraList(int32_t cameraID)
{
    // A request made before the start-up ran (a bare test) makes the map.
    if (s_CameraLists == nullptr)
        CreatePerCameraIntermediateRenderers();
    // A reference to the map's slot, so the list created below is stored in the map directly. The
    // lists are separate allocations, so the one returned stays where it is when the map grows,
    // until it is erased or the map is destroyed.
    IntermediateRendererList*& list = s_CameraLists->lists[cameraID];
    if (list == nullptr)
        list = VELMO_NEW(IntermediateRendererList, kMemRenderer);
    return *list;
}

// Looks up without creating: null when there is no map or the camera has no list yet.
IntermediateRendererList* FindPerCameraIntermediateRenderers(int32_t cameraID)
{
    IntermediateRendererList* const* list = s_CameraLists ? s_CameraLists->lists.find_value(cameraID) : nullptr;
    return list ? *list : nullptr;
}

// Keeps the first firstIndex renderers and destroys those after them. A camera without a list is
// left without one.
void ClearPerCameraList(int32_t cameraID, int firstIndex)
{
    if (IntermediateRendererList* list = FindPerCameraIntermediateRenderers(cameraID))
        list->Resize(firstIndex);
}

void ClearAllPerCameraLists()
{
    if (s_CameraLists)
        for (auto& entry : s_CameraLists->lists)
            entry.value->Resize(0);
}

// Unlike clearing, this removes the list itself along with its renderers, so references obtained
// earlier from GetOrCreatePerCameraList become invalid.
void ErasePerCameraList(int32_t cameraID)
{
    if (s_CameraLists == nullptr)
        return;
    auto found = s_CameraLists->lists.find(cameraID);
    if (found == s_CameraLists->lists.end())
        return;
    VELMO_DELETE(found->value, kMemRenderer);
    s_CameraLists->lists.erase(found);
}

void ClearGlobalIntermediateRenderers()
{
    if (s_GlobalList)
        s_GlobalList->Resize(0);
}

void ClearIntermediateRenderers()
{
    ClearGlobalIntermediateRenderers();
    ClearAllPerCameraLists();
}

// Follows the same ownership rule as the canvas version: the list owns the result, and null means
// no block was available. A null mesh is accepted and gets empty bounds at the origin, but such a
// renderer never yields a node.
MeshIntermediateRenderer* CreateMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, int32_t material, int layer,
                                                         int castShadows, bool receiveShadows, int subMeshIndex,
                                                         uint64_t sceneCullMask, int32_t cameraID)
{
    const AABB localBounds = mesh ? mesh->GetLocalAABB() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    void* block = MeshRendererPool().Allocate();
    if (block == nullptr)
        return nullptr;
    MeshIntermediateRenderer* renderer = new (block) MeshIntermediateRenderer();
    renderer->SetMesh(mesh, subMeshIndex);
    renderer->Initialize(matrix, localBounds, material, layer, sceneCullMask, castShadows, receiveShadows);
    IntermediateRendererList& list = cameraID != 0 ? GetOrCreatePerCameraList(cameraID) : GetGlobalIntermediateRenderers();
    list.Add(*renderer);
    return renderer;
}

MeshIntermediateNodeFill GetMeshIntermediateNodeFill()
{
    return s_MeshNodeFill;
}

void SetMeshIntermediateNodeFill(MeshIntermediateNodeFill fill)
{
    s_MeshNodeFill = fill;
}

void RegisterIntermediateRendererNodeExtractor()
{
    // Registers both paths for this renderer type: the main-thread one fills nodes, and the job
    // one only defers to it.
    RegisterRenderNodeExtractor(kRendererIntermediate, &ExtractIntermediateOnMain, &ExtractIntermediateOnJob, nullptr, nullptr);
}

void UnregisterIntermediateRendererNodeExtractor()
{
    UnregisterRenderNodeExtractor(kRendererIntermediate);
}
