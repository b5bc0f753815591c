// Emission from meshes: area-weighted triangles, evenly spread vertices,
// edges in thirds, lines, rejected topologies, colours, normal offsets, the
// zero-area warning, the mesh's own changes, and the meshes of renderers.

#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/MeshRenderer/Skinning.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "tests/ParticleSystem/ParticleTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
struct SubMeshSpec
{
    std::vector<uint32_t> indices;
    int topology;
};

class ShapeMeshTest : public ParticleTest
{
public:
    static Mesh* Build(const std::vector<Vector3f>& positions, const std::vector<SubMeshSpec>& subMeshes, const std::vector<Vector3f>* normals = nullptr,
                       const std::vector<ColorRGBA32>* colors = nullptr);

protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        m_System = &MakeSystem();
        m_System->GetSettings().moveWithTransform = kSimulationSpaceWorld;
        ParticleModuleSet& m = m_System->GetModules();
        m.initial.startSpeed.Reset(kCurveFixedValue, 1.0f);
        m.initial.startLifetime.Reset(kCurveFixedValue, 10.0f);
        m.initial.maxNumParticles = 4000;
        m.emission.enabled = false;
        m.shape.enabled = true;
        m.shape.type = kShapeMesh;
    }
    ShapeModule& Shape() { return m_System->GetModules().shape; }
    // n new particles emitted from the mesh.
    const ParticleArrays& Emit(Mesh* mesh, int placement, int n)
    {
        Shape().m_Mesh = PPtr<Mesh>(mesh);
        Shape().placementMode = placement;
        m_System->ClearParticles();
        m_System->Emit(n);
        return m_System->GetParticles();
    }
    static Vector3f Position(const ParticleArrays& ps, size_t i) { return Vector3f(ps.position[0][i], ps.position[1][i], ps.position[2][i]); }
    template<class F>
    static double Share(const ParticleArrays& ps, F&& f)
    {
        size_t k = 0;
        for (size_t i = 0; i < ps.GetParticleCount(); ++i)
            k += f(Position(ps, i)) ? 1 : 0;
        return double(k) / double(ps.GetParticleCount());
    }

    ParticleSystem* m_System = nullptr;
};

Mesh* ShapeMeshTest::Build(const std::vector<Vector3f>& positions, const std::vector<SubMeshSpec>& subMeshes, const std::vector<Vector3f>* normals,
                           const std::vector<ColorRGBA32>* colors)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const uint32_t n = uint32_t(positions.size());
    mesh->SetVertices(positions.data(), n);
    if (normals != nullptr)
        mesh->SetNormals(normals->data(), n);
    if (colors != nullptr)
        mesh->SetColors32(colors->data(), n);
    mesh->SetSubMeshCount(int(subMeshes.size()), false);
    for (size_t s = 0; s < subMeshes.size(); ++s)
        mesh->SetIndices(subMeshes[s].indices.data(), uint32_t(subMeshes[s].indices.size()), int(s), subMeshes[s].topology, 0, 0);
    mesh->AwakeAfterLoad(kDefaultAwakeFromLoad);
    return mesh;
}

// Two triangles, areas 3 (at x 0..3) and 1 (at x 10..11).
Mesh* TwoTriangles()
{
    return ShapeMeshTest::Build({Vector3f(0, 0, 0), Vector3f(3, 0, 0), Vector3f(0, 2, 0), Vector3f(10, 0, 0), Vector3f(11, 0, 0), Vector3f(10, 2, 0)},
                                {{{0, 1, 2, 3, 4, 5}, kMeshTopologyTriangles}});
}
} // namespace

TEST_F(ShapeMeshTest, TrianglesAreWeightedByAreaAndVerticesAreEven)
{
    Mesh* mesh = TwoTriangles();
    const ParticleArrays& onTriangles = Emit(mesh, kPlacementTriangle, 2000);
    ASSERT_EQ(2000u, onTriangles.GetParticleCount());
    EXPECT_NEAR(0.75, Share(onTriangles, [](const Vector3f& p) { return p.x < 5.0f; }), 0.03);
    // Every point lies inside its triangle.
    EXPECT_EQ(1.0, Share(onTriangles, [](const Vector3f& p) {
                  const float x = p.x < 5.0f ? p.x / 3.0f : p.x - 10.0f;
                  return x >= -1e-5f && p.y >= -1e-5f && x + p.y / 2.0f <= 1.0f + 1e-5f;
              }));
    EXPECT_FLOAT_EQ(4.0f, Shape().totalArea);
    EXPECT_EQ(2u, Shape().areaBuckets.size());
    const ParticleArrays& onVertices = Emit(mesh, kPlacementVertex, 2000);
    EXPECT_NEAR(0.5, Share(onVertices, [](const Vector3f& p) { return p.x < 5.0f; }), 0.04);
    EXPECT_EQ(1.0, Share(onVertices, [](const Vector3f& p) { return (p.x == 0 || p.x == 3 || p.x == 10 || p.x == 11) && (p.y == 0 || p.y == 2); }));
}

TEST_F(ShapeMeshTest, EdgesTakeAThirdEachAndLinesHaveTwoCorners)
{
    Mesh* right = Build({Vector3f(0, 0, 0), Vector3f(3, 0, 0), Vector3f(0, 4, 0)}, {{{0, 1, 2}, kMeshTopologyTriangles}});
    const ParticleArrays& ps = Emit(right, kPlacementEdge, 3000);
    EXPECT_NEAR(1.0 / 3, Share(ps, [](const Vector3f& p) { return std::fabs(p.y) < 1e-5f && p.x > 1e-5f; }), 0.03);
    EXPECT_NEAR(1.0 / 3, Share(ps, [](const Vector3f& p) { return std::fabs(p.x) < 1e-5f && p.y > 1e-5f; }), 0.03);
    EXPECT_NEAR(1.0 / 3, Share(ps, [](const Vector3f& p) { return std::fabs(4 * p.x + 3 * p.y - 12) < 1e-3f && p.x > 1e-5f && p.y > 1e-5f; }), 0.03);

    // Lines: lengths for areas, the two ends for vertices, a third of the
    // edge draws resting on the second vertex.
    Mesh* lines = Build({Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 5, 0), Vector3f(0, 7, 0)}, {{{0, 1, 2, 3}, kMeshTopologyLines}});
    const ParticleArrays& ends = Emit(lines, kPlacementVertex, 1000);
    EXPECT_EQ(2, Shape().cornersPerPrimitive);
    EXPECT_FLOAT_EQ(4.0f, Shape().totalArea);
    EXPECT_EQ(1.0, Share(ends, [](const Vector3f& p) { return p == Vector3f(0, 0, 0) || p == Vector3f(2, 0, 0) || p == Vector3f(0, 5, 0) || p == Vector3f(0, 7, 0); }));
    const ParticleArrays& along = Emit(lines, kPlacementEdge, 3000);
    EXPECT_NEAR(1.0 / 3, Share(along, [](const Vector3f& p) { return p == Vector3f(2, 0, 0) || p == Vector3f(0, 7, 0); }), 0.03);
}

TEST_F(ShapeMeshTest, UnsupportedSubMeshesRejectTheMeshUnlessAnotherIsPicked)
{
    const std::vector<Vector3f> positions = {Vector3f(1, 1, 0), Vector3f(2, 1, 0), Vector3f(2, 2, 0), Vector3f(1, 2, 0), Vector3f(5, 5, 0),
                                             Vector3f(6, 5, 0), Vector3f(5, 6, 0)};
    Mesh* mixed = Build(positions, {{{0, 1, 2, 3}, kMeshTopologyQuads}, {{4, 5, 6}, kMeshTopologyTriangles}});
    const ParticleArrays& none = Emit(mixed, kPlacementTriangle, 8);
    EXPECT_TRUE(Shape().meshPrimitives.empty());
    EXPECT_EQ(1.0, Share(none, [](const Vector3f& p) { return p == Vector3f(0, 0, 0); })); // where the main module put them
    Shape().m_UseMeshMaterialIndex = true;
    Shape().m_MeshMaterialIndex = 1;
    const ParticleArrays& picked = Emit(mixed, kPlacementTriangle, 8);
    EXPECT_EQ(1.0, Share(picked, [](const Vector3f& p) { return p.x >= 5.0f && p.y >= 5.0f; }));
    // An index past the sub-meshes is brought back to the last one.
    Shape().m_MeshMaterialIndex = 9;
    Emit(mixed, kPlacementTriangle, 4);
    EXPECT_EQ(1, Shape().m_MeshMaterialIndex);
}

TEST_F(ShapeMeshTest, ColoursNormalsAndTheirOffset)
{
    const std::vector<Vector3f> normals(4, Vector3f(0, 0, 2)); // not of unit length
    const std::vector<ColorRGBA32> colors(4, ColorRGBA32(255, 0, 128, 255));
    Mesh* quad = Build({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)}, {{{0, 1, 2, 0, 2, 3}, kMeshTopologyTriangles}},
                       &normals, &colors);
    Shape().m_MeshNormalOffset = 0.1f;
    const ParticleArrays& ps = Emit(quad, kPlacementTriangle, 16);
    for (size_t i = 0; i < ps.GetParticleCount(); ++i)
    {
        EXPECT_NEAR(0.2f, ps.position[2][i], 1e-5f); // offset by the normal as stored
        EXPECT_NEAR(1.0f, ps.velocity[2][i], 1e-5f);
        // The corners' colours by their weights (each weight truncated to
        // a byte): within a few steps of the vertices' colour.
        const ColorRGBA32 c = ColorRGBA32::FromUInt32(ps.color[i]);
        EXPECT_GE(c.r, 252);
        EXPECT_EQ(0, c.g);
        EXPECT_NEAR(128, c.b, 3);
    }
    const ParticleArrays& exact = Emit(quad, kPlacementVertex, 8);
    EXPECT_EQ(ColorRGBA32(255, 0, 128, 255).GetUInt32(), exact.color[0]);
    Shape().m_UseMeshColors = false;
    const ParticleArrays& plain = Emit(quad, kPlacementVertex, 8);
    EXPECT_EQ(0xFFFFFFFFu, plain.color[0]);

    // Without normals: the shape's +z and no offset.
    Mesh* bare = Build({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0)}, {{{0, 1, 2}, kMeshTopologyTriangles}});
    const ParticleArrays& flat = Emit(bare, kPlacementTriangle, 8);
    EXPECT_EQ(0.0f, flat.position[2][0]);
    EXPECT_NEAR(1.0f, flat.velocity[2][0], 1e-5f);
}

TEST_F(ShapeMeshTest, ZeroAreaWarnsAndTheMeshsChangesReachTheTables)
{
    Mesh* dot = Build({Vector3f(1, 1, 1), Vector3f(1, 1, 1), Vector3f(1, 1, 1)}, {{{0, 1, 2}, kMeshTopologyTriangles}});
    const char* kWarning = "Particle System is trying to spawn on a mesh with zero surface area";
    LogCapture::Clear();
    const ParticleArrays& ps = Emit(dot, kPlacementTriangle, 4);
    Emit(dot, kPlacementTriangle, 4);
    EXPECT_EQ(2, LogCapture::Count(kWarning));
    EXPECT_EQ(Vector3f(1, 1, 1), Position(ps, 0)); // still emitted, from primitive 0

    // New vertices: the tables follow before the next emission.
    const std::vector<Vector3f> moved = {Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(0, 4, 0)};
    dot->SetVertices(moved.data(), 3);
    Emit(dot, kPlacementTriangle, 4);
    EXPECT_FLOAT_EQ(8.0f, Shape().totalArea);

    // The mesh destroyed: nothing to emit from, and the warning again.
    DestroyObject(dot);
    LogCapture::Clear();
    const ParticleArrays& gone = Emit(nullptr, kPlacementTriangle, 4);
    EXPECT_EQ(nullptr, Shape().emissionMesh);
    EXPECT_EQ(1, LogCapture::Count(kWarning));
    EXPECT_EQ(Vector3f(0, 0, 0), Position(gone, 0));
}

TEST_F(ShapeMeshTest, RenderersGiveTheirMeshMaterialTintAndPose)
{
    // A mesh renderer whose material has "_TintColor" and no "_Color".
    Mesh* triangle = Build({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {{{0, 1, 2}, kMeshTopologyTriangles}});
    GameObject* toy = CreateGameObjectWithComponents("Toy", {"Transform", "MeshRenderer"});
    MeshRenderer& renderer = *toy->QueryComponent<MeshRenderer>();
    renderer.SetSharedMesh(triangle->GetInstanceID());
    Material* tint = static_cast<Material*>(Object::Produce(TypeOf<Material>(), TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
    tint->AwakeAfterLoad(kDefaultAwakeFromLoad);
    tint->SetColor(PropertyNameToID("_TintColor"), ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    renderer.SetMaterialCount(1);
    renderer.SetMaterialAt(tint->GetInstanceID(), 0);
    Shape().type = kShapeMeshRenderer;
    Shape().m_MeshRenderer = PPtr<MeshRenderer>(&renderer);
    const ParticleArrays& tinted = Emit(nullptr, kPlacementTriangle, 8);
    EXPECT_EQ(triangle, Shape().emissionMesh);
    EXPECT_EQ(ColorRGBA32(128, 128, 128, 255).GetUInt32(), tinted.color[0]);

    // A skinned renderer: vertices follow their bone; a bone index past the
    // bind poses rejects the mesh with an error.
    GameObject* bone = CreateGameObjectWithComponents("Bone", {"Transform"});
    bone->QueryComponent<Transform>()->SetPosition(Vector3f(5, 0, 0));
    Mesh* skinned = Build({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {{{0, 1, 2}, kMeshTopologyTriangles}});
    const Matrix4x4f identity(Matrix4x4f::kIdentity);
    skinned->SetBindposes(&identity, 1);
    BoneWeights4 weights[3];
    for (BoneWeights4& w : weights)
        w.weight[0] = 1.0f;
    skinned->SetBoneWeights(weights, 3);
    GameObject* skin = CreateGameObjectWithComponents("Skin", {"Transform", "SkinnedMeshRenderer"});
    SkinnedMeshRenderer& skinRenderer = *skin->QueryComponent<SkinnedMeshRenderer>();
    skinRenderer.SetMesh(skinned);
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    bones.push_back(PPtr<Transform>(bone->QueryComponent<Transform>()));
    skinRenderer.SetBones(bones);
    // Its mesh has neither normals nor colours: the particles leave along
    // the shape's +z and take the material's "_Color" while mesh colours
    // are on.
    Material* green = static_cast<Material*>(Object::Produce(TypeOf<Material>(), TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
    green->AwakeAfterLoad(kDefaultAwakeFromLoad);
    green->SetColor(PropertyNameToID("_Color"), ColorRGBAf(0.3f, 0.9f, 0.4f, 1.0f));
    skinRenderer.SetMaterialCount(1);
    skinRenderer.SetMaterialAt(green->GetInstanceID(), 0);
    Shape().type = kShapeSkinnedMeshRenderer;
    Shape().m_SkinnedMeshRenderer = PPtr<SkinnedMeshRenderer>(&skinRenderer);
    const ParticleArrays& posed = Emit(nullptr, kPlacementVertex, 16);
    ASSERT_EQ(16u, posed.GetParticleCount());
    EXPECT_EQ(1.0, Share(posed, [](const Vector3f& p) { return p == Vector3f(5, 0, 0) || p == Vector3f(6, 0, 0) || p == Vector3f(5, 1, 0); }));
    for (size_t i = 0; i < posed.GetParticleCount(); ++i)
    {
        EXPECT_NEAR(1.0f, posed.velocity[2][i], 1e-5f);
        EXPECT_EQ(ColorRGBA32(77, 230, 102, 255).GetUInt32(), posed.color[i]);
    }
    Shape().m_UseMeshColors = false;
    EXPECT_EQ(0xFFFFFFFFu, Emit(nullptr, kPlacementTriangle, 4).color[0]);

    LogCapture::Clear();
    weights[1].boneIndex[0] = 3;
    skinned->SetBoneWeights(weights, 3);
    // Refused once: the updates that find it still refused say nothing.
    for (int update = 0; update < 3; ++update)
        Emit(nullptr, kPlacementVertex, 4);
    EXPECT_TRUE(Shape().meshPrimitives.empty());
    EXPECT_EQ(1, LogCapture::Count("bone weights beyond its vertices or bones"));
}

// The module hears of its mesh's changes while it is one of the mesh's
// users, and no longer once it has left the list.
TEST_F(ShapeMeshTest, OnlyAUserOfTheMeshHearsOfItsChanges)
{
    Mesh* mesh = TwoTriangles();
    Emit(mesh, kPlacementTriangle, 4);
    EXPECT_FLOAT_EQ(4.0f, Shape().totalArea);
    // The same triangles twice as large: four times the area.
    const std::vector<Vector3f> larger = {Vector3f(0, 0, 0), Vector3f(6, 0, 0), Vector3f(0, 4, 0), Vector3f(20, 0, 0), Vector3f(22, 0, 0), Vector3f(20, 4, 0)};
    mesh->SetVertices(larger.data(), 6);
    EXPECT_FLOAT_EQ(16.0f, Shape().totalArea);
    Shape().RemoveMeshUser();
    const std::vector<Vector3f> back = {Vector3f(0, 0, 0), Vector3f(3, 0, 0), Vector3f(0, 2, 0), Vector3f(10, 0, 0), Vector3f(11, 0, 0), Vector3f(10, 2, 0)};
    mesh->SetVertices(back.data(), 6);
    EXPECT_FLOAT_EQ(16.0f, Shape().totalArea);
}

// A skinned renderer whose mesh is refused holds no mesh data, so a second
// preparation before the release (a parent preparing its sub-emitter, then
// the child its own update) prepares the pose again: the first pose is let
// go, not lost.
TEST_F(ShapeMeshTest, APoseReplacedBeforeTheReleaseIsLetGo)
{
    Mesh* quads = Build({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)}, {{{0, 1, 2, 3}, kMeshTopologyQuads}});
    GameObject* skin = CreateGameObjectWithComponents("Skin", {"Transform", "SkinnedMeshRenderer"});
    SkinnedMeshRenderer& renderer = *skin->QueryComponent<SkinnedMeshRenderer>();
    renderer.SetMesh(quads);
    Shape().type = kShapeSkinnedMeshRenderer;
    Shape().m_SkinnedMeshRenderer = PPtr<SkinnedMeshRenderer>(&renderer);
    const Matrix4x4f identity(Matrix4x4f::kIdentity);
    Shape().PrepareMesh(*m_System, identity);
    ASSERT_EQ(nullptr, Shape().meshData);
    SkinningRecord* first = Shape().skinningInfo;
    ASSERT_NE(nullptr, first);
    first->refCount.fetch_add(1); // the test's own hold, to watch the module's
    Shape().PrepareMesh(*m_System, identity);
    EXPECT_NE(nullptr, Shape().skinningInfo);
    EXPECT_EQ(1, first->refCount.load());
    Shape().ReleaseMesh();
    EXPECT_EQ(nullptr, Shape().skinningInfo);
    SkinningRecord::Release(first);
}

// A script's emission with parameters and no position of its own is placed
// by the shape: on a mesh shape it lands on the mesh, and the mesh data is
// let go afterwards.
TEST_F(ShapeMeshTest, EmissionWithParametersLandsOnTheMesh)
{
    Mesh* mesh = TwoTriangles();
    Shape().m_Mesh = PPtr<Mesh>(mesh);
    Shape().placementMode = kPlacementVertex;
    m_System->ClearParticles();
    EmitParams params = Params(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 5.0f);
    params.positionSet = false;
    params.velocitySet = false;
    m_System->EmitWithParams(params, 40);
    const ParticleArrays& ps = m_System->GetParticles();
    ASSERT_EQ(40u, ps.GetParticleCount());
    EXPECT_EQ(1.0, Share(ps, [](const Vector3f& p) { return (p.x == 0 || p.x == 3 || p.x == 10 || p.x == 11) && (p.y == 0 || p.y == 2); }));
    EXPECT_LT(0.0, Share(ps, [](const Vector3f& p) { return p != Vector3f(0, 0, 0); }));
    EXPECT_EQ(nullptr, Shape().meshData);
}

// The primitive table's order: largest area first, every record kept, over
// the sizes of the insertion, median-of-three, ninther and heap paths and
// inputs with long runs of equal areas.
TEST(ShapeMeshTable, SortMeshPrimitivesOrdersLargestFirstAndKeepsEveryRecord)
{
    struct Case
    {
        const char* name;
        size_t count;
        float (*area)(size_t i, size_t n);
        int64_t budget; // -1 the record count; 0 heap sort at once
    };
    const Case cases[] = {
        {"one", 1, [](size_t, size_t) { return 1.0f; }, -1},
        {"few, shuffled", 31, [](size_t i, size_t) { return float((i * 17) % 31); }, -1},
        {"median of three", 64, [](size_t i, size_t) { return float((i * 37) % 64); }, -1},
        {"ninther, ascending", 1000, [](size_t i, size_t) { return float(i); }, -1},
        {"descending", 1000, [](size_t i, size_t n) { return float(n - i); }, -1},
        {"three areas", 2000, [](size_t i, size_t) { return float(i % 3); }, -1},
        {"all equal", 500, [](size_t, size_t) { return 2.5f; }, -1},
        {"organ pipe", 777, [](size_t i, size_t n) { return float(i < n / 2 ? i : n - i); }, -1},
        {"heap sort", 300, [](size_t i, size_t) { return float((i * 7919) % 101); }, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<MeshPrimitive> table(c.count);
        for (size_t i = 0; i < c.count; ++i)
            table[i] = MeshPrimitive{c.area(i, c.count), {uint32_t(i), uint32_t(i + 1), uint32_t(i + 2)}, uint32_t(i % 5)};
        std::vector<MeshPrimitive> expected = table;
        SortMeshPrimitives(table.data(), table.size(), c.budget);
        for (size_t i = 1; i < table.size(); ++i)
            ASSERT_GE(table[i - 1].area, table[i].area) << c.name << " at " << i;
        // The same records: each original index exactly once, with its area.
        std::vector<int> seen(c.count, 0);
        for (const MeshPrimitive& p : table)
        {
            ASSERT_LT(p.index[0], c.count) << c.name;
            EXPECT_EQ(expected[p.index[0]].area, p.area) << c.name;
            EXPECT_EQ(p.index[0] % 5, p.subMesh) << c.name;
            ++seen[p.index[0]];
        }
        for (size_t i = 0; i < c.count; ++i)
            EXPECT_EQ(1, seen[i]) << c.name << " record " << i;
    }
    // Not-a-number areas neither hang nor lose records.
    std::vector<MeshPrimitive> damaged(100);
    for (size_t i = 0; i < damaged.size(); ++i)
        damaged[i] = MeshPrimitive{i % 4 == 0 ? std::nanf("") : float(i), {uint32_t(i), 0, 0}, 0};
    SortMeshPrimitives(damaged.data(), damaged.size());
    std::vector<int> seen(damaged.size(), 0);
    for (const MeshPrimitive& p : damaged)
        ++seen[p.index[0]];
    for (int n : seen)
        EXPECT_EQ(1, n);
}
