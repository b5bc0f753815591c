#pragma once
// The GI data files of a scene: one file per system or probe set and chunk,
// "<first two hex digits>/<32 hex digits>.<chunk>" inside the scene's GI
// folder, each read through a VelmoGeoStream into the kit's object.

#include <cstdint>

#include "Platform/GIKit/GIKitData.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Utilities/Hash128.h"

class FileAccessor;

// The texel chart ids of a system's meta image (twice its output size).
struct TexelChartMap
{
    int32_t* values = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool Read(Geo::IGeoInputStream& stream);
    void FreeValues();
};

struct ProbePosition
{
    float x, y, z, w;
};

struct ProbeSetPositions
{
    dynamic_array<ProbePosition> positions;
    bool Read(Geo::IGeoInputStream& stream);
};

const char* GetPrecomputePlatformName(int index);
core::string GetGIFileRelativePath(const Hash128& hash, const char* extension);
core::string ResolveGIFilePath(const core::string& folder, const core::string& relativePath);
bool OpenGIFile(FileAccessor& accessor, const core::string& folder, const core::string& relativePath, bool quiet);

bool LoadInputWorkspaceFile(Enlighten::InputWorkspace*& out, const core::string& folder, const Hash128& hash, int platform, bool quiet);
bool LoadVisibilityDataFile(Enlighten::VisibilityData*& out, const core::string& folder, const Hash128& hash, int platform, bool quiet);
bool LoadMaterialDataFile(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, const core::string& folder, const Hash128& hash,
                          int platform, bool quiet);
bool LoadSystemCoreFile(Enlighten::RadSystemCore*& out, const core::string& folder, const Hash128& hash, int platform, bool quiet);
bool LoadRGBXTextureFile(Geo::GeoRGBXTexture*& out, const core::string& folder, const Hash128& hash, int platform, bool quiet);
bool LoadTexelChartMapFile(TexelChartMap*& out, const core::string& folder, const Hash128& hash, int platform, bool quiet);
bool LoadProbeSetCoreFile(Enlighten::RadProbeSetCore*& out, const core::string& folder, const Hash128& hash, int platform, bool quiet);
bool LoadProbeSetPositionsFile(ProbeSetPositions*& out, const core::string& folder, const Hash128& hash, int platform, bool quiet);

void DestroyTexelChartMap(TexelChartMap* map);
void DestroyProbeSetPositions(ProbeSetPositions* positions);
void DestroyRGBXTexture(Geo::GeoRGBXTexture* texture);

// The readers over any kit stream, as the loaders run them (used by the
// fuzz target on bytes in memory).
enum GIChunk
{
    kGIChunkInputWorkspace,
    kGIChunkVisibility,
    kGIChunkMaterial,
    kGIChunkSystemCore,
    kGIChunkRGBX,
    kGIChunkChartMap,
    kGIChunkProbeSetCore,
    kGIChunkProbePositions,
    kGIChunkCount
};
const char* GetGIChunkExtension(GIChunk chunk);
// Reads one chunk and drops the object; true when it read.
bool ReadAndDropGIChunk(GIChunk chunk, Geo::IGeoInputStream& stream);
