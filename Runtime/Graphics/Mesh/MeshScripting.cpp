/*
 * Carries calls from the managed Mesh class onto a Mesh: it checks and translates the arguments,
 * then leaves the work to the mesh, the vertex converter or the mesh combiner. Setters test the
 * channel and the array size before they touch the mesh, so a refused call changes nothing.
 * Getters fill an array the caller owns. No state is kept between calls, and channel reads and
 * writes rest on the same element sizes: 16 or 4 bytes for a colour, 4 bytes per component
 * otherwise.
 */
#include "Runtime/Graphics/Mesh/MeshScripting.h"

#include <cstring>

#include "Runtime/Graphics/Mesh/MeshCombiner.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// A managed array and the part of it a call names: a count below 0 or past
// the array's end is refused rather than read past the array.
bool CheckArraySize(const char* what, size_t arrayLength, int arraySize)
{
    if (arraySize >= 0 && static_cast<size_t>(arraySize) <= arrayLength)
        return true;
    ErrorString(FormatString("Mesh.%s: the array size %d is out of range (the array holds %zu elements).", what, arraySize,
                             arrayLength)
                    .c_str());
    return false;
}
} // namespace

namespace MeshScripting
{
Mesh* InternalCreate(AttachWrapper attach, void* wrapper)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    // With no attach function the mesh is still made and awakened, and the wrapper argument goes
    // unused.
    if (attach != nullptr)
        attach(*mesh, wrapper);
    mesh->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(4));
    return mesh;
}

bool GetTrianglesImpl(const Mesh& mesh, int subMesh, bool applyBaseVertex, dynamic_array<uint32_t>& out)
{
    // The base vertex choice counts only for a single submesh; with -1 it is ignored.
    if (subMesh != -1)
        return mesh.GetTriangles(out, subMesh, applyBaseVertex);
    mesh.GetAllTriangles(out);
    return true;
}

// Unlike GetTrianglesImpl, -1 has no special meaning here: the submesh number goes to the mesh as
// it is.
bool GetIndicesImpl(const Mesh& mesh, int subMesh, bool applyBaseVertex, dynamic_array<uint32_t>& out)
{
    return mesh.GetIndices(out, subMesh, applyBaseVertex);
}

bool SetIndicesImpl(Mesh& mesh, int subMesh, int topology, const int32_t* array, size_t arrayLength, int arraySize,
                    bool calculateBounds, int baseVertex)
{
    // A null array counts as length 0, so size 0 passes and size 1 is refused. This must run
    // before the submesh count changes, or a refused call would already have altered the mesh.
    if (!CheckArraySize("SetIndices", array ? arrayLength : 0, arraySize))
        return false;
    // Submesh -1 means the whole mesh: it is cut to one submesh, and the indices go to submesh 0.
    if (subMesh == -1)
    {
        mesh.SetSubMeshCount(1, false);
        subMesh = 0;
    }
    const uint32_t flags = calculateBounds ? 0u : static_cast<uint32_t>(Mesh::kIndicesNoBounds);
    // A size of 0 passes null, whatever pointer came with the empty array.
    return mesh.SetIndices(arraySize > 0 ? array : nullptr, static_cast<uint32_t>(arraySize), subMesh, topology, flags,
                           baseVertex < 0 ? 0u : static_cast<uint32_t>(baseVertex));
}

bool HasChannel(const Mesh& mesh, int channel)
{
    // The range test comes first so that a channel number from a script is not looked up when it
    // is negative or too large.
    return channel >= 0 && channel < kShaderChannelCount && mesh.GetVertexData().HasChannel(channel);
}

// SetArrayForChannelImpl also uses this as its validity test, so a channel added here needs a
// matching case there. Format matters only for colours (0 is four floats, anything else four
// bytes), and dimension only for texture coordinates: dimension 3 gives 12, dimension 5 gives 0.
int ChannelElementSize(int channel, int format, int dimension)
{
    switch (channel)
    {
        case kShaderChannelVertex:
        case kShaderChannelNormal: return 12;
        case kShaderChannelColor: return format == 0 ? 16 : 4;
        case kShaderChannelTangent: return 16;
        case kShaderChannelTexCoord0:
        case kShaderChannelTexCoord1:
        case kShaderChannelTexCoord2:
        case kShaderChannelTexCoord3: return dimension >= 2 && dimension <= 4 ? 4 * dimension : 0;
        default: return 0;
    }
}

bool SetArrayForChannelImpl(Mesh& mesh, int channel, int format, int dimension, const void* values, size_t arrayLength,
                            int arraySize)
{
    if (ChannelElementSize(channel, format, dimension) == 0)
        return false;
    // No array holds no elements: a size above 0 would be read from nowhere.
    if (!CheckArraySize("SetArrayForChannel", values ? arrayLength : 0, arraySize))
        return false;
    // Counts whole elements, not floats or bytes: ten two-component coordinates are 10 here, with
    // the dimension passed beside it.
    const uint32_t count = static_cast<uint32_t>(arraySize);
    const void* data = count > 0 ? values : nullptr;
    switch (channel)
    {
        case kShaderChannelVertex: mesh.SetVertices(static_cast<const Vector3f*>(data), count); break;
        case kShaderChannelNormal: mesh.SetNormals(static_cast<const Vector3f*>(data), count); break;
        case kShaderChannelTangent: mesh.SetTangents(static_cast<const Vector4f*>(data), count); break;
        case kShaderChannelColor:
            if (format == 0)
                mesh.SetColors(static_cast<const ColorRGBAf*>(data), count);
            else
                mesh.SetColors32(static_cast<const ColorRGBA32*>(data), count);
            break;
        // Only texture coordinates reach this case, because the element size test has turned away
        // every other channel. The subtraction gives the UV set, 0 to 3.
        default:
            mesh.SetUVs(channel - kShaderChannelTexCoord0, static_cast<const float*>(data), dimension, count);
            break;
    }
    return true;
}

bool GetAllocArrayFromChannelImpl(const Mesh& mesh, int channel, int format, int dimension, MeshChannelArray& out)
{
    // Cleared before the tests, so a false return leaves no elements from an earlier use of the
    // array.
    out.bytes.clear();
    out.count = 0;
    out.elementSize = 0;
    if (channel < 0 || channel >= kShaderChannelCount)
        return false;
    if (channel != kShaderChannelColor && (dimension < 2 || dimension > 4))
        return false;
    // Dimension is ignored for colours. For the rest, 100 vertices at dimension 3 make 12-byte
    // elements and 1200 bytes in all.
    out.elementSize = channel == kShaderChannelColor ? (format != 0 ? 4 : 16) : 4 * dimension;
    out.count = mesh.GetVertexCount();
    // The zero fill is the result for a channel the mesh lacks, since the return further down
    // leaves the bytes as they are. The factors are widened first so the product is not cut to 32
    // bits.
    out.bytes.resize_initialized(static_cast<size_t>(out.count) * static_cast<size_t>(out.elementSize), uint8_t(0));
    if (out.count == 0)
        return true;
    if (channel == kShaderChannelColor)
    {
        if (format != 0)
            mesh.ExtractColors32(reinterpret_cast<ColorRGBA32*>(out.bytes.data()));
        else
            mesh.ExtractColors(reinterpret_cast<ColorRGBAf*>(out.bytes.data()));
        return true;
    }
    const VertexData& data = mesh.GetVertexData();
    if (!data.HasChannel(channel) || data.GetDataPtr() == nullptr)
        return true;
    // The view lays the output bytes out as a one-channel vertex buffer, so the conversion writes
    // straight into them as floats whatever format the mesh stores. The bytes must not be resized
    // while the view is in use.
    VertexData view;
    view.WrapChannel(out.bytes.data(), out.count, channel,
                     VertexChannelFormat{kVertexFormatFloat, static_cast<uint8_t>(dimension)});
    // The mask holds just this channel's bit, the only one the view has room for.
    ConvertVertexDataChannels(out.count, 1u << channel, data, view);
    return true;
}

void GetBoneWeights(const Mesh& mesh, dynamic_array<BoneWeights4>& out)
{
    // Replaces what the output held; a mesh without skin data gives an empty array.
    out.assign(mesh.GetSkin().begin(), mesh.GetSkin().end());
}

bool SetBoneWeights(Mesh& mesh, const BoneWeights4* weights, size_t count)
{
    return mesh.SetBoneWeights(count ? weights : nullptr, static_cast<uint32_t>(count));
}

void GetBindposes(const Mesh& mesh, dynamic_array<Matrix4x4f>& out)
{
    out.assign(mesh.GetBindPose().begin(), mesh.GetBindPose().end());
}

void SetBindposes(Mesh& mesh, const Matrix4x4f* poses, size_t count)
{
    mesh.SetBindposes(count ? poses : nullptr, static_cast<uint32_t>(count));
}

void CombineMeshesImpl(Mesh& target, const ManagedCombineInstance* combine, size_t count, bool mergeSubMeshes,
                       bool useMatrices, bool hasLightmapData)
{
    CombineInstances instances(kMemTempAlloc);
    // Starts every entry from the default values, which the two lightmap fields keep when the
    // caller has no lightmap data.
    instances.resize_initialized(count, CombineInstance());
    for (size_t i = 0; i < count; ++i)
    {
        CombineInstance& instance = instances[i];
        // Managed records name meshes by instance ID, so each is resolved to a pointer here, for
        // this call only.
        instance.mesh = PPtr<Mesh>(combine[i].meshInstanceID).Dereference();
        instance.subMeshIndex = combine[i].subMeshIndex;
        instance.transform = combine[i].transform;
        if (hasLightmapData)
        {
            instance.lightmapScaleOffset = combine[i].lightmapScaleOffset;
            instance.realtimeLightmapScaleOffset = combine[i].realtimeLightmapScaleOffset;
        }
    }
    CombineMeshes(instances, target, mergeSubMeshes, useMatrices);
}
} // namespace MeshScripting
