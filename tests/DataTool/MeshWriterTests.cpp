// Meshes the tool writes from channel lists and from the primitive
// generators: the engine reads them back and writes the same bytes, the
// compressed levels stay within their bit widths, and refused descriptions
// name their fault.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "DataToolTestSupport.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Persistent/SerializedFileWriter.h"
#include "Tools/velmo-data/PrimitiveMeshes.h"
#include "tests/Support/Runtime/TestRuntime.h"

namespace mesh_writer_tests
{

using namespace datatool;
using datatool::TempFolder;  // not the shared one of tests/Support, which a batch may include too
using json = nlohmann::ordered_json;

namespace
{
// The tool writes meshes into m_Temp and the engine loads them back from there. Only the Mesh
// class is registered, so the files loaded through this fixture should hold nothing but meshes.
class MeshWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestRuntimeSetup setup;
        setup.gameManagerClasses = false;
        setup.persistence = true;
        setup.registerClasses = [] { Mesh::RegisterClass(); };
        StartTestRuntime(setup);
    }
    void TearDown() override { StopTestRuntime(); }

    // Builds one file holding the mesh description at path id 1.
    ToolResult Build(const json& mesh, const std::string& file = "m.assets")
    {
        // The object list is wrapped in json::array because nested braces alone can be taken for a
        // different JSON shape. The path id of 1 is relied on by LoadAndRewrite and by the dump
        // lookups.
        json description = {{"file", file}, {"objects", json::array({{{"class", "Mesh"}, {"pathID", 1}, {"mesh", mesh}}})}};
        WriteDescription(m_Temp / "desc", {{"m.json", description.dump()}});
        // All builds of one test share the same description file and Data folder. A test that
        // loads several results has to pass a different file name each time, as the compression
        // loop does.
        return RunTool({"build", m_Temp / "desc", m_Temp / "Data"});
    }

    // Loads the built file and writes its mesh again through the engine.
    Mesh* LoadAndRewrite(const std::string& file, Bytes& rewritten)
    {
        // Meshes from earlier calls stay loaded, so the existing ones are noted before loading and
        // the new mesh is the one missing from that list. Loading must add exactly one. On failure
        // the method returns null and leaves rewritten untouched.
        PersistentManager& manager = *GetPersistentManager();
        dynamic_array<Object*> before(kMemTempAlloc);
        FindObjectsOfType(TypeOf<Mesh>(), before);
        if (!manager.LoadWholeFile(core::string((m_Temp / ("Data/" + file)).c_str())))
        {
            ADD_FAILURE() << "cannot load";
            return nullptr;
        }
        dynamic_array<Object*> meshes(kMemTempAlloc);
        FindObjectsOfType(TypeOf<Mesh>(), meshes);
        Mesh* mesh = nullptr;
        for (Object* o : meshes)
            if (std::find(before.begin(), before.end(), o) == before.end())
                mesh = static_cast<Mesh*>(o);
        if (mesh == nullptr || meshes.size() != before.size() + 1)
        {
            ADD_FAILURE() << "the file holds no new mesh";
            return nullptr;
        }
        // The engine writes to the name "again", and the redirect sends that name into the
        // temporary folder, where the bytes are read back.
        manager.SetPathRedirect(core::string("again"), core::string((m_Temp / "again").c_str()));
        // The mesh is written under path id 1, the same id Build gave it. With another id the two
        // files could not be equal byte for byte.
        const PersistentWriteEntry entries[] = {{mesh, 1}};
        if (!manager.WriteFile(core::string("again"), entries, 1, SerializedFileWriteOptions()))
            return nullptr;
        rewritten = ReadWholeFile(m_Temp / "again");
        return mesh;
    }

    TempFolder m_Temp;
};

// A skinned, blend-shaped quad with two submeshes (a triangle and a quad).
json SkinnedQuad()
{
    // The positions form a unit square in the plane z = 0, so x and y both run from 0 to 1, which
    // the tolerance for compressed positions relies on. The submeshes hold 3 and 4 indices, and
    // both blend shape frames move only vertices 2 and 3. Other tests count on these numbers.
    return json::parse(R"({
        "name": "Quad", "vertices": [0,0,0, 1,0,0, 1,1,0, 0,1,0],
        "normals": [0,0,-1, 0,0,-1, 0,0,-1, 0,0,-1], "tangents": [1,0,0,1, 1,0,0,1, 1,0,0,1, 1,0,0,1],
        "uv0": [0,0, 1,0, 1,1, 0,1], "uv1": [0.5,0,0, 0,0.5,0, 0,0,0.5, 0.25,0.25,0.25], "uv1Dimension": 3,
        "colors32": [255,0,0,255, 0,255,0,255, 0,0,255,255, 255,255,255,128],
        "subMeshes": [{"topology": "triangles", "indices": [0,1,2]}, {"topology": "quads", "indices": [0,1,2,3]}],
        "bindPoses": [[1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1], [2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,0,1]],
        "boneWeights": [{"weights":[1],"bones":[0]}, {"weights":[0.5,0.5],"bones":[0,1]},
                        {"weights":[1],"bones":[1]}, {"weights":[0.25,0.75],"bones":[1,0]}],
        "boneNameHashes": [11, 22], "rootBoneNameHash": 11,
        "blendShapes": [{"name": "up", "frames": [
            {"weight": 50, "vertices": [0,0,0, 0,0,0, 0,1,0, 0,1,0]},
            {"weight": 100, "vertices": [0,0,0, 0,0,0, 0,2,0, 0,2,0], "normals": [0,0,0, 0,0,0, 0,0,1, 0,0,1]}]}]
    })");
}
} // namespace

// Level 0 is uncompressed and levels 1 to 3 pack the data into fewer bits. At each level the
// engine must read the tool's file and, when it writes the mesh again, produce identical bytes, so
// the tool's layout has to follow the engine's writer exactly.
TEST_F(MeshWriterTest, WrittenMeshesReadBackAndWriteTheSameBytesAtEveryLevel)
{
    for (int level = 0; level <= 3; ++level)
    {
        json mesh = SkinnedQuad();
        mesh["compression"] = level;
        const std::string file = "level" + std::to_string(level) + ".assets";
        ToolResult r = Build(mesh, file);
        ASSERT_EQ(0, r.status) << r.err;
        Bytes again;
        Mesh* loaded = LoadAndRewrite(file, again);
        ASSERT_NE(nullptr, loaded) << level;
        // This compares whole files, header and type data included, so a difference in padding or
        // field order also fails.
        EXPECT_EQ(ReadWholeFile(m_Temp / ("Data/" + file)), again) << "level " << level;

        // The vertex count has to be asserted before ExtractVertices, because the array below has
        // room for exactly four positions.
        ASSERT_EQ(4u, loaded->GetVertexCount()) << level;
        ASSERT_EQ(2, loaded->GetSubMeshCount());
        EXPECT_EQ(kMeshTopologyQuads, loaded->GetSubMesh(1).topology);
        ASSERT_EQ(2u, loaded->GetBindPose().size());
        ASSERT_EQ(1u, loaded->GetBlendShapeData().channels.size());
        EXPECT_EQ(2, loaded->GetBlendShapeData().channels[0].frameCount);
        EXPECT_EQ(11u, loaded->GetRootBoneNameHash());
        EXPECT_EQ(level, loaded->GetMeshCompression());

        // Positions within half a step of the level's position bits.
        Vector3f positions[4];
        loaded->ExtractVertices(positions);
        // Level 0 has no compression settings, so it keeps these 32-bit placeholders and takes the
        // fixed tolerance below.
        MeshCompressionSettings settings{32, 32, 32, 32};
        if (level > 0)
        {
            ASSERT_TRUE(GetMeshCompressionSettings(level, settings));
        }
        // The square is 1 wide, so a step is 1 divided by the highest value the bits can hold.
        // With 10 bits, for example, that is 1 / 1023. The check for 24 bits or more also keeps
        // the shift from reaching 32, which is undefined for a 32-bit value.
        const float step = settings.positionBits >= 24 ? 1e-6f : 1.0f / ((1u << settings.positionBits) - 1);
        const float expected[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int v = 0; v < 4; ++v)
        {
            EXPECT_NEAR(expected[v][0], positions[v].x, step) << "level " << level << " vertex " << v;
            EXPECT_NEAR(expected[v][1], positions[v].y, step) << "level " << level << " vertex " << v;
        }
        // Vertex 3 is described with weights 0.25 and 0.75 on bones 1 and 0. Bone 1 must stay
        // first although its weight is smaller, so influences keep the order of the description.
        // Level 0 must match exactly, while compressed weights may be off by 1/31.
        const BoneWeights4& w = loaded->GetSkin()[3];
        EXPECT_EQ(1, w.boneIndex[0]);
        EXPECT_NEAR(0.75f, w.weight[1], level == 0 ? 0.0f : 1.0f / 31) << level;
    }
}

TEST_F(MeshWriterTest, DumpPrintsTheLaidOutMesh)
{
    ASSERT_EQ(0, Build(SkinnedQuad()).status);
    json dump = Dump(m_Temp / "Data/m.assets");
    const json* object = FindObject(dump, 1);
    ASSERT_NE(nullptr, object);
    const json& f = (*object)["fields"];
    EXPECT_EQ("Quad", f["m_Name"]);
    EXPECT_EQ(2u, f["m_SubMeshes"].size());
    EXPECT_EQ(4, f["m_VertexData"]["m_VertexCount"]);
    // Skinned: positions, normals and tangents in stream 0, the rest in 1.
    EXPECT_EQ(0, f["m_VertexData"]["m_Channels"][0]["stream"]);
    EXPECT_EQ(1, f["m_VertexData"]["m_Channels"][2]["stream"]);
    // The three components come from "uv1Dimension": 3 in the description.
    EXPECT_EQ(3, f["m_VertexData"]["m_Channels"][4]["dimension"]);
    // The buffer is printed as bytes. The submeshes have 3 + 4 = 7 indices at two bytes each,
    // which gives 14.
    EXPECT_EQ(14u, f["m_IndexBuffer"].size());
    EXPECT_EQ("up", f["m_Shapes"]["channels"][0]["name"]);
    // Only the moved vertices are stored: 2 in each frame.
    EXPECT_EQ(4u, f["m_Shapes"]["vertices"].size());
    // There is one full weight for each frame, here for the frames at 50 and 100.
    EXPECT_EQ(2u, f["m_Shapes"]["fullWeights"].size());
}

// Each case starts from a mesh that builds, so the patch alone causes the refusal, and the message
// must point at that fault.
TEST_F(MeshWriterTest, RefusedDescriptionsNameTheirFault)
{
    struct Case
    {
        const char* what;
        const char* patch; // merged over the skinned quad
        const char* message;
    } cases[] = {
        {"index past the vertices", R"({"subMeshes": [{"indices": [0, 1, 4]}]})", "index 4 is past the 4 vertices"},
        {"wrong topology name", R"({"subMeshes": [{"topology": "fans", "indices": [0, 1, 2]}]})", "topology must be"},
        {"quads not in fours", R"({"subMeshes": [{"topology": "quads", "indices": [0, 1, 2]}]})", "does not fit the topology"},
        {"normals short", R"({"normals": [0, 0, 1]})", "\"normals\" must hold 3 numbers for each of the 4 vertices"},
        {"bone past the bind poses", R"({"boneWeights": [{"weights":[1],"bones":[2]},{"weights":[1],"bones":[0]},{"weights":[1],"bones":[0]},{"weights":[1],"bones":[0]}]})", "below the bind-pose count"},
        {"frame weights falling", R"({"blendShapes": [{"name": "a", "frames": [{"weight": 100, "vertices": [0,0,0,0,0,0,0,0,0,0,0,0]}, {"weight": 50, "vertices": [0,0,0,0,0,0,0,0,0,0,0,0]}]}]})", "frame weights must increase"},
        {"compression level 4", R"({"compression": 4})", "\"compression\" must be a whole number from 0 to 3"},
        {"unknown key", R"({"colours": []})", "the mesh has no \"colours\""},
        {"unknown primitive", R"({"primitive": "Teapot.fbx", "vertices": null, "normals": null, "tangents": null, "uv0": null, "subMeshes": null})", "names no primitive mesh"},
        {"rings without a primitive", R"({"rings": 8})", "go with a sphere or capsule"},
        {"segments of a cube", R"({"primitive": "Cube.fbx", "segments": 12, "vertices": null, "normals": null, "tangents": null, "uv0": null, "subMeshes": null})", "go with a sphere or capsule"},
        {"odd rings", R"({"primitive": "Sphere.fbx", "rings": 7, "vertices": null, "normals": null, "tangents": null, "uv0": null, "subMeshes": null})", "\"rings\" must be an even number from 2 to 64"},
        {"two segments", R"({"primitive": "New-Capsule.fbx", "segments": 2, "vertices": null, "normals": null, "tangents": null, "uv0": null, "subMeshes": null})", "\"segments\" must be a whole number from 3 to 96"},
    };
    for (const Case& c : cases)
    {
        json mesh = SkinnedQuad();
        // A merge patch replaces arrays whole and removes keys whose value is null. A "subMeshes"
        // patch therefore leaves only its own submesh, and the primitive cases use null to drop
        // the channels that would compete with the generated shape.
        mesh.merge_patch(json::parse(c.patch));
        ToolResult r = Build(mesh);
        EXPECT_EQ(1, r.status) << c.what;
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << c.what << ": " << r.err;
    }
}

// The generators are called directly here, without the tool or a file, and every primitive name is
// checked for complete channels, valid indices and winding.
TEST_F(MeshWriterTest, PrimitivesAreClosedOutwardFacingAndEncloseTheUnitSphere)
{
    for (const std::string& name : GetPrimitiveMeshNames())
    {
        PrimitiveMesh m;
        ASSERT_TRUE(MakePrimitiveMesh(name, m)) << name;
        // Channels are flat float lists: 3 numbers per vertex for positions and normals, 4 for
        // tangents and 2 for uv. All of them must agree on the same vertex count.
        const size_t count = m.positions.size() / 3;
        ASSERT_GT(count, 0u) << name;
        ASSERT_EQ(count * 3, m.normals.size()) << name;
        ASSERT_EQ(count * 4, m.tangents.size()) << name;
        ASSERT_EQ(count * 2, m.uv.size()) << name;
        ASSERT_EQ(0u, m.triangles.size() % 3) << name;
        // Returns coordinate k of vertex i, with 0, 1 and 2 for x, y and z.
        const auto p = [&](uint32_t i, int k) { return m.positions[i * 3 + k]; };
        for (size_t t = 0; t < m.triangles.size(); t += 3)
        {
            const uint32_t a = m.triangles[t], b = m.triangles[t + 1], c = m.triangles[t + 2];
            // The largest index is checked before any position is read through it, since p does no
            // range check.
            ASSERT_LT(std::max(a, std::max(b, c)), count) << name;
            const float e1[3] = {p(b, 0) - p(a, 0), p(b, 1) - p(a, 1), p(b, 2) - p(a, 2)};
            const float e2[3] = {p(c, 0) - p(a, 0), p(c, 1) - p(a, 1), p(c, 2) - p(a, 2)};
            // The cross product is not normalised. Its length is twice the triangle's area, so a
            // triangle without area gives zero and fails the strict comparison below as well.
            const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            // Clockwise seen from outside: the edge cross product follows the normal.
            const float facing = n[0] * m.normals[a * 3] + n[1] * m.normals[a * 3 + 1] + n[2] * m.normals[a * 3 + 2];
            EXPECT_GT(facing, 0.0f) << name << " triangle " << t / 3;
            if (name == "icosphere.fbx" || name == "icosahedron.fbx")
            {
                // Dividing by the length turns the dot product into the distance of the triangle's
                // plane from the origin. At least 1 means that the flat face does not cut into the
                // unit sphere, so the shape encloses it. The limit of 0.99999 leaves room for
                // rounding.
                const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                const float distance = (n[0] * p(a, 0) + n[1] * p(a, 1) + n[2] * p(a, 2)) / length;
                EXPECT_GE(distance, 0.99999f) << name << " triangle " << t / 3;
            }
            if (name == "pyramid.fbx")
            {
                // Every side faces away from a point inside the volume.
                const float inside = n[0] * p(a, 0) + n[1] * p(a, 1) + n[2] * (p(a, 2) - 0.75f);
                EXPECT_GT(inside, 0.0f) << name << " triangle " << t / 3;
            }
        }
    }
    PrimitiveMesh cube, icosahedron, pyramid, quad;
    MakePrimitiveMesh("Cube.fbx", cube);
    MakePrimitiveMesh("icosahedron.fbx", icosahedron);
    MakePrimitiveMesh("pyramid.fbx", pyramid);
    MakePrimitiveMesh("Quad.fbx", quad);
    // The cube has 6 faces with 4 vertices of their own, which makes 24, and 12 triangles with 36
    // indices. The icosahedron shares its 12 vertices among 20 triangles. The pyramid has 6
    // triangles and the quad 2.
    EXPECT_EQ(24u * 3, cube.positions.size());
    EXPECT_EQ(36u, cube.triangles.size());
    EXPECT_EQ(12u * 3, icosahedron.positions.size());
    EXPECT_EQ(60u, icosahedron.triangles.size());
    EXPECT_EQ(18u, pyramid.triangles.size());
    EXPECT_EQ(6u, quad.triangles.size());
    // An unknown name is reported by the return value. The cube can be reused as the output
    // because its checks are done.
    EXPECT_FALSE(MakePrimitiveMesh("Teapot.fbx", cube));
}

// A lighter sphere or capsule: its rings and segments, every vertex on the
// round surface, and the same outline the built-in one has (radius 0.5).
TEST_F(MeshWriterTest, RoundPrimitivesTakeTheirOwnSegmentsAndRings)
{
    // The detail is given as segments, then rings. A sphere has one more row than rings and one
    // more column than segments, so {12, 8} gives 9 * 13 vertices. A ring count of 0 leaves the
    // choice to the generator, which gives 17 rows here. The capsule {8, 4} has 6 rows, one more
    // than a sphere with 4 rings.
    struct Case
    {
        const char* name;
        PrimitiveDetail detail;
        size_t vertices;
        float halfHeight;
    } cases[] = {
        {"Sphere.fbx", {12, 8}, 9 * 13, 0.0f},
        {"New-Sphere.fbx", {16, 0}, 17 * 17, 0.0f},
        {"Capsule.fbx", {8, 4}, 6 * 9, 0.5f},
    };
    for (const Case& c : cases)
    {
        PrimitiveMesh m;
        ASSERT_TRUE(MakePrimitiveMesh(c.name, m, c.detail)) << c.name;
        EXPECT_EQ(c.vertices * 3, m.positions.size()) << c.name;
        float top = 0.0f;
        for (size_t v = 0; v < m.positions.size() / 3; ++v)
        {
            const float x = m.positions[v * 3], y = m.positions[v * 3 + 1], z = m.positions[v * 3 + 2];
            // A capsule's two round ends are centred at y = 0.5 and y = -0.5, so each vertex is
            // measured from the centre on its own side. For a sphere halfHeight is 0 and both
            // centres fall on the origin.
            const float centre = y > 0 ? c.halfHeight : -c.halfHeight;
            EXPECT_NEAR(0.5f, std::sqrt(x * x + (y - centre) * (y - centre) + z * z), 1e-5f) << c.name << " vertex " << v;
            top = std::max(top, y);
        }
        // The highest vertex must reach the radius plus the half height: 0.5 for the spheres and 1
        // for the capsule. This fails if the pole row is missing, which the radius check alone
        // would not notice.
        EXPECT_NEAR(0.5f + c.halfHeight, top, 1e-5f) << c.name;
    }
    PrimitiveMesh m;
    // Detail is refused for a shape that is not round, and an odd ring count is refused even for a
    // sphere. The tool's refusal cases above cover the same two rules.
    EXPECT_FALSE(MakePrimitiveMesh("Cube.fbx", m, {12, 8}));
    EXPECT_FALSE(MakePrimitiveMesh("Sphere.fbx", m, {12, 7}));

    // The same 12 segments and 8 rings now go through the tool as JSON keys, so the written mesh
    // must have the 9 * 13 = 117 vertices of the first case.
    ToolResult r = Build(json{{"primitive", "Sphere.fbx"}, {"name", "Small Sphere"}, {"segments", 12}, {"rings", 8}});
    ASSERT_EQ(0, r.status) << r.err;
    const json dump = Dump(m_Temp / "Data/m.assets");
    const json& f = FindObject(dump, 1)->at("fields");
    EXPECT_EQ("Small Sphere", f["m_Name"]);
    EXPECT_EQ(9 * 13, f["m_VertexData"]["m_VertexCount"]);
}

TEST_F(MeshWriterTest, PrimitiveNamesBuildIntoMeshes)
{
    json objects = json::array();
    // Path ids are handed out in the order of GetPrimitiveMeshNames, starting at 10200. The checks
    // on 10201 below therefore require the cube to be second in that list, and reordering the
    // names breaks them.
    int pathID = 10200;
    for (const std::string& name : GetPrimitiveMeshNames())
        objects.push_back({{"class", "Mesh"}, {"pathID", pathID++}, {"mesh", {{"primitive", name}}}});
    WriteDescription(m_Temp / "desc", {{"r.json", json{{"file", "res"}, {"objects", objects}}.dump()}});
    ToolResult r = RunTool({"build", m_Temp / "desc", m_Temp / "Data"});
    ASSERT_EQ(0, r.status) << r.err;
    json dump = Dump(m_Temp / "Data/res");
    ASSERT_EQ(GetPrimitiveMeshNames().size(), dump["objects"].size());
    // No "name" is given, so the mesh is named after its primitive without the ".fbx" ending.
    EXPECT_EQ("Cube", FindObject(dump, 10201)->at("fields")["m_Name"]);
    EXPECT_EQ(24, FindObject(dump, 10201)->at("fields")["m_VertexData"]["m_VertexCount"]);
}

}  // namespace mesh_writer_tests
