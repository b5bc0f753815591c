#include "Runtime/Camera/IntermediateRenderer.h"

#include <map>
#include <new>

#include "Runtime/Allocator/FixedBlockPool.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
MeshIntermediateNodeFill s_MeshNodeFill = nullptr;

// Blocks fit the class; bubbles hold 64 of them.
FixedBlockPool& MeshRendererPool()
{
    static FixedBlockPool* pool = new FixedBlockPool(kMemRenderer, true, "MeshIntermediateRenderer",
                                                     (sizeof(MeshIntermediateRenderer) + 15u) & ~15u,
                                                     64u * ((sizeof(MeshIntermediateRenderer) + 15u) & ~15u), 16);
    return *pool;
}

IntermediateRendererList* s_GlobalList = nullptr;
std::map<int32_t, IntermediateRendererList*>* s_CameraLists = nullptr;

std::map<int32_t, IntermediateRendererList*>& CameraLists()
{
    if (s_CameraLists == nullptr)
        s_CameraLists = new std::map<int32_t, IntermediateRendererList*>();
    return *s_CameraLists;
}

void ReleaseSheet(ShaderPropertySheet*& sheet)
{
    if (sheet)
        sheet->Release();
    sheet = nullptr;
}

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
        if (sceneNode.renderer == nullptr || sceneNode.renderer->GetRendererType() != kRendererIntermediate)
            return;
        IntermediateRenderer* renderer = static_cast<IntermediateRenderer*>(sceneNode.renderer);
        if (renderer->FillIntermediateNode(job.nodes[job.nextOutputIndex], job.pageBuffer, job.CurrentLODFade(), job.WantsProbes()))
            ++job.nextOutputIndex;
        ++job.currentItem;
    }
}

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

void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int32_t material, int layer,
                                      uint64_t sceneCullMask, int castShadows, bool receiveShadows)
{
    m_Material = material;
    m_Layer = layer >= 0 && layer < 32 ? layer : 0;
    m_SceneCullMask = sceneCullMask;
    uint32_t flags = m_Data.flags & ~(RendererFlagBits::kCastShadowsMask | RendererFlagBits::kReceiveShadows |
                                      RendererFlagBits::kMotionVectorsMask);
    flags |= (static_cast<uint32_t>(castShadows) & 3u) << RendererFlagBits::kCastShadowsShift;
    if (receiveShadows)
        flags |= RendererFlagBits::kReceiveShadows;
    m_Data.flags = flags;
    AABB world;
    TransformAABB(localBounds, matrix, world);
    SetTransformInfo(0, matrix, world, localBounds, static_cast<uint32_t>(ClassifyMatrixScale(matrix, 1e-5f)));
    BecameVisible();
}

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
    if (m_CustomProperties == nullptr || m_CustomProperties->GetHash() != hash)
    {
        ShaderPropertySheet& writable = GetWritableProperties();
        writable.CopyFrom(sheet);
        writable.ComputeHash();
    }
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
    this->~MeshIntermediateRenderer();
    MeshRendererPool().Deallocate(this);
}

void MeshIntermediateRenderer::SetMesh(Mesh* mesh, int subMeshIndex)
{
    m_MeshID = mesh ? mesh->GetInstanceID() : 0;
    const int count = mesh ? mesh->GetSubMeshCount() : 0;
    m_SubMeshIndex = subMeshIndex >= 0 && subMeshIndex < count ? subMeshIndex : 0;
}

Mesh* MeshIntermediateRenderer::GetMesh() const
{
    return m_MeshID != 0 ? PPtr<Mesh>(m_MeshID).Dereference() : nullptr;
}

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
    if (mesh->GetChangeFlags() & (kMeshVerticesChanged | kMeshIndicesChanged))
        mesh->CreateMesh();
    FillRenderNodeBase(*this, node, lodFade);
    if (fillProbes)
        FillRenderNodeProbes(*this, node);
    node.kindValue = static_cast<uint32_t>(mesh->GetInstanceID());
    node.staticBatchFirstSubMesh = static_cast<uint16_t>(m_SubMeshIndex);
    node.staticBatchSubMeshCount = 0;
    // One material: the renderer's, or the default one when it does not
    // resolve.
    FillRenderNodeMaterials(*this, buffer, node);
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

IntermediateRendererList::IntermediateRendererList() : m_Nodes(kMemRenderer), m_Bounds(kMemRenderer)
{
}

IntermediateRendererList::~IntermediateRendererList()
{
    Resize(0);
}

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

IntermediateRendererList& GetPerCameraIntermediateRenderers(int32_t cameraID)
{
    IntermediateRendererList*& list = CameraLists()[cameraID];
    if (list == nullptr)
        list = new IntermediateRendererList();
    return *list;
}

IntermediateRendererList* FindPerCameraIntermediateRenderers(int32_t cameraID)
{
    if (s_CameraLists == nullptr)
        return nullptr;
    auto found = s_CameraLists->find(cameraID);
    return found != s_CameraLists->end() ? found->second : nullptr;
}

void ReleasePerCameraIntermediateRenderers(int32_t cameraID)
{
    if (s_CameraLists == nullptr)
        return;
    auto found = s_CameraLists->find(cameraID);
    if (found == s_CameraLists->end())
        return;
    delete found->second;
    s_CameraLists->erase(found);
}

void DropPerCameraIntermediateRenderers(int32_t cameraID)
{
    if (IntermediateRendererList* list = FindPerCameraIntermediateRenderers(cameraID))
        list->Resize(0);
}

void ClearIntermediateRenderers()
{
    if (s_GlobalList)
        s_GlobalList->Resize(0);
    if (s_CameraLists)
        for (auto& entry : *s_CameraLists)
            entry.second->Resize(0);
}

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
    IntermediateRendererList& list = cameraID != 0 ? GetPerCameraIntermediateRenderers(cameraID) : GetGlobalIntermediateRenderers();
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
    RegisterRenderNodeExtractor(kRendererIntermediate, &ExtractIntermediateOnMain, &ExtractIntermediateOnJob, nullptr, nullptr);
}

void UnregisterIntermediateRendererNodeExtractor()
{
    UnregisterRenderNodeExtractor(kRendererIntermediate);
}
