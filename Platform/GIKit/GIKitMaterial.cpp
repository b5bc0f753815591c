/*
 * Turns stored material data and textures into albedo and emission values per cluster, three
 * floats each, in memory the caller provides. The Calc functions give the bytes needed and the
 * Create functions lay out a 16-byte header with the values behind it. A dynamic workspace starts
 * from the stored material; the texture functions overwrite the clusters their texels cover and
 * then copy the whole set into a buffer. The Update functions repeat only that copy.
 */
#include "Platform/GIKit/GIKitMaterial.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace Enlighten
{
namespace
{
constexpr uint32_t kMaterialHeaderBytes = 16;

// 5 clusters need 16 + 5 * 12 = 76 bytes, which becomes 80; a multiple of 16 stays as it is.
uint32_t RoundTo16(uint64_t bytes)
{
    return static_cast<uint32_t>((bytes + 15) & ~uint64_t(15));
}

// A cluster takes 12 bytes, three floats. A missing, empty or uneven albedo block gives 0, which
// the callers treat as no material.
int32_t MaterialClusterCount(const ClusterAlbedoWorkspaceMaterialData* material)
{
    if (material == nullptr || material->albedo.data == nullptr || material->albedo.length <= 0 || material->albedo.length % 12 != 0)
        return 0;
    return material->albedo.length / 12;
}

// Exponent 0 holds zero and the subnormals, in steps of 2^-24. Otherwise the implicit leading bit
// is added: 0x3C00 has exponent 15 and mantissa 0, so 1024 * 2^(15 - 25) = 1.
float MaterialHalfToFloat(uint16_t h)
{
    const uint32_t sign = (h >> 15) & 1u, exponent = (h >> 10) & 0x1Fu, mantissa = h & 0x3FFu;
    float value;
    if (exponent == 0)
        value = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = std::ldexp(static_cast<float>(mantissa | 0x400u), static_cast<int>(exponent) - 25);
    return sign ? -value : value;
}

// The sRGB curve is linear near black: byte 10 is about 0.039, below the threshold, and gives
// about 0.003. Bytes 0 and 255 map to 0 and 1 with or without it.
float MaterialByteToValue(uint8_t b, bool srgb)
{
    const float x = b / 255.0f;
    if (!srgb)
        return x;
    return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
}

// The texel's three channels and whether it is covered.
using TexelReader = bool (*)(const uint8_t* texel, bool srgb, float rgb[3]);

// The fourth byte only tells whether the texel counts; it does not weight the colour.
bool ReadAlbedoTexel(const uint8_t* t, bool srgb, float rgb[3])
{
    for (int k = 0; k < 3; ++k)
        rgb[k] = MaterialByteToValue(t[k], srgb);
    return t[3] != 0;
}

bool ReadEmissiveTexel(const uint8_t* t, bool, float rgb[3])
{
    uint16_t h[4];
    // Copied out because the texel address need not be aligned for 16-bit access.
    std::memcpy(h, t, sizeof(h));
    for (int k = 0; k < 3; ++k)
        rgb[k] = MaterialHalfToFloat(h[k]);
    return h[3] != 0;
}

// Means of the covered texels per cluster into values (three per cluster);
// clusters no covered texel falls in keep theirs.
bool AverageTexelsIntoClusters(const RadSystemCore* core, const TextureView& texture, int32_t bytesPerTexel, TexelReader read,
                               bool srgb, int32_t clusterCount, float* values)
{
    // The texture must have exactly the core's output size, since texel and cluster are paired by
    // position. The row stride is in bytes and may be larger than the row.
    if (core == nullptr || texture.texels == nullptr || texture.width != core->outputWidth || texture.height != core->outputHeight ||
        texture.width <= 0 || texture.height <= 0 || texture.rowStride < texture.width * bytesPerTexel)
        return false;
    const int64_t texels = static_cast<int64_t>(texture.width) * texture.height;
    if (core->texelClusters.data == nullptr || core->texelClusters.length < texels * 4)
        return false;
    const int32_t* texelClusters = static_cast<const int32_t*>(core->texelClusters.data);
    // Sized by the caller's cluster count, not the core's, so each index from the core is range
    // checked below before it is used.
    std::vector<double> sums(static_cast<size_t>(clusterCount) * 3, 0.0);
    std::vector<int32_t> counts(static_cast<size_t>(clusterCount), 0);
    const uint8_t* rows = static_cast<const uint8_t*>(texture.texels);
    for (int32_t y = 0; y < texture.height; ++y)
        for (int32_t x = 0; x < texture.width; ++x)
        {
            const int32_t c = texelClusters[static_cast<size_t>(y) * texture.width + x];
            float rgb[3];
            if (!read(rows + static_cast<size_t>(y) * texture.rowStride + static_cast<size_t>(x) * bytesPerTexel, srgb, rgb) || c < 0 ||
                c >= clusterCount)
                continue;
            for (int k = 0; k < 3; ++k)
                sums[static_cast<size_t>(c) * 3 + k] += rgb[k];
            ++counts[static_cast<size_t>(c)];
        }
    // Covered texels of 0.2 and 0.6 give their cluster 0.4. A count of 0 is skipped, which avoids
    // the division and keeps the earlier value.
    for (int32_t c = 0; c < clusterCount; ++c)
        if (const int32_t n = counts[static_cast<size_t>(c)])
            for (int k = 0; k < 3; ++k)
                values[static_cast<size_t>(c) * 3 + k] = static_cast<float>(sums[static_cast<size_t>(c) * 3 + k] / n);
    return true;
}

// The buffer is the caller's memory itself, which must hold at least the size the matching Calc
// function gives; nothing is allocated here. All values start at zero.
template<class Buffer>
Buffer* CreateClusterBuffer(const InputWorkspace* workspace, void* memory)
{
    if (workspace == nullptr || memory == nullptr || workspace->GetClusterCount() <= 0)
        return nullptr;
    Buffer* buffer = static_cast<Buffer*>(memory);
    std::memset(buffer, 0, sizeof(Buffer));
    buffer->clusterCount = workspace->GetClusterCount();
    std::memset(buffer->Values(), 0, static_cast<size_t>(buffer->clusterCount) * 3 * sizeof(float));
    return buffer;
}

template<class Buffer>
bool CopyIntoBuffer(const DynamicMaterialWorkspace* workspace, const float* values, Buffer* buffer)
{
    // Equal counts are required because 'values' holds only as many entries as the workspace has
    // clusters.
    if (workspace == nullptr || buffer == nullptr || buffer->clusterCount != workspace->clusterCount)
        return false;
    std::memcpy(buffer->Values(), values, static_cast<size_t>(buffer->clusterCount) * 3 * sizeof(float));
    return true;
}
}

uint32_t CalcAlbedoBufferSize(const InputWorkspace* workspace)
{
    const int32_t n = workspace ? workspace->GetClusterCount() : 0;
    return n > 0 ? RoundTo16(kMaterialHeaderBytes + static_cast<uint64_t>(n) * 12) : 0;
}

uint32_t CalcEmissiveBufferSize(const InputWorkspace* workspace)
{
    return CalcAlbedoBufferSize(workspace);
}

uint32_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* material)
{
    const int32_t n = MaterialClusterCount(material);
    // 24 bytes per cluster, as the workspace holds albedo and emission together: 5 clusters need
    // 16 + 120 = 136, rounded to 144.
    return n > 0 ? RoundTo16(kMaterialHeaderBytes + static_cast<uint64_t>(n) * 24) : 0;
}

AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory)
{
    static_assert(sizeof(AlbedoBuffer) == kMaterialHeaderBytes, "values follow the header");
    return CreateClusterBuffer<AlbedoBuffer>(workspace, memory);
}

EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory)
{
    static_assert(sizeof(EmissiveBuffer) == kMaterialHeaderBytes, "values follow the header");
    return CreateClusterBuffer<EmissiveBuffer>(workspace, memory);
}

DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* material, void* memory)
{
    static_assert(sizeof(DynamicMaterialWorkspace) == kMaterialHeaderBytes, "values follow the header");
    const int32_t n = MaterialClusterCount(material);
    if (n <= 0 || memory == nullptr)
        return nullptr;
    DynamicMaterialWorkspace* ws = static_cast<DynamicMaterialWorkspace*>(memory);
    std::memset(ws, 0, sizeof(*ws));
    ws->clusterCount = n;
    const size_t floats = static_cast<size_t>(n) * 3;
    std::memcpy(ws->Albedo(), material->albedo.data, floats * sizeof(float));
    // Emission that is missing or does not match the albedo's cluster count is replaced by zeros;
    // it does not make the creation fail.
    if (material->emission.data && material->emission.length == static_cast<int32_t>(floats * sizeof(float)))
        std::memcpy(ws->Emission(), material->emission.data, floats * sizeof(float));
    else
        std::memset(ws->Emission(), 0, floats * sizeof(float));
    return ws;
}

bool GetTextureSize(const RadSystemCore* core, int32_t kind, int32_t& width, int32_t& height)
{
    // Only kind 1 is answered; on false, width and height stay untouched.
    if (core == nullptr || kind != 1)
        return false;
    width = core->outputWidth;
    height = core->outputHeight;
    return true;
}

bool InitialiseAlbedoBufferFromTexture(DynamicMaterialWorkspace* workspace, const RadSystemCore* core, const TextureView& texture,
                                       bool srgb, AlbedoBuffer* buffer)
{
    // The buffer is checked before averaging, so a buffer of the wrong size leaves the workspace
    // unchanged.
    if (workspace == nullptr || buffer == nullptr || buffer->clusterCount != workspace->clusterCount ||
        !AverageTexelsIntoClusters(core, texture, 4, &ReadAlbedoTexel, srgb, workspace->clusterCount, workspace->Albedo()))
        return false;
    // The full set is copied, so clusters without a covered texel reach the buffer with the
    // workspace's earlier values.
    return CopyIntoBuffer(workspace, workspace->Albedo(), buffer);
}

bool InitialiseEmissiveBufferFromTexture(DynamicMaterialWorkspace* workspace, const RadSystemCore* core, const TextureView& texture,
                                         EmissiveBuffer* buffer)
{
    // Eight bytes per texel are four half floats, which are taken as linear, hence no sRGB choice.
    if (workspace == nullptr || buffer == nullptr || buffer->clusterCount != workspace->clusterCount ||
        !AverageTexelsIntoClusters(core, texture, 8, &ReadEmissiveTexel, false, workspace->clusterCount, workspace->Emission()))
        return false;
    return CopyIntoBuffer(workspace, workspace->Emission(), buffer);
}

bool UpdateAlbedoBuffer(const DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* material,
                        AlbedoBuffer* buffer)
{
    // The values come from the workspace, including results of earlier textures; the material has
    // to be given but is not read.
    return material != nullptr && workspace != nullptr && CopyIntoBuffer(workspace, workspace->Albedo(), buffer);
}

bool UpdateEmissiveBuffer(const DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* material,
                          EmissiveBuffer* buffer)
{
    return material != nullptr && workspace != nullptr && CopyIntoBuffer(workspace, workspace->Emission(), buffer);
}
}
