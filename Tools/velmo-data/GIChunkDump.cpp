/*
 * Recognises a GI chunk file by its name and describes its contents as JSON. DumpGIChunk gets the
 * kind from ChunkOfPath, opens the file and hands a stream over it to Describe, which calls the
 * reader for that kind and copies out counts, sizes and sample values. The kind comes from the
 * name alone, so a renamed file goes to the wrong reader. Objects made by a reader are freed in
 * the same case that read them.
 */
#include "Tools/velmo-data/GIChunkDump.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "Platform/GIKit/GIKitData.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/VelmoGeoStream.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

using json = nlohmann::ordered_json;

namespace
{
// Tries each chunk extension in turn and writes chunk only on a match. What stands before the 32
// digits is not looked at, so a folder in front is fine; upper case digits do not match.
bool ChunkOfPath(const char* path, GIChunk& chunk)
{
    const std::string p(path);
    for (int c = 0; c < kGIChunkCount; ++c)
    {
        // "<32 hex digits>.<extension>", as the data tool writes them.
        const std::string suffix = std::string(".") + GetGIChunkExtension(static_cast<GIChunk>(c));
        // The length is tested first because the unsigned subtractions after it would wrap on a
        // short path. A three letter extension makes a suffix of 4, so the path needs at least 36
        // characters.
        if (p.size() < suffix.size() + 32 || p.compare(p.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string stem = p.substr(p.size() - suffix.size() - 32, 32);
        if (stem.find_first_not_of("0123456789abcdef") != std::string::npos)
            continue;
        chunk = static_cast<GIChunk>(c);
        return true;
    }
    return false;
}

std::string Guid(const Geo::GeoGuid& g)
{
    // Two zero-padded groups of 16 digits and the terminator take 33 characters. The padding keeps
    // the halves apart: A = 1 and B = 2 print as fifteen zeros, 1, fifteen zeros, 2.
    char text[40];
    snprintf(text, sizeof(text), "%016llx%016llx", static_cast<unsigned long long>(g.A), static_cast<unsigned long long>(g.B));
    return text;
}

// Adds the chunk's values to doc after a successful read; a failed read returns false with doc as
// it was. The values are copied, so the object can be deleted before returning.
bool Describe(GIChunk chunk, Geo::IGeoInputStream& s, json& doc)
{
    switch (chunk)
    {
        case kGIChunkInputWorkspace:
        {
            Enlighten::InputWorkspace* o = Enlighten::ReadInputWorkspace(s, ~0u);
            if (o == nullptr)
                return false;
            doc["guid"] = Guid(o->guid);
            doc["clusters"] = o->GetClusterCount();
            json clusters = json::array();
            for (int32_t i = 0; i < o->GetClusterCount(); ++i)
            {
                const Enlighten::ClusterRecord& c = o->GetClusters()[i];
                // Pairs that begin with a string make nlohmann build an object, while the three
                // plain numbers in braces become an array.
                clusters.push_back({{"position", {c.position[0], c.position[1], c.position[2]}},
                                    {"normal", {c.normal[0], c.normal[1], c.normal[2]}},
                                    {"area", c.area},
                                    {"skyVisibility", c.skyVisibility}});
            }
            doc["clusterRecords"] = clusters;
            Enlighten::DeleteInputWorkspace(o);
            return true;
        }
        case kGIChunkVisibility:
        {
            Enlighten::VisibilityData* o = Enlighten::ReadVisibilityData(s);
            if (o == nullptr)
                return false;
            doc["clusters"] = Enlighten::GetVisibilityClusterCount(*o);
            Enlighten::DeleteVisibilityData(o);
            return true;
        }
        case kGIChunkMaterial:
        {
            Enlighten::ClusterAlbedoWorkspaceMaterialData* o = Enlighten::ReadClusterAlbedoWorkspaceMaterialData(s);
            if (o == nullptr)
                return false;
            doc["guid"] = Guid(o->guid);
            // The length is in bytes and a cluster's albedo is three 4-byte floats, so 36 bytes
            // are 3 clusters.
            doc["clusters"] = o->albedo.length / 12;
            // Data shorter than one colour leaves "firstAlbedo" out, so nothing is read past the
            // end.
            if (o->albedo.length >= 12)
            {
                const float* a = static_cast<const float*>(o->albedo.data);
                doc["firstAlbedo"] = {a[0], a[1], a[2]};
            }
            Enlighten::DeleteClusterAlbedoWorkspaceMaterialData(o);
            return true;
        }
        case kGIChunkSystemCore:
        {
            Enlighten::RadSystemCore* o = Enlighten::ReadRadSystemCore(s, ~0u);
            if (o == nullptr)
                return false;
            doc["guid"] = Guid(o->guid);
            doc["outputWidth"] = o->outputWidth;
            doc["outputHeight"] = o->outputHeight;
            doc["clusters"] = o->clusterCount;
            // Only the presence of the normals is reported, not their values.
            doc["texelNormals"] = o->texelNormals.data != nullptr;
            Enlighten::DeleteRadSystemCore(o);
            return true;
        }
        case kGIChunkRGBX:
        {
            Geo::GeoRGBXTexture texture;
            if (!texture.Read(s))
                return false;
            doc["width"] = texture.GetWidth();
            doc["height"] = texture.GetHeight();
            return true;
        }
        case kGIChunkChartMap:
        {
            TexelChartMap map;
            // The result is kept instead of returned at once, so that FreeValues below also runs
            // after a failed read.
            const bool ok = map.Read(s);
            if (ok)
            {
                doc["width"] = map.width;
                doc["height"] = map.height;
                std::set<int32_t> charts;
                // Widening before the multiplication keeps a large map from overflowing 32 bits.
                // The set counts distinct values, so the ids 0, 0, 1, 1 give 2 charts.
                for (int64_t i = 0; map.values && i < static_cast<int64_t>(map.width) * map.height; ++i)
                    charts.insert(map.values[i]);
                doc["charts"] = charts.size();
            }
            map.FreeValues();
            return ok;
        }
        case kGIChunkProbeSetCore:
        {
            Enlighten::RadProbeSetCore* o = Enlighten::ReadRadProbeSetCore(s, ~0u);
            if (o == nullptr)
                return false;
            doc["guid"] = Guid(o->guid);
            doc["probes"] = o->probeCount;
            doc["clusters"] = o->clusterCount;
            doc["weights"] = o->weights.data != nullptr;
            Enlighten::DeleteRadProbeSetCore(o);
            return true;
        }
        case kGIChunkProbePositions:
        {
            ProbeSetPositions positions;
            if (!positions.Read(s))
                return false;
            json list = json::array();
            for (const ProbePosition& p : positions.positions)
                list.push_back({p.x, p.y, p.z});
            doc["positions"] = list;
            return true;
        }
        // A kind without a case above counts as unreadable, and DumpGIChunk logs it like a failed
        // read.
        default:
            return false;
    }
}
}

bool IsGIChunkPath(const char* path)
{
    GIChunk chunk;
    return path && ChunkOfPath(path, chunk);
}

// path must not be null here, since it goes straight into a std::string; IsGIChunkPath does that
// test. A name that fits no chunk returns false before a file is opened or a message logged.
bool DumpGIChunk(const char* path, json& doc)
{
    GIChunk chunk;
    if (!ChunkOfPath(path, chunk))
        return false;
    FileAccessor file;
    if (!file.Open(path, kFileRead))
    {
        ErrorString(FormatString("The GI file '%s' cannot be opened.", path).c_str());
        return false;
    }
    // doc is replaced once the file is open, so a failed read leaves it holding just the "chunk"
    // key.
    doc = json::object();
    doc["chunk"] = GetGIChunkExtension(chunk);
    bool ok;
    {
        VelmoGeoStream stream(file);
        ok = Describe(chunk, stream, doc);
    }
    file.Close();
    if (!ok)
        ErrorString(FormatString("Failed reading from: '%s'.\n", path).c_str());
    return ok;
}
