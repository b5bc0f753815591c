/*
 * Builds a Mesh from a JSON description, checking each value before it reaches the mesh. A named
 * primitive is first expanded into an ordinary description, so generated and hand-written meshes
 * take the same path from there on. The number of positions fixes the vertex count, and the other
 * per-vertex lists are measured against it. The order of steps matters: bind poses come before the
 * bone weights that refer to them, and skin and blend shapes come before the vertex streams are
 * laid out. The first problem ends the build with a message, leaving the mesh partly filled.
 */
#include "Tools/velmo-data/MeshWriter.h"

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "Runtime/Graphics/Mesh/BlendShapes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Tools/velmo-data/PrimitiveMeshes.h"

using json = nlohmann::ordered_json;

namespace
{
// The keys a description may use; anything else is refused at the start of the build. A new option
// must be added here as well as handled below, or descriptions that use it fail.
const std::set<std::string> kKeys = {"primitive", "segments", "rings", "name", "vertices", "normals", "tangents", "colors", "colors32",
                                     "uv0", "uv1", "uv2", "uv3", "uv0Dimension", "uv1Dimension", "uv2Dimension",
                                     "uv3Dimension", "subMeshes", "indexFormat", "bindPoses", "boneWeights",
                                     "boneNameHashes", "rootBoneNameHash", "blendShapes", "readable", "compression",
                                     "keepVertices", "keepIndices"};

// Typed readers over JSON values that share one error string. They return false after setting the
// message, so callers can pass the failure straight up.
struct Reader
{
    // Refers to the caller's string, so a message set here is already in place when the build
    // returns.
    std::string& error;

    bool Fail(const std::string& reason)
    {
        error = reason;
        return false;
    }

    // Accepts whole numbers as well as fractions and narrows them to float. The output is cleared
    // first, so one buffer can serve several lists, but after a failure it may hold the numbers
    // read before the bad one.
    bool Floats(const json& value, const std::string& what, std::vector<float>& out)
    {
        if (!value.is_array())
            return Fail("\"" + what + "\" must be a list of numbers");
        out.clear();
        for (const json& v : value)
        {
            if (!v.is_number())
                return Fail("\"" + what + "\" must be a list of numbers");
            out.push_back(v.get<float>());
        }
        return true;
    }

    // Both bounds are included. A number written with a fraction, such as 3.0, is refused, since
    // the parser stores it as floating point. On failure out isn't touched, so a default set by
    // the caller survives.
    bool Whole(const json& value, const std::string& what, int64_t lo, int64_t hi, int64_t& out)
    {
        if (!value.is_number_integer() || value.get<int64_t>() < lo || value.get<int64_t>() > hi)
            return Fail("\"" + what + "\" must be a whole number from " + std::to_string(lo) + " to " +
                        std::to_string(hi));
        out = value.get<int64_t>();
        return true;
    }

    // The range applies to each element, and the message names the list and not the position of
    // the bad number.
    bool Wholes(const json& value, const std::string& what, int64_t lo, int64_t hi, std::vector<int64_t>& out)
    {
        if (!value.is_array())
            return Fail("\"" + what + "\" must be a list of whole numbers");
        out.clear();
        for (const json& v : value)
        {
            int64_t n;
            if (!Whole(v, what, lo, hi, n))
                return false;
            out.push_back(n);
        }
        return true;
    }

    // A per-vertex list of `width` numbers each, for `count` vertices.
    bool PerVertex(const json& value, const std::string& what, size_t width, size_t count, std::vector<float>& out)
    {
        if (!Floats(value, what, out))
            return false;
        // Lists are flat, with no nesting per vertex: normals (width 3) for 4 vertices must hold
        // exactly 12 numbers. Callers rely on this size when they index the list or cast it to
        // vectors.
        if (out.size() != width * count)
            return Fail("\"" + what + "\" must hold " + std::to_string(width) + " numbers for each of the " +
                        std::to_string(count) + " vertices");
        return true;
    }
};

// The position in the table is the topology value itself, so "quads" gives 2. The result is
// compared with the kMeshTopology constants and handed to SetIndices, so the order of the names
// must follow those constants. An unknown name gives -1.
int TopologyByName(const std::string& name)
{
    static const char* const names[] = {"triangles", "triangleStrip", "quads", "lines", "lineStrip", "points"};
    for (int i = 0; i < 6; ++i)
        if (name == names[i])
            return i;
    return -1;
}

// Flattens the shapes into shared arrays: a channel covers a run of entries in shapes, and each of
// those covers a run in vertices. If the first shape has 2 frames and the second has 1, the second
// channel gets frameIndex 2 and frameCount 1. Deltas are measured against the mesh's vertex count,
// so positions must be read first.
bool BuildBlendShapes(Reader& reader, const json& list, uint32_t vertexCount, BlendShapeData& data)
{
    if (!list.is_array())
        return reader.Fail("\"blendShapes\" must be a list");
    for (size_t s = 0; s < list.size(); ++s)
    {
        const json& shape = list[s];
        const std::string where = "blendShapes[" + std::to_string(s) + "]";
        if (!shape.is_object() || !shape.contains("name") || !shape["name"].is_string() || !shape.contains("frames") ||
            !shape["frames"].is_array() || shape["frames"].empty())
            return reader.Fail(where + " needs a \"name\" and a list of \"frames\"");
        const std::string name = shape["name"].get<std::string>();
        // Names must be unique within the mesh; the check runs over the channels already added.
        for (const MeshBlendShapeChannel& other : data.channels)
            if (name == other.name.c_str())
                return reader.Fail(where + ": the name \"" + name + "\" is used twice");
        MeshBlendShapeChannel channel;
        channel.name = name.c_str();
        channel.nameHash = BlendShapeNameHash(name.c_str());
        // Taken before the frames below are appended, so it is the index of this shape's first
        // frame.
        channel.frameIndex = (int32_t)data.shapes.size();
        channel.frameCount = (int32_t)shape["frames"].size();
        // Lets the first frame have any finite weight, negative ones included.
        float lastWeight = -INFINITY;
        for (size_t f = 0; f < shape["frames"].size(); ++f)
        {
            const json& frame = shape["frames"][f];
            const std::string at = where + ".frames[" + std::to_string(f) + "]";
            if (!frame.is_object() || !frame.contains("weight") || !frame["weight"].is_number() ||
                !frame.contains("vertices"))
                return reader.Fail(at + " needs a \"weight\" and \"vertices\"");
            const float weight = frame["weight"].get<float>();
            // Written as a negated comparison so that an equal weight and a NaN are both refused.
            if (!(weight > lastWeight))
                return reader.Fail(at + ": frame weights must increase");
            lastWeight = weight;
            // An empty list stands for an attribute the frame doesn't give; the flags and copies
            // below test for that.
            std::vector<float> deltas, normals, tangents;
            if (!reader.PerVertex(frame["vertices"], at + ".vertices", 3, vertexCount, deltas))
                return false;
            if (frame.contains("normals") && !reader.PerVertex(frame["normals"], at + ".normals", 3, vertexCount, normals))
                return false;
            if (frame.contains("tangents") &&
                !reader.PerVertex(frame["tangents"], at + ".tangents", 3, vertexCount, tangents))
                return false;
            if (!tangents.empty() && normals.empty())
                return reader.Fail(at + ": tangents need normals");
            MeshBlendShape record;
            // The start of this frame's run in the shared array. The length is worked out after
            // the loop, because it depends on how many vertices turn out to move.
            record.firstVertex = (uint32_t)data.vertices.size();
            record.hasNormals = !normals.empty();
            record.hasTangents = !tangents.empty();
            // Only the vertices the frame moves are stored, by index.
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                BlendShapeVertex entry;
                entry.index = v;
                entry.vertex = Vector3f(deltas[v * 3], deltas[v * 3 + 1], deltas[v * 3 + 2]);
                if (!normals.empty())
                    entry.normal = Vector3f(normals[v * 3], normals[v * 3 + 1], normals[v * 3 + 2]);
                if (!tangents.empty())
                    entry.tangent = Vector3f(tangents[v * 3], tangents[v * 3 + 1], tangents[v * 3 + 2]);
                // A vertex counts as moved when any component of its position, normal or tangent
                // delta isn't exactly zero, so one whose normal alone changes is still kept. With
                // 100 vertices of which 3 have a non-zero delta, the frame stores 3 entries.
                bool moves = false;
                for (const Vector3f* p : {&entry.vertex, &entry.normal, &entry.tangent})
                    moves = moves || p->x != 0 || p->y != 0 || p->z != 0;
                if (moves)
                    data.vertices.push_back(entry);
            }
            record.vertexCount = (uint32_t)data.vertices.size() - record.firstVertex;
            data.shapes.push_back(record);
            // Pushed together with the record above, so fullWeights and shapes share the same
            // index.
            data.fullWeights.push_back(weight);
        }
        data.channels.push_back(channel);
    }
    return true;
}
} // namespace

// Checks the keys, expands a primitive if one is named, then fills the mesh in stages: vertex
// attributes, submeshes, skin, blend shapes, stream layout and flags. The caller should pass an
// empty error string, since two checks below use its emptiness to tell a missing key from a
// malformed one.
bool BuildMeshFromDescription(const json& description, Mesh& mesh, std::string& error)
{
    Reader reader{error};
    if (!description.is_object())
        return reader.Fail("\"mesh\" must be an object");
    // Runs before anything is written, so an unknown key leaves the mesh unchanged.
    for (auto it = description.begin(); it != description.end(); ++it)
        if (!kKeys.count(it.key()))
            return reader.Fail("the mesh has no \"" + it.key() + "\"");
    // Looks at the description as the caller wrote it. The similar helper further down looks at
    // the expanded one, where a primitive's lists are present.
    const auto has = [&](const char* key) { return description.contains(key); };

    // Declared outside the primitive branch because the rest of the function reads through a
    // reference to it.
    json generated;
    const json* source = &description;
    // Detail settings without a primitive that uses them are an error, so they can't be silently
    // ignored on a hand-written mesh.
    if ((has("segments") || has("rings")) &&
        (!has("primitive") || !description["primitive"].is_string() ||
         !PrimitiveTakesDetail(description["primitive"].get<std::string>())))
        return reader.Fail("\"segments\" and \"rings\" go with a sphere or capsule \"primitive\"");
    if (has("primitive"))
    {
        // A count the description leaves out keeps the default from PrimitiveDetail.
        PrimitiveDetail detail;
        int64_t value = 0;
        if (has("segments"))
        {
            if (!reader.Whole(description["segments"], "segments", 3, 96, value))
                return false;
            detail.segments = (int)value;
        }
        if (has("rings"))
        {
            // A wrong type, a value out of range and an odd number such as 7 all end in the same
            // message, which replaces the one from Whole.
            if (!reader.Whole(description["rings"], "rings", 2, 64, value) || value % 2 != 0)
                return reader.Fail("\"rings\" must be an even number from 2 to 64");
            detail.rings = (int)value;
        }
        PrimitiveMesh primitive;
        if (!description["primitive"].is_string() ||
            !MakePrimitiveMesh(description["primitive"].get<std::string>(), primitive, detail))
            return reader.Fail("\"primitive\" names no primitive mesh");
        // The primitive supplies these lists itself. Others, such as colors, uv1 or bone weights,
        // may still be given, and must match the generated vertex count.
        for (const char* key : {"vertices", "normals", "tangents", "uv0", "subMeshes"})
            if (has(key))
                return reader.Fail(std::string("a primitive mesh takes no \"") + key + "\"");
        // Starts from a copy so that the remaining options carry over, then removes the keys that
        // only steer the generator and adds the lists it produced.
        generated = description;
        generated.erase("primitive");
        generated.erase("segments");
        generated.erase("rings");
        if (!has("name"))
        {
            std::string name = description["primitive"].get<std::string>();
            // Drops the extension for the default mesh name, so "Cube.fbx" would become "Cube".
            // The length must be more than 4, which keeps a bare ".fbx" from turning into an empty
            // name.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".fbx") == 0)
                name.resize(name.size() - 4);
            generated["name"] = name;
        }
        generated["vertices"] = primitive.positions;
        generated["normals"] = primitive.normals;
        // The key is left out when there are no tangents, because an empty list would fail the
        // per-vertex size check.
        if (!primitive.tangents.empty())
            generated["tangents"] = primitive.tangents;
        generated["uv0"] = primitive.uv;
        // One triangle submesh, written in the same form a description uses, so its indices go
        // through the checks below too.
        generated["subMeshes"] = json::array({json{{"topology", "triangles"}, {"indices", primitive.triangles}}});
        source = &generated;
    }
    const json& d = *source;
    const auto given = [&](const char* key) { return d.contains(key); };

    if (given("name"))
    {
        if (!d["name"].is_string())
            return reader.Fail("\"name\" must be a string");
        mesh.SetName(d["name"].get<std::string>().c_str());
    }
    std::vector<float> positions;
    // Floats has already set a message if the list is malformed; an empty error therefore means
    // the key is missing.
    if (!given("vertices") || !reader.Floats(d["vertices"], "vertices", positions))
        return reader.Fail(error.empty() ? "the mesh needs \"vertices\"" : error);
    if (positions.size() % 3 != 0)
        return reader.Fail("\"vertices\" must hold 3 numbers per vertex");
    // Every per-vertex list below is checked against this count. An empty list is accepted and
    // gives a mesh with no vertices.
    const uint32_t count = (uint32_t)(positions.size() / 3);

    int64_t indexFormat = 16;
    // Whole lets through anything from 16 to 32, so the second test is what turns away a value
    // such as 24.
    if (given("indexFormat") && (!reader.Whole(d["indexFormat"], "indexFormat", 16, 32, indexFormat) ||
                                 (indexFormat != 16 && indexFormat != 32)))
        return reader.Fail("\"indexFormat\" must be 16 or 32");
    // With 65536 vertices the highest index is 65535, the largest a 16-bit index can hold.
    if (indexFormat == 16 && count > 65536)
        return reader.Fail("a mesh of more than 65536 vertices needs \"indexFormat\" 32");
    mesh.SetIndexFormat(indexFormat == 32 ? kIndexFormat32 : kIndexFormat16);

    // The cast reads the flat list as vectors, so it depends on Vector3f being exactly three
    // packed floats. The normals, tangents and float colors below rely on the same kind of layout.
    mesh.SetVertices(reinterpret_cast<const Vector3f*>(positions.data()), count);
    // One scratch buffer for the float lists that follow; each read clears it, so its content has
    // to be handed to the mesh before the next one.
    std::vector<float> values;
    if (given("normals"))
    {
        if (!reader.PerVertex(d["normals"], "normals", 3, count, values))
            return false;
        mesh.SetNormals(reinterpret_cast<const Vector3f*>(values.data()), count);
    }
    if (given("tangents"))
    {
        if (!reader.PerVertex(d["tangents"], "tangents", 4, count, values))
            return false;
        mesh.SetTangents(reinterpret_cast<const Vector4f*>(values.data()), count);
    }
    // Both keys fill the same vertex colors, so accepting both would leave the result to the order
    // of the blocks below.
    if (given("colors") && given("colors32"))
        return reader.Fail("give \"colors\" or \"colors32\", not both");
    if (given("colors"))
    {
        if (!reader.PerVertex(d["colors"], "colors", 4, count, values))
            return false;
        mesh.SetColors(reinterpret_cast<const ColorRGBAf*>(values.data()), count);
    }
    if (given("colors32"))
    {
        std::vector<int64_t> bytes;
        if (!reader.Wholes(d["colors32"], "colors32", 0, 255, bytes))
            return false;
        // The count is widened before the multiplication, so a large mesh doesn't wrap in 32 bits.
        if (bytes.size() != (size_t)count * 4)
            return reader.Fail("\"colors32\" must hold 4 numbers for each of the " + std::to_string(count) + " vertices");
        std::vector<ColorRGBA32> colors(count);
        for (uint32_t v = 0; v < count; ++v)
            colors[v] = ColorRGBA32((uint8_t)bytes[v * 4], (uint8_t)bytes[v * 4 + 1], (uint8_t)bytes[v * 4 + 2],
                                    (uint8_t)bytes[v * 4 + 3]);
        mesh.SetColors32(colors.data(), count);
    }
    // Each set has its own width, 2 unless a dimension key says otherwise: "uv1Dimension" 3 with 4
    // vertices calls for 12 numbers in "uv1". The dimension is checked even when its set is
    // absent.
    for (int set = 0; set < 4; ++set)
    {
        const std::string key = "uv" + std::to_string(set);
        int64_t dimension = 2;
        if (given((key + "Dimension").c_str()) &&
            !reader.Whole(d[key + "Dimension"], key + "Dimension", 1, 4, dimension))
            return false;
        if (!given(key.c_str()))
            continue;
        if (!reader.PerVertex(d[key], key, (size_t)dimension, count, values))
            return false;
        mesh.SetUVs(set, values.data(), (int)dimension, count);
    }

    // Submeshes, each with its topology, indices and base vertex.
    const json empty = json::array();
    // Binds to a named empty list when the key is missing, so the reference never outlives its
    // value and the loop needs no special case.
    const json& subMeshes = given("subMeshes") ? d["subMeshes"] : empty;
    if (!subMeshes.is_array())
        return reader.Fail("\"subMeshes\" must be a list");
    // A mesh without a submesh list still gets one submesh, which receives no indices.
    mesh.SetSubMeshCount(subMeshes.empty() ? 1 : (int)subMeshes.size(), false);
    for (size_t s = 0; s < subMeshes.size(); ++s)
    {
        const json& sub = subMeshes[s];
        const std::string where = "subMeshes[" + std::to_string(s) + "]";
        if (!sub.is_object())
            return reader.Fail(where + " must be an object");
        for (auto it = sub.begin(); it != sub.end(); ++it)
            if (it.key() != "topology" && it.key() != "indices" && it.key() != "baseVertex")
                return reader.Fail(where + " has no \"" + it.key() + "\"");
        // A missing topology means triangles. One that is present but not a string becomes -1, so
        // it gets the same error as an unknown name.
        const int topology = sub.contains("topology") && sub["topology"].is_string()
                                 ? TopologyByName(sub["topology"].get<std::string>())
                                 : (sub.contains("topology") ? -1 : kMeshTopologyTriangles);
        if (topology < 0)
            return reader.Fail(where + ".topology must be triangles, triangleStrip, quads, lines, lineStrip or points");
        std::vector<int64_t> indices;
        if (!sub.contains("indices") || !reader.Wholes(sub["indices"], where + ".indices", 0, 0xFFFFFFFFll, indices))
            return reader.Fail(error.empty() ? where + " needs \"indices\"" : error);
        int64_t baseVertex = 0;
        // The upper bound includes the vertex count itself, but the index check below then leaves
        // room only for an empty index list.
        if (sub.contains("baseVertex") && !reader.Whole(sub["baseVertex"], where + ".baseVertex", 0, count, baseVertex))
            return false;
        std::vector<uint32_t> list(indices.begin(), indices.end());
        for (uint32_t index : list)
            if (index + (uint64_t)baseVertex >= count || (indexFormat == 16 && index > 0xFFFF))
                return reader.Fail(where + ": index " + std::to_string(index) + " is past the " +
                                   std::to_string(count) + " vertices or the index format");
        // Only quads, lines and triangles have a fixed group size; strips and points take any
        // count. An empty list passes for all of them.
        if ((topology == kMeshTopologyQuads && list.size() % 4) || (topology == kMeshTopologyLines && list.size() % 2) ||
            (topology == kMeshTopologyTriangles && list.size() % 3))
            return reader.Fail(where + ": the index count does not fit the topology");
        if (!mesh.SetIndices(list.data(), (uint32_t)list.size(), (int)s, topology, 0, (uint32_t)baseVertex))
            return reader.Fail(where + " was refused by the mesh");
    }

    // Skin: bind poses (16 numbers each, column by column), weights per vertex.
    if (given("bindPoses"))
    {
        if (!d["bindPoses"].is_array())
            return reader.Fail("\"bindPoses\" must be a list of matrices");
        std::vector<Matrix4x4f> poses;
        for (size_t b = 0; b < d["bindPoses"].size(); ++b)
        {
            // The size check also protects the copy below, which reads 64 bytes: 16 floats of 4
            // bytes.
            if (!reader.Floats(d["bindPoses"][b], "bindPoses", values) || values.size() != 16)
                return reader.Fail("each of \"bindPoses\" must be 16 numbers");
            Matrix4x4f m;
            memcpy(m.m_Data, values.data(), 64);
            poses.push_back(m);
        }
        mesh.SetBindposes(poses.data(), (uint32_t)poses.size());
    }
    if (given("boneWeights"))
    {
        const json& list = d["boneWeights"];
        if (!list.is_array() || list.size() != count)
            return reader.Fail("\"boneWeights\" must give one entry for each of the " + std::to_string(count) + " vertices");
        // Read back from the mesh, which is why the bind poses must be set first. It gives the
        // upper limit for the bone indices: with 5 poses they run from 0 to 4.
        const int64_t bones = (int64_t)mesh.GetBindPose().size();
        if (bones == 0)
            return reader.Fail("\"boneWeights\" need \"bindPoses\"");
        std::vector<BoneWeights4> weights(count);
        for (uint32_t v = 0; v < count; ++v)
        {
            const json& entry = list[v];
            std::vector<float> w;
            std::vector<int64_t> b;
            // A vertex may have fewer than four influences, but weights and bones must pair up.
            // The limit of 4 keeps the loop below inside the fixed slots of BoneWeights4. Weights
            // are stored as given; nothing here scales them to add up to 1.
            if (!entry.is_object() || !entry.contains("weights") || !entry.contains("bones") ||
                !reader.Floats(entry["weights"], "boneWeights.weights", w) ||
                !reader.Wholes(entry["bones"], "boneWeights.bones", 0, bones - 1, b) || w.size() > 4 ||
                w.size() != b.size())
                return reader.Fail("boneWeights[" + std::to_string(v) +
                                   "] must give up to 4 \"weights\" and as many \"bones\" below the bind-pose count");
            for (size_t k = 0; k < w.size(); ++k)
            {
                weights[v].weight[k] = w[k];
                weights[v].boneIndex[k] = (int32_t)b[k];
            }
        }
        mesh.SetBoneWeights(weights.data(), count);
    }
    if (given("boneNameHashes"))
    {
        std::vector<int64_t> hashes;
        // The range is that of an unsigned 32-bit number, so the narrowing below loses nothing.
        if (!reader.Wholes(d["boneNameHashes"], "boneNameHashes", 0, 0xFFFFFFFFll, hashes))
            return false;
        dynamic_array<uint32_t> list(kMemTempAlloc);
        for (int64_t h : hashes)
            list.push_back((uint32_t)h);
        mesh.SetBoneNameHashes(list);
    }
    if (given("rootBoneNameHash"))
    {
        int64_t hash;
        if (!reader.Whole(d["rootBoneNameHash"], "rootBoneNameHash", 0, 0xFFFFFFFFll, hash))
            return false;
        mesh.SetRootBoneNameHash((uint32_t)hash);
    }
    if (given("blendShapes"))
    {
        // Built in a local first, so a bad shape doesn't leave half-built data in the mesh.
        BlendShapeData data;
        if (!BuildBlendShapes(reader, d["blendShapes"], count, data))
            return false;
        mesh.GetWritableBlendShapeData() = data;
    }
    // Skinned and blend-shaped meshes keep positions, normals and tangents
    // in a stream of their own.
    VertexStreamMasks streams;
    // Asked for only now because the layout depends on whether the mesh has a skin or blend
    // shapes, and both have been set by this point.
    mesh.GetStreamLayout(streams);
    VertexChannelFormats formats;
    mesh.GetVertexData().GetChannelFormats(formats);
    VertexData& vertexData = mesh.GetWritableVertexData();
    // Applies that layout for the same vertex count, passing back the channel formats just read so
    // that they carry over.
    vertexData.Resize(count, 0, 0, streams, formats);

    if (given("readable") && !d["readable"].is_boolean())
        return reader.Fail("\"readable\" must be true or false");
    // Readable unless the description says otherwise, while the two keep flags below are off
    // unless given. The types are checked beforehand because get<bool> throws on any other type.
    mesh.SetIsReadable(!given("readable") || d["readable"].get<bool>());
    for (const char* key : {"keepVertices", "keepIndices"})
        if (given(key) && !d[key].is_boolean())
            return reader.Fail(std::string("\"") + key + "\" must be true or false");
    mesh.SetKeepVertices(given("keepVertices") && d["keepVertices"].get<bool>());
    mesh.SetKeepIndices(given("keepIndices") && d["keepIndices"].get<bool>());
    // Stays 0 when the key is missing.
    int64_t compression = 0;
    if (given("compression") && !reader.Whole(d["compression"], "compression", 0, 3, compression))
        return false;
    mesh.SetMeshCompression((int)compression);
    // Comes last, once the positions and submeshes are in place.
    mesh.RecalculateBounds();
    return true;
}
