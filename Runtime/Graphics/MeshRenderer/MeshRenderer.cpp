/*
 * Turns mesh IDs into cached mesh pointers and derives from them what drawing needs: local bounds,
 * world bounds and a rendering record. Setters store a reference and call UpdateCachedMesh, which
 * links this renderer into the meshes' user lists and ends by recomputing the bounds; mesh
 * messages lead back to that same bounds step. The transform job later combines the local bounds
 * with the world matrix. Drawing goes through render nodes or, for a single renderer, through
 * DrawDirect, and both need a resolved cached mesh.
 */
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/MeshRenderer/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer/MeshRendererNodes.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderingData.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRenderer.h"
#include "Runtime/Resources/UnusedAssetCollector.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"

TypeRecord MeshRenderer::s_TypeRecord;

namespace
{
void OnMeshChanged(void* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->UpdateLocalBounds();
}

void OnMeshDelete(void* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshDeleted();
}

// World bounds of local bounds under a matrix: the centre moved, the
// extent the absolute rotation-scale columns weighted by the local extent.
AABB TransformBounds(const AABB& local, const Matrix4x4f& m)
{
    const Vector3f c = m.MultiplyPoint3(local.GetCenter());
    const Vector3f e = local.GetExtent();
    Vector3f extent;
    // Taking absolute values gives the farthest reach of the rotated box along each axis, whatever
    // the signs in the matrix. With a quarter turn about z, a local extent of (1, 2, 3) becomes
    // (2, 1, 3). The result encloses the transformed box but can be larger than the mesh itself
    // needs.
    for (int row = 0; row < 3; ++row)
        extent[row] = std::fabs(m.Get(row, 0)) * e.x + std::fabs(m.Get(row, 1)) * e.y + std::fabs(m.Get(row, 2)) * e.z;
    return AABB(c, extent);
}

void MeshRendererTransformJob(void* userData, int, const TransformAccess* entries, const uint64_t*, int count)
{
    const RendererTransformJobData& job = *static_cast<const RendererTransformJobData*>(userData);
    for (int i = 0; i < count; ++i)
    {
        // An entry names a transform by hierarchy and index; the renderer is found through its
        // game object. Entries lacking a transform, game object or MeshRenderer are passed over.
        const Transform* transform = entries[i].hierarchy->transforms[entries[i].index];
        GameObject* go = transform ? transform->GetGameObjectPtr() : nullptr;
        MeshRenderer* renderer = go ? go->QueryComponent<MeshRenderer>() : nullptr;
        if (renderer != nullptr)
            renderer->UpdateTransform(job.frameIndex);
    }
}
}

MeshRenderer::MeshRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererMesh, label, mode), m_CachedMesh(nullptr), m_CachedAdditionalMesh(nullptr), m_CachedMeshID(0)
{
    // The links need their owner before they can enter a mesh's user list. With no mesh cached
    // yet, the bounds start as an empty box at the origin.
    m_MeshUser.owner = this;
    m_AdditionalMeshUser.owner = this;
    UpdateLocalBounds();
}

MeshRenderer::~MeshRenderer()
{
    // The links are members of this object, so a mesh must not keep them in its list once the
    // object's memory is gone. CleanupBeforeDestroy unlinks as well, so Unlink has to accept a
    // link that is in no list.
    m_MeshUser.Unlink();
    m_AdditionalMeshUser.Unlink();
}

void MeshRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    UpdateCachedMesh();
}

void MeshRenderer::CleanupBeforeDestroy()
{
    m_MeshUser.Unlink();
    m_AdditionalMeshUser.Unlink();
    m_CachedMesh = nullptr;
    m_CachedAdditionalMesh = nullptr;
    Super::CleanupBeforeDestroy();
}

void MeshRenderer::SetSharedMesh(int32_t meshID)
{
    m_CachedMeshID = meshID;
    UpdateCachedMesh();
}

void MeshRenderer::SetAdditionalVertexStreams(int32_t meshID)
{
    m_AdditionalVertexStreams = PPtr<Mesh>(meshID);
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = PPtr<Mesh>(m_CachedMeshID).Dereference();
    if (mesh != m_CachedMesh)
    {
        // The batch range indexes submeshes of the old mesh and means nothing for a new one. When
        // no mesh was cached, as on the first resolve after loading, the range is kept, because it
        // may belong to the mesh now being resolved.
        if (m_CachedMesh != nullptr)
            ClearStaticBatchInfo();
        m_CachedMesh = mesh;
        // The link leaves the old mesh's list before it joins the new one, as one link serves for
        // whichever mesh is current.
        m_MeshUser.Unlink();
        if (mesh != nullptr)
            mesh->AddObjectUser(m_MeshUser);
    }
    Mesh* additional = m_AdditionalVertexStreams.Dereference();
    if (additional != m_CachedAdditionalMesh)
    {
        m_CachedAdditionalMesh = additional;
        m_AdditionalMeshUser.Unlink();
        if (additional != nullptr)
            additional->AddObjectUser(m_AdditionalMeshUser);
    }
    UpdateLocalBounds();
}

void MeshRenderer::OnMeshDeleted()
{
    // The references stay, so that the next update resolves them again.
    m_MeshUser.Unlink();
    // Both links are dropped, whichever of the two meshes was deleted; UpdateCachedMesh links
    // again the ones that still resolve. Since the cached pointer is then null, that update also
    // leaves the static batch range alone.
    m_AdditionalMeshUser.Unlink();
    m_CachedMesh = nullptr;
    m_CachedAdditionalMesh = nullptr;
    UpdateLocalBounds();
}

void MeshRenderer::UpdateLocalBounds()
{
    AABB bounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (m_CachedMesh != nullptr)
    {
        const StaticBatchInfo& info = GetStaticBatchInfo();
        const int subMeshCount = m_CachedMesh->GetSubMeshCount();
        // Only the submeshes the mesh has count: a stored batch range past
        // them is cut to the last one.
        const int first = info.firstSubMesh;
        // With first 2, a stored count of 4 and 5 submeshes in the mesh, last is min(6, 5) - 1 =
        // 4, so submeshes 2 to 4 count. A count of 0, or a first submesh past the end, falls back
        // to the bounds of the whole mesh.
        const int last = std::min<int>(first + info.subMeshCount, subMeshCount) - 1;
        if (info.subMeshCount == 0 || first >= subMeshCount)
            bounds = m_CachedMesh->GetLocalAABB();
        else if (last == first)
            bounds = m_CachedMesh->GetSubMesh(first).localAABB;
        else
        {
            // Infinite start values let the first box set both corners. Boxes along x with centres
            // 0 and 4 and extent 1 give corners -1 and 5, hence centre 2 and extent 3. At least
            // two submeshes are visited here, so the infinities do not survive.
            Vector3f minimum(INFINITY, INFINITY, INFINITY), maximum(-INFINITY, -INFINITY, -INFINITY);
            for (int s = first; s <= last; ++s)
            {
                const AABB& box = m_CachedMesh->GetSubMesh(s).localAABB;
                minimum = Min(minimum, box.GetCenter() - box.GetExtent());
                maximum = Max(maximum, box.GetCenter() + box.GetExtent());
            }
            bounds = AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
        }
    }
    m_Data.localBounds = bounds;
    RefreshSceneNode();
}

// 0 means not batched: either no batch range is set or the mesh is not resolved at present.
int32_t MeshRenderer::GetStaticBatchMeshID() const
{
    return m_CachedMesh != nullptr && GetStaticBatchInfo().subMeshCount != 0 ? m_CachedMesh->GetInstanceID() : 0;
}

void MeshRenderer::UpdateTransform(int32_t frameIndex)
{
    Transform* transform = GetRenderingTransform();
    // Without a transform or hierarchy the renderer counts as placed at the origin: identity
    // matrix, type 0, and world bounds equal to the local ones.
    Matrix4x4f world(Matrix4x4f::kIdentity);
    uint32_t type = 0;
    if (transform != nullptr && transform->GetHierarchy() != nullptr)
    {
        const TransformAccess access = transform->GetTransformAccess();
        TransformHierarchy::GetLocalToWorldMatrix(*access.hierarchy, access.index, world);
        type = static_cast<uint32_t>(TransformHierarchy::GetWorldTransformType(*access.hierarchy, access.index));
    }
    const AABB worldBounds = TransformBounds(m_Data.localBounds, world);
    SetTransformInfo(frameIndex, world, worldBounds, m_Data.localBounds, type);
    SetWorldAABB(worldBounds);
}

// Pending changes are uploaded before Init, so the record is filled from meshes that are up to
// date. After a true result the caller must call Release on the record, as DrawDirect does.
bool MeshRenderer::PrepareRenderingData(MeshRenderingData& out)
{
    if (m_CachedMesh == nullptr)
        return false;
    if (m_CachedMesh->GetChangeFlags() & (kMeshVerticesChanged | kMeshIndicesChanged))
        m_CachedMesh->CreateMesh();
    if (m_CachedAdditionalMesh != nullptr &&
        (m_CachedAdditionalMesh->GetChangeFlags() & (kMeshVerticesChanged | kMeshIndicesChanged)))
        m_CachedAdditionalMesh->CreateMesh();
    out.Init(*m_CachedMesh, m_CachedAdditionalMesh, GetInstanceID(), nullptr, nullptr);
    return true;
}

// Returns the number of draws made, which can be below the material count: an empty slot or a pass
// that yields -1 is skipped. Three slots with one of them empty give at most 2. The transform info
// is refreshed before the loop because each draw reads the world matrix from m_Data.
int MeshRenderer::DrawDirect(GfxDevice& device, ShaderPassContext& context)
{
    MeshRenderingData data;
    if (!PrepareRenderingData(data))
        return 0;
    UpdateTransformInfo();
    int draws = 0;
    for (int slot = 0; slot < GetMaterialCount(); ++slot)
    {
        Material* material = PPtr<Material>(GetMaterial(slot)).Dereference();
        if (material == nullptr)
            continue;
        const int32_t channels = material->SetPass(0, context, 0);
        if (channels == -1)
            continue;
        device.SetWorldMatrixAndType(m_Data.worldMatrix, static_cast<int>(m_Data.transformType));
        if (m_Data.propertySheet != nullptr)
            device.SetShaderPropertiesCopied(*m_Data.propertySheet);
        DrawMeshRenderingData(device, data, static_cast<uint32_t>(channels), GetSubsetIndex(slot));
        ++draws;
    }
    // The loop has no early return, so the record from PrepareRenderingData is released on each
    // path that filled it.
    data.Release();
    return draws;
}

template<class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", kHideInEditorMask);
}

IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer);

namespace
{
// What keeps assets alive for an unused-asset collection: the materials, the
// probe anchor and the additional vertex streams; the batch root and the
// probe volume override are left out.
void CollectMeshRendererDependencies(Object& object, GenerateIDFunctor& collection)
{
    const MeshRenderer& renderer = static_cast<const MeshRenderer&>(object);
    for (int i = 0; i < renderer.GetMaterialCount(); ++i)
        collection.MapInstanceID(renderer.GetMaterial(i), kNoTransferFlags);
    collection.MapInstanceID(renderer.GetProbeAnchor(), kNoTransferFlags);
    collection.MapInstanceID(renderer.GetAdditionalVertexStreamsID(), kNoTransferFlags);
}
}

void MeshRenderer::InitializeClass()
{
    RegisterDependencyCollector(TypeOf<MeshRenderer>(), &CollectMeshRendererDependencies);
    MessageHandler& messages = GetMessageHandler();
    // Changed bounds and changed mesh data both just recompute the local bounds; a deleted mesh
    // needs its own handler because the cached pointers must be cleared.
    messages.SetMessageCallback(TypeOf<MeshRenderer>(), kDidModifyMeshBounds, &OnMeshChanged, nullptr);
    messages.SetMessageCallback(TypeOf<MeshRenderer>(), kDidModifyMesh, &OnMeshChanged, nullptr);
    messages.SetMessageCallback(TypeOf<MeshRenderer>(), kDidModifyMeshDelete, &OnMeshDelete, TypeOf<Mesh>());
    GetRendererUpdateTable().RegisterRendererType(kRendererMesh, &MeshRendererTransformJob, &CreateRendererTransformJobData,
                                                  &CreateRendererTransformJobDataForOne, &FreeRendererTransformJobData);
    RegisterMeshRenderingVertexFormats();
    RegisterMeshRendererNodeExtractors();
}

void MeshRenderer::CleanupClass()
{
    RegisterDependencyCollector(TypeOf<MeshRenderer>(), nullptr);
    UnregisterMeshRendererNodeExtractors();
}

int32_t MeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, LinearPageBuffer& buffer)
{
    return AddMeshRendererAsRenderNode(*this, queue, buffer);
}

void MeshRenderer::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<MeshRenderer>("MeshRenderer", "", 23, kTypeIsSealed);
    desc.initCallback = &MeshRenderer::InitializeClass;
    desc.cleanupCallback = &MeshRenderer::CleanupClass;
    GetTypeRegistry().RegisterType(desc);
}

void RegisterMeshRendererClasses()
{
    // The skinned renderer is registered here along with the filter and the plain renderer.
    MeshFilter::RegisterClass();
    MeshRenderer::RegisterClass();
    SkinnedMeshRenderer::RegisterClass();
}
