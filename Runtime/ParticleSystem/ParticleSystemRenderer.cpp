/*
 * Holds the drawing settings of a particle system, loads and upgrades their stored forms, and
 * keeps what drawing needs derived from them. Mesh IDs are the stored truth; RefreshMeshCache
 * turns them into a packed array of usable meshes, with links that report a mesh's deletion.
 * Changes to mode, meshes or streams zero m_ActiveListHash, so the active stream list no longer
 * counts as matching the settings. CopySnapshot hands all of this out by value, and
 * UpdateTransformInfo supplies the bounds taken from the particle system on the same GameObject.
 */
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/Graphics/Mesh/MeshStrips.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/ParticleSystem/ParticleGeometryJobs.h"
#include "Runtime/ParticleSystem/ParticleRendererDraw.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
const uint8_t kDefaultStreams[] = {kParticleStreamPosition, kParticleStreamNormal, kParticleStreamColor, kParticleStreamUV0};

// The stored stream mask of the older forms: per bit, the streams it names.
struct StreamMaskBit
{
    uint32_t bit;
    // Only the first count entries are meant. Unused ones are 0, which is also a real stream
    // identifier, so the count can't be inferred from the values.
    uint8_t streams[3];
    int count;
};
// The order of rows and of identifiers within a row becomes the order of the upgraded stream list;
// bit 7, for example, puts 14 before 12. Sorting it would change the vertex layout of old content.
const StreamMaskBit kStreamMaskBits[] = {
    {1u << 0, {0}, 1},          {1u << 1, {1}, 1},          {1u << 2, {2}, 1},      {1u << 3, {3}, 1},
    {1u << 4, {4, 5}, 2},       {1u << 5, {5, 8, 9}, 3},    {1u << 6, {10, 11}, 2}, {1u << 7, {14, 12}, 2},
    {1u << 8, {16, 15}, 2},     {1u << 9, {19, 31}, 2},     {1u << 10, {21, 22}, 2}, {1u << 11, {34}, 1},
    {1u << 12, {38}, 1},        {1u << 13, {25, 27}, 2},
};

void WriteStreamList(uint8_t* list, const uint8_t* streams, int count)
{
    // The list is wiped first, so the source must not overlap it, and equal lists are equal byte
    // for byte. A negative count gives an empty list and one above the maximum is cut, which
    // leaves room for the end mark.
    std::memset(list, 0, kParticleStreamListBytes);
    count = std::min(std::max(count, 0), int(kMaxParticleStreams));
    if (count > 0)
        std::memcpy(list, streams, size_t(count));
    list[count] = kParticleStreamEnd;
}

int StreamListLength(const uint8_t* list)
{
    int n = 0;
    // The bound also stops the scan in a list without an end mark.
    while (n < kMaxParticleStreams && list[n] != kParticleStreamEnd)
        ++n;
    return n;
}

void OnMeshDeleteMessage(void* receiver, int, MessageData& data)
{
    // The cast relies on this callback being registered for ParticleSystemRenderer alone, as
    // InitializeClass does.
    static_cast<ParticleSystemRenderer*>(receiver)->OnMeshDeleted(data.GetDataPtr<Mesh>());
}

ParticleSystem* SystemOf(const Velmo::Component& component)
{
    GameObject* go = component.GetGameObjectPtr();
    return go ? go->QueryComponent<ParticleSystem>() : nullptr;
}
} // namespace

ParticleSystemRenderer::ParticleSystemRenderer(MemLabelId label, ObjectCreationMode mode)
    : Super(kRendererParticleSystem, label, mode)
{
    for (dynamic_array<uint32_t>& list : m_ConvertedIndices)
        list.set_memory_label(kMemDynamicArray);
    for (int i = 0; i < 4; ++i)
    {
        m_CachedMeshes[i] = nullptr;
        m_LinkedMeshes[i] = nullptr;
        // Each link needs its owner before RefreshMeshCache can attach it to a mesh.
        m_MeshLinks[i].owner = this;
    }
    SetDefaults();
    // Cleared after the base constructor has run: particles start without shadows, reflection
    // probes or light probes.
    m_Data.flags &= ~(RendererFlagBits::kCastShadowsMask | RendererFlagBits::kReceiveShadows | RendererFlagBits::kReflectionProbeMask |
                      RendererFlagBits::kLightProbeMask);
}

ParticleSystemRenderer::~ParticleSystemRenderer()
{
    for (int i = 3; i >= 0; --i)
        m_ConvertedIndices[i].clear_dealloc();
}

void ParticleSystemRenderer::SetDefaults()
{
    m_RenderMode = kParticleRenderBillboard;
    m_SortMode = 0;
    m_MinParticleSize = 0.0f;
    m_MaxParticleSize = 0.5f;
    m_CameraVelocityScale = 0.0f;
    m_VelocityScale = 0.0f;
    m_LengthScale = 2.0f;
    m_SortingFudge = 0.0f;
    m_NormalDirection = 1.0f;
    m_RenderAlignment = kParticleAlignView;
    m_Pivot = Vector3f(0, 0, 0);
    m_UseCustomVertexStreams = false;
    m_WantsNoiseSum = false;
    m_WantsNoiseImpulse = false;
    m_ActiveListHash = 0;
    m_TrailLightingWord = 0;
    WriteStreamList(m_ConfiguredStreams, kDefaultStreams, 4);
    // The active list, its stride and its counts start empty, together with the zero hash; only
    // the configured list gets real content here.
    std::memset(m_ActiveStreams, 0, sizeof(m_ActiveStreams));
    m_VertexStride = 0;
    m_PackedByteCount = 0;
    m_UVStreamCount = 0;
    m_LargestMeshRadius = 0.0f;
    // Only the IDs are cleared. Cached pointers and links stay as they are until RefreshMeshCache
    // runs.
    for (int32_t& id : m_MeshIDs)
        id = 0;
    m_MaskInteraction = 0;
}

void ParticleSystemRenderer::UnlinkMeshes()
{
    for (MeshUserLink& link : m_MeshLinks)
        link.Unlink();
}

void ParticleSystemRenderer::CleanupBeforeDestroy()
{
    // The links are taken off the meshes while this object is still whole, so a later mesh
    // deletion doesn't call into a destroyed renderer.
    UnlinkMeshes();
    for (Mesh*& mesh : m_CachedMeshes)
        mesh = nullptr;
    Super::CleanupBeforeDestroy();
}

void ParticleSystemRenderer::Reset()
{
    Super::Reset();
    SetDefaults();
}

void ParticleSystemRenderer::ResetFromSiblings()
{
    Super::ResetFromSiblings();
    SetDefaults();
}

void ParticleSystemRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // The comparisons are written so that a NaN size fails them: a NaN minimum becomes 0 and a NaN
    // maximum becomes the minimum. The minimum is settled first because the maximum is held to it;
    // 0.6 and 0.5 end as 0.6 and 0.6.
    m_MinParticleSize = m_MinParticleSize > 0.0f ? m_MinParticleSize : 0.0f;
    m_MaxParticleSize = m_MinParticleSize < m_MaxParticleSize ? m_MaxParticleSize : m_MinParticleSize;
    m_NormalDirection = m_NormalDirection < 0.0f ? 0.0f : std::min(m_NormalDirection, 1.0f);
}

void ParticleSystemRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Guarantees at least two material slots, also for content stored with one or none.
    if (GetMaterialCount() <= 1)
        SetMaterialCount(2);
    // Loading fills only the mesh IDs and the mask value, so the mesh cache and the shader
    // property are derived from them here.
    RefreshMeshCache();
    UpdateMaskInteractionProperty();
}

void ParticleSystemRenderer::SetRenderMode(int mode)
{
    // The hash is dropped only on a real change, so setting the same mode again costs no rebuild.
    if (mode != m_RenderMode)
        m_ActiveListHash = 0;
    m_RenderMode = static_cast<uint16_t>(mode);
}

void ParticleSystemRenderer::SetUseCustomVertexStreams(bool on)
{
    if (on != m_UseCustomVertexStreams)
        m_ActiveListHash = 0;
    m_UseCustomVertexStreams = on;
}

void ParticleSystemRenderer::SetMaskInteraction(int mask)
{
    m_MaskInteraction = mask;
    UpdateMaskInteractionProperty();
}

int ParticleSystemRenderer::GetVertexStreams(uint8_t* out, int capacity) const
{
    // Returns the full length even when fewer were copied: with 4 streams and a capacity of 2, two
    // are written and 4 is returned. A null buffer can thus be used to ask for the size. No end
    // mark is written.
    const int n = StreamListLength(m_ConfiguredStreams);
    const int copied = std::min(n, std::max(capacity, 0));
    if (out != nullptr && copied > 0)
        std::memcpy(out, m_ConfiguredStreams, size_t(copied));
    return n;
}

void ParticleSystemRenderer::SetVertexStreams(const uint8_t* streams, int count)
{
    WriteStreamList(m_ConfiguredStreams, streams, count);
    m_ActiveListHash = 0;
}

void ParticleSystemRenderer::SetMeshID(int slot, int32_t meshID)
{
    // Slots outside 0 to 3 are ignored. For valid ones the cache is rebuilt at once, since a new
    // ID can shift the packed positions of the other meshes.
    if (slot < 0 || slot > 3)
        return;
    m_MeshIDs[slot] = meshID;
    m_ActiveListHash = 0;
    RefreshMeshCache();
}

void ParticleSystemRenderer::CopySnapshot(ParticleRendererSnapshot& s) const
{
    s.renderMode = m_RenderMode;
    s.sortMode = m_SortMode;
    s.minParticleSize = m_MinParticleSize;
    s.maxParticleSize = m_MaxParticleSize;
    s.cameraVelocityScale = m_CameraVelocityScale;
    s.velocityScale = m_VelocityScale;
    s.lengthScale = m_LengthScale;
    s.sortingFudge = m_SortingFudge;
    s.normalDirection = m_NormalDirection;
    s.renderAlignment = m_RenderAlignment;
    s.pivot = m_Pivot;
    s.useCustomVertexStreams = m_UseCustomVertexStreams;
    s.wantsNoiseSum = m_WantsNoiseSum;
    s.wantsNoiseImpulse = m_WantsNoiseImpulse;
    s.activeListHash = m_ActiveListHash;
    s.trailLightingWord = m_TrailLightingWord;
    std::memcpy(s.configuredStreams, m_ConfiguredStreams, sizeof(s.configuredStreams));
    std::memcpy(s.activeStreams, m_ActiveStreams, sizeof(s.activeStreams));
    s.vertexStride = m_VertexStride;
    s.packedByteCount = m_PackedByteCount;
    s.uvStreamCount = m_UVStreamCount;
    s.largestMeshRadius = m_LargestMeshRadius;
    // These are borrowed pointers, and entries can be null; the snapshot does not keep the meshes
    // alive.
    for (int i = 0; i < 4; ++i)
        s.meshes[i] = m_CachedMeshes[i];
}

// ---- meshes

void ParticleSystemRenderer::RefreshMeshCache()
{
    // Packs the usable meshes, those that resolve and have exactly one submesh, to the front. With
    // slots A, none, B, none the cache becomes A, B, null, null. From then on index lists and
    // links go by cache position, so B uses position 1 although its ID sits in slot 2.
    m_LargestMeshRadius = 0.0f;
    int k = 0;
    for (int i = 0; i < 4; ++i)
    {
        // k never passes i, so clearing position i can't wipe a mesh already packed.
        m_CachedMeshes[i] = nullptr;
        Mesh* mesh = PPtr<Mesh>(m_MeshIDs[i]).Dereference();
        if (mesh == nullptr || mesh->GetSubMeshCount() != 1)
        {
            if (i >= k)
                m_MeshLinks[i].Unlink();
            m_ConvertedIndices[i].clear();
            continue;
        }
        m_CachedMeshes[k] = mesh;
        m_ConvertedIndices[k].clear();
        const SubMesh& sub = mesh->GetSubMesh(0);
        if (sub.topology == kMeshTopologyTriangleStrip)
        {
            // A strip is drawn through a triangle list of its own (the index
            // data read as 16-bit values, as the strip helpers take them).
            const uint8_t* data = mesh->GetSubMeshIndexData(0);
            const uint32_t size = static_cast<uint32_t>(mesh->GetIndexBuffer().size());
            // Start and count are held to the index buffer, with two bytes per index. For a
            // 100-byte buffer, a first byte of 80 and a stated count of 30, only 10 indices are
            // read.
            const uint32_t first = std::min(sub.firstByte, size);
            const uint32_t count = std::min(sub.indexCount, (size - first) / 2u);
            if (data != nullptr && count > 0)
            {
                const uint16_t* strip = reinterpret_cast<const uint16_t*>(data);
                // The output must have its full size, three indices per triangle, before
                // DestripInto writes to it.
                m_ConvertedIndices[k].resize_uninitialized(size_t(CountTrianglesInStrip(strip, count)) * 3);
                DestripInto(strip, count, m_ConvertedIndices[k].data());
            }
        }
        // Each cached mesh is heard through the link of its cache position.
        if (!m_MeshLinks[k].IsLinked() || m_LinkedMeshes[k] != mesh)
        {
            m_MeshLinks[k].Unlink();
            mesh->AddObjectUser(m_MeshLinks[k]);
            m_LinkedMeshes[k] = mesh;
        }
        // The length of the half-size vector bounds the mesh in any rotation about its box centre:
        // half sizes 3, 4 and 0 give 5. The largest over all cached meshes is kept.
        m_LargestMeshRadius = std::max(m_LargestMeshRadius, Magnitude(mesh->GetLocalAABB().GetExtent()));
        ++k;
    }
    // Positions that no mesh fills any more must stop listening to the mesh they held before.
    for (int i = k; i < 4; ++i)
        m_MeshLinks[i].Unlink();
}

void ParticleSystemRenderer::OnMeshDeleted(const Mesh* mesh)
{
    for (int i = 0; i < 4; ++i)
    {
        // A null mesh matches every cached one. All positions are checked, since the same mesh may
        // sit in several. The entry is cleared in place, so the cache can have gaps until the next
        // RefreshMeshCache.
        if (m_CachedMeshes[i] == nullptr || (mesh != nullptr && m_CachedMeshes[i] != mesh))
            continue;
        m_CachedMeshes[i] = nullptr;
        m_MeshLinks[i].Unlink();
        m_LinkedMeshes[i] = nullptr;
    }
}

void ParticleSystemRenderer::UpdateMaskInteractionProperty()
{
    static int s_Property = -1;
    static std::once_flag s_Once;
    // The name is looked up once for all renderers, and call_once keeps that true if several
    // threads arrive together.
    std::call_once(s_Once, [] { s_Property = PropertyNameToID("_MaskInteractionEnabled"); });
    ShaderPropertySheet& sheet = GetWritablePropertySheet();
    sheet.ReserveProperties(1);
    sheet.SetFloat(s_Property, 0, m_MaskInteraction != 0 ? 1.0f : 0.0f);
    // The sheet's hash is computed after the value is written, so that it covers the new content.
    sheet.ComputeHash();
}

// ---- visibility and bounds

void ParticleSystemRenderer::BecameVisible()
{
    Super::BecameVisible();
    // The system is notified after the base class has updated its own state, and may be absent if
    // the GameObject has no particle system.
    if (ParticleSystem* system = SystemOf(*this))
        system->OnRendererBecameVisible();
}

void ParticleSystemRenderer::BecameInvisible()
{
    Super::BecameInvisible();
    // The same call that EndUpdateAllSystems makes for active systems, so culling needn't wait for
    // the next end-of-frame walk.
    if (ParticleSystem* system = SystemOf(*this))
        system->CullIfInvisible();
}

void ParticleSystemRenderer::RequestBoundsUpdate()
{
    // A scene handle of -1 means there is no scene node to refresh.
    if (GetSceneHandle() != -1)
        RefreshSceneNode();
}

void ParticleSystemRenderer::UpdateTransformInfo(const TransformAccess& access, int32_t frameIndex)
{
    Matrix4x4f world;
    TransformHierarchy::GetLocalToWorldMatrix(*access.hierarchy, access.index, world);
    ParticleSystem* system = SystemOf(*this);
    // Without a particle system the bounds stay a point: at the transform's position in world
    // space and at the origin locally.
    AABB worldBounds(world.GetPosition(), Vector3f(0, 0, 0));
    AABB localBounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (system != nullptr)
    {
        worldBounds = system->GetWorldBounds();
        Matrix3x3f R;
        Vector3f t;
        // Hierarchy scaling takes the rotation out of the full world matrix; the other modes ask
        // the hierarchy for it. Either way R carries no scale, so the local bounds below stay in
        // world-sized units.
        if (system->GetScalingMode() == kScalingModeHierarchy)
        {
            R = Matrix3x3f::ExtractRotation(Matrix3x3f(world));
            t = world.GetPosition();
        }
        else
        {
            Quaternionf q;
            TransformHierarchy::GetWorldPositionAndRotation(*access.hierarchy, access.index, t, q);
            QuaternionToMatrix3x3(q, R);
        }
        // The inverse of a rotation is its transpose, which saves a matrix inversion.
        Matrix3x3f Rt = R;
        Rt.Transpose();
        const Vector3f d = worldBounds.GetCenter() - t;
        Vector3f c(0, 0, 0), e(0, 0, 0);
        const Vector3f we = worldBounds.GetExtent();
        for (int r = 0; r < 3; ++r)
        {
            c[r] = Rt.Get(r, 0) * d.x + Rt.Get(r, 1) * d.y + Rt.Get(r, 2) * d.z;
            // Absolute values give the smallest box around the turned one. With a 90 degree turn
            // about z, half sizes (3, 1, 1) become (1, 3, 1), and a centre offset of (2, 0, 0)
            // becomes (0, -2, 0).
            e[r] = std::fabs(Rt.Get(r, 0)) * we.x + std::fabs(Rt.Get(r, 1)) * we.y + std::fabs(Rt.Get(r, 2)) * we.z;
        }
        localBounds = AABB(c, e);
    }
    SetTransformInfo(frameIndex, world, worldBounds, localBounds,
                     static_cast<uint32_t>(TransformHierarchy::GetWorldTransformType(*access.hierarchy, access.index)));
    // The same box goes to the transform info and to the world bounds, which keeps the two in
    // agreement.
    SetWorldAABB(worldBounds);
}

void UpdateParticleRendererTransforms(void* userData, int, const TransformAccess* entries, const uint64_t*, int count)
{
    const RendererTransformJobData& job = *static_cast<const RendererTransformJobData*>(userData);
    for (int i = 0; i < count; ++i)
    {
        // The batch holds transforms, not renderers, so each renderer is found through its
        // GameObject; entries without one are skipped.
        const Transform* transform = entries[i].hierarchy->transforms[entries[i].index];
        GameObject* go = transform ? transform->GetGameObjectPtr() : nullptr;
        ParticleSystemRenderer* renderer = go ? go->QueryComponent<ParticleSystemRenderer>() : nullptr;
        if (renderer != nullptr)
            renderer->UpdateTransformInfo(entries[i], job.frameIndex);
    }
}

// ---- transfer

template<class TransferFunction>
void ParticleSystemRenderer::TransferStreams(TransferFunction& transfer)
{
    dynamic_array<uint8_t> streams(kMemTempAlloc);
    if (!transfer.IsReading())
    {
        // The fixed list is stored as a plain array of its used length, without the end mark.
        // WriteStreamList puts the mark back on reading.
        const int n = StreamListLength(m_ConfiguredStreams);
        streams.assign(m_ConfiguredStreams, m_ConfiguredStreams + n);
    }
    transfer.Transfer(streams, "m_VertexStreams");
    transfer.Align();
    if (transfer.IsReading())
    {
        // The list holds 45 identifiers: a longer stored list keeps its first 45.
        WriteStreamList(m_ConfiguredStreams, streams.data(), static_cast<int>(std::min<size_t>(streams.size(), kMaxParticleStreams)));
        m_ActiveListHash = 0;
    }
}

template<class TransferFunction>
void ParticleSystemRenderer::TransferMeshes(TransferFunction& transfer)
{
    static const char* const kNames[4] = {"m_Mesh", "m_Mesh1", "m_Mesh2", "m_Mesh3"};
    for (int i = 0; i < 4; ++i)
    {
        // The IDs go through a PPtr so that the transfer sees them as object references, which is
        // also what lets the remapper below change them.
        PPtr<Mesh> mesh(m_MeshIDs[i]);
        transfer.Transfer(mesh, kNames[i]);
        m_MeshIDs[i] = mesh.GetInstanceID();
    }
}

template<class TransferFunction>
void ParticleSystemRenderer::UpgradeStoredForms(TransferFunction& transfer)
{
    // Runs only while reading. Up to version 3, mesh particles take local alignment whatever the
    // alignment field held, and stretched ones get half their stored pivot, so (0, 1, 0) becomes
    // (0, 0.5, 0).
    if (transfer.IsVersionSmallerOrEqual(3) && m_RenderMode == kParticleRenderMesh)
        m_RenderAlignment = kParticleAlignLocal;
    if (transfer.IsVersionSmallerOrEqual(3) && m_RenderMode == kParticleRenderStretched)
        m_Pivot = m_Pivot * 0.5f;
    if (transfer.IsVersionSmallerOrEqual(2))
    {
        // The value kept when the field is not stored. 27 is bits 0, 1, 3 and 4, which the table
        // turns into streams 0, 1, 3, 4 and 5.
        int32_t mask = 27;
        transfer.Transfer(mask, "m_VertexStreamMask");
        uint8_t list[kMaxParticleStreams + 8];
        int n = 0;
        for (const StreamMaskBit& bit : kStreamMaskBits)
            if ((uint32_t(mask) & bit.bit) != 0)
                for (int k = 0; k < bit.count && n < kMaxParticleStreams; ++k)
                    list[n++] = bit.streams[k];
        WriteStreamList(m_ConfiguredStreams, list, n);
        m_ActiveListHash = 0;
        // In version 1 and below, a mask other than the default is taken as the sign that custom
        // streams were in use.
        if (transfer.IsVersionSmallerOrEqual(1) && mask != 27)
            m_UseCustomVertexStreams = true;
    }
}

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The number to raise when the stored form changes; the checks in UpgradeStoredForms compare
    // against it. The order of the transfers below is part of the stored layout.
    transfer.SetVersion(4);
    const uint16_t previousMode = m_RenderMode;
    TRANSFER(m_RenderMode);
    TRANSFER(m_SortMode);
    TRANSFER(m_MinParticleSize);
    TRANSFER(m_MaxParticleSize);
    TRANSFER(m_CameraVelocityScale);
    TRANSFER(m_VelocityScale);
    TRANSFER(m_LengthScale);
    TRANSFER(m_SortingFudge);
    TRANSFER(m_NormalDirection);
    transfer.Transfer(m_RenderAlignment, "m_RenderAlignment", static_cast<TransferMetaFlags>(0x800000));
    TRANSFER(m_Pivot);
    transfer.Transfer(m_UseCustomVertexStreams, "m_UseCustomVertexStreams", static_cast<TransferMetaFlags>(0x800000));
    transfer.Align();
    TransferStreams(transfer);
    TransferMeshes(transfer);
    if (transfer.IsReading())
    {
        // The mode is written directly by the transfer, past SetRenderMode, so its effect on the
        // hash is repeated here.
        if (m_RenderMode != previousMode)
            m_ActiveListHash = 0;
        // Comes after the streams and meshes have been read, since for old versions it replaces
        // the stream list with one made from the mask.
        UpgradeStoredForms(transfer);
    }
    int32_t mask = m_MaskInteraction;
    transfer.Transfer(mask, "m_MaskInteraction");
    m_MaskInteraction = mask;
}

// For remapping, only the base class and the four mesh references matter, so the plain values are
// left out. C++ wants a specialisation declared before the first use that would instantiate the
// general template, so keep it above the macro that follows.
template<>
void ParticleSystemRenderer::Transfer(PPtrRemapper& transfer)
{
    Super::Transfer(transfer);
    const uint16_t previousMode = m_RenderMode;
    TransferMeshes(transfer);
    if (m_RenderMode != previousMode)
        m_ActiveListHash = 0;
}

IMPLEMENT_OBJECT_SERIALIZE_OWN_REMAP(ParticleSystemRenderer);

TypeRecord ParticleSystemRenderer::s_TypeRecord;

// ---- registration

void ParticleSystemRenderer::InitializeClass()
{
    // Asks for mesh deletion messages, which are what reach OnMeshDeleted and clear cached
    // pointers before they dangle.
    GetMessageHandler().SetMessageCallback(TypeOf<ParticleSystemRenderer>(), kDidModifyMeshDelete, &OnMeshDeleteMessage,
                                           TypeOf<Mesh>());
    RegisterParticleRenderNodes();
    // From here on the update table passes moved transforms of this renderer type to
    // UpdateParticleRendererTransforms in batches.
    GetRendererUpdateTable().RegisterRendererType(kRendererParticleSystem, &UpdateParticleRendererTransforms, &CreateRendererTransformJobData,
                                                  &CreateRendererTransformJobDataForOne, &FreeRendererTransformJobData);
    RegisterParticleMaskStencilCallbacks();
}

void ParticleSystemRenderer::CleanupClass()
{
    // Undone in the reverse order of InitializeClass.
    UnregisterParticleMaskStencilCallbacks();
    UnregisterParticleRenderNodes();
}

void ParticleSystemRenderer::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<ParticleSystemRenderer>("ParticleSystemRenderer", "", 199, kTypeIsSealed);
    desc.init.module = "ParticleSystem";
    // The two callbacks are only stored in the description here; neither of them runs during
    // registration itself.
    desc.initCallback = &ParticleSystemRenderer::InitializeClass;
    desc.cleanupCallback = &ParticleSystemRenderer::CleanupClass;
    GetTypeRegistry().RegisterType(desc);
}

void RegisterParticleSystemRendererClass() { ParticleSystemRenderer::RegisterClass(); }
