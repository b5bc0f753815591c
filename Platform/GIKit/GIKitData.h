#pragma once
// The kit's precomputed data objects as the GI data files store them, with
// their readers (from a host stream) and writers (used by the precompute).
//
// Block files ("iws", "caw", "rsc", "rpc"): uint32 magic 0xAD105174, uint32
// version, a fixed header that starts with the object's 16-byte GUID, then
// data blocks {uint16 A, uint16 platform, int32 length, bytes}. The content
// of each block:
//   InputWorkspace (v17, header 16): block 0 the clusters, ClusterRecord
//     each; optional blocks flagged 2 (uint32 texel count per cluster),
//     8 and 16 (reserved).
//   ClusterAlbedoWorkspaceMaterialData (v12, header 16): block 0 the albedo,
//     block 1 the emission of every cluster, three floats each.
//   RadSystemCore (v37, header 48: GUID, output width, height, cluster
//     count): block 0 the cluster of every output texel (int32, -1 none);
//     optional blocks flagged 8 (reserved), 4 (texel normals, 4 bytes each,
//     for directionality) and 1 (reserved).
//   RadProbeSetCore (v40, header 192: GUID, probe count, cluster count):
//     optional blocks flagged 1 (for every probe and cluster: direction
//     towards the cluster and weight, ProbeClusterWeight), 8, 2, 4, 16
//     (reserved).
// Visibility ("vis"): int32 length, then uint32 cluster count n and n x n
// floats: the form factor from cluster i to cluster j at [i * n + j].

#include <cstdint>

#include "Platform/GIKit/GIKitCore.h"

namespace Enlighten
{
enum : uint32_t
{
    kGIBlockFileMagic = 0xAD105174u,
    kInputWorkspaceVersion = 17,
    kMaterialDataVersion = 12,
    kRadSystemCoreVersion = 37,
    kRadProbeSetCoreVersion = 40
};

struct DataBlock
{
    void* data = nullptr;
    int32_t length = 0;
    uint16_t a = 0;
    uint16_t platform = 0;
};

struct ClusterRecord
{
    float position[3];
    float normal[3];
    float area;
    // Fraction of the hemisphere over the cluster that sees the sky.
    float skyVisibility;
};
static_assert(sizeof(ClusterRecord) == 32, "stored as 32 bytes");

struct ProbeClusterWeight
{
    float direction[3];
    float weight;
};
static_assert(sizeof(ProbeClusterWeight) == 16, "stored as 16 bytes");

struct InputWorkspace
{
    Geo::GeoGuid guid = Geo::GeoGuid::Create(~0ull, ~0ull);
    DataBlock clusters;
    DataBlock texelCounts;  // flag 2
    DataBlock reserved8;    // flag 8
    DataBlock reserved16;   // flag 16

    int32_t GetClusterCount() const { return clusters.length / static_cast<int32_t>(sizeof(ClusterRecord)); }
    const ClusterRecord* GetClusters() const { return static_cast<const ClusterRecord*>(clusters.data); }
};

struct ClusterAlbedoWorkspaceMaterialData
{
    Geo::GeoGuid guid = Geo::GeoGuid::Create(~0ull, ~0ull);
    DataBlock albedo;
    DataBlock emission;
};

struct RadSystemCore
{
    Geo::GeoGuid guid = Geo::GeoGuid::Create(~0ull, ~0ull);
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    int32_t clusterCount = 0;
    uint8_t reservedHeader[20] = {};
    DataBlock texelClusters;
    DataBlock reserved8;      // flag 8
    DataBlock texelNormals;   // flag 4
    DataBlock reserved1;      // flag 1
};

struct RadProbeSetCore
{
    Geo::GeoGuid guid = Geo::GeoGuid::Create(~0ull, ~0ull);
    int32_t probeCount = 0;
    int32_t clusterCount = 0;
    uint8_t reservedHeader[168] = {};
    DataBlock weights;  // flag 1
    DataBlock reserved8;
    DataBlock reserved2;
    DataBlock reserved4;
    DataBlock reserved16;
};

struct VisibilityData
{
    DataBlock block;
};

// Reads one block; a block whose flag is not in the mask is skipped.
bool ReadDataBlock(DataBlock& block, Geo::IGeoInputStream& stream, uint32_t mask, uint32_t flag);
void FreeDataBlock(DataBlock& block);

InputWorkspace* ReadInputWorkspace(Geo::IGeoInputStream& stream, uint32_t mask);
ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoInputStream& stream);
RadSystemCore* ReadRadSystemCore(Geo::IGeoInputStream& stream, uint32_t mask);
RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoInputStream& stream, uint32_t mask);
VisibilityData* ReadVisibilityData(Geo::IGeoInputStream& stream);

void DeleteInputWorkspace(InputWorkspace* object);
void DeleteClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* object);
void DeleteRadSystemCore(RadSystemCore* object);
void DeleteRadProbeSetCore(RadProbeSetCore* object);
void DeleteVisibilityData(VisibilityData* object);

// The form factors of visibility data: cluster count and n x n floats, or
// 0 and null when the block does not hold a whole matrix.
int32_t GetVisibilityClusterCount(const VisibilityData& data);
const float* GetVisibilityFormFactors(const VisibilityData& data);

// Writers of the same forms (the precompute's side).
bool WriteInputWorkspace(Geo::IGeoStream& stream, const InputWorkspace& object);
bool WriteClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream, const ClusterAlbedoWorkspaceMaterialData& object);
bool WriteRadSystemCore(Geo::IGeoStream& stream, const RadSystemCore& object);
bool WriteRadProbeSetCore(Geo::IGeoStream& stream, const RadProbeSetCore& object);
bool WriteVisibilityData(Geo::IGeoStream& stream, const VisibilityData& object);
}

namespace Geo
{
// The kit's RGBX texture container: "FORM" size "RTEX", then chunks
// "VERS" (uint32 version) and "BODY" (int32 width, height, two words kept
// as read, width x height 32-bit texels).
class GeoRGBXTexture
{
public:
    GeoRGBXTexture() {}
    ~GeoRGBXTexture();
    GeoRGBXTexture(const GeoRGBXTexture&) = delete;
    GeoRGBXTexture& operator=(const GeoRGBXTexture&) = delete;

    bool Read(IGeoInputStream& stream);
    bool Write(IGeoStream& stream) const;
    // Replaces the texels (width x height words).
    bool Init(int32_t width, int32_t height, const uint32_t* texels);
    void Release();

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    const uint32_t* GetTexels() const { return m_Texels; }

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    uint32_t m_Extra[2] = {0, 0};
    uint32_t* m_Texels = nullptr;
};
}
