/*
 * Finds, opens and reads precomputed GI data stored in files named after a hash, and destroys the
 * objects made here. A typed load function passes its tag and reader to LoadChunk, which builds
 * the relative path, opens it through OpenGIFile and runs the reader on a stream over the open
 * file. The readers for charts, positions and RGBX textures destroy a half-read object, so they
 * yield a complete object or null. ReadAndDropGIChunk runs the same readers on a stream supplied
 * by the caller, only to learn whether the bytes parse. Loaded objects belong to the caller.
 */
#include "Runtime/GI/Enlighten/GIDataFiles.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GI/Enlighten/VelmoGeoStream.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Files/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

namespace
{
// These three kinds carry a platform name in their file extension; the other tags give the same
// file name for every platform.
bool IsPlatformChunk(const char* tag)
{
    return std::strcmp(tag, "iws") == 0 || std::strcmp(tag, "rsc") == 0 || std::strcmp(tag, "rpc") == 0;
}

core::string ChunkExtension(const char* tag, int platform)
{
    // For example, "rsc" with platform 5 becomes "rsc.neo", while "vis" stays "vis" whatever the
    // platform.
    core::string ext(tag);
    if (IsPlatformChunk(tag))
    {
        ext += ".";
        ext += GetPrecomputePlatformName(platform);
    }
    return ext;
}

bool IsAbsolute(const core::string& path)
{
    // Without a file system only a leading slash counts as absolute.
    FileSystem* fs = GetFileSystem();
    return fs ? fs->IsAbsolutePath(path.c_str()) : (!path.empty() && path[0] == '/');
}

template<class T, class ReadFunction>
bool LoadChunk(T*& out, const core::string& folder, const Hash128& hash, const char* tag, int platform, bool quiet,
               ReadFunction read)
{
    // Cleared before anything can fail, so a failed open leaves null and not a stale pointer. An
    // object the caller still held here is not freed.
    out = nullptr;
    const core::string relative = GetGIFileRelativePath(hash, ChunkExtension(tag, platform).c_str());
    FileAccessor accessor;
    if (!OpenGIFile(accessor, folder, relative, quiet))
        return false;
    {
        // The inner scope destroys the stream before the accessor it was built on is closed.
        VelmoGeoStream stream(accessor);
        out = read(stream);
    }
    accessor.Close();
    if (out == nullptr && !quiet)
    {
        ErrorString(FormatString("Failed reading from: '%s'.\n", relative.c_str()).c_str());
        return false;
    }
    return true;
}

// Pairs placement new with kMemGI memory, so the object must be ended by an explicit destructor
// call and VELMO_FREE, as DestroyTexelChartMap does, and not by delete. Null when the allocation
// fails.
template<class T>
T* NewGIObject()
{
    void* memory = VELMO_MALLOC_ALIGNED(kMemGI, sizeof(T), 16);
    return memory ? new (memory) T() : nullptr;
}
}

const char* GetPrecomputePlatformName(int index)
{
    // Loaders of chunks without a platform part pass -1, but ChunkExtension never asks for the
    // name in their case.
    switch (index)
    {
        case -1:
        case 5:
            return "neo";
        case 0:
            return "ref";
        case 1:
            return "sse";
        default:
            return "nil";
    }
}

core::string GetGIFileRelativePath(const Hash128& hash, const char* extension)
{
    // 32 digits and a terminator. Each pass writes two digits and a null that the next pass
    // overwrites; the last null lands in hex[32].
    char hex[33];
    for (int i = 0; i < 16; ++i)
        snprintf(hex + i * 2, 3, "%02hhx", hash.hashData.bytes[i]);
    // The first byte doubles as the directory: a hash starting with bytes 3f a2 and extension
    // "vis" gives "3f/3fa2....vis", which spreads the files over at most 256 directories.
    core::string path(hex, 2);
    path += "/";
    path += hex;
    path += ".";
    path += extension;
    return path;
}

core::string ResolveGIFilePath(const core::string& folder, const core::string& relativePath)
{
    const core::string joined = JoinPath(folder, relativePath);
    return IsAbsolute(folder) ? joined : ResolveAbsolutePath(joined);
}

bool OpenGIFile(FileAccessor& accessor, const core::string& folder, const core::string& relativePath, bool quiet)
{
    core::string path = ResolveGIFilePath(folder, relativePath);
    if (accessor.Open(path.c_str(), 0, 3))
        return true;
    // Inside an archive a second place is tried: the last two components of the folder give way to
    // "Lightmaps", so "archive:/a/b/c" falls back to "archive:/a/Lightmaps".
    if (std::strncmp(folder.c_str(), "archive:/", 9) == 0)
    {
        const core::string fallback = JoinPath(RemoveLastPathComponent(RemoveLastPathComponent(folder)), "Lightmaps");
        // Overwrites the first path, so the error below reports the absolute path tried last.
        path = ResolveGIFilePath(fallback, relativePath);
        if (accessor.Open(path.c_str(), 0, 3))
            return true;
    }
    if (!quiet)
        ErrorString(FormatString("Failed opening GI file at relative path: '%s'. Absolute path: '%s'.\n", relativePath.c_str(),
                                 path.c_str())
                        .c_str());
    return false;
}

// ---------------------------------------------------------------------------

void TexelChartMap::FreeValues()
{
    if (values)
        VELMO_FREE(kMemGI, values);
    // Reset so that a second call, such as the one from DestroyTexelChartMap after a failed Read,
    // does not free the block twice.
    values = nullptr;
}

bool TexelChartMap::Read(Geo::IGeoInputStream& stream)
{
    if (stream.Read(&width, 4, 1) != 1 || stream.Read(&height, 4, 1) != 1)
        return false;
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits.
    const int64_t count = static_cast<int64_t>(width) * static_cast<int64_t>(height);
    if (width <= 0 || height <= 0 || count <= 0)
    {
        // Negative sizes are damage; a zero size is a map without values.
        if (width < 0 || height < 0)
            return false;
        width = height = 0;
        return true;
    }
    // Checked before allocating, so a damaged header cannot ask for more memory than the stream
    // could fill. A 100 x 50 map needs 20000 bytes left. Even the largest two positive sizes times
    // 4 stay below 2^64.
    if (static_cast<uint64_t>(count) * 4 > stream.GetBytesLeft())
        return false;
    FreeValues();
    values = static_cast<int32_t*>(VELMO_MALLOC_ALIGNED(kMemGI, static_cast<size_t>(count) * 4, 16));
    if (values == nullptr)
        return false;
    // On a short read the block stays attached to the map, and whoever destroys the map frees it.
    return stream.Read(values, 4, static_cast<size_t>(count)) == static_cast<size_t>(count);
}

bool ProbeSetPositions::Read(Geo::IGeoInputStream& stream)
{
    uint32_t count = 0;
    if (stream.Read(&count, 4, 1) != 1)
        return false;
    // The 32-bit count is widened first, so the product cannot wrap and slip past the check.
    if (static_cast<uint64_t>(count) * sizeof(ProbePosition) > stream.GetBytesLeft())
        return false;
    // Left uninitialized because the read below overwrites every element; a short read returns
    // false, and the contents must then not be used. A count of 0 is a valid empty set.
    positions.resize_uninitialized(count);
    return count == 0 || stream.Read(positions.data(), sizeof(ProbePosition), count) == count;
}

void DestroyTexelChartMap(TexelChartMap* map)
{
    if (map == nullptr)
        return;
    // The values are a block of their own, so they go before the map that points to them.
    map->FreeValues();
    map->~TexelChartMap();
    VELMO_FREE(kMemGI, map);
}

void DestroyProbeSetPositions(ProbeSetPositions* positions)
{
    // Matches the KitNew in ReadPositions; memory from one allocator must not go back through the
    // other.
    Geo::KitDelete(positions, "ProbeSetPositions ptr");
}

void DestroyRGBXTexture(Geo::GeoRGBXTexture* texture)
{
    Geo::KitDelete(texture, "GeoRGBXTexture");
}

// ---------------------------------------------------------------------------

bool LoadInputWorkspaceFile(Enlighten::InputWorkspace*& out, const core::string& folder, const Hash128& hash, int platform, bool quiet)
{
    return LoadChunk(out, folder, hash, "iws", platform, quiet,
                     [](VelmoGeoStream& s) { return Enlighten::ReadInputWorkspace(s, ~0u); });
}

// The platform argument is ignored, since this chunk's file name has no platform part.
bool LoadVisibilityDataFile(Enlighten::VisibilityData*& out, const core::string& folder, const Hash128& hash, int, bool quiet)
{
    return LoadChunk(out, folder, hash, "vis", -1, quiet, [](VelmoGeoStream& s) { return Enlighten::ReadVisibilityData(s); });
}

bool LoadMaterialDataFile(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, const core::string& folder, const Hash128& hash, int,
                          bool quiet)
{
    return LoadChunk(out, folder, hash, "caw", -1, quiet,
                     [](VelmoGeoStream& s) { return Enlighten::ReadClusterAlbedoWorkspaceMaterialData(s); });
}

bool LoadSystemCoreFile(Enlighten::RadSystemCore*& out, const core::string& folder, const Hash128& hash, int platform, bool quiet)
{
    return LoadChunk(out, folder, hash, "rsc", platform, quiet,
                     [](VelmoGeoStream& s) { return Enlighten::ReadRadSystemCore(s, 4); });
}

bool LoadProbeSetCoreFile(Enlighten::RadProbeSetCore*& out, const core::string& folder, const Hash128& hash, int platform, bool quiet)
{
    return LoadChunk(out, folder, hash, "rpc", platform, quiet,
                     [](VelmoGeoStream& s) { return Enlighten::ReadRadProbeSetCore(s, ~0u); });
}

namespace
{
// A failed read destroys the partly filled texture, so null covers both a failed allocation and
// bad data.
Geo::GeoRGBXTexture* ReadRGBX(Geo::IGeoInputStream& s)
{
    Geo::GeoRGBXTexture* t = Geo::KitNew<Geo::GeoRGBXTexture>("GeoRGBXTexture");
    if (t && !t->Read(s))
    {
        DestroyRGBXTexture(t);
        return nullptr;
    }
    return t;
}

TexelChartMap* ReadChartMap(Geo::IGeoInputStream& s)
{
    // Comes from kMemGI and not from the kit, unlike the positions and the RGBX texture, hence its
    // different destroy function.
    TexelChartMap* map = NewGIObject<TexelChartMap>();
    if (map && !map->Read(s))
    {
        DestroyTexelChartMap(map);
        return nullptr;
    }
    return map;
}

ProbeSetPositions* ReadPositions(Geo::IGeoInputStream& s)
{
    // In the kit's memory, as the kit objects it is handed with.
    ProbeSetPositions* p = Geo::KitNew<ProbeSetPositions>("ProbeSetPositions");
    if (p && !p->Read(s))
    {
        DestroyProbeSetPositions(p);
        return nullptr;
    }
    return p;
}
}

bool LoadRGBXTextureFile(Geo::GeoRGBXTexture*& out, const core::string& folder, const Hash128& hash, int, bool quiet)
{
    return LoadChunk(out, folder, hash, "rgb", -1, quiet, [](VelmoGeoStream& s) { return ReadRGBX(s); });
}

bool LoadTexelChartMapFile(TexelChartMap*& out, const core::string& folder, const Hash128& hash, int, bool quiet)
{
    return LoadChunk(out, folder, hash, "ecm", -1, quiet, [](VelmoGeoStream& s) { return ReadChartMap(s); });
}

bool LoadProbeSetPositionsFile(ProbeSetPositions*& out, const core::string& folder, const Hash128& hash, int, bool quiet)
{
    return LoadChunk(out, folder, hash, "pos", -1, quiet, [](VelmoGeoStream& s) { return ReadPositions(s); });
}

const char* GetGIChunkExtension(GIChunk chunk)
{
    // Indexed by GIChunk, so the order must follow the enumerators. The platform chunks are fixed
    // to "neo", the name platforms -1 and 5 give.
    static const char* const kExtensions[kGIChunkCount] = {"iws.neo", "vis", "caw", "rsc.neo", "rgb", "ecm", "rpc.neo", "pos"};
    // A value out of range gives an empty string, never null.
    return chunk >= 0 && chunk < kGIChunkCount ? kExtensions[chunk] : "";
}

bool ReadAndDropGIChunk(GIChunk chunk, Geo::IGeoInputStream& s)
{
    // Each case must pair a reader with the delete function of the same type. The result only
    // tells whether the reader returned an object; nothing is kept.
    switch (chunk)
    {
        case kGIChunkInputWorkspace:
        {
            Enlighten::InputWorkspace* o = Enlighten::ReadInputWorkspace(s, ~0u);
            Enlighten::DeleteInputWorkspace(o);
            return o != nullptr;
        }
        case kGIChunkVisibility:
        {
            Enlighten::VisibilityData* o = Enlighten::ReadVisibilityData(s);
            Enlighten::DeleteVisibilityData(o);
            return o != nullptr;
        }
        case kGIChunkMaterial:
        {
            Enlighten::ClusterAlbedoWorkspaceMaterialData* o = Enlighten::ReadClusterAlbedoWorkspaceMaterialData(s);
            Enlighten::DeleteClusterAlbedoWorkspaceMaterialData(o);
            return o != nullptr;
        }
        case kGIChunkSystemCore:
        {
            // Takes the same second argument as LoadSystemCoreFile, so a chunk is read here just
            // as it is when loaded.
            Enlighten::RadSystemCore* o = Enlighten::ReadRadSystemCore(s, 4);
            Enlighten::DeleteRadSystemCore(o);
            return o != nullptr;
        }
        case kGIChunkRGBX:
        {
            Geo::GeoRGBXTexture* o = ReadRGBX(s);
            DestroyRGBXTexture(o);
            return o != nullptr;
        }
        case kGIChunkChartMap:
        {
            TexelChartMap* o = ReadChartMap(s);
            DestroyTexelChartMap(o);
            return o != nullptr;
        }
        case kGIChunkProbeSetCore:
        {
            Enlighten::RadProbeSetCore* o = Enlighten::ReadRadProbeSetCore(s, ~0u);
            Enlighten::DeleteRadProbeSetCore(o);
            return o != nullptr;
        }
        case kGIChunkProbePositions:
        {
            ProbeSetPositions* o = ReadPositions(s);
            DestroyProbeSetPositions(o);
            return o != nullptr;
        }
        default:
            // An unknown chunk fails without consuming anything from the stream.
            return false;
    }
}
