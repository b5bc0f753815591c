/*
 * Bakes the GI data of a described scene and ties it to the scene's objects.
 * WriteSceneGIFromDescription checks the description, gives each renderer a cell of one shared
 * atlas, gathers its geometry in world space, runs the precompute and writes the results as files.
 * Only when all files are written does it change the LightmapSettings mapping and the renderers,
 * so an earlier failure leaves those objects alone. File names and ids are hashes of the scene
 * path and a label, which lets the mapping refer to the files. CompleteLightProbeCells is a
 * separate step that derives the cells of a LightProbes object from its positions.
 */
#include "Tools/velmo-data/GIPrecomputeWriter.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "Platform/GIKit/GIKitPrecompute.h"
#include "Platform/GIKit/GIKitProbeCells.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/MeshRenderer/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// A write-only stream over a stdio file that it owns and closes on destruction. Reads give nothing
// back, and an unopened file makes the calls return failure or zero instead of crashing, so one
// IsOpen test after construction is enough.
class FileGeoStream : public Geo::IGeoStream
{
public:
    explicit FileGeoStream(const std::string& path) : m_File(std::fopen(path.c_str(), "wb")) {}
    ~FileGeoStream() override
    {
        if (m_File)
            std::fclose(m_File);
    }
    bool IsOpen() const { return m_File != nullptr; }
    size_t Read(void*, size_t, size_t) override { return 0; }
    uint64_t GetPosition() const override { return m_File ? static_cast<uint64_t>(std::ftell(m_File)) : 0; }
    bool SetPosition(uint64_t p) override { return m_File && std::fseek(m_File, static_cast<long>(p), SEEK_SET) == 0; }
    bool IsEof() const override { return false; }
    // stdio keeps its error flag set after a failed write, so one call at the end also notices an
    // earlier failure.
    bool IsOk() const override { return m_File != nullptr && !std::ferror(m_File); }
    size_t Write(const void* source, size_t size, size_t count) override
    {
        // The result counts whole elements, not bytes, and the chunk writers below compare it with
        // the element count they passed.
        return m_File ? std::fwrite(source, size, count, m_File) : 0;
    }

private:
    FILE* m_File;
};

// Only the scene path and the label go in, so building the same scene again gives the same names.
// Changing a label renames the files or ids made from it.
Hash128 NameHash(const std::string& scenePath, const char* what)
{
    Hash128 h;
    SpookyHash128(scenePath.data(), scenePath.size(), h);
    SpookyHash128(what, std::strlen(what), h);
    return h;
}

// Writes one file through the given function, which takes the stream and returns whether it
// succeeded. A failure sets error to the path and may leave a partial file behind, as nothing is
// removed.
template<class WriteFunction>
bool WriteChunk(const std::string& folder, const Hash128& hash, const char* extension, WriteFunction write, std::string& error)
{
    const std::string path = folder + "/" + GetGIFileRelativePath(hash, extension).c_str();
    // The folder is taken from the full path because the relative part may have folders of its
    // own. Existing folders are no error.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FileGeoStream stream(path);
    // The order matters: write is not called on an unopened file, and IsOk comes last to catch
    // stream errors the function did not report.
    if (!stream.IsOpen() || !write(stream) || !stream.IsOk())
    {
        error = "the GI file \"" + path + "\" cannot be written";
        return false;
    }
    return true;
}

// Fills out with the renderer's mesh in world space, its lightmap coordinates, triangles and
// colour. The atlas rectangle is left for the caller to set.
bool GatherInstance(MeshRenderer& renderer, Enlighten::PrecomputeInstance& out, std::string& error)
{
    GameObject* go = renderer.GetGameObjectPtr();
    MeshFilter* filter = go ? go->QueryComponent<MeshFilter>() : nullptr;
    Mesh* mesh = filter ? filter->GetSharedMesh() : nullptr;
    Transform* transform = go ? go->QueryComponent<Transform>() : nullptr;
    if (mesh == nullptr || transform == nullptr)
    {
        error = "a GI renderer has no mesh";
        return false;
    }
    const uint32_t count = mesh->GetVertexCount();
    const VertexData& vd = mesh->GetVertexData();
    // Takes the highest set present of 2, 1 and 0. Sets 2 and 1 are known to exist once chosen, so
    // the channel test below really decides only for the fallback to 0.
    int uvSet = vd.HasChannel(kShaderChannelTexCoord2) ? 2 : vd.HasChannel(kShaderChannelTexCoord1) ? 1 : 0;
    if (!vd.HasChannel(kShaderChannelTexCoord0 + uvSet) || !vd.HasChannel(kShaderChannelNormal))
    {
        error = "a GI renderer's mesh needs normals and lightmap coordinates";
        return false;
    }
    // The Extract calls write through bare pointers, so the arrays need their full size
    // beforehand: one vector per vertex, and two floats per vertex for the coordinates.
    std::vector<Vector3f> positions(count), normals(count);
    std::vector<float> uvs(static_cast<size_t>(count) * 2);
    mesh->ExtractVertices(positions.data());
    mesh->ExtractNormals(normals.data());
    mesh->ExtractUVs(uvSet, uvs.data(), 2);
    const Matrix4x4f world = transform->GetLocalToWorldMatrix();
    for (uint32_t i = 0; i < count; ++i)
    {
        const Vector3f p = world.MultiplyPoint3(positions[i]);
        Vector3f n = world.MultiplyVector3(normals[i]);
        const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // A scaled transform changes a normal's length, so it is brought back to one: (0, 3, 0)
        // becomes (0, 1, 0). A zero normal stays zero instead of being divided by zero.
        if (len > 0)
            n = n * (1.0f / len);
        out.positions.insert(out.positions.end(), {p.x, p.y, p.z});
        out.normals.insert(out.normals.end(), {n.x, n.y, n.z});
    }
    out.uvs = uvs;
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    mesh->GetAllTriangles(triangles);
    out.indices.assign(triangles.begin(), triangles.end());
    // The colour comes from the first material only. Without a material or a "_Color" property,
    // out.albedo keeps the value it was created with.
    if (renderer.GetMaterialCount() > 0)
        if (Material* material = dynamic_pptr_cast<Material>(DereferenceInstanceID(renderer.GetMaterial(0))))
            if (material->HasProperty(PropertyNameToID("_Color")))
            {
                const ColorRGBAf c = material->GetColor(PropertyNameToID("_Color"));
                out.albedo[0] = c.r, out.albedo[1] = c.g, out.albedo[2] = c.b;
            }
    return true;
}
}

// objects pairs each object with the id that "renderers" uses to name it. Files go below outDir;
// those already written stay there when a later step fails.
bool WriteSceneGIFromDescription(const nlohmann::ordered_json& gi, const std::vector<std::pair<SInt64, Object*>>& objects,
                                 const std::string& outDir, std::string& error)
{
    if (!gi.is_object())
    {
        error = "\"gi\" must be an object";
        return false;
    }
    for (auto it = gi.begin(); it != gi.end(); ++it)
        if (it.key() != "scenePath" && it.key() != "atlasSize" && it.key() != "clusterTexels" && it.key() != "renderers" &&
            it.key() != "probes")
        {
            error = "\"gi\" has an unknown key \"" + it.key() + "\"";
            return false;
        }
    auto scene = gi.find("scenePath");
    auto list = gi.find("renderers");
    // The missing-key tests come before the type tests, because the end iterator must not be
    // dereferenced.
    if (scene == gi.end() || !scene->is_string() || list == gi.end() || !list->is_array() || list->empty())
    {
        error = "\"gi\" needs \"scenePath\" and a list of \"renderers\"";
        return false;
    }
    const int atlasSize = gi.value("atlasSize", 16);
    const int clusterTexels = gi.value("clusterTexels", 2);
    if (atlasSize < 2 || atlasSize > 1024 || clusterTexels < 1 || clusterTexels > atlasSize)
    {
        error = "\"atlasSize\" must be 2 to 1024 and \"clusterTexels\" 1 to the atlas size";
        return false;
    }
    // When several LightmapSettings are listed, the last one receives the mapping.
    LightmapSettings* settings = nullptr;
    for (const auto& o : objects)
        if (LightmapSettings* s = dynamic_pptr_cast<LightmapSettings>(o.second))
            settings = s;
    if (settings == nullptr)
    {
        error = "a scene with \"gi\" must describe its LightmapSettings";
        return false;
    }

    const std::string scenePath = scene->get<std::string>();
    Enlighten::PrecomputeInput input;
    // Each label gives its own hash: dataHash names the system's files, inputHash becomes the
    // system's guid, and probeHash serves as both guid and file name of the probe set.
    const Hash128 dataHash = NameHash(scenePath, "system 0");
    const Hash128 inputHash = NameHash(scenePath, "input system 0");
    const Hash128 probeHash = NameHash(scenePath, "probe set 0");
    input.systemGuid = Geo::GeoGuid::Create(inputHash.hashData.u64[0], inputHash.hashData.u64[1]);
    input.probeSetGuid = Geo::GeoGuid::Create(probeHash.hashData.u64[0], probeHash.hashData.u64[1]);
    input.outputWidth = input.outputHeight = atlasSize;
    input.clusterTexels = clusterTexels;
    const int n = static_cast<int>(list->size());
    // Lays the renderers out in a near-square grid, rounding both counts up. Five renderers give 3
    // columns and (5 + 2) / 3 = 2 rows, so an atlas of 16 has cells of 5 by 8 texels, with one
    // texel column left over.
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    const int rows = (n + columns - 1) / columns;
    const int cellW = atlasSize / columns, cellH = atlasSize / rows;
    // Integer division gives 0 when there are more columns or rows than texels: five renderers in
    // an atlas of 2 get 2 / 3 = 0.
    if (cellW < 1 || cellH < 1)
    {
        error = "the atlas is too small for its renderers";
        return false;
    }
    std::vector<MeshRenderer*> renderers;
    for (int i = 0; i < n; ++i)
    {
        const auto& id = (*list)[static_cast<size_t>(i)];
        MeshRenderer* r = nullptr;
        // An entry that is no integer skips the search and ends in the same error as an unknown id
        // or an object of another type.
        if (id.is_number_integer())
            for (const auto& o : objects)
                if (o.first == id.get<SInt64>())
                    r = dynamic_pptr_cast<MeshRenderer>(o.second);
        if (r == nullptr)
        {
            error = "a \"gi\" renderer does not name a MeshRenderer of this file";
            return false;
        }
        Enlighten::PrecomputeInstance inst;
        if (!GatherInstance(*r, inst, error))
            return false;
        // Cells fill row by row. In the five-renderer example, index 4 is column 1 of row 1, so
        // its rectangle starts at (5, 8).
        inst.rectX = (i % columns) * cellW;
        inst.rectY = (i / columns) * cellH;
        inst.rectWidth = cellW;
        inst.rectHeight = cellH;
        // Both lists grow together, so one index finds a renderer and its rectangle when the
        // mapping is built below.
        input.instances.push_back(std::move(inst));
        renderers.push_back(r);
    }
    if (auto probes = gi.find("probes"); probes != gi.end())
    {
        if (!probes->is_array())
        {
            error = "\"probes\" must be a list of positions";
            return false;
        }
        for (const auto& p : *probes)
        {
            if (!p.is_array() || p.size() != 3 || !p[0].is_number() || !p[1].is_number() || !p[2].is_number())
            {
                error = "a probe position is three numbers";
                return false;
            }
            // Positions are stored flat, three floats to a probe.
            for (int k = 0; k < 3; ++k)
                input.probePositions.push_back(p[static_cast<size_t>(k)].get<float>());
        }
    }

    Enlighten::PrecomputeOutput out;
    const char* reason = nullptr;
    if (!Enlighten::PrecomputeSystem(input, out, &reason))
    {
        error = std::string("the GI precompute failed: ") + reason;
        return false;
    }
    // The folder also comes from the scene path, so changing the path moves the files as well as
    // renaming them.
    const std::string folder = outDir + "/" + GetSceneGIDataFolder(core::string(scenePath.c_str())).c_str();
    const bool probesWanted = !input.probePositions.empty();
    // The system's files share one hash and differ only in extension. The chain stops at the first
    // failure, so error names the file that failed.
    bool ok = WriteChunk(folder, dataHash, "iws.neo", [&](Geo::IGeoStream& s) { return Enlighten::WriteInputWorkspace(s, out.inputWorkspace); }, error) &&
              WriteChunk(folder, dataHash, "vis", [&](Geo::IGeoStream& s) { return Enlighten::WriteVisibilityData(s, out.visibility); }, error) &&
              WriteChunk(folder, dataHash, "caw", [&](Geo::IGeoStream& s) { return Enlighten::WriteClusterAlbedoWorkspaceMaterialData(s, out.material); }, error) &&
              WriteChunk(folder, dataHash, "rsc.neo", [&](Geo::IGeoStream& s) { return Enlighten::WriteRadSystemCore(s, out.systemCore); }, error) &&
              WriteChunk(folder, dataHash, "rgb", [&](Geo::IGeoStream& s) { return out.albedoTexture.Write(s); }, error) &&
              WriteChunk(folder, dataHash, "ecm", [&](Geo::IGeoStream& s) {
                  // The chart map is its width and height, 4 bytes each, followed by 4 bytes per
                  // id: a 4 by 4 map with 16 ids takes 8 + 64 = 72 bytes.
                  return s.Write(&out.chartWidth, 4, 1) == 1 && s.Write(&out.chartHeight, 4, 1) == 1 &&
                         s.Write(out.chartIds.data(), 4, out.chartIds.size()) == out.chartIds.size();
              }, error);
    if (ok && probesWanted)
        ok = WriteChunk(folder, probeHash, "rpc.neo", [&](Geo::IGeoStream& s) { return Enlighten::WriteRadProbeSetCore(s, out.probeSetCore); }, error) &&
             WriteChunk(folder, probeHash, "pos", [&](Geo::IGeoStream& s) {
                 // The output holds four floats per probe, unlike the three of the input. Eight
                 // floats are 2 probes, written as a 4-byte count and two 16-byte elements; with a
                 // count of 0 nothing follows it.
                 const uint32_t count = static_cast<uint32_t>(out.probePositions.size() / 4);
                 return s.Write(&count, 4, 1) == 1 && (count == 0 || s.Write(out.probePositions.data(), 16, count) == count);
             }, error);
    if (!ok)
        return false;

    // The mapping, and each renderer's real-time lightmap rectangle.
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    // An earlier mapping is replaced, not added to, because the indices set below all start from
    // 0.
    mapping.Clear();
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        const Enlighten::PrecomputeInstance& inst = input.instances[i];
        // Scale in x and y, offset in z and w, as fractions of the atlas. The cell at (5, 8) of
        // size 5 by 8 in an atlas of 16 gives (0.3125, 0.5, 0.3125, 0.5). The casts prevent
        // integer division, which would turn the fractions into 0.
        const Vector4f st(static_cast<float>(inst.rectWidth) / atlasSize, static_cast<float>(inst.rectHeight) / atlasSize,
                          static_cast<float>(inst.rectX) / atlasSize, static_cast<float>(inst.rectY) / atlasSize);
        EnlightenRendererInformation info;
        info.renderer = PPtr<Object>(renderers[i]->GetInstanceID());
        info.dynamicLightmapSTInSystem = st;
        // 0 is the position of the single system pushed after this loop.
        info.systemId = 0;
        // The hash uses the place in "renderers", so reordering that list changes the instance
        // hashes.
        info.instanceHash = NameHash(scenePath, ("renderer " + std::to_string(i)).c_str());
        mapping.GetRenderersMutable().push_back(info);
        renderers[i]->SetRealtimeLightmapIndex(0);
        renderers[i]->SetRealtimeLightmapST(st);
    }
    EnlightenSystemInformation system;
    // The system covers the whole renderer list: it starts at entry 0 and is as long as the list.
    system.rendererIndex = 0;
    system.rendererSize = static_cast<uint32_t>(renderers.size());
    system.atlasIndex = 0;
    system.inputSystemHash = inputHash;
    // This has to be the hash the system's files were named with, while inputSystemHash matches
    // the guid given to the precompute.
    system.radiositySystemHash = dataHash;
    mapping.GetSystemsMutable().push_back(system);
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = atlasSize;
    atlas.atlasHash = NameHash(scenePath, "atlas 0");
    atlas.firstSystemId = 0;
    mapping.GetSystemAtlasesMutable().push_back(atlas);
    // Listed only when the probe files were written, so the mapping does not name a set without
    // files.
    if (probesWanted)
        mapping.GetProbesetsMutable().push_back(probeHash);
    // Runs after the renderer entries are in place, since entries pushed later would not be in the
    // index.
    mapping.RebuildRendererIndex();
    return true;
}

// Fills in the cells only when there are positions and no cells yet. Existing cells are kept, and
// both skipped cases count as success. A failed build leaves probes unchanged.
bool CompleteLightProbeCells(LightProbes& probes, std::string& error)
{
    if (!probes.m_Cells.empty() || probes.m_Positions.empty())
        return true;
    std::vector<float> positions;
    for (const Vector3f& p : probes.m_Positions)
        positions.insert(positions.end(), {p.x, p.y, p.z});
    Enlighten::ProbeCellOutput cells;
    const char* reason = nullptr;
    if (!Enlighten::BuildProbeCells(positions, cells, &reason))
    {
        error = std::string("the light probe cells cannot be made: ") + reason;
        return false;
    }
    probes.m_Cells.assign(cells.cells.data(), cells.cells.data() + cells.cells.size());
    probes.m_HullMatrices.assign(cells.hullMatrices.data(), cells.hullMatrices.data() + cells.hullMatrices.size());
    probes.m_HullRays.clear();
    // Three floats make one ray. Testing i + 2 keeps the last read inside the array and drops an
    // incomplete tail, so 7 values would give 2 rays.
    for (size_t i = 0; i + 2 < cells.hullRays.size(); i += 3)
        probes.m_HullRays.push_back(Vector3f(cells.hullRays[i], cells.hullRays[i + 1], cells.hullRays[i + 2]));
    // Comes last so that it sees the new cells, matrices and rays together.
    probes.Rebuild();
    return true;
}
