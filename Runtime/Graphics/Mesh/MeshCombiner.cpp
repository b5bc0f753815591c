/*
 * Joins the vertices and triangles of several mesh instances into one output mesh. CombineMeshes
 * filters the instances, picks the index width, then runs the vertex pass and the index pass over
 * the same filtered list. Both passes advance a running vertex offset by each instance's vertex
 * count, so they must see the same instances in the same order. The vertex pass first settles one
 * layout that can hold what the instances bring, then fills it instance by instance through the
 * Write helpers, which read a channel from the additional-streams mesh when that has it and from
 * the main mesh otherwise.
 */
#include "Runtime/Graphics/Mesh/MeshCombiner.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const uint32_t kTexCoordChannels[4] = {kShaderChannelTexCoord0, kShaderChannelTexCoord1, kShaderChannelTexCoord2,
                                       kShaderChannelTexCoord3};

// Compares exactly, so a scale even slightly off 1 counts as a transform. x and y scale, z and w
// offset.
bool IsIdentityScaleOffset(const Vector4f& v)
{
    return v.x == 1.0f && v.y == 1.0f && v.z == 0.0f && v.w == 0.0f;
}

// The union of both meshes' channels, matching GetCombineChannelSource, which can take each
// channel from either one.
uint32_t InstanceChannels(const CombineInstance& instance)
{
    uint32_t mask = instance.mesh->GetVertexData().GetChannelMask();
    if (instance.vertexStreamMesh != nullptr)
        mask |= instance.vertexStreamMesh->GetVertexData().GetChannelMask();
    return mask;
}

// Drops the usable flag and dereferences the result, so the instance must already have passed
// IsValidCombineInstance.
const Mesh& ChannelSource(const CombineInstance& instance, int channel)
{
    bool usable;
    return *GetCombineChannelSource(instance, channel, usable);
}

// A float channel of at least minDimension components, or null.
const uint8_t* FloatChannel(const Mesh& mesh, int channel, int minDimension, uint32_t& stride, int* dimension = nullptr)
{
    // stride and dimension are written on success only; callers must test for null before using
    // them.
    const VertexData& data = mesh.GetVertexData();
    if (!data.HasChannel(channel) || data.GetChannel(channel).format != kVertexFormatFloat ||
        data.GetChannel(channel).dimension < minDimension)
        return nullptr;
    if (dimension != nullptr)
        *dimension = data.GetChannel(channel).dimension;
    return data.GetChannelData(channel, 0, stride);
}

// Copies bytes rather than casting, so the address inside an interleaved vertex needs no
// particular alignment.
Vector3f Load3(const uint8_t* p)
{
    Vector3f v;
    memcpy(&v, p, 12);
    return v;
}

void Store3(uint8_t* p, const Vector3f& v) { memcpy(p, &v, 12); }

Vector3f NormalizeOrZero(const Vector3f& v)
{
    // Vectors no longer than 0.00001 become zero instead of being divided by a length near zero.
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length <= 0.00001f)
        return Vector3f(0, 0, 0);
    return Vector3f(v.x / length, v.y / length, v.z / length);
}

// Takes the scale out of a uniformly scaled rotation. With a scale of 2 the first column has
// length 2, so dividing all nine elements by 2 leaves the pure rotation, and unit vectors stay
// unit length without normalising each one. A first column of zero length leaves the matrix as it
// is.
Matrix3x3f DivideByFirstColumnLength(Matrix3x3f m)
{
    const Vector3f c = m.GetColumn(0);
    const float length = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    if (length > 0.0f)
        for (float& f : m.m_Data)
            f /= length;
    return m;
}

// Expands along the first row of the upper-left 3x3 part, so translation has no influence. The
// index pass uses only the sign.
float Determinant3x3(const Matrix4x4f& m)
{
    return m.Get(0, 0) * (m.Get(1, 1) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 1)) -
           m.Get(0, 1) * (m.Get(1, 0) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 0)) +
           m.Get(0, 2) * (m.Get(1, 0) * m.Get(2, 1) - m.Get(1, 1) * m.Get(2, 0));
}

void WritePositions(const CombineInstance& instance, VertexData& out, uint32_t first, bool useMatrices)
{
    uint32_t sourceStride, stride;
    const uint8_t* source = FloatChannel(ChannelSource(instance, kShaderChannelVertex), kShaderChannelVertex, 3, sourceStride);
    if (source == nullptr)
        return;
    uint8_t* target = out.GetChannelData(kShaderChannelVertex, first, stride);
    // The loop runs over the main mesh's count even when the source is the streams mesh, which is
    // why a valid instance needs equal counts in both.
    const uint32_t count = instance.mesh->GetVertexCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        // Multiplied as a point, so the translation applies here, unlike for normals and tangents,
        // which go through a 3x3 matrix.
        const Vector3f p = Load3(source + (size_t)i * sourceStride);
        Store3(target + (size_t)i * stride, useMatrices ? instance.transform.MultiplyPoint3(p) : p);
    }
}

void WriteNormals(const CombineInstance& instance, VertexData& out, uint32_t first, bool useMatrices)
{
    uint32_t stride, sourceStride = 0;
    uint8_t* target = out.GetChannelData(kShaderChannelNormal, first, stride);
    const uint32_t count = instance.mesh->GetVertexCount();
    const Mesh& mesh = ChannelSource(instance, kShaderChannelNormal);
    if (!mesh.GetVertexData().HasChannel(kShaderChannelNormal))
    {
        // Another instance brought in the normal channel, so this one still needs values. They get
        // a fixed up vector that the instance's transform does not turn.
        for (uint32_t i = 0; i < count; ++i)
            Store3(target + (size_t)i * stride, Vector3f(0, 1, 0));
        return;
    }
    const uint8_t* source = FloatChannel(mesh, kShaderChannelNormal, 3, sourceStride);
    if (source == nullptr)
        return;
    // The class picks the cheapest correct treatment: 0 uses the matrix as it stands, 1 divides
    // out one common scale, 2 needs the inverse transpose and a normalisation per vertex.
    const int scale = useMatrices ? ClassifyMatrixScale(instance.transform, 0.00001f) : 0;
    Matrix3x3f m(instance.transform);
    // Under uneven scale the plain matrix would tilt normals off the surface. With scale (2, 1,
    // 1), the normal (0.707, 0.707, 0) becomes (0.354, 0.707, 0), then (0.447, 0.894, 0) once
    // normalised, still perpendicular to the stretched surface.
    if (useMatrices && scale == 2)
        m.InvertTranspose();
    else if (useMatrices && scale == 1)
        m = DivideByFirstColumnLength(m);
    for (uint32_t i = 0; i < count; ++i)
    {
        Vector3f n = Load3(source + (size_t)i * sourceStride);
        if (useMatrices)
        {
            n = m.MultiplyVector3(n);
            if (scale == 2)
                n = NormalizeOrZero(n);
        }
        Store3(target + (size_t)i * stride, n);
    }
}

void WriteTangents(const CombineInstance& instance, VertexData& out, uint32_t first, bool useMatrices)
{
    uint32_t stride, sourceStride = 0;
    uint8_t* target = out.GetChannelData(kShaderChannelTangent, first, stride);
    const uint32_t count = instance.mesh->GetVertexCount();
    const Mesh& mesh = ChannelSource(instance, kShaderChannelTangent);
    if (!mesh.GetVertexData().HasChannel(kShaderChannelTangent))
    {
        // The fallback is the x axis with a w of 1, written without the transform.
        const float fallback[4] = {1, 0, 0, 1};
        for (uint32_t i = 0; i < count; ++i)
            memcpy(target + (size_t)i * stride, fallback, 16);
        return;
    }
    const uint8_t* source = FloatChannel(mesh, kShaderChannelTangent, 4, sourceStride);
    if (source == nullptr)
        return;
    // Tangents lie along the surface, so they follow the matrix itself even under uneven scale;
    // there the inverse transpose used for normals would be wrong, and only the length is repaired
    // afterwards.
    const int scale = useMatrices ? ClassifyMatrixScale(instance.transform, 0.00001f) : 0;
    Matrix3x3f m(instance.transform);
    if (useMatrices && scale == 1)
        m = DivideByFirstColumnLength(m);
    for (uint32_t i = 0; i < count; ++i)
    {
        float t[4];
        memcpy(t, source + (size_t)i * sourceStride, 16);
        if (useMatrices)
        {
            Vector3f v = m.MultiplyVector3(Vector3f(t[0], t[1], t[2]));
            if (scale == 2)
                v = NormalizeOrZero(v);
            // Only the direction is replaced; t[3] keeps the source's value.
            t[0] = v.x;
            t[1] = v.y;
            t[2] = v.z;
        }
        memcpy(target + (size_t)i * stride, t, 16);
    }
}

void WriteTexCoords(const CombineInstance& instance, int set, VertexData& out, uint32_t first)
{
    const int channel = kTexCoordChannels[set];
    uint32_t stride;
    uint8_t* target = out.GetChannelData(channel, first, stride);
    // The output's component count, which may exceed the source's. The missing components stay
    // zero.
    const int d = out.GetChannel(channel).dimension;
    const uint32_t count = instance.mesh->GetVertexCount();
    // The highest of this coordinate and the lower ones that the source has.
    const uint8_t* source = nullptr;
    uint32_t sourceStride = 0;
    int sourceDimension = 0;
    // Falls back towards set 0, and also passes over a set that exists but is not stored as
    // floats. If nothing is found, the coordinates start from zero.
    for (int s = set; s >= 0 && source == nullptr; --s)
    {
        const Mesh& mesh = ChannelSource(instance, kTexCoordChannels[s]);
        if (mesh.GetVertexData().HasChannel(kTexCoordChannels[s]))
            source = FloatChannel(mesh, kTexCoordChannels[s], 1, sourceStride, &sourceDimension);
    }
    // Only sets 1 and 2 carry a scale and offset. It applies to coordinates borrowed from a lower
    // set too, which is how a mesh with only set 0 gets its place in a lightmap.
    const Vector4f* scaleOffset = set == 1 ? &instance.lightmapScaleOffset
                                : set == 2 ? &instance.realtimeLightmapScaleOffset
                                           : nullptr;
    const bool transform = scaleOffset != nullptr && d > 1 && !IsIdentityScaleOffset(*scaleOffset);
    for (uint32_t i = 0; i < count; ++i)
    {
        float uv[4] = {0, 0, 0, 0};
        if (source != nullptr)
            memcpy(uv, source + (size_t)i * sourceStride, 4 * (size_t)std::min(sourceDimension, d));
        if (transform)
        {
            // For example, scale 0.5 with offset (0.25, 0) takes the coordinate (1, 1) to (0.75,
            // 0.5).
            uv[0] = scaleOffset->z + scaleOffset->x * uv[0];
            uv[1] = scaleOffset->w + scaleOffset->y * uv[1];
        }
        memcpy(target + (size_t)i * stride, uv, 4 * (size_t)d);
    }
}

void WriteColors(const CombineInstance& instance, VertexData& out, uint32_t first)
{
    uint32_t stride;
    uint8_t* target = out.GetChannelData(kShaderChannelColor, first, stride);
    const uint32_t count = instance.mesh->GetVertexCount();
    const Mesh& mesh = ChannelSource(instance, kShaderChannelColor);
    // ExtractColors32 fills one entry for each vertex of its mesh, so the array relies on the
    // source having the same vertex count as the main mesh.
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    colors.resize_uninitialized(count);
    if (mesh.GetVertexData().HasChannel(kShaderChannelColor))
        mesh.ExtractColors32(colors.data());
    else
        for (ColorRGBA32& c : colors)
            c = ColorRGBA32(255, 255, 255, 255);
    for (uint32_t i = 0; i < count; ++i)
        memcpy(target + (size_t)i * stride, &colors[i], 4);
}

// Weights without bind poses, or the reverse, do not count as skin.
bool HasSkin(const Mesh& mesh) { return !mesh.GetSkin().empty() && !mesh.GetBindPose().empty(); }
} // namespace

bool IsValidCombineInstance(const CombineInstance& instance)
{
    if (instance.mesh == nullptr || instance.mesh->GetVertexData().GetChannelMask() == 0 ||
        instance.mesh->GetVertexCount() == 0)
        return false;
    if (instance.subMeshIndex < 0 || instance.subMeshIndex >= instance.mesh->GetSubMeshCount())
        return false;
    // The Write helpers index the streams mesh with the main mesh's vertex numbers, so a differing
    // count would read the wrong range.
    return instance.vertexStreamMesh == nullptr ||
           instance.vertexStreamMesh->GetVertexCount() == instance.mesh->GetVertexCount();
}

// usable reports on the whole instance, not on the channel: the returned mesh may lack the
// channel, so callers test for it. The result is null when the instance has no mesh and the
// streams mesh does not supply the channel.
const Mesh* GetCombineChannelSource(const CombineInstance& instance, int channel, bool& usable)
{
    usable = IsValidCombineInstance(instance);
    if (instance.vertexStreamMesh != nullptr && instance.vertexStreamMesh->GetVertexData().HasChannel(channel))
        return instance.vertexStreamMesh;
    return instance.mesh;
}

// Works in two passes: the first gathers the vertex total, channel union, coordinate sizes and
// skin, the second writes each instance at its offset. The list must hold only valid instances,
// and none may have the output as its mesh, because the output is cleared before the sources are
// read.
void CombineMeshVertices(const CombineInstances& usable, const char* outputName, Mesh& output, bool useMatrices)
{
    uint64_t total = 0;
    uint32_t channels = 1u << kShaderChannelVertex;
    int dims[4] = {0, 0, 0, 0};
    bool skin = false;
    size_t bindPoseTotal = 0;
    for (const CombineInstance& instance : usable)
    {
        total += instance.mesh->GetVertexCount();
        uint32_t mask = InstanceChannels(instance);
        int instanceDims[4] = {0, 0, 0, 0};
        for (int s = 0; s < 4; ++s)
            if (mask & (1u << kTexCoordChannels[s]))
                instanceDims[s] = ChannelSource(instance, kTexCoordChannels[s])
                                      .GetVertexData()
                                      .GetChannel(kTexCoordChannels[s])
                                      .dimension;
        // A mesh with set 0 but no set 1 still needs a set 1 in the output when its lightmap
        // placement is not the identity. It takes the size of set 0, since WriteTexCoords will
        // copy from there.
        const uint32_t uv0 = 1u << kShaderChannelTexCoord0;
        if ((mask & uv0) && !(mask & (1u << kShaderChannelTexCoord1)) &&
            !IsIdentityScaleOffset(instance.lightmapScaleOffset))
        {
            mask |= 1u << kShaderChannelTexCoord1;
            instanceDims[1] = instanceDims[0];
        }
        if ((mask & uv0) && !(mask & (1u << kShaderChannelTexCoord2)) &&
            !IsIdentityScaleOffset(instance.realtimeLightmapScaleOffset))
        {
            mask |= 1u << kShaderChannelTexCoord2;
            instanceDims[2] = instanceDims[0];
        }
        for (int s = 0; s < 4; ++s)
            dims[s] = std::max(dims[s], instanceDims[s]);
        channels |= mask;
        if (HasSkin(*instance.mesh))
            skin = true;
        bindPoseTotal += instance.mesh->GetBindPose().size();
    }
    if (total > 0xFFFFFFFFull)
    {
        ErrorString(FormatString("Cannot combine into mesh %s: too many vertices", outputName).c_str());
        total = 0;
    }

    VertexChannelFormats formats;
    memcpy(formats, GetDefaultChannelFormats(), sizeof(formats));
    for (int s = 0; s < 4; ++s)
    {
        // A set may be filled from a lower one, so it must be at least as wide. With set 0 at
        // three components and set 1 at two, set 1 grows to three.
        if (s > 0)
            dims[s] = std::max(dims[s], dims[s - 1]);
        if (channels & (1u << kTexCoordChannels[s]))
            formats[kTexCoordChannels[s]].dimension = (uint8_t)std::min(std::max(dims[s], 1), 4);
    }

    output.Clear(true);
    VertexStreamMasks streams;
    // One skinned instance is enough to give the whole output the skinned stream split.
    memcpy(streams, skin ? GetSkinnedStreamMasks() : GetDefaultStreamMasks(), sizeof(streams));
    if (!output.ResizeVertices((uint32_t)total, channels, channels, formats, streams))
        return;
    output.SetName(outputName);

    VertexData& out = output.GetWritableVertexData();
    dynamic_array<BoneWeights4> weights(kMemTempAlloc);
    dynamic_array<Matrix4x4f> bindPoses(kMemTempAlloc);
    dynamic_array<uint32_t> boneHashes(kMemTempAlloc);
    if (skin)
    {
        // Vertices of instances without skin keep these zero weights.
        weights.resize_initialized((size_t)total, BoneWeights4());
        bindPoses.reserve(bindPoseTotal);
        boneHashes.reserve(bindPoseTotal);
    }

    uint32_t first = 0;
    for (const CombineInstance& instance : usable)
    {
        WritePositions(instance, out, first, useMatrices);
        if (channels & (1u << kShaderChannelNormal))
            WriteNormals(instance, out, first, useMatrices);
        if (channels & (1u << kShaderChannelTangent))
            WriteTangents(instance, out, first, useMatrices);
        for (int s = 0; s < 4; ++s)
            if (channels & (1u << kTexCoordChannels[s]))
                WriteTexCoords(instance, s, out, first);
        if (channels & (1u << kShaderChannelColor))
            WriteColors(instance, out, first);
        if (skin)
        {
            const Mesh& mesh = *instance.mesh;
            // Must be read before this instance's poses are appended. If earlier instances added
            // 20 poses, bone 3 of this one becomes bone 23.
            const int32_t boneOffset = (int32_t)bindPoses.size();
            const dynamic_array<BoneWeights4>& source = mesh.GetSkin();
            for (size_t i = 0; i < source.size() && i < mesh.GetVertexCount(); ++i)
            {
                BoneWeights4 w = source[i];
                for (int32_t& bone : w.boneIndex)
                    bone += boneOffset;
                weights[first + i] = w;
            }
            const dynamic_array<Matrix4x4f>& poses = mesh.GetBindPose();
            const dynamic_array<uint32_t>& hashes = mesh.GetBoneNameHashes();
            for (size_t b = 0; b < poses.size(); ++b)
            {
                bindPoses.push_back(poses[b]);
                // Hashes must stay parallel to the bind poses, so a mesh whose hash count does not
                // match contributes zeros.
                boneHashes.push_back(hashes.size() == poses.size() ? hashes[b] : 0u);
            }
        }
        first += instance.mesh->GetVertexCount();
    }
    if (skin)
    {
        output.SetBoneWeights(weights.data(), (uint32_t)weights.size());
        output.SetBindposes(bindPoses.data(), (uint32_t)bindPoses.size());
        output.SetBoneNameHashes(boneHashes);
        // There is room for one root bone, so the first instance's is taken.
        output.SetRootBoneNameHash(usable.empty() ? 0u : usable[0].mesh->GetRootBoneNameHash());
    }
    // The helpers wrote through raw pointers, so the change has to be marked here. No indices were
    // touched in this pass.
    output.SetChannelsDirty(channels, false);
}

void CombineMeshIndices(const CombineInstances& usable, Mesh& output, bool mergeSubMeshes)
{
    // Each instance's triangles, sized from what its submesh really gives
    // (a strip's triangle list is longer than its stored indices).
    dynamic_array<uint32_t> merged(kMemTempAlloc);
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    const uint32_t flags = Mesh::kIndicesNoRangeCheck;
    // Submeshes are numbered by position in the filtered list: if the second of three inputs was
    // skipped, the third becomes submesh 1.
    if (!mergeSubMeshes)
        output.SetSubMeshCount((int)usable.size(), false);
    uint32_t vertexOffset = 0;
    for (size_t j = 0; j < usable.size(); ++j)
    {
        const CombineInstance& instance = usable[j];
        triangles.clear();
        // The base vertex is folded into the indices, so they count from the instance's first
        // vertex and SetIndices can be given a base vertex of 0.
        instance.mesh->GetTriangles(triangles, instance.subMeshIndex, true);
        for (uint32_t& index : triangles)
            index += vertexOffset;
        // A mirroring transform turns triangles inside out. Reversing the whole list flips each
        // one and keeps the groups of three: 0 1 2, 3 4 5 becomes 5 4 3, 2 1 0.
        if (Determinant3x3(instance.transform) < 0.0f)
            std::reverse(triangles.begin(), triangles.end());
        vertexOffset += instance.mesh->GetVertexCount();
        if (mergeSubMeshes)
            merged.insert(merged.end(), triangles.begin(), triangles.end());
        else
            output.SetIndices(triangles.data(), (uint32_t)triangles.size(), (int)j, kMeshTopologyTriangles, flags, 0);
    }
    if (mergeSubMeshes)
    {
        output.SetSubMeshCount(1, false);
        // The merged submesh spans every vertex; its bounds follow below.
        output.SetIndices(merged.data(), (uint32_t)merged.size(), 0, kMeshTopologyTriangles,
                          flags | Mesh::kIndicesUseMeshBounds, 0);
        output.RecalculateSubMeshBounds(0);
    }
}

// An unusable instance is skipped and the rest still combine, while an unreadable output or an
// output among the inputs stops everything before the output is changed. With no usable instance
// the output ends up without vertices.
void CombineMeshes(const CombineInstances& instances, Mesh& output, bool mergeSubMeshes, bool useMatrices)
{
    if (!output.IsReadable())
    {
        ErrorString(FormatString("Cannot combine into mesh that does not allow access: %s", output.GetName()).c_str());
        return;
    }
    // Starts from the output's current format and can only widen: one 32-bit source or too many
    // vertices switches it to 32 bits.
    int indexFormat = output.GetIndexFormat();
    uint64_t totalVertices = 0;
    CombineInstances usable(kMemTempAlloc);
    for (size_t i = 0; i < instances.size(); ++i)
    {
        const CombineInstance& instance = instances[i];
        Mesh* mesh = instance.mesh;
        if (mesh == nullptr)
        {
            LogString(FormatString("Combine mesh instance %zu is null.", i).c_str());
            continue;
        }
        if (mesh == &output)
        {
            ErrorString(FormatString("Cannot combine into a mesh that is also in the CombineInstances input: %s",
                                     output.GetName())
                            .c_str());
            return;
        }
        // IsValidCombineInstance tests this again; checking here first gives a message that names
        // the bad index.
        if (instance.subMeshIndex < 0 || instance.subMeshIndex >= mesh->GetSubMeshCount())
        {
            LogString(FormatString("Submesh index %d is invalid for mesh %s.", instance.subMeshIndex, mesh->GetName())
                          .c_str());
            continue;
        }
        if (!mesh->IsReadable())
        {
            LogString(FormatString("Cannot combine mesh that does not allow access: %s", mesh->GetName()).c_str());
            continue;
        }
        // Empty meshes are skipped without a message.
        if (mesh->GetVertexCount() == 0)
            continue;
        // What can still fail here is a mesh without channels or a streams mesh with a different
        // vertex count.
        if (!IsValidCombineInstance(instance))
        {
            LogString(FormatString("Cannot combine mesh: %s", mesh->GetName()).c_str());
            continue;
        }
        usable.push_back(instance);
        totalVertices += mesh->GetVertexCount();
        if (mesh->GetIndexFormat() == kIndexFormat32)
            indexFormat = kIndexFormat32;
    }
    // 16-bit indices cannot reach past vertex 65535.
    if (totalVertices > 65536)
        indexFormat = kIndexFormat32;
    output.SetIndexFormat(indexFormat);
    // A copy, because CombineMeshVertices hands the name back to SetName on this same object.
    const core::string name = output.GetName();
    CombineMeshVertices(usable, name.c_str(), output, useMatrices);
    CombineMeshIndices(usable, output, mergeSubMeshes);
    output.RecalculateBounds();
    output.FixUnsupportedFormats();
}
