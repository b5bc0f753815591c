/*
 * Keeps a mesh's geometry in two reference-counted records, m_Shared for CPU bytes and
 * m_DeviceBuffers for device buffers, and moves it between storage, CPU and device. Reading fills
 * and checks the shared record in Transfer; AwakeAfterLoad then uploads it through UploadMeshData
 * and CreateMesh. Geometry changes unshare the record first, so whoever acquired it keeps the old
 * bytes, and set bits in m_ChangeFlags that the next CreateMesh consumes. Data derived from skin
 * or positions is cached until such a change and rebuilt on demand. Users, listeners and the
 * collision side are told through intrusive lists and registered callbacks.
 */
#include "Runtime/Graphics/Mesh/Mesh.h"

#include "Runtime/BaseClasses/MessageHandler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Serialize/SerializedStateCopy.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/HandleAllocator.h"
#include "Runtime/Utilities/Word.h"

TypeRecord Mesh::s_TypeRecord;

namespace
{
// A transfer with this flag takes the full form in Mesh::Transfer whatever the compression level,
// so the copy does not lose precision.
const TransferInstructionFlags kObjectCopyFlag = (TransferInstructionFlags)0x4000;
// Every top-level field of the mesh is marked in its type tree.
const TransferMetaFlags kMeshFieldFlags = kHideInEditorMask;

// A stored colour of four bytes.
struct StoredColor32
{
    uint8_t r, g, b, a;
    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool MightContainPPtr() { return false; }
    template<class T>
    void Transfer(T& t)
    {
        // One path serves both directions: the bytes are packed with r lowest, the transfer writes
        // the number or replaces it, and unpacking then either restores the same bytes or takes
        // the new ones.
        uint32_t rgba = (uint32_t)r | ((uint32_t)g << 8) | ((uint32_t)b << 16) | ((uint32_t)a << 24);
        t.Transfer(rgba, "rgba");
        r = (uint8_t)rgba;
        g = (uint8_t)(rgba >> 8);
        b = (uint8_t)(rgba >> 16);
        a = (uint8_t)(rgba >> 24);
    }
};

// The position counts indices, not bytes, and is widened before the multiplication so that large
// buffers do not wrap. Copying the bytes out avoids any alignment demand on the buffer.
uint32_t ReadIndex(const uint8_t* data, uint32_t i, bool wide)
{
    if (wide)
    {
        uint32_t v;
        memcpy(&v, data + (size_t)i * 4, 4);
        return v;
    }
    uint16_t v;
    memcpy(&v, data + (size_t)i * 2, 2);
    return v;
}

// Growing the array may move its storage, so pointers into out do not survive a call. In the
// narrow case the upper 16 bits are cut off; callers pass the width the value was read with.
void AppendIndex(dynamic_array<uint8_t>& out, uint32_t value, bool wide)
{
    const size_t at = out.size();
    if (wide)
    {
        out.resize_uninitialized(at + 4);
        memcpy(out.data() + at, &value, 4);
    }
    else
    {
        const uint16_t v = (uint16_t)value;
        out.resize_uninitialized(at + 2);
        memcpy(out.data() + at, &v, 2);
    }
}

// The triangles a Quads or TriangleStrip submesh draws as, appended to out;
// returns the index count written.
uint32_t AppendConvertedTriangles(const SubMesh& sub, const uint8_t* indices, bool wide, dynamic_array<uint8_t>& out)
{
    // The indices must not point into out, which can be reallocated while they are still being
    // read.
    uint32_t written = 0;
    if (sub.topology == kMeshTopologyQuads && sub.indexCount >= 4)
    {
        // Only whole quads are converted: with 6 indices the first four make a quad and the last
        // two are ignored.
        for (uint32_t q = 0; q + 4 <= sub.indexCount; q += 4)
        {
            const uint32_t i0 = ReadIndex(indices, q, wide), i1 = ReadIndex(indices, q + 1, wide),
                           i2 = ReadIndex(indices, q + 2, wide), i3 = ReadIndex(indices, q + 3, wide);
            // Splits along the diagonal from the first to the third corner: quad 0 1 2 3 becomes 0
            // 1 2 and 0 2 3, both with the quad's winding.
            const uint32_t tris[6] = {i0, i1, i2, i0, i2, i3};
            for (uint32_t v : tris)
                AppendIndex(out, v, wide);
            written += 6;
        }
    }
    else if (sub.topology == kMeshTopologyTriangleStrip && sub.indexCount >= 3)
    {
        for (uint32_t j = 0; j + 3 <= sub.indexCount; ++j)
        {
            const uint32_t a = ReadIndex(indices, j, wide), b = ReadIndex(indices, j + 1, wide),
                           c = ReadIndex(indices, j + 2, wide);
            // Repeated indices, often used to join strips, have no area. Skipping them does not
            // upset the winding, because j still counts strip positions and not triangles written.
            if (a == b || b == c || a == c)
                continue;
            // Every second strip triangle runs the other way round, so its first two corners are
            // swapped: strip 0 1 2 3 becomes 0 1 2 and 2 1 3.
            AppendIndex(out, (j & 1) ? b : a, wide);
            AppendIndex(out, (j & 1) ? a : b, wide);
            AppendIndex(out, c, wide);
            written += 3;
        }
    }
    return written;
}
} // namespace

// ---- Records

template<class TransferFunction>
void SubMesh::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // The range starts at a byte offset but is measured in indices, so its end depends on the
    // mesh's index width.
    TRANSFER(firstByte);
    TRANSFER(indexCount);
    TRANSFER(topology);
    TRANSFER(baseVertex);
    TRANSFER(firstVertex);
    TRANSFER(vertexCount);
    TRANSFER(localAABB);
    // Version 1 data tells only strip from list. This runs after the topology transfer so that the
    // flag has the last word.
    if (transfer.IsOldVersion(1))
    {
        uint32_t isTriStrip = 0;
        transfer.Transfer(isTriStrip, "isTriStrip");
        topology = isTriStrip != 0 ? kMeshTopologyTriangleStrip : kMeshTopologyTriangles;
    }
}

template<class TransferFunction>
void BoneWeights4::Transfer(TransferFunction& transfer)
{
    // Weights and bones are eight separately named fields, so these strings, brackets included,
    // are what stored data is matched by.
    transfer.Transfer(weight[0], "weight[0]");
    transfer.Transfer(weight[1], "weight[1]");
    transfer.Transfer(weight[2], "weight[2]");
    transfer.Transfer(weight[3], "weight[3]");
    transfer.Transfer(boneIndex[0], "boneIndex[0]");
    transfer.Transfer(boneIndex[1], "boneIndex[1]");
    transfer.Transfer(boneIndex[2], "boneIndex[2]");
    transfer.Transfer(boneIndex[3], "boneIndex[3]");
}

template<class TransferFunction>
void BlendShapeVertex::Transfer(TransferFunction& transfer)
{
    // The first three are offsets from the base mesh; index names the mesh vertex they apply to,
    // so a shape needs to list only the vertices it moves.
    TRANSFER(vertex);
    TRANSFER(normal);
    TRANSFER(tangent);
    TRANSFER(index);
}

template<class TransferFunction>
void MeshBlendShape::Transfer(TransferFunction& transfer)
{
    // A shape is a run within BlendShapeData::vertices; it does not own its entries.
    TRANSFER(firstVertex);
    TRANSFER(vertexCount);
    TRANSFER(hasNormals);
    TRANSFER(hasTangents);
    transfer.Align();
}

template<class TransferFunction>
void MeshBlendShapeChannel::Transfer(TransferFunction& transfer)
{
    TRANSFER(name);
    TRANSFER(nameHash);
    // A channel covers frameCount consecutive shapes from frameIndex, so reordering the shapes
    // would break the channels.
    TRANSFER(frameIndex);
    TRANSFER(frameCount);
}

template<class TransferFunction>
void BlendShapeData::Transfer(TransferFunction& transfer)
{
    TRANSFER(vertices);
    transfer.Align();
    TRANSFER(shapes);
    transfer.Align();
    TRANSFER(channels);
    transfer.Align();
    // Runs parallel to shapes, one weight per shape; Validate rejects data in which the two
    // lengths differ.
    TRANSFER(fullWeights);
    transfer.Align();
}

void BlendShapeData::Clear()
{
    vertices.clear();
    shapes.clear();
    channels.clear();
    fullWeights.clear();
}

// Checks that every range and vertex number stays inside the array it refers to. One failure drops
// all blend shapes, since channels, shapes and vertices refer to each other by position and cannot
// be thinned out singly.
void BlendShapeData::Validate(uint32_t meshVertexCount, const char* meshName)
{
    if (channels.empty() && shapes.empty() && vertices.empty() && fullWeights.empty())
        return;
    bool valid = fullWeights.size() == shapes.size();
    for (size_t s = 0; s < shapes.size() && valid; ++s)
    {
        const MeshBlendShape& shape = shapes[s];
        // The sum is taken in 64 bits: a first vertex of 0xFFFFFFFF with a count of 2 would wrap
        // to 1 in 32 bits and pass. The test also has to precede the loop, which indexes by that
        // range.
        valid = (uint64_t)shape.firstVertex + shape.vertexCount <= vertices.size();
        for (uint32_t v = 0; v < shape.vertexCount && valid; ++v)
            valid = vertices[shape.firstVertex + v].index < meshVertexCount;
    }
    for (size_t c = 0; c < channels.size() && valid; ++c)
    {
        const MeshBlendShapeChannel& channel = channels[c];
        // These fields are signed, so negative values are excluded before the end of the range is
        // compared.
        valid = channel.frameIndex >= 0 && channel.frameCount >= 0 &&
                (int64_t)channel.frameIndex + channel.frameCount <= (int64_t)shapes.size();
    }
    if (valid)
        return;
    ErrorString(FormatString("Mesh '%s': invalid blend shape data; the blend shapes are dropped", meshName).c_str());
    Clear();
}

INSTANTIATE_TEMPLATE_TRANSFER(SubMesh);
INSTANTIATE_TEMPLATE_TRANSFER(BoneWeights4);
INSTANTIATE_TEMPLATE_TRANSFER(BlendShapeVertex);
INSTANTIATE_TEMPLATE_TRANSFER(MeshBlendShape);
INSTANTIATE_TEMPLATE_TRANSFER(MeshBlendShapeChannel);
INSTANTIATE_TEMPLATE_TRANSFER(BlendShapeData);

// ---- Shared records

MeshSharedData::MeshSharedData(MemLabelId label)
    : SharedMeshData(label)
    , m_IndexBuffer(kMemVertexData)
    , m_SubMeshes(label)
    , m_BindPose(kMemVertexData)
    , m_Skin(kMemVertexData)
    , m_Skin2(kMemVertexData)
    , m_Skin1(kMemVertexData)
{
}

// Copies the geometry for a caller that is about to change it. The two- and one-bone skin arrays
// start empty, since GetSkinWeights rebuilds them from m_Skin.
MeshSharedData::MeshSharedData(const MeshSharedData& source, MemLabelId label)
    : SharedMeshData(label)
    , m_VertexData(source.m_VertexData, kVertexChannelsAll, label)
    , m_IndexBuffer(source.m_IndexBuffer)
    , m_SubMeshes(source.m_SubMeshes)
    , m_BindPose(source.m_BindPose)
    , m_Skin(source.m_Skin)
    , m_Skin2(kMemVertexData)
    , m_Skin1(kMemVertexData)
    , m_IndexFormat(source.m_IndexFormat)
{
}

void MeshSharedData::Release()
{
    // fetch_sub returns the count before the decrement, so 1 identifies the last holder. The
    // acquire and release ordering makes other threads' use of the record visible before it is
    // destroyed.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label is copied out first because the member goes away with the object being deleted.
    const MemLabelId label = memLabel;
    MeshSharedData* self = this;
    VELMO_DELETE(self, label);
}

// Works like MeshSharedData::Release. The record must not be used after the call, even if other
// references exist, because they may drop theirs at any moment.
void MeshDeviceBuffers::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemLabelId l = label;
    MeshDeviceBuffers* self = this;
    VELMO_DELETE(self, l);
}

// ---- Mesh

Mesh::Mesh(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_Shared(VELMO_NEW(MeshSharedData, label, label))
    , m_DeviceBuffers(VELMO_NEW(MeshDeviceBuffers, label, label))
    , m_MeshCompression(0)
    , m_IsReadable(true)
    , m_KeepVertices(false)
    , m_KeepIndices(false)
    , m_ChangeFlags(kMeshVerticesChanged | kMeshIndicesChanged)
    , m_DeviceDataVersion(0)
    , m_LocalAABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0))
    , m_BoneNameHashes(label)
    , m_RootBoneNameHash(0)
    , m_MaxBoneIndex(-1)
    , m_BoneBounds(label)
    , m_MeshUsageFlags(0)
{
    // A new mesh has one empty submesh, the same state Clear returns it to.
    m_Shared->m_SubMeshes.push_back(SubMesh());
}

namespace
{
MeshCollisionCallbacks s_MeshCollision;

// "MeshIDGenerator": the meshes' ids, slot indices of one handle allocator.
HandleAllocator* s_MeshIDs = nullptr;

// May run more than once, from runtime initialisation or from the first mesh that needs an id; the
// null test keeps the allocator already in use.
void CreateMeshIDGenerator(void*)
{
    if (s_MeshIDs == nullptr)
    {
        s_MeshIDs = VELMO_NEW(HandleAllocator, kMemResource);
        s_MeshIDs->Init(kMemResource);
    }
}

void DestroyMeshIDGenerator(void*)
{
    VELMO_DELETE(s_MeshIDs, kMemResource);
    // Reset so that later cleanup code can see that the allocator is gone, and so that a new
    // initialisation creates another.
    s_MeshIDs = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_MeshIDGeneratorRegistration(&CreateMeshIDGenerator, &DestroyMeshIDGenerator);

// Made at run-time initialisation; a mesh awoken before it (a tool or test
// that never starts the runtime) makes it, so that no two meshes share an id.
HandleAllocator& GetMeshIDGenerator()
{
    CreateMeshIDGenerator(nullptr);
    return *s_MeshIDs;
}

void CollisionGeometryChanged(const Mesh& mesh)
{
    // The callback is optional; without a collision side the change goes unreported and nothing
    // else differs.
    if (s_MeshCollision.geometryChanged)
        s_MeshCollision.geometryChanged(mesh);
}

void ReleaseCollisionData(int32_t meshInstanceID)
{
    if (s_MeshCollision.released)
        s_MeshCollision.released(meshInstanceID);
}
}

// Replaces the whole set at once: a callback left null in the argument turns that notification
// off.
void SetMeshCollisionCallbacks(const MeshCollisionCallbacks& callbacks) { s_MeshCollision = callbacks; }

// Listeners still linked are detached without a call; OnMeshDestroyed is sent from
// CleanupBeforeDestroy. Both records are only released, so a holder elsewhere can keep them alive
// past the mesh.
Mesh::~Mesh()
{
    while (m_Listeners != nullptr)
        m_Listeners->Unlink();
    ReleaseCollisionData(GetInstanceID());
    ReleaseSkinWeightBuffers();
    if (m_Shared != nullptr)
        m_Shared->Release();
    if (m_DeviceBuffers != nullptr)
        m_DeviceBuffers->Release();
}

MessageIdentifier kDidModifyMesh("OnDidModifyMesh", MessageIdentifier::kNoOptions);
MessageIdentifier kDidModifyMeshBounds("OnDidModifyMeshBounds", MessageIdentifier::kNoOptions);
// Receivers get the mesh that goes, so they can tell which of theirs it was.
MessageIdentifier kDidModifyMeshDelete("OnDidModifyMeshDelete", MessageIdentifier::kNoOptions, TypeOf<Mesh>());

namespace
{
MeshFilterMeshQuery s_MeshFilterMeshQuery = nullptr;
}

void SetMeshFilterMeshQuery(MeshFilterMeshQuery query) { s_MeshFilterMeshQuery = query; }


int32_t GetMeshFilterMeshID(const GameObject& go)
{
    // Returns 0 until a query has been registered.
    return s_MeshFilterMeshQuery ? s_MeshFilterMeshQuery(go) : 0;
}

namespace
{
// The mesh's two intrusive lists (users and listeners) share their links'
// shape: a next pointer and the address of the pointer that points here.
template<class Node>
void UnlinkNode(Node& node)
{
    // A null prevNext marks a node that is in no list, which makes unlinking twice harmless.
    if (node.prevNext == nullptr)
        return;
    *node.prevNext = node.next;
    // The follower must point back at whichever pointer now leads to it, be that the head or the
    // previous node's next.
    if (node.next != nullptr)
        node.next->prevNext = node.prevNext;
    node.next = nullptr;
    node.prevNext = nullptr;
}

template<class Node>
void LinkAtHead(Node*& head, Node& node)
{
    // Taking the node out of its present list first lets a link move from one mesh to another, or
    // be added again, without a separate call.
    UnlinkNode(node);
    node.next = head;
    if (head != nullptr)
        head->prevNext = &node.next;
    // The address of the head is kept in the node, so removing the first node updates the mesh's
    // head with no reference to the mesh. The head must therefore stay at its address while nodes
    // are linked.
    node.prevNext = &head;
    head = &node;
}
} // namespace

void MeshUserLink::Unlink() { UnlinkNode(*this); }

void Mesh::AddObjectUser(MeshUserLink& link) { LinkAtHead(m_ObjectUsers, link); }

void Mesh::NotifyObjectUsers(const MessageIdentifier& message)
{
    // A receiver may unlink itself (or relink elsewhere): the next link is
    // taken before each call.
    for (MeshUserLink* link = m_ObjectUsers; link != nullptr;)
    {
        MeshUserLink* next = link->next;
        // The mesh travels with the message: a user of several meshes needs
        // to know which one changed.
        MessageData data(TypeOf<Mesh>(), reinterpret_cast<intptr_t>(this));
        // A link without an owner stays in the list but receives nothing.
        if (link->owner != nullptr)
            SendMessageToObject(*link->owner, message, data);
        link = next;
    }
}

void MeshListener::Unlink() { UnlinkNode(*this); }

void Mesh::AddListener(MeshListener& listener) { LinkAtHead(m_Listeners, listener); }

void Mesh::NotifyBoundsChanged()
{
    // Object users hear of the change first, then the listeners; both can already read the new
    // bounds, because SetLocalAABB stores them before calling.
    NotifyObjectUsers(kDidModifyMeshBounds);
    // A listener may unlink itself while told: the next one is taken first.
    for (MeshListener* listener = m_Listeners; listener != nullptr;)
    {
        MeshListener* next = listener->next;
        listener->OnMeshBoundsChanged(*this);
        listener = next;
    }
}

void Mesh::SetLocalAABB(const AABB& box)
{
    m_LocalAABB = box;
    // Sent even if the new box equals the old one.
    NotifyBoundsChanged();
}

void Mesh::CleanupBeforeDestroy()
{
    // Users are told while the mesh is still whole and linked, and are unlinked only afterwards.
    NotifyObjectUsers(kDidModifyMeshDelete);
    while (m_ObjectUsers != nullptr)
        m_ObjectUsers->Unlink();
    // The head is re-read in each round and the listener unlinked before its call, so a listener
    // may destroy itself or unlink others from within OnMeshDestroyed.
    while (MeshListener* listener = m_Listeners)
    {
        listener->Unlink();
        listener->OnMeshDestroyed(*this);
    }
    ReleaseCollisionData(GetInstanceID());
    ReleaseDeviceBuffers();
    // An id of 0 means none was assigned. The allocator may already have been destroyed when a
    // mesh outlives the runtime's cleanup, so it is tested and not created anew.
    if (m_MeshID != 0 && s_MeshIDs != nullptr)
        s_MeshIDs->FreeIndex(m_MeshID);
    m_MeshID = 0;
    Super::CleanupBeforeDestroy();
}

void Mesh::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    // Cooked before the upload, which may drop the CPU copy.
    if (s_MeshCollision.precook && (m_MeshUsageFlags & 6))
        s_MeshCollision.precook(*this, m_MeshUsageFlags);
    // Passing the negated flag leaves m_IsReadable as loaded; an unreadable mesh may give up its
    // CPU copy here.
    UploadMeshData(!m_IsReadable);
    // Assigned once: awaking again keeps the same id until CleanupBeforeDestroy returns it.
    if (m_MeshID == 0)
        m_MeshID = GetMeshIDGenerator().AllocateIndex();
}

MeshSharedData* Mesh::AcquireSharedMeshData()
{
    // Relaxed ordering is enough for an increment, since the mesh already holds a reference that
    // keeps the record alive. The caller must pair this with a Release.
    m_Shared->refCount.fetch_add(1, std::memory_order_relaxed);
    return m_Shared;
}

// The holder keeps the record itself alive; it has to give its reference back through Release.
MeshDeviceBuffers* Mesh::AcquireDeviceBuffers()
{
    m_DeviceBuffers->refCount.fetch_add(1, std::memory_order_relaxed);
    return m_DeviceBuffers;
}

// Copy on write: with a count of 1 the mesh is the sole holder and writes in place; otherwise it
// moves to a copy and others keep the old record. References and pointers into m_Shared taken
// before the call may then refer to the old record and must be fetched again.
void Mesh::UnshareMeshData()
{
    if (m_Shared->refCount.load(std::memory_order_acquire) == 1)
        return;
    MeshSharedData* copy = VELMO_NEW(MeshSharedData, GetMemoryLabel(), *m_Shared, GetMemoryLabel());
    m_Shared->Release();
    m_Shared = copy;
}

void Mesh::UnshareDeviceBuffers()
{
    if (m_DeviceBuffers->refCount.load(std::memory_order_acquire) == 1)
        return;
    // Only the pointers, strides and format are copied; no new device buffers are created by this
    // step.
    MeshDeviceBuffers* copy = VELMO_NEW(MeshDeviceBuffers, GetMemoryLabel(), GetMemoryLabel());
    copy->indexBuffer = m_DeviceBuffers->indexBuffer;
    memcpy(copy->vertexBuffers, m_DeviceBuffers->vertexBuffers, sizeof(copy->vertexBuffers));
    memcpy(copy->strides, m_DeviceBuffers->strides, sizeof(copy->strides));
    copy->format = m_DeviceBuffers->format;
    m_DeviceBuffers->Release();
    m_DeviceBuffers = copy;
}

// The reference holds until the record is next unshared or replaced. Writing through it sets no
// change flag, so the caller reports the edit, for instance through SetChannelsDirty.
VertexData& Mesh::GetWritableVertexData()
{
    UnshareMeshData();
    return m_Shared->m_VertexData;
}

MeshSharedData& Mesh::GetWritableSharedData()
{
    UnshareMeshData();
    return *m_Shared;
}

const uint8_t* Mesh::GetSubMeshIndexData(int subMesh) const
{
    const SubMesh& sub = m_Shared->m_SubMeshes[subMesh];
    // Null covers both an index buffer dropped after upload and an empty submesh placed at the
    // very end. The submesh number itself is not checked.
    if (m_Shared->m_IndexBuffer.empty() || sub.firstByte >= m_Shared->m_IndexBuffer.size())
        return nullptr;
    return m_Shared->m_IndexBuffer.data() + sub.firstByte;
}

uint32_t Mesh::GetPrimitiveCount() const
{
    uint32_t total = 0;
    for (const SubMesh& sub : m_Shared->m_SubMeshes)
    {
        const uint32_t n = sub.indexCount;
        switch (sub.topology)
        {
            case kMeshTopologyTriangles: total += n / 3; break;
            case kMeshTopologyTriangleStrip: total += n >= 2 ? n - 2 : 0; break;
            // Two triangles per whole quad: 8 indices give 4, and 6 give 3, which masking the low
            // bit turns into 2.
            case kMeshTopologyQuads: total += (n / 2) & ~1u; break;
            case kMeshTopologyLines: total += n / 2; break;
            case kMeshTopologyLineStrip: total += n >= 1 ? n - 1 : 0; break;
            case kMeshTopologyPoints: total += n; break;
            default: break;
        }
    }
    return total;
}

SubMeshDrawRange Mesh::GetSubMeshDrawRange(int subMesh, bool deviceDrawsStrips) const
{
    const SubMesh& sub = m_Shared->m_SubMeshes[subMesh];
    SubMeshDrawRange range = {sub.topology, sub.firstByte, sub.indexCount, sub.baseVertex, sub.firstVertex,
                              sub.vertexCount};
    if ((!deviceDrawsStrips && sub.topology == kMeshTopologyQuads) ||
        (deviceDrawsStrips && sub.topology == kMeshTopologyTriangleStrip))
    {
        // Refers to the triangles CreateMesh appended after the mesh's own indices. Base vertex
        // and vertex range carry over, because the conversion copies index values unchanged.
        // Before the first conversion these fields do not describe any device data.
        range.topology = kMeshTopologyTriangles;
        range.firstByte = sub.convertedFirstByte;
        range.indexCount = sub.convertedIndexCount;
    }
    return range;
}

void Mesh::GetStreamLayout(VertexStreamMasks& out) const
{
    // Blend shapes count as skinning here, so a mesh with shape channels but no bones gets the
    // skinned layout as well.
    if (!m_Shared->m_Skin.empty() || !m_Shapes.channels.empty())
    {
        memcpy(out, GetSkinnedStreamMasks(), sizeof(VertexStreamMasks));
        return;
    }
    m_Shared->m_VertexData.GetStreamMasks(out);
    // Stream 0 takes whatever the other three do not claim, so a channel added later has a stream
    // to go to.
    out[0] = kVertexChannelsAll & ~(out[1] | out[2] | out[3]);
}

bool Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channels, uint32_t forcedFormatMask,
                          const VertexChannelFormats& formats, const VertexStreamMasks& streams)
{
    const VertexData& current = m_Shared->m_VertexData;
    // Nothing to do only if no format is forced: a forced channel may need converting even when
    // count and channels already match.
    if (vertexCount == current.GetVertexCount() && channels == current.GetChannelMask() && forcedFormatMask == 0)
        return true;
    // Must precede the non-const reference below, which would otherwise point into a record others
    // still hold.
    UnshareMeshData();
    VertexData& data = m_Shared->m_VertexData;
    const uint32_t present = data.GetChannelMask();
    // Adds the channels that are wanted but missing, plus the forced ones, and removes those
    // present but not wanted. On failure neither skin nor change flags are touched.
    if (!data.Resize(vertexCount, forcedFormatMask | (channels & ~present), present & ~channels, streams, formats))
        return false;
    // Keeps one skin entry per vertex. Growth leaves raw memory, which the loop fills with default
    // weights; shrinking cuts the tail.
    if (!m_Shared->m_Skin.empty())
    {
        const size_t old = m_Shared->m_Skin.size();
        m_Shared->m_Skin.resize_uninitialized(vertexCount);
        for (size_t i = old; i < vertexCount; ++i)
            m_Shared->m_Skin[i] = BoneWeights4();
    }
    m_ChangeFlags |= kMeshVerticesChanged;
    return true;
}

bool Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channels)
{
    // Keeps the mesh's current stream arrangement and forces no formats, so the defaults are there
    // for channels that have to be added.
    VertexStreamMasks streams;
    GetStreamLayout(streams);
    return ResizeVertices(vertexCount, channels, 0, GetDefaultChannelFormats(), streams);
}

void Mesh::SetChannelsDirty(uint32_t channelMask, bool indices)
{
    if (channelMask != 0)
        m_ChangeFlags |= kMeshVerticesChanged;
    if (indices)
        m_ChangeFlags |= kMeshIndicesChanged;
    // Collision shapes and bone boxes depend on positions and triangles only, so a change to, say,
    // colours leaves them alone.
    if (indices || (channelMask & (1u << kShaderChannelVertex)))
    {
        CollisionGeometryChanged(*this);
        m_BoneBounds.clear_dealloc();
    }
    // Goes out for any call, even one with an empty mask and no indices.
    NotifyObjectUsers(kDidModifyMesh);
}

// Has to run whenever m_Skin changes: the reduced arrays, the largest bone index, the bone boxes
// and the device weight buffers are all computed from it and would otherwise describe the old
// skin.
void Mesh::ClearSkinCaches()
{
    m_Shared->m_Skin2.clear_dealloc();
    m_Shared->m_Skin1.clear_dealloc();
    m_MaxBoneIndex = -1;
    m_BoneBounds.clear_dealloc();
    ReleaseSkinWeightBuffers();
}

void Mesh::FixUnsupportedFormats()
{
    VertexData& data = m_Shared->m_VertexData;
    // A block dropped after upload (or never given) keeps only its layout:
    // there are no bytes to convert, and sizing one for its stored vertex
    // count could ask for gigabytes.
    if (data.GetDataPtr() == nullptr)
        return;
    VertexChannelFormats formats;
    data.GetChannelFormats(formats);
    // A device that lists no dimension for Float has not filled the table:
    // it makes no claim about any format.
    const GraphicsCaps* caps = HasGfxDevice() ? GetGraphicsCaps() : nullptr;
    const bool known = caps != nullptr && caps->vertexFormatDimensions[kVertexFormatFloat] != 0;
    uint32_t converted = 0;
    for (int c = 0; c < kShaderChannelCount && known; ++c)
    {
        const VertexChannelFormat f = formats[c];
        if (f.dimension == 0 || f.format == kVertexFormatFloat || f.format >= kVertexFormatKinds)
            continue;
        // Each format has a mask in which bit dimension - 1 stands for a supported size: three
        // components need the bit of value 4.
        if (caps->vertexFormatDimensions[f.format] & (1u << (f.dimension - 1)))
            continue;
        // A normal becomes three floats even if its stored format had four components; other
        // channels keep their dimension.
        formats[c] = VertexChannelFormat{kVertexFormatFloat, c == kShaderChannelNormal ? (uint8_t)3 : f.dimension};
        converted |= 1u << c;
    }
    VertexStreamMasks wanted, current;
    GetStreamLayout(wanted);
    data.GetStreamMasks(current);
    const uint32_t present = data.GetChannelMask();
    bool relayout = false;
    // Only channels actually present are compared, as the wanted layout also assigns streams to
    // absent ones.
    for (int s = 0; s < kMaxVertexStreamsMesh; ++s)
        relayout |= (wanted[s] & present) != current[s];
    if (converted == 0 && !relayout)
        return;
    UnshareMeshData();
    // Reached through m_Shared again because the unsharing above may have replaced the record that
    // data refers to.
    m_Shared->m_VertexData.Resize(m_Shared->m_VertexData.GetVertexCount(), converted, 0, wanted, formats);
    m_ChangeFlags |= kMeshVerticesChanged;
}

void Mesh::ReleaseSkinWeightBuffers()
{
    for (GfxBuffer*& buffer : m_SkinWeightBuffers)
        DeleteBuffer(buffer);
}

GfxBuffer* Mesh::GetSkinWeightBuffer(int bonesPerVertex)
{
    // Slots 0, 1 and 2 hold the four-, two- and one-bone buffers; any other count gives no buffer.
    const int slot = bonesPerVertex == 4 ? 0 : bonesPerVertex == 2 ? 1 : bonesPerVertex == 1 ? 2 : -1;
    if (slot < 0 || !HasGfxDevice())
        return nullptr;
    const void* weights = GetSkinWeights(bonesPerVertex);
    if (weights == nullptr)
        return nullptr;
    if (!m_Shared->m_IndexBuffer.empty())
    {
        // Fetching the mesh buffers first uploads pending changes. That has to happen before the
        // slot is read, because CreateMesh releases the skin weight buffers.
        MeshBuffers buffers;
        if (!GetMeshBuffers(buffers, 0, nullptr, false) || buffers.indexBuffer == nullptr)
            return nullptr;
    }
    GfxBuffer*& buffer = m_SkinWeightBuffers[slot];
    if (buffer == nullptr)
    {
        GfxDevice& device = GetGfxDevice();
        // Element sizes follow the records: four floats and four 32-bit bone indices are 32 bytes,
        // two of each are 16, and a lone index is 4.
        const uint32_t elementSize = bonesPerVertex == 4 ? 32u : bonesPerVertex == 2 ? 16u : 4u;
        GfxBufferDesc desc;
        desc.size = static_cast<uint64_t>(elementSize) * m_Shared->m_Skin.size();
        desc.stride = elementSize;
        desc.target = kGfxBufferTargetVertex;
        if (GetGraphicsCaps() != nullptr && GetGraphicsCaps()->hasComputeSkinning)
        {
            // For compute skinning the target replaces the vertex target instead of adding to it,
            // and the buffer gets an id to be found by.
            desc.target = kGfxBufferTargetStructured;
            desc.computeID = static_cast<uint32_t>(device.CreateComputeBufferID().m_ID);
        }
        buffer = device.CreateBuffer(desc, weights);
    }
    return buffer;
}

// Empties the mesh but keeps it usable: one blank submesh, no indices, skin or shapes, and zero
// vertices. With keepVertexLayout the channels and their formats remain, so refilling yields the
// same layout.
void Mesh::Clear(bool keepVertexLayout)
{
    UnshareMeshData();
    MeshSharedData& shared = *m_Shared;
    shared.m_SubMeshes.clear();
    shared.m_SubMeshes.push_back(SubMesh());
    shared.m_IndexBuffer.clear_dealloc();
    // Bind poses stay: a caller that rebuilds a skinned mesh in place sets
    // vertices, triangles and weights again, not the skeleton.
    shared.m_Skin.clear_dealloc();
    // Follows the removal of the skin, so that nothing computed from it survives.
    ClearSkinCaches();
    m_Shapes.Clear();
    VertexStreamMasks streams;
    shared.m_VertexData.GetStreamMasks(streams);
    VertexChannelFormats formats;
    shared.m_VertexData.GetChannelFormats(formats);
    // The inverse of this mask is what gets removed: 0 removes all channels, the present mask
    // removes none.
    const uint32_t mask = keepVertexLayout ? shared.m_VertexData.GetChannelMask() : 0;
    // The bounds stay as they were: the caller sets or recalculates them.
    shared.m_VertexData.Resize(0, 0, ~mask & kVertexChannelsAll, streams, formats);
    m_ChangeFlags |= kMeshVerticesChanged | kMeshIndicesChanged;
    CollisionGeometryChanged(*this);
    NotifyObjectUsers(kDidModifyMesh);
}

void Mesh::ReportNoReadAccess(int channel) const
{
    ErrorString(FormatString("Not allowed to access %s on mesh '%s' (isReadable is false; Read/Write must be enabled "
                             "in import settings)",
                             GetShaderChannelName(channel), GetName())
                    .c_str());
}

// Four-bone weights come straight from m_Skin; the smaller sets are made on first request and kept
// in the shared record. The pointer belongs to that record and ends with ClearSkinCaches or a
// change of skin. Null means no skin or an unsupported count.
const void* Mesh::GetSkinWeights(int bonesPerVertex)
{
    MeshSharedData& shared = *m_Shared;
    if (shared.m_Skin.empty())
        return nullptr;
    if (bonesPerVertex == 4)
        return shared.m_Skin.data();
    if (bonesPerVertex == 2)
    {
        if (shared.m_Skin2.empty())
        {
            shared.m_Skin2.resize_uninitialized(shared.m_Skin.size());
            for (size_t i = 0; i < shared.m_Skin.size(); ++i)
            {
                const BoneWeights4& w = shared.m_Skin[i];
                // The two kept weights are scaled to sum to 1 again: 0.5 and 0.3 become 0.625 and
                // 0.375. Without this, vertices with more bones would shrink toward the origin.
                const float sum = w.weight[0] + w.weight[1];
                // Both weights zero: the first bone takes the vertex whole.
                BoneWeights2 pair = {{1.0f, 0.0f}, {w.boneIndex[0], w.boneIndex[1]}};
                if (sum > 0.0f)
                {
                    pair.weight[0] = w.weight[0] / sum;
                    pair.weight[1] = w.weight[1] / sum;
                }
                shared.m_Skin2[i] = pair;
            }
        }
        return shared.m_Skin2.data();
    }
    if (bonesPerVertex == 1)
    {
        if (shared.m_Skin1.empty())
        {
            shared.m_Skin1.resize_uninitialized(shared.m_Skin.size());
            // The first bone moves the whole vertex, so no weight is stored.
            for (size_t i = 0; i < shared.m_Skin.size(); ++i)
                shared.m_Skin1[i] = shared.m_Skin[i].boneIndex[0];
        }
        return shared.m_Skin1.data();
    }
    return nullptr;
}

// A box starts with its minimum at +infinity and maximum at -infinity, so either still being in
// place means that no point was added.
bool MeshBoneBox::IsEmpty() const
{
    return (minimum.x == INFINITY && minimum.y == INFINITY && minimum.z == INFINITY) ||
           (maximum.x == -INFINITY && maximum.y == -INFINITY && maximum.z == -INFINITY);
}

// Returns -1 for a mesh without skin and -2 if any bone index is negative. Both -2 and real maxima
// are cached until ClearSkinCaches. Indices count even where their weight is 0.
int Mesh::GetMaxBoneIndex()
{
    if (m_MaxBoneIndex != -1)
        return m_MaxBoneIndex;
    int32_t maximum = -1;
    for (const BoneWeights4& w : m_Shared->m_Skin)
        for (int k = 0; k < 4; ++k)
        {
            if (w.boneIndex[k] < 0)
                return m_MaxBoneIndex = -2;
            maximum = std::max(maximum, w.boneIndex[k]);
        }
    // Without skin the answer stays "unknown", which is also what it is.
    m_MaxBoneIndex = maximum;
    return maximum;
}

// Builds one box per bind pose in bone space and caches the result. An empty result means no bind
// poses or bad bone indices; a box that IsEmpty means no vertex weighs on that bone.
const dynamic_array<MeshBoneBox>& Mesh::GetBoneBounds()
{
    const MeshSharedData& shared = *m_Shared;
    const size_t boneCount = shared.m_BindPose.size();
    // The size doubles as the validity mark: whoever invalidates the boxes clears the array.
    // Without bind poses both sizes are 0 and the empty array is returned at once.
    if (m_BoneBounds.size() == boneCount)
        return m_BoneBounds;
    const int maxBone = GetMaxBoneIndex();
    // Rules out the -2 for negative indices as well as indices past the last bind pose, since the
    // loop below uses them as subscripts unchecked.
    if (maxBone < -1 || maxBone >= static_cast<int>(boneCount))
    {
        ErrorStringWithInstanceID("Bone index is not within the number of bones.", GetInstanceID());
        m_BoneBounds.clear_dealloc();
        return m_BoneBounds;
    }
    const MeshBoneBox empty = {Vector3f(INFINITY, INFINITY, INFINITY), Vector3f(-INFINITY, -INFINITY, -INFINITY)};
    m_BoneBounds.resize_uninitialized(boneCount);
    for (MeshBoneBox& box : m_BoneBounds)
        box = empty;
    const uint32_t vertexCount = GetVertexCount();
    // With no usable skin or positions the boxes stay empty, but they are cached like any other
    // result.
    if (shared.m_Skin.size() < vertexCount || !shared.m_VertexData.HasChannel(kShaderChannelVertex))
        return m_BoneBounds;
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    positions.resize_uninitialized(vertexCount);
    ExtractVertices(positions.data());
    // Each vertex as the box of its base position and every shape offset
    // applied to it, so that blended vertices stay inside their bones' boxes.
    dynamic_array<Vector3f> low(kMemTempAlloc), high(kMemTempAlloc);
    low.assign(positions.begin(), positions.end());
    high.assign(positions.begin(), positions.end());
    for (const MeshBlendShape& shape : m_Shapes.shapes)
        for (uint32_t v = 0; v < shape.vertexCount; ++v)
        {
            const size_t entry = static_cast<size_t>(shape.firstVertex) + v;
            if (entry >= m_Shapes.vertices.size())
                break;
            const BlendShapeVertex& delta = m_Shapes.vertices[entry];
            if (delta.index >= vertexCount)
                continue;
            // Each offset is applied to the base position on its own; combinations of several
            // shapes are not added up.
            const Vector3f moved = positions[delta.index] + delta.vertex;
            low[delta.index] = Min(low[delta.index], moved);
            high[delta.index] = Max(high[delta.index], moved);
        }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const BoneWeights4& w = shared.m_Skin[v];
        for (int k = 0; k < 4; ++k)
        {
            // Written as a negated comparison so that NaN weights are skipped along with zero and
            // negative ones.
            if (!(w.weight[k] > 0.0f))
                continue;
            const Matrix4x4f& pose = shared.m_BindPose[static_cast<size_t>(w.boneIndex[k])];
            MeshBoneBox& box = m_BoneBounds[static_cast<size_t>(w.boneIndex[k])];
            for (const Vector3f& corner : {low[v], high[v]})
            {
                const Vector3f p = pose.MultiplyPoint3(corner);
                box.minimum = Min(box.minimum, p);
                box.maximum = Max(box.maximum, p);
            }
        }
    }
    return m_BoneBounds;
}

// Gives a component a mesh of its own. A mesh already made for this owner is returned as it is, so
// repeated calls do not pile up copies; a mesh with vertices is copied, an empty one is taken
// over, and null yields a fresh mesh.
Mesh* Mesh::InstantiateForComponent(Mesh* mesh, Object& owner)
{
    if (mesh != nullptr && mesh->m_InstantiatedFor == owner.GetInstanceID())
        return mesh;
    // The player is always in play mode, so the edit-mode warning of other
    // hosts never applies here.
    // Only a mesh without vertices is reused in place: one whose vertex
    // block was dropped after upload still holds an asset other users draw.
    Mesh* result = mesh;
    if (mesh == nullptr || mesh->GetVertexCount() != 0)
    {
        result = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        if (mesh != nullptr)
        {
            CopySerializedState(*mesh, *result);
            result->SetName((core::string(mesh->GetName()) + " Instance").c_str());
        }
        else
            result->Reset();
    }
    else
    {
        result->Reset();
        result->SetName(owner.GetName());
    }
    // Recorded before the mesh is awoken; this id is what the first test above recognises on the
    // next call.
    result->m_InstantiatedFor = owner.GetInstanceID();
    // Uploads the new contents and assigns an id, which a plain state copy does not do.
    result->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(4));
    return result;
}

// ---- Upload

void Mesh::DeleteBuffer(GfxBuffer*& buffer)
{
    if (buffer != nullptr && HasGfxDevice())
        GetGfxDevice().DeleteBuffer(buffer);
    // Cleared through the caller's reference even without a device, so no dangling pointer stays
    // behind.
    buffer = nullptr;
}

// Returns the buffer to store in place of existing, which may have been deleted and must not be
// used again. With dataStaysValid the device may keep the pointer, so the bytes have to outlive
// this call.
GfxBuffer* Mesh::UploadBuffer(GfxBuffer* existing, const GfxBufferDesc& wanted, const void* data, size_t size,
                               bool freshComputeID, bool dataStaysValid)
{
    GfxBufferDesc desc = wanted;
    GfxDevice& device = GetGfxDevice();
    const uint32_t dataFlags = dataStaysValid ? GfxDevice::kGfxBufferDataByPointer : 0;
    if (existing != nullptr && (desc.usage == 1 || desc.usage == 2))
    {
        const GfxBufferDesc& old = existing->GetDesc();
        // Only a buffer of identical description is refilled. A mesh that gains vertices has a
        // different size and gets a new buffer, as does one with usage 0.
        if (old.size == desc.size && old.target == desc.target && old.usage == desc.usage && old.flags == desc.flags &&
            old.stride == desc.stride)
        {
            device.UpdateBuffer(existing, data, dataFlags);
            return existing;
        }
    }
    if (existing != nullptr)
        device.DeleteBuffer(existing);
    // A buffer kept above keeps its id; only a new one takes a fresh id.
    if (freshComputeID)
        desc.computeID = static_cast<uint32_t>(device.CreateComputeBufferID().m_ID);
    GfxBuffer* buffer = device.CreateBuffer(desc, data, dataFlags);
    // A failed creation is passed on as null, which the callers store as an absent buffer.
    if (buffer != nullptr)
        device.SetBufferName(buffer, GetName());
    return buffer;
}

void Mesh::CreateMesh()
{
    if (!HasGfxDevice())
        return;
    const Vector3f& c = m_LocalAABB.m_Center;
    // Any NaN or infinite component makes the sum non-finite. So does a very large one: 1e20
    // squared exceeds the float range.
    const float centre = c.x * c.x + c.y * c.y + c.z * c.z;
    if (!std::isfinite(centre))
    {
        const Vector3f mn = m_LocalAABB.GetMin(), mx = m_LocalAABB.GetMax();
        ErrorString(FormatString("Mesh '%s': abnormal mesh bounds - most likely it has some invalid vertices "
                                 "(+/-inifinity or NANs) due to errors exporting.\nMesh bounds min=(%.2f, %.2f, %.2f), "
                                 "max=(%.2f, %.2f, %.2f). Please make sure the mesh is exported without any errors.",
                                 GetName(), mn.x, mn.y, mn.z, mx.x, mx.y, mx.z)
                        .c_str());
        // The geometry is emptied and the bounds reset, so the next attempt does not fail on the
        // same box. Clear leaves the change flags set, so the upload is still pending.
        Clear(true);
        m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }

    dynamic_array<uint8_t> converted(kMemTempAlloc);
    bool haveConverted = false;
    // Conversion runs only when indices changed; otherwise the ranges stored in the submeshes
    // still match the device buffer.
    if ((m_ChangeFlags & kMeshIndicesChanged) && !m_Shared->m_IndexBuffer.empty())
    {
        bool needs = false;
        for (const SubMesh& sub : m_Shared->m_SubMeshes)
            needs |= sub.topology == kMeshTopologyQuads || sub.topology == kMeshTopologyTriangleStrip;
        if (needs)
        {
            // The converted ranges are written into the shared submeshes, so a private record is
            // needed first. It also has to happen before the reference below is taken, which would
            // raise the count and force a copy.
            UnshareMeshData();
            converted = m_Shared->m_IndexBuffer;
            const bool wide = m_Shared->m_IndexFormat == kIndexFormat32;
            for (SubMesh& sub : m_Shared->m_SubMeshes)
            {
                if (sub.topology != kMeshTopologyQuads && sub.topology != kMeshTopologyTriangleStrip)
                    continue;
                // Converted triangles go behind everything so far. Four 16-bit quad indices take 8
                // bytes, so their triangles start at byte 8 with a count of 6, and the buffer
                // grows to 20 bytes.
                sub.convertedFirstByte = (uint32_t)converted.size();
                sub.convertedIndexCount =
                    AppendConvertedTriangles(sub, m_Shared->m_IndexBuffer.data() + sub.firstByte, wide, converted);
            }
            haveConverted = true;
        }
    }

    // The device may read the shared record's bytes after this returns (a
    // threaded device takes them by pointer): it holds a reference until it
    // has consumed every buffer command below.
    MeshSharedData* uploaded = AcquireSharedMeshData();
    UnshareDeviceBuffers();
    MeshDeviceBuffers& buffers = *m_DeviceBuffers;
    const uint32_t mode = (m_ChangeFlags & kMeshDynamicBuffers) ? 1 : 0;
    const uint32_t hint = (m_ChangeFlags & kMeshBufferHint) ? 1 : 0;
    const VertexData& vertices = m_Shared->m_VertexData;
    if (m_ChangeFlags & kMeshVerticesChanged)
    {
        // Compute skinning reads the streams holding positions, normals or
        // tangents as compute buffers, by their ids.
        const bool computeSkinning =
            GetGraphicsCaps() != nullptr && GetGraphicsCaps()->hasComputeSkinning && !m_Shared->m_Skin.empty();
        const uint32_t skinnedChannels =
            (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent);
        for (int s = 0; s < kMaxVertexStreamsMesh; ++s)
        {
            const VertexStreamInfo& stream = vertices.GetStream(s);
            // An unused stream, an empty mesh and a dropped vertex block all end up without a
            // buffer and with stride 0.
            if (stream.channelMask == 0 || vertices.GetVertexCount() == 0 || vertices.GetDataPtr() == nullptr)
            {
                DeleteBuffer(buffers.vertexBuffers[s]);
                buffers.strides[s] = 0;
                continue;
            }
            GfxBufferDesc desc;
            desc.size = (uint64_t)vertices.GetVertexCount() * stream.stride;
            desc.target = kGfxBufferTargetVertex;
            desc.usage = (int)mode;
            desc.flags = hint;
            desc.stride = stream.stride;
            const bool compute = computeSkinning && (stream.channelMask & skinnedChannels) != 0;
            if (compute)
                desc.target |= kGfxBufferTargetStructured;
            buffers.vertexBuffers[s] =
                UploadBuffer(buffers.vertexBuffers[s], desc, vertices.GetStreamData(s), (size_t)desc.size, compute, true);
            buffers.strides[s] = stream.stride;
        }
        // The format is looked up from the channel layout after the streams, so it describes the
        // same vertex data as the buffers just made.
        VertexChannelsLayout layout;
        memcpy(&layout, vertices.GetChannels(), sizeof(layout));
        buffers.format = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
    }
    if (m_ChangeFlags & kMeshIndicesChanged)
    {
        // The device index buffer holds the mesh's own indices and the
        // converted triangles after them.
        const dynamic_array<uint8_t>& source = haveConverted ? converted : m_Shared->m_IndexBuffer;
        const uint32_t indexSize = m_Shared->GetIndexSize();
        if (!source.empty())
        {
            GfxBufferDesc desc;
            // Rounded down to whole indices: 7 bytes of 2-byte indices upload as 6.
            desc.size = source.size() / indexSize * indexSize;
            desc.target = kGfxBufferTargetIndex;
            desc.usage = (int)mode;
            desc.flags = hint;
            desc.stride = indexSize;
            // The converted array is freed below, so the device must not keep a pointer to it; the
            // mesh's own index bytes are held by the reference taken above.
            buffers.indexBuffer =
                UploadBuffer(buffers.indexBuffer, desc, source.data(), (size_t)desc.size, false, !haveConverted);
        }
        else
            DeleteBuffer(buffers.indexBuffer);
    }
    if (m_ChangeFlags & (kMeshVerticesChanged | kMeshIndicesChanged))
    {
        // Weight buffers are remade on the next GetSkinWeightBuffer call, and the raised version
        // tells holders of the old buffers that they are out of date.
        ReleaseSkinWeightBuffers();
        ++m_DeviceDataVersion;
    }
    // Clears only the two pending bits; the dynamic and hint bits describe the mesh and apply to
    // later uploads too.
    m_ChangeFlags &= (uint8_t)~(kMeshVerticesChanged | kMeshIndicesChanged);
    converted.clear_dealloc();
    // Hands over the reference acquired above; this function must not release it a second time.
    GetGfxDevice().ReleaseSharedMeshData(uploaded);
}

bool Mesh::GetMeshBuffers(MeshBuffers& out, uint32_t requestedChannels, Mesh* additionalStreams, bool append)
{
    // Pending changes are uploaded only while the CPU copy can be relied on. After the bytes were
    // dropped, CreateMesh would find no vertex data and delete the buffers in use.
    if ((m_IsReadable || m_KeepVertices) && (m_ChangeFlags & (kMeshVerticesChanged | kMeshIndicesChanged)))
        CreateMesh();
    const MeshDeviceBuffers& buffers = *m_DeviceBuffers;
    if (buffers.format == nullptr || GetVertexCount() == 0 || !HasGfxDevice())
    {
        out = MeshBuffers();
        return false;
    }
    // When appending, the index buffer and existing streams of an earlier call stay, and this
    // mesh's streams are added behind them.
    if (!append)
    {
        out.indexBuffer = buffers.indexBuffer;
        out.streamCount = 0;
        out.availableChannels = 0;
    }
    // Streams are taken up to the first one without a buffer.
    for (int s = 0; s < kMaxVertexStreamsMesh && buffers.vertexBuffers[s] != nullptr; ++s)
        out.streams[out.streamCount++] = VertexStreamSource{buffers.vertexBuffers[s], buffers.strides[s]};
    out.availableChannels |= buffers.format->GetChannelMask();
    const MeshVertexFormat* extra = nullptr;
    if (additionalStreams != nullptr && additionalStreams->m_DeviceBuffers->format != nullptr)
    {
        const MeshDeviceBuffers& more = *additionalStreams->m_DeviceBuffers;
        int added = 0;
        for (int s = 0; s < kMaxVertexStreamsMesh && more.vertexBuffers[s] != nullptr; ++s, ++added)
            out.streams[out.streamCount++] = VertexStreamSource{more.vertexBuffers[s], more.strides[s]};
        if (added > 0)
        {
            out.availableChannels |= more.format->GetChannelMask();
            // The second format is passed on only if it contributed a stream; otherwise the
            // declaration would name streams that are not bound.
            extra = more.format;
        }
    }
    if (!append)
    {
        // Runs after the extra mesh's channels have been merged in, so those count as available
        // and need no default.
        AddDefaultVertexStream(GetGfxDevice(), out.streams, out.streamCount, GetVertexCount(), requestedChannels,
                               out.availableChannels);
        out.declaration = buffers.format->GetVertexDeclaration(requestedChannels, extra, false);
    }
    return out.indexBuffer != nullptr || out.streamCount > 0;
}

void Mesh::UploadMeshData(bool makeNoLongerReadable)
{
    // One way only: passing false does not make an unreadable mesh readable again.
    if (makeNoLongerReadable)
        m_IsReadable = false;
    ClearSkinCaches();
    // Formats and streams are fixed before the upload, because the conversion needs the CPU bytes
    // and itself marks the vertices as changed.
    FixUnsupportedFormats();
    if (m_ChangeFlags & (kMeshVerticesChanged | kMeshIndicesChanged))
        CreateMesh();
    // Skinned meshes keep their bytes, as does a mesh without a device, since nothing was uploaded
    // there. m_KeepVertices and m_KeepIndices each hold back their half.
    if (!m_IsReadable && m_Shared->m_Skin.empty() && HasGfxDevice())
    {
        // Frees this mesh's copy only; the device may still hold the record that was just
        // uploaded.
        UnshareMeshData();
        if (!m_KeepVertices)
            m_Shared->m_VertexData.FreeData();
        if (!m_KeepIndices)
            m_Shared->m_IndexBuffer.clear_dealloc();
    }
}

void Mesh::MarkDynamic()
{
    if (m_ChangeFlags & kMeshDynamicBuffers)
        return;
    m_ChangeFlags |= kMeshDynamicBuffers;
    // Everything is marked changed because existing buffers have another usage; UploadBuffer then
    // replaces them instead of refilling them.
    SetChannelsDirty(m_Shared->m_VertexData.GetChannelMask(), true);
}

void Mesh::ReleaseDeviceBuffers()
{
    // Raised before the buffers go, so a holder comparing versions knows its buffers are no longer
    // current.
    ++m_DeviceDataVersion;
    UnshareDeviceBuffers();
    MeshDeviceBuffers& buffers = *m_DeviceBuffers;
    DeleteBuffer(buffers.indexBuffer);
    for (int s = 0; s < kMaxVertexStreamsMesh; ++s)
    {
        DeleteBuffer(buffers.vertexBuffers[s]);
        buffers.strides[s] = 0;
    }
    buffers.format = nullptr;
    ReleaseSkinWeightBuffers();
    // Marks everything for upload, so that a later CreateMesh builds the buffers again from the
    // CPU bytes.
    m_ChangeFlags |= kMeshVerticesChanged | kMeshIndicesChanged;
}

// ---- Load validation

// Submeshes whose index range leaves the index buffer, or whose indices
// (with the base vertex) leave the vertices, are dropped.
void Mesh::ValidateAfterLoad()
{
    // Expects a record that Transfer has already unshared, since it edits skin and submeshes in
    // place.
    MeshSharedData& shared = *m_Shared;
    const uint32_t indexSize = shared.GetIndexSize();
    const size_t bytes = shared.m_IndexBuffer.size();
    const uint32_t vertexCount = shared.m_VertexData.GetVertexCount();
    // Skin entries are matched to vertices by position, so an array of another length is dropped
    // as a whole; the mesh then counts as unskinned.
    if (!shared.m_Skin.empty() && shared.m_Skin.size() != vertexCount)
    {
        ErrorString(FormatString("Mesh '%s': skin weights do not match the vertex count; dropped", GetName()).c_str());
        shared.m_Skin.clear_dealloc();
    }
    dynamic_array<SubMesh> kept(GetMemoryLabel());
    for (const SubMesh& sub : shared.m_SubMeshes)
    {
        // Checked in 64 bits so that a huge index count cannot wrap into range. An empty submesh
        // passes if its start is aligned and not past the end.
        bool valid = sub.topology >= kMeshTopologyTriangles && sub.topology <= kMeshTopologyPoints &&
                     sub.firstByte % indexSize == 0 && (uint64_t)sub.firstByte + (uint64_t)sub.indexCount * indexSize <= bytes;
        if (valid && sub.indexCount > 0)
        {
            const uint8_t* indices = shared.m_IndexBuffer.data() + sub.firstByte;
            // The base vertex is part of the test: index 50 with base 100 reaches vertex 150 and
            // fails in a mesh of 120 vertices.
            for (uint32_t i = 0; i < sub.indexCount && valid; ++i)
                valid = (uint64_t)ReadIndex(indices, i, indexSize == 4) + sub.baseVertex < vertexCount;
        }
        if (valid)
            kept.push_back(sub);
        else
            ErrorString(FormatString("Mesh '%s': a submesh lies outside the index buffer or references vertices "
                                     "that do not exist; it is dropped",
                                     GetName())
                            .c_str());
    }
    // Swapped only if something was dropped. Later submeshes then move up, so their numbers
    // change.
    if (kept.size() != shared.m_SubMeshes.size())
        shared.m_SubMeshes.swap(kept);
    // Runs against the final vertex count, as shape entries refer to mesh vertices.
    m_Shapes.Validate(vertexCount, GetName());
}

// ---- Transfer

template<class TransferFunction>
void Mesh::TransferOldChannels(TransferFunction& transfer)
{
    dynamic_array<Vector3f> vertices(kMemTempAlloc), normals(kMemTempAlloc);
    dynamic_array<Vector2f> uv(kMemTempAlloc), uv1(kMemTempAlloc);
    dynamic_array<Vector4f> tangents(kMemTempAlloc);
    dynamic_array<StoredColor32> colors(kMemTempAlloc);
    transfer.Transfer(vertices, "m_Vertices");
    transfer.Transfer(uv, "m_UV");
    transfer.Transfer(uv1, "m_UV1");
    transfer.Transfer(tangents, "m_Tangents");
    transfer.Transfer(normals, "m_Normals");
    transfer.Transfer(colors, "m_Colors");
    // The positions set the vertex count. Longer arrays are cut to it, and shorter ones fill only
    // their first vertices.
    const uint32_t count = (uint32_t)vertices.size();
    uint32_t mask = 0;
    mask |= vertices.empty() ? 0 : 1u << kShaderChannelVertex;
    mask |= normals.empty() ? 0 : 1u << kShaderChannelNormal;
    mask |= colors.empty() ? 0 : 1u << kShaderChannelColor;
    mask |= uv.empty() ? 0 : 1u << kShaderChannelTexCoord0;
    mask |= uv1.empty() ? 0 : 1u << kShaderChannelTexCoord1;
    mask |= tangents.empty() ? 0 : 1u << kShaderChannelTangent;
    // Lays out all channels at once, before any copying: a later resize could move the block.
    ResizeVertices(count, mask);
    VertexData& data = m_Shared->m_VertexData;
    // Spreads a tightly packed array over an interleaved channel: elements are size bytes apart in
    // the source and stride bytes apart in the mesh.
    const auto copy = [&](int channel, const void* source, size_t length, size_t size) {
        uint32_t stride = 0;
        uint8_t* out = data.GetChannelData(channel, 0, stride);
        if (out == nullptr)
            return;
        const size_t n = length < count ? length : count;
        for (size_t i = 0; i < n; ++i)
            memcpy(out + i * stride, static_cast<const uint8_t*>(source) + i * size, size);
    };
    // The element sizes have to agree with the default channel formats, which ResizeVertices has
    // just used for the layout.
    copy(kShaderChannelVertex, vertices.data(), vertices.size(), 12);
    copy(kShaderChannelNormal, normals.data(), normals.size(), 12);
    copy(kShaderChannelColor, colors.data(), colors.size(), 4);
    copy(kShaderChannelTexCoord0, uv.data(), uv.size(), 8);
    copy(kShaderChannelTexCoord1, uv1.data(), uv1.size(), 8);
    copy(kShaderChannelTangent, tangents.data(), tangents.size(), 16);
}

template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    // Done once at the start so that the reference below stays valid throughout and a read does
    // not write into a record others hold.
    UnshareMeshData();
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    MeshSharedData& shared = *m_Shared;
    // Submeshes and shapes come before the geometry, and Decompress depends on it: it reads the
    // submeshes to choose the index width and the shape channels to choose the stream layout.
    transfer.Transfer(shared.m_SubMeshes, "m_SubMeshes", kMeshFieldFlags);
    transfer.Align();
    transfer.Transfer(m_Shapes, "m_Shapes", kMeshFieldFlags);
    transfer.Transfer(shared.m_BindPose, "m_BindPose", kMeshFieldFlags);
    transfer.Align();
    TRANSFER_WITH_FLAGS(m_BoneNameHashes, kMeshFieldFlags);
    transfer.Align();
    TRANSFER_WITH_FLAGS(m_RootBoneNameHash, kMeshFieldFlags);
    TRANSFER_WITH_FLAGS(m_MeshCompression, kMeshFieldFlags);
    TRANSFER_WITH_FLAGS(m_IsReadable, kMeshFieldFlags);
    TRANSFER_WITH_FLAGS(m_KeepVertices, kMeshFieldFlags);
    TRANSFER_WITH_FLAGS(m_KeepIndices, kMeshFieldFlags);
    transfer.Align();

    // Decided from m_MeshCompression, which therefore has to be transferred before this point.
    const bool fullForm = m_MeshCompression == 0 || (transfer.GetFlags() & kObjectCopyFlag) != 0;
    if (fullForm)
    {
        // The index and vertex bytes are stored in the file's byte order: a
        // write for the other order swaps them around the transfer and back.
        const bool swapWrite = transfer.IsWriting() && transfer.ConvertEndianess();
        transfer.Transfer(shared.m_IndexFormat, "m_IndexFormat", kMeshFieldFlags);
        if (swapWrite)
            SwapIndexBytes();
        transfer.Transfer(m_Shared->m_IndexBuffer, "m_IndexBuffer", kMeshFieldFlags);
        if (swapWrite)
            SwapIndexBytes();
        transfer.Align();
        // Data read in the other byte order is swapped once, here, and then stays in the machine's
        // own order.
        if (transfer.IsReading() && transfer.ConvertEndianess())
            SwapIndexBytes();
        transfer.Transfer(shared.m_Skin, "m_Skin", kMeshFieldFlags);
        transfer.Align();
        // Up to version 5 the channels were separate arrays; from there on they form one vertex
        // block.
        if (transfer.IsVersionSmallerOrEqual(5))
            TransferOldChannels(transfer);
        else
        {
            if (swapWrite)
                m_Shared->m_VertexData.SwapEndianess();
            transfer.Transfer(m_Shared->m_VertexData, "m_VertexData", kMeshFieldFlags);
            if (swapWrite)
                m_Shared->m_VertexData.SwapEndianess();
            if (transfer.IsReading() && transfer.ConvertEndianess())
                m_Shared->m_VertexData.SwapEndianess();
        }
    }
    else
    {
        // The same fields are transferred, but empty, so the field list does not depend on the
        // compression level. On reading, whatever they hold is discarded and the geometry comes
        // from the compressed mesh.
        dynamic_array<uint8_t> indices(kMemTempAlloc);
        dynamic_array<BoneWeights4> skin(kMemTempAlloc);
        VertexData vertices;
        transfer.Transfer(indices, "m_IndexBuffer", kMeshFieldFlags);
        transfer.Align();
        transfer.Transfer(skin, "m_Skin", kMeshFieldFlags);
        transfer.Align();
        transfer.Transfer(vertices, "m_VertexData", kMeshFieldFlags);
    }
    transfer.Align();

    // Transferred in both forms; in the full form it is written with empty vectors.
    CompressedMesh compressed;
    MeshCompressionSettings settings;
    if (transfer.IsWriting() && !fullForm && GetMeshCompressionSettings(m_MeshCompression, settings))
        compressed.Compress(*this, settings);
    transfer.Transfer(compressed, "m_CompressedMesh", kMeshFieldFlags);
    // A converting read of data without the field leaves the geometry alone.
    bool storedCompressed = true;
    // Not all transfer types have this query, so it is tested at compile time. It refers to the
    // latest property and has to be asked directly after the compressed mesh.
    if constexpr (requires { transfer.DidReadLastProperty(); })
        storedCompressed = transfer.IsSafeRead() ? transfer.DidReadLastProperty() : true;
    if (transfer.IsReading() && !fullForm && storedCompressed)
        compressed.Decompress(*this);
    TRANSFER_WITH_FLAGS(m_LocalAABB, kMeshFieldFlags);
    TRANSFER_WITH_FLAGS(m_MeshUsageFlags, kMeshFieldFlags);
    // Cooked collision bytes become the physics side's kit meshes as they
    // are read; the bytes are not kept, so a write stores both empty.
    dynamic_array<uint8_t> bakedConvex(kMemTempAlloc), bakedTriangle(kMemTempAlloc);
    transfer.Transfer(bakedConvex, "m_BakedConvexCollisionMesh", kMeshFieldFlags);
    transfer.Align();
    transfer.Transfer(bakedTriangle, "m_BakedTriangleCollisionMesh", kMeshFieldFlags);
    transfer.Align();
    // Empty arrays are not passed on. The pointers refer to temporary arrays, so the receiver must
    // finish with the bytes during the call.
    if (transfer.IsReading() && s_MeshCollision.cookedDataLoaded)
    {
        if (!bakedConvex.empty())
            s_MeshCollision.cookedDataLoaded(*this, true, bakedConvex.data(), static_cast<uint32_t>(bakedConvex.size()));
        if (!bakedTriangle.empty())
            s_MeshCollision.cookedDataLoaded(*this, false, bakedTriangle.data(), static_cast<uint32_t>(bakedTriangle.size()));
    }

    if (transfer.IsReading())
    {
        // Only now are submeshes, indices, vertices and skin all in place, whichever form they
        // came from, so they can be checked against each other.
        ValidateAfterLoad();
        ClearSkinCaches();
        // Nothing is uploaded here; the flags leave that to AwakeAfterLoad.
        m_ChangeFlags |= kMeshVerticesChanged | kMeshIndicesChanged;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Mesh);

void Mesh::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<Mesh>("Mesh", "", 43, kTypeIsSealed);
    GetTypeRegistry().RegisterType(desc);
}
