#pragma once
// What the managed Mesh class reaches through its bound functions: managed
// arrays in and out of a mesh's channels, indices, bone weights and bind
// poses, and combining. The binding layer passes each managed array as its
// element pointer and length; results come back as plain arrays it copies
// into new managed arrays. Also the typed channel iterators that read or
// write one vertex channel in place.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

// A pointer into a vertex channel that steps by the stream's stride.
template<class T>
struct StrideIterator
{
    T* pointer = nullptr;
    int32_t stride = 0;

    T& operator*() const { return *pointer; }
    StrideIterator& operator++()
    {
        pointer = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(pointer) + stride);
        return *this;
    }
    bool operator==(const StrideIterator& other) const { return pointer == other.pointer; }
    bool operator!=(const StrideIterator& other) const { return pointer != other.pointer; }
};

// The channel's element of `firstVertex`, or {null, 1} for no channel.
template<class T>
StrideIterator<T> GetChannelDataAndStride(const VertexData& data, int channel, uint32_t firstVertex)
{
    StrideIterator<T> it;
    it.stride = 1;
    if (channel < 0 || channel >= kShaderChannelCount || data.GetDataPtr() == nullptr || !data.HasChannel(channel))
        return it;
    const ChannelInfo& info = data.GetChannel(channel);
    const VertexStreamInfo& stream = data.GetStream(info.stream);
    it.pointer = reinterpret_cast<T*>(const_cast<uint8_t*>(data.GetDataPtr()) + stream.offset + info.offset +
                                      static_cast<size_t>(firstVertex) * stream.stride);
    it.stride = static_cast<int32_t>(stream.stride);
    return it;
}

// Vertex 0 (begin) or one past the last vertex (end) of a channel stored in
// the format with at least the dimension; {null, 0} otherwise.
template<class T>
StrideIterator<T> GetChannelBegin(const Mesh& mesh, int channel, int format, int minimumDimension)
{
    const VertexData& data = mesh.GetVertexData();
    if (channel < 0 || channel >= kShaderChannelCount || data.GetChannel(channel).format != format ||
        data.GetChannel(channel).dimension < minimumDimension || data.GetChannel(channel).dimension == 0)
        return StrideIterator<T>();
    return GetChannelDataAndStride<T>(data, channel, 0);
}

template<class T>
StrideIterator<T> GetChannelEnd(const Mesh& mesh, int channel, int format, int minimumDimension)
{
    StrideIterator<T> it = GetChannelBegin<T>(mesh, channel, format, minimumDimension);
    if (it.pointer != nullptr)
        it.pointer = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(it.pointer) +
                                          static_cast<size_t>(mesh.GetVertexCount()) * it.stride);
    return it;
}

// The managed combine record (104 bytes).
struct ManagedCombineInstance
{
    int32_t meshInstanceID;
    int32_t subMeshIndex;
    Matrix4x4f transform;
    Vector4f lightmapScaleOffset;
    Vector4f realtimeLightmapScaleOffset;
};
static_assert(sizeof(ManagedCombineInstance) == 104, "the managed combine record is 104 bytes");

// What GetAllocArrayFromChannelImpl gives: elements of `elementSize` bytes
// (Color32 4, Color 16, VectorN 4 x N), or none.
struct MeshChannelArray
{
    dynamic_array<uint8_t> bytes;
    uint32_t count = 0;
    int elementSize = 0;
    MeshChannelArray() : bytes(kMemTempAlloc) {}
};

namespace MeshScripting
{
// Links the new mesh to the script object that asked for it.
using AttachWrapper = void (*)(Mesh& mesh, void* wrapper);

// A new mesh of the run: reset, linked to `wrapper`, then awakened (so the
// wrapper is in place when the mesh wakes). Null when none could be made.
Mesh* InternalCreate(AttachWrapper attach, void* wrapper);
// Submesh -1: the triangles of every submesh in order, base vertices added.
bool GetTrianglesImpl(const Mesh& mesh, int subMesh, bool applyBaseVertex, dynamic_array<uint32_t>& out);
bool GetIndicesImpl(const Mesh& mesh, int subMesh, bool applyBaseVertex, dynamic_array<uint32_t>& out);
// `arrayLength` is the managed array's length (0 for none): an arraySize
// below 0 or above it is refused with an error. A negative base vertex is 0.
bool SetIndicesImpl(Mesh& mesh, int subMesh, int topology, const int32_t* array, size_t arrayLength, int arraySize,
                    bool calculateBounds, int baseVertex);
bool HasChannel(const Mesh& mesh, int channel);
// The bytes of one element SetArrayForChannelImpl takes for the channel,
// format and dimension; 0 for a combination it does not set.
int ChannelElementSize(int channel, int format, int dimension);
// Sets the channel from the first arraySize elements; false (and nothing
// set) for a combination outside the table or a size outside the array.
bool SetArrayForChannelImpl(Mesh& mesh, int channel, int format, int dimension, const void* values, size_t arrayLength,
                            int arraySize);
// The channel converted to the format and dimension asked for, one element
// a vertex (zeros where the mesh has no such data); false (and an empty
// array) for a combination outside the table. Whether scripts may read the
// mesh is the caller's check.
bool GetAllocArrayFromChannelImpl(const Mesh& mesh, int channel, int format, int dimension, MeshChannelArray& out);
void GetBoneWeights(const Mesh& mesh, dynamic_array<BoneWeights4>& out);
bool SetBoneWeights(Mesh& mesh, const BoneWeights4* weights, size_t count);
void GetBindposes(const Mesh& mesh, dynamic_array<Matrix4x4f>& out);
void SetBindposes(Mesh& mesh, const Matrix4x4f* poses, size_t count);
void CombineMeshesImpl(Mesh& target, const ManagedCombineInstance* combine, size_t count, bool mergeSubMeshes,
                       bool useMatrices, bool hasLightmapData);
} // namespace MeshScripting
