#pragma once
// The geometry asset. CPU geometry lives in a reference-counted,
// copy-on-write record (vertex data, indices, submeshes, bind poses, skin);
// device buffers in a second reference-counted record. Pending changes are
// uploaded on first use (CreateMesh), Quads and TriangleStrip submeshes as
// triangles appended after the mesh's own indices.

#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Matrix4x4.h"

class GameObject;
class GfxBuffer;
class MeshVertexFormat;
class MessageIdentifier;
struct ColorRGBA32;
struct ColorRGBAf;
struct Vector4f;
class VertexDeclaration;

enum MeshTopology : int
{
    kMeshTopologyTriangles = 0,
    kMeshTopologyTriangleStrip = 1,
    kMeshTopologyQuads = 2,
    kMeshTopologyLines = 3,
    kMeshTopologyLineStrip = 4,
    kMeshTopologyPoints = 5
};

struct SubMesh
{
    uint32_t convertedFirstByte = 0;
    uint32_t convertedIndexCount = 0;
    AABB localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = kMeshTopologyTriangles;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;

    DECLARE_SERIALIZE_NO_PPTR(SubMesh)
    static constexpr size_t GetMinimumSerializedSize() { return 48; }
};

struct BoneWeights4
{
    float weight[4] = {0, 0, 0, 0};
    int32_t boneIndex[4] = {0, 0, 0, 0};
    DECLARE_SERIALIZE_NO_PPTR(BoneWeights4)
    static constexpr size_t GetMinimumSerializedSize() { return 32; }
};

struct BoneWeights2
{
    float weight[2];
    int32_t boneIndex[2];
};

struct BlendShapeVertex
{
    Vector3f vertex = Vector3f(0, 0, 0);
    Vector3f normal = Vector3f(0, 0, 0);
    Vector3f tangent = Vector3f(0, 0, 0);
    uint32_t index = 0;
    DECLARE_SERIALIZE_NO_PPTR(BlendShapeVertex)
    static constexpr size_t GetMinimumSerializedSize() { return 40; }
};

struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;
    DECLARE_SERIALIZE_NO_PPTR(MeshBlendShape)
    static constexpr size_t GetMinimumSerializedSize() { return 12; }
};

struct MeshBlendShapeChannel
{
    core::string name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;
    DECLARE_SERIALIZE_NO_PPTR(MeshBlendShapeChannel)
    static constexpr size_t GetMinimumSerializedSize() { return 16; }
};

struct BlendShapeData
{
    dynamic_array<BlendShapeVertex> vertices;
    dynamic_array<MeshBlendShape> shapes;
    dynamic_array<MeshBlendShapeChannel> channels;
    dynamic_array<float> fullWeights;

    BlendShapeData() : vertices(kMemVertexData), shapes(kMemVertexData), channels(kMemVertexData), fullWeights(kMemVertexData) {}
    void Clear();
    // Drops (with an error) every channel whose frames, shapes or vertex
    // entries do not fit the data or the mesh's vertex count.
    void Validate(uint32_t meshVertexCount, const char* meshName);
    DECLARE_SERIALIZE_NO_PPTR(BlendShapeData)
};

// The mesh's CPU geometry, shared copy-on-write with render nodes and the
// device (which frees it through the base when it drops the last reference).
struct MeshSharedData : public SharedMeshData
{
    explicit MeshSharedData(MemLabelId label);
    MeshSharedData(const MeshSharedData& source, MemLabelId label);

    VertexData m_VertexData;
    dynamic_array<uint8_t> m_IndexBuffer;
    dynamic_array<SubMesh> m_SubMeshes;
    dynamic_array<Matrix4x4f> m_BindPose;
    dynamic_array<BoneWeights4> m_Skin;
    dynamic_array<BoneWeights2> m_Skin2;
    dynamic_array<int32_t> m_Skin1;
    int32_t m_IndexFormat = kIndexFormat16;

    uint32_t GetIndexSize() const { return m_IndexFormat == kIndexFormat32 ? 4 : 2; }
    void Release();
};

struct MeshDeviceBuffers
{
    MemLabelId label;
    std::atomic<int32_t> refCount;
    GfxBuffer* indexBuffer = nullptr;
    GfxBuffer* vertexBuffers[kMaxVertexStreamsMesh] = {};
    uint32_t strides[kMaxVertexStreamsMesh] = {};
    // The format of the uploaded channel layout; null before the first upload.
    MeshVertexFormat* format = nullptr;

    explicit MeshDeviceBuffers(MemLabelId l) : label(l), refCount(1) {}
    void Release();
};

// What a draw of the mesh binds: index buffer, streams and declaration.
struct MeshBuffers
{
    GfxBuffer* indexBuffer = nullptr;
    VertexStreamSource streams[kMaxVertexStreams + 1] = {};
    int streamCount = 0;
    VertexDeclaration* declaration = nullptr;
    // The channels the mesh (and the additional-streams mesh) provide.
    uint32_t availableChannels = 0;
};

// A bone's box of the vertices it influences, in bind-pose space; empty
// (minimum +infinity, maximum -infinity) for a bone that moves nothing.
struct MeshBoneBox
{
    Vector3f minimum;
    Vector3f maximum;
    bool IsEmpty() const;
};

struct SubMeshDrawRange
{
    int topology;
    uint32_t firstByte;
    uint32_t indexCount;
    uint32_t baseVertex;
    uint32_t firstVertex;
    uint32_t vertexCount;
};

// The messages a mesh sends to the objects in its user list.
extern MessageIdentifier kDidModifyMesh;
extern MessageIdentifier kDidModifyMeshBounds;
extern MessageIdentifier kDidModifyMeshDelete;

// An object's link in a mesh's user list (intrusive: the object owns it).
struct MeshUserLink
{
    MeshUserLink* next = nullptr;
    MeshUserLink** prevNext = nullptr;
    Object* owner = nullptr;

    bool IsLinked() const { return prevNext != nullptr; }
    void Unlink();
};

class Mesh;

// Native code that follows a mesh without being an object (so without the
// change messages) derives from this and links itself with Mesh::AddListener;
// it unlinks itself when destroyed.
class MeshListener
{
public:
    virtual ~MeshListener() { Unlink(); }
    // The mesh is going away; the listener is already unlinked.
    virtual void OnMeshDestroyed(Mesh& mesh) = 0;
    virtual void OnMeshBoundsChanged(Mesh& mesh) = 0;

    bool IsLinked() const { return prevNext != nullptr; }
    void Unlink();

    MeshListener* next = nullptr;
    MeshListener** prevNext = nullptr;
};

class Mesh : public NamedObject
{
    DECLARE_OBJECT_CLASS(Mesh, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Mesh(MemLabelId label, ObjectCreationMode mode);
    ~Mesh() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // ---- Sharing
    MeshSharedData* AcquireSharedMeshData();
    MeshDeviceBuffers* AcquireDeviceBuffers();
    // The records themselves, for a caller that takes its references in
    // its own way (a render node extraction job's reserve).
    MeshSharedData& GetSharedMeshRecord() { return *m_Shared; }
    MeshDeviceBuffers& GetDeviceBuffersRecord() { return *m_DeviceBuffers; }
    void UnshareMeshData();
    void UnshareDeviceBuffers();
    const MeshSharedData& GetSharedData() const { return *m_Shared; }

    // ---- Queries
    const VertexData& GetVertexData() const { return m_Shared->m_VertexData; }
    uint32_t GetVertexCount() const { return m_Shared->m_VertexData.GetVertexCount(); }
    int GetSubMeshCount() const { return (int)m_Shared->m_SubMeshes.size(); }
    const SubMesh& GetSubMesh(int index) const { return m_Shared->m_SubMeshes[index]; }
    int GetIndexFormat() const { return m_Shared->m_IndexFormat; }
    uint32_t GetTotalIndexCount() const { return (uint32_t)(m_Shared->m_IndexBuffer.size() / m_Shared->GetIndexSize()); }
    const dynamic_array<uint8_t>& GetIndexBuffer() const { return m_Shared->m_IndexBuffer; }
    const uint8_t* GetSubMeshIndexData(int subMesh) const;
    uint32_t GetPrimitiveCount() const;
    bool IsReadable() const { return m_IsReadable; }
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    void SetLocalAABB(const AABB& box);
    const dynamic_array<Matrix4x4f>& GetBindPose() const { return m_Shared->m_BindPose; }
    const dynamic_array<BoneWeights4>& GetSkin() const { return m_Shared->m_Skin; }
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    BlendShapeData& GetWritableBlendShapeData() { return m_Shapes; }
    const dynamic_array<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    int GetMeshCompression() const { return m_MeshCompression; }
    uint8_t GetChangeFlags() const { return m_ChangeFlags; }
    // Moves on whenever the device buffers take new vertices or indices
    // (or are dropped): draws cached from an earlier version are stale.
    uint32_t GetDeviceDataVersion() const { return m_DeviceDataVersion; }
    // The mesh's small id from "MeshIDGenerator" (1 and up; 0 before the
    // mesh is awoken): render nodes of the mesh carry it, so that draws of
    // one mesh batch and sort together.
    uint32_t GetMeshID() const { return m_MeshID; }
    SubMeshDrawRange GetSubMeshDrawRange(int subMesh, bool deviceDrawsStrips) const;
    // The stream masks a relayout uses: split for skinned or blend-shaped
    // meshes, else the current ones with stream 0 taking the rest.
    void GetStreamLayout(VertexStreamMasks& out) const;

    // ---- Building (the writer and tools; the editing operations are built on these)
    void SetMeshCompression(int level) { m_MeshCompression = (uint8_t)level; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    void SetMeshUsageFlags(int flags) { m_MeshUsageFlags = flags; }
    bool ResizeVertices(uint32_t vertexCount, uint32_t channels, uint32_t forcedFormatMask,
                        const VertexChannelFormats& formats, const VertexStreamMasks& streams);
    bool ResizeVertices(uint32_t vertexCount, uint32_t channels);
    // Writable vertex data and geometry arrays (unshared first).
    VertexData& GetWritableVertexData();
    MeshSharedData& GetWritableSharedData();
    void SetBoneNameHashes(const dynamic_array<uint32_t>& hashes) { m_BoneNameHashes = hashes; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    // Marks the given channels (and the indices) changed.
    void SetChannelsDirty(uint32_t channelMask, bool indices);
    void ClearSkinCaches();
    // Channels the device cannot read become Float (a normal keeps three
    // components), and the streams take the mesh's layout (split for
    // skinned or blend-shaped meshes).
    void FixUnsupportedFormats();
    // Empties the geometry, keeping the vertex layout.
    void Clear(bool keepVertexLayout);

    // ---- Upload
    void CreateMesh();
    bool GetMeshBuffers(MeshBuffers& out, uint32_t requestedChannels, Mesh* additionalStreams, bool append);
    void UploadMeshData(bool makeNoLongerReadable);
    void MarkDynamic();
    void ReleaseDeviceBuffers();
    const MeshDeviceBuffers& GetDeviceBuffers() const { return *m_DeviceBuffers; }
    // 4: the stored weights; 2: normalised pairs; 1: the first bone index.
    const void* GetSkinWeights(int bonesPerVertex);
    // The skin of GetSkinWeights(bonesPerVertex) in a device buffer for GPU
    // skinning (1, 2 or 4 bones: 4, 16 or 32 bytes a vertex), made on first
    // use and dropped with every vertex, index or skin change; null without
    // skin or without uploaded indices.
    GfxBuffer* GetSkinWeightBuffer(int bonesPerVertex);
    // The largest bone index of the skin (-1 without skin, -2 when one is
    // negative), cached until the skin changes.
    int GetMaxBoneIndex();
    // One box per bind pose (empty when some bone index is out of range,
    // with an error); cached until the vertices, skin or bind poses change.
    const dynamic_array<MeshBoneBox>& GetBoneBounds();

    // ---- Users: objects told of changes (messages above)
    // Links at the head of the list (unlinking from any earlier list).
    void AddObjectUser(MeshUserLink& link);
    void NotifyObjectUsers(const MessageIdentifier& message);
    bool HasObjectUsers() const { return m_ObjectUsers != nullptr; }
    // Links at the head of the listener list (unlinking from any earlier one).
    void AddListener(MeshListener& listener);

    // Logs the read-access error for a channel of a mesh that is not readable.
    void ReportNoReadAccess(int channel) const;

    // ---- Editing (scripts, builders, the combiner and the codec)
    void SetVertices(const Vector3f* positions, uint32_t count);
    void SetNormals(const Vector3f* normals, uint32_t count);
    void SetTangents(const Vector4f* tangents, uint32_t count);
    void SetUVs(int set, const float* values, int dimension, uint32_t count);
    void SetColors32(const ColorRGBA32* colors, uint32_t count);
    void SetColors(const ColorRGBAf* colors, uint32_t count);
    // Converting reads into caller arrays of the vertex count.
    void ExtractVertices(Vector3f* out) const;
    void ExtractNormals(Vector3f* out) const;
    void ExtractTangents(Vector4f* out) const;
    void ExtractUVs(int set, float* out, int dimension) const;
    void ExtractColors32(ColorRGBA32* out) const;
    void ExtractColors(ColorRGBAf* out) const;

    enum SetIndicesFlags
    {
        kIndices16Bit = 0x01,
        kIndicesDirtyCollision = 0x04,
        kIndicesNoData = 0x08,
        kIndicesUseMeshBounds = 0x10,
        kIndicesNoBounds = 0x20,
        kIndicesNoRangeCheck = 0x40
    };
    bool SetIndices(const void* indices, uint32_t count, int subMesh, int topology, uint32_t flags, uint32_t baseVertex);
    void SetSubMeshCount(int count, bool recalculateBounds);
    void SetIndexFormat(int format);
    bool GetTriangles(dynamic_array<uint32_t>& out, int subMesh, bool addBaseVertex) const;
    bool AppendTriangles(dynamic_array<uint32_t>& out, int subMesh, bool addBaseVertex) const;
    void GetAllTriangles(dynamic_array<uint32_t>& out) const;
    bool GetIndices(dynamic_array<uint32_t>& out, int subMesh, bool addBaseVertex) const;
    bool AreIndicesInRange(uint32_t vertexCount) const;
    void UpdateSubMeshVertexRange(int subMesh);
    void RecalculateBounds();
    void RecalculateSubMeshBounds(int subMesh);
    void RecalculateNormals();
    void SetBindposes(const Matrix4x4f* matrices, uint32_t count);
    bool SetBoneWeights(const BoneWeights4* weights, uint32_t count);
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);
    void SwapIndexBytes();
    uint32_t ReadIndexAt(uint32_t byteOffset, uint32_t i) const;
    // `count` indices from the byte offset, widened to 32 bits.
    void ReadIndices(uint32_t byteOffset, uint32_t count, uint32_t* out) const;

    // The owner's own copy of a mesh, made on first request: the same mesh
    // when it is already the owner's, else a copy named "<name> Instance"
    // (a new empty mesh for none; a mesh without vertex data is reused).
    static Mesh* InstantiateForComponent(Mesh* mesh, Object& owner);
    int32_t GetInstantiatedForID() const { return m_InstantiatedFor; }

    static void InitializeClass() {}

private:
    void ValidateAfterLoad();
    void UpdateSubMeshBounds(int subMesh);
    // "OnDidModifyMeshBounds" to the users, then every listener.
    void NotifyBoundsChanged();
    void DeleteBuffer(GfxBuffer*& buffer);
    void ReleaseSkinWeightBuffers();
    // `dataStaysValid`: the bytes belong to the shared record, which the
    // device holds until it has read them, so it need not copy them.
    GfxBuffer* UploadBuffer(GfxBuffer* existing, const GfxBufferDesc& desc, const void* data, size_t size,
                            bool freshComputeID, bool dataStaysValid);
    template<class TransferFunction>
    void TransferOldChannels(TransferFunction& transfer);

    MeshSharedData* m_Shared;
    MeshDeviceBuffers* m_DeviceBuffers;
    MeshUserLink* m_ObjectUsers = nullptr;
    MeshListener* m_Listeners = nullptr;
    uint8_t m_MeshCompression;
    bool m_IsReadable;
    bool m_KeepVertices;
    bool m_KeepIndices;
    uint8_t m_ChangeFlags;
    uint32_t m_DeviceDataVersion;
    uint32_t m_MeshID = 0;
    AABB m_LocalAABB;
    BlendShapeData m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes;
    uint32_t m_RootBoneNameHash;
    int32_t m_MaxBoneIndex;
    dynamic_array<MeshBoneBox> m_BoneBounds;
    int32_t m_MeshUsageFlags;
    int32_t m_InstantiatedFor = 0;
    // For four, two and one bones per vertex.
    GfxBuffer* m_SkinWeightBuffers[3] = {nullptr, nullptr, nullptr};
};

// The instance id of the mesh of a game object's mesh filter, for the
// components beside it that take that mesh; 0 without a filter. The mesh
// filter class installs the query.
typedef int32_t (*MeshFilterMeshQuery)(const GameObject& go);
void SetMeshFilterMeshQuery(MeshFilterMeshQuery query);
int32_t GetMeshFilterMeshID(const GameObject& go);

// What the 3D physics does with the kit meshes it keeps for a mesh, installed
// by its start-up (the mesh links no physics): the mesh's geometry changed,
// the mesh goes, its usage flags ask for meshes cooked now, or it was loaded
// with cooked bytes (convex or triangles).
struct MeshCollisionCallbacks
{
    void (*geometryChanged)(const Mesh& mesh) = nullptr;
    void (*released)(int32_t meshInstanceID) = nullptr;
    void (*precook)(const Mesh& mesh, int usageFlags) = nullptr;
    void (*cookedDataLoaded)(const Mesh& mesh, bool convex, const uint8_t* data, uint32_t size) = nullptr;
};
void SetMeshCollisionCallbacks(const MeshCollisionCallbacks& callbacks);

enum MeshChangeFlags : uint8_t
{
    kMeshVerticesChanged = 1 << 0,
    kMeshIndicesChanged = 1 << 1,
    kMeshDynamicBuffers = 1 << 2,
    kMeshBufferHint = 1 << 3
};
