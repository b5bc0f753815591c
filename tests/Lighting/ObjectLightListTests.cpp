/*
 * Checks how lights are shared out per object, how light probes are found and blended, and which
 * shader keywords and built-in values follow. The list tests take active lights from a camera cull
 * or from records made by hand, pass them as candidates to BuildObjectLightList and read the
 * result back through GetObjectLightList. The probe tests fill cells, matrices and snapshots
 * directly, so they need no scene. The keyword tests often switch on a stale keyword first, to
 * show that the setup call clears it. Values that end up in the device are read back by name and
 * need a fixture with a device.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightKeywords.h"
#include "Runtime/Camera/LightProbeLookup.h"
#include "Runtime/Camera/LightShaderSetup.h"
#include "Runtime/Camera/ObjectLightList.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Lighting/LightingTestSupport.h"

namespace
{
// Gives each test a camera, a quality settings object and one object to light: a unit cube centred
// at (0, 0, 10). Its members hold what the returned lists and references point to, so those stay
// usable for the length of the test.
class ObjectLightListTest : public LightingTest
{
protected:
    void SetUp() override
    {
        LightingTest::SetUp();
        // The base fixture has to be up before an object can be made and put in a manager slot.
        // TearDown undoes this in the opposite order.
        SetGameManager(kQualitySettings, NewTestObject<QualitySettings>());
        m_Camera = MakeCamera();
        m_Camera->SetRenderingPathSetting(1);
        // Zeroing gives every field a known start, so a test sets only what it is about. The cast
        // to void* avoids the compiler warning about clearing a class type bytewise.
        std::memset(static_cast<void*>(&m_Node), 0, sizeof(m_Node));
        m_Node.worldBounds = AABB(Vector3f(0, 0, 10), Vector3f(0.5f, 0.5f, 0.5f));
        // 0xffff means no lightmap. The zero left by the memset would be a real index and would
        // make the object count as lightmapped.
        m_Node.lightmapIndex = m_Node.realtimeLightmapIndex = 0xffff;
    }
    void TearDown() override
    {
        SetGameManager(kQualitySettings, nullptr);
        LightingTest::TearDown();
    }

    // The returned reference points into m_Results. A second call culls into the same results, so
    // addresses of lights taken before it must not be compared with those taken after.
    const ActiveLights& Cull()
    {
        m_Camera->CullForFrame(m_Results);
        CullingLightOutput& out = GetCullingLightOutput(m_Results);
        // The light output is filled by jobs, so the active lights may be read only after this
        // wait.
        out.WaitForJobs();
        return out.activeLights;
    }

    // Every active light as a candidate, brightest key first.
    ObjectLightList Build(const ActiveLights& lights, int pixelLimit)
    {
        // Keys fall by one per light: 100, 99, 98 and so on. Candidate order is therefore the
        // active light order, and the even spacing makes the expected fade easy to work out.
        dynamic_array<LightCandidate> candidates(kMemTempAlloc);
        for (int i = 0; i < lights.GetCount(); ++i)
            candidates.push_back(LightCandidate{static_cast<uint32_t>(i), 100.0f - static_cast<float>(i)});
        ObjectLightingFlags flags;
        flags.pixelLightLimit = pixelLimit;
        // The build step returns a position in m_Buffer, and the list is looked up from it
        // afterwards. The candidates are local and end with this call, while the buffer is a
        // member and stays.
        const size_t at = BuildObjectLightList(m_Buffer, candidates.data(), static_cast<int>(candidates.size()), lights,
                                               m_Node, true, flags, 0.0f);
        return GetObjectLightList(m_Buffer, at);
    }

    Camera* m_Camera = nullptr;
    CullingResults m_Results;
    RenderNode m_Node;
    dynamic_array<uint8_t> m_Buffer{kMemTempAlloc};
};
}

TEST_F(ObjectLightListTest, MainLightThenPixelLightsThenVertexLights)
{
    MakeLight(kLightDirectional);
    // The point lights stand at x = -1, 0 and 1, one unit in front of the object's centre, so a
    // range of 5 reaches it from each of them.
    for (int i = 0; i < 3; ++i)
        MakeLight(kLightPoint, Vector3f(static_cast<float>(i) - 1.0f, 0, 9))->SetRange(5);
    const ActiveLights& lights = Cull();
    ASSERT_EQ(4, lights.GetCount());
    ObjectLightList list = Build(lights, 1);
    // Comparing addresses works because the list points at the active lights themselves. It also
    // expects the directional light to come first among them.
    EXPECT_EQ(&lights.lights[0], list.header->mainLight);
    EXPECT_EQ(1, list.header->pixelLightCount);
    EXPECT_EQ(&lights.lights[1], list.GetPixelLight(0));
    // The last pixel light fades out into the vertex lights, in front of
    // the two others, by where its key lies between its neighbours'.
    EXPECT_EQ(3, list.header->vertexLightCount);
    EXPECT_EQ(&lights.lights[1], list.GetVertexLight(0));
    // The keys are 100 for the main light, 99 for the pixel light and 98 for the next one: (99 -
    // 98) / (100 - 98) = 0.5. The fading light is in both lists, which is why three vertex lights
    // are counted along with one pixel light.
    EXPECT_NEAR(0.5f, list.header->pixelFade, 1e-3f);
}

TEST_F(ObjectLightListTest, LightsBeyondFourVertexLightsGoIntoTheSH)
{
    // All six lights are within 1.5 units of the object's centre, well inside their range of 5.
    // With a pixel limit of 0, four become vertex lights and the last two are left for the SH.
    for (int i = 0; i < 6; ++i)
        MakeLight(kLightPoint, Vector3f(static_cast<float>(i) * 0.2f, 1, 10))->SetRange(5);
    const ActiveLights& lights = Cull();
    ASSERT_EQ(6, lights.GetCount());
    ObjectLightList list = Build(lights, 0);
    EXPECT_EQ(nullptr, list.header->mainLight);
    EXPECT_EQ(0, list.header->pixelLightCount);
    EXPECT_EQ(4, list.header->vertexLightCount);
    float sum = 0.0f;
    // Adds up the constant term of the three colour channels. The absolute values keep channels of
    // opposite sign from cancelling, so a sum above zero shows that some light arrived.
    for (int c = 0; c < 3; ++c)
        sum += std::fabs(list.header->sh.GetCoefficient(c, 0));
    EXPECT_GT(sum, 0.0f);
}

TEST_F(ObjectLightListTest, ProbeModesByLightmapsProbesAndLODLevel)
{
    // Only the counts are filled in here. They are enough for choosing a mode, since no probe is
    // sampled in this test.
    LightProbeSetData probes;
    probes.tetrahedralization.positionCount = 4;
    probes.tetrahedralization.cellCount = 1;
    LightingSnapshot withProbes, without;
    withProbes.probes = &probes;
    const uint16_t none = 0xffff;
    struct Case
    {
        const char* name;
        const LightingSnapshot* snapshot;
        uint16_t baked, realtime;
        // One bit per LOD level: 1 is the first level, 2 the one after it, called level 1 in the
        // case names.
        uint8_t lodMask;
        bool realtimeGI;
        // Mode 6 takes baked and realtime probe SH and mode 4 the realtime part alone, as the
        // GetProbeSH checks further down show. Here 0 comes out for objects lit by their
        // lightmaps, and 1 when there is neither a lightmap nor a probe.
        int expected;
    } const cases[] = {
        {"probe lit", &withProbes, none, none, 1, true, 6},
        {"no probes", &without, none, none, 1, true, 1},
        {"baked lightmap", &withProbes, 0, none, 1, true, 0},
        {"realtime lightmap", &withProbes, 0, 0, 2, true, 0},
        // A level after the first takes the realtime GI probes.
        {"baked lightmap, level 1", &withProbes, 0, none, 2, true, 4},
        {"level 1", &withProbes, none, none, 2, true, 6},
        {"baked lightmap, level 1, no realtime GI", &withProbes, 0, none, 2, false, 0},
        {"baked lightmap, level 1, no probes", &without, 0, none, 2, true, 0},
    };
    for (const Case& c : cases)
    {
        // Every field the cases vary is written on each turn, so no case inherits a lightmap index
        // or LOD mask from the one before it.
        m_Node.rendererFlags = 1u << kRendererLightProbeUsageShift;
        m_Node.lightmapIndex = c.baked;
        m_Node.realtimeLightmapIndex = c.realtime;
        m_Node.lodMask = c.lodMask;
        EXPECT_EQ(c.expected, GetObjectProbeMode(*c.snapshot, m_Node, c.realtimeGI)) << c.name;
    }
}

// The weights belong to the corners a, b and c in that order and sum to 1. In the first case p =
// (0.25, 0.25) gives b and c 0.25 each and leaves a with 1 - 0.5 = 0.5. A triangle without area
// has nothing to divide by, so a fixed answer of (1, 0, 0) is expected.
TEST(LightProbeLookup, TriangleWeightsAndDegenerateTriangles)
{
    struct Case
    {
        Vector3f a, b, c, p, expected;
    } const cases[] = {
        {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0.25f, 0.25f, 0), Vector3f(0.5f, 0.25f, 0.25f)},
        {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        // Largest projection onto x-z: the y offset is ignored.
        {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 0, 2), Vector3f(1, 5, 1), Vector3f(0, 0.5f, 0.5f)},
        // Collinear and coincident corners: the first corner takes it all.
        {Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(2, 2, 2), Vector3f(0.5f, 0, 0), Vector3f(1, 0, 0)},
        {Vector3f(3, 3, 3), Vector3f(3, 3, 3), Vector3f(3, 3, 3), Vector3f(0, 0, 0), Vector3f(1, 0, 0)},
    };
    for (const Case& c : cases)
    {
        const Vector3f w = TriangleBarycentric(c.a, c.b, c.c, c.p);
        EXPECT_NEAR(c.expected.x, w.x, 1e-5f);
        EXPECT_NEAR(c.expected.y, w.y, 1e-5f);
        EXPECT_NEAR(c.expected.z, w.z, 1e-5f);
    }
}

TEST(LightProbeLookup, TheWalkFindsTheCellAndStopsAtABrokenNeighbour)
{
    // Two tetrahedra sharing the face (1, 2, 3).
    const Vector3f positions[5] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1),
                                   Vector3f(1, 1, 1)};
    ProbeCell cells[2];
    std::memset(cells, 0, sizeof(cells));
    const int32_t a[4] = {0, 1, 2, 3}, b[4] = {4, 1, 2, 3};
    for (int k = 0; k < 4; ++k)
    {
        cells[0].indices[k] = a[k];
        cells[1].indices[k] = b[k];
        // -1 means that no cell lies across that face.
        cells[0].neighbors[k] = cells[1].neighbors[k] = -1;
    }
    // neighbors[k] is the cell across the face opposite corner k. The shared face (1, 2, 3) is
    // opposite corner 0 in both cells, so entry 0 links them in both directions.
    cells[0].neighbors[0] = 1;
    cells[1].neighbors[0] = 0;
    // Each cell's matrix maps p - p3 to the weights of its first three probes.
    for (int c = 0; c < 2; ++c)
    {
        const Vector3f p3 = positions[cells[c].indices[3]];
        Matrix3x3f m;
        for (int k = 0; k < 3; ++k)
        {
            const Vector3f e = positions[cells[c].indices[k]] - p3;
            // The columns of m are the edges from the fourth probe to the other three, so m turns
            // three weights into p - p3 and its inverse turns p - p3 into the weights. The fourth
            // weight is 1 minus the other three.
            m.Get(0, k) = e.x, m.Get(1, k) = e.y, m.Get(2, k) = e.z;
        }
        m.Invert();
        // The cell stores its matrix column by column: row j of column k is at j + 3 * k. Swapping
        // the two would transpose the matrix and send the walk to wrong cells.
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                cells[c].matrix[j + 3 * k] = m.Get(j, k);
    }
    LightProbeTetrahedralization t;
    t.positions = positions;
    t.positionCount = 5;
    t.cells = cells;
    t.cellCount = 2;

    int32_t cell = 0;
    float w[4];
    float hullT = 0.0f;
    // cell is the starting cell on the way in and the found cell on the way out. In cell 0 the
    // origin's weight is 1 - 1.2 = -0.2, so the walk crosses face 0. In cell 1 the weights are 0.1
    // for (1, 1, 1) and 0.3 for each of the others.
    FindProbeCell(t, Vector3f(0.4f, 0.4f, 0.4f), cell, w, hullT);
    EXPECT_EQ(1, cell);
    EXPECT_NEAR(1.0f, w[0] + w[1] + w[2] + w[3], 1e-4f);
    for (float x : w)
        EXPECT_GE(x, -1e-4f);

    cell = 1;
    // The walk also goes the other way: from cell 1 the weight of (1, 1, 1) is -0.35, which leads
    // back across face 0 into cell 0.
    FindProbeCell(t, Vector3f(0.1f, 0.1f, 0.1f), cell, w, hullT);
    EXPECT_EQ(0, cell);

    // A neighbour index past the cells ends the walk where it is.
    cells[0].neighbors[0] = 7;
    cell = 0;
    FindProbeCell(t, Vector3f(0.4f, 0.4f, 0.4f), cell, w, hullT);
    EXPECT_EQ(0, cell);

    // Two cells that send the walk to each other: it stops on coming back to
    // the cell it left two steps before, though a third cell allows more steps.
    ProbeCell three[3] = {cells[0], cells[1], cells[0]};
    // Every face of cell 0 leads to cell 1 and every face of cell 1 back to cell 0. The point (-5,
    // -5, -5) has negative weights in both, so the weights alone would never end the walk.
    for (int k = 0; k < 4; ++k)
        three[0].neighbors[k] = 1, three[1].neighbors[k] = 0, three[2].neighbors[k] = 0;
    t.cells = three;
    t.cellCount = 3;
    cell = 0;
    FindProbeCell(t, Vector3f(-5, -5, -5), cell, w, hullT);
    EXPECT_EQ(0, cell);
}

TEST(LightProbeLookup, HullCellsSolveTheirFaceParameter)
{
    // Face (0,0,0), (1,0,0), (0,1,0): its outside is z < 0.
    const Vector3f face[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    const Vector3f rays[3] = {Vector3f(-1, -1, -1), Vector3f(1, 0, -1), Vector3f(0, 1, -1)};
    struct Case
    {
        // Selects the equation for t: -1 stands for t³ + A t² + B t + C = 0, and -2 for A t² + B t
        // + C = 0, which becomes linear when A is 0.
        int32_t fourth;
        float A, B, C;
        float t;
    } const cases[] = {{-2, 0, 0, 0, 0},     // degenerate: the face stays
                       {-2, 0, 1, -2, 2},    // linear
                       {-2, 1, 0, -4, 2},    // quadratic, the larger root
                       {-2, 1, 0, 4, 0},     // no real root
                       {-1, -2, 1, -2, 2},   // cubic, one real root: (t - 2)(t² + 1)
                       {-1, -3, -1, 3, 1},   // three roots -1, 1, 3: the smallest non-negative
                       {-1, 6, 11, 6, -1}};  // roots -1, -2, -3: the largest
    const Vector3f p(0.25f, 0.25f, -1.0f);
    for (const Case& c : cases)
    {
        ProbeCell cell;
        std::memset(&cell, 0, sizeof(cell));
        cell.indices[3] = c.fourth;
        // The three coefficients sit behind the nine entries of the 3x3 part, which stays zero
        // here.
        cell.matrix[9] = c.A, cell.matrix[10] = c.B, cell.matrix[11] = c.C;
        float w[4], t = 0.0f;
        ComputeHullCellWeights(face, rays, p, cell, w, t);
        EXPECT_NEAR(c.t, t, 1e-4f) << c.fourth << " " << c.A << " " << c.B << " " << c.C;
        // The weights are p's in the face moved by t along the rays.
        Vector3f moved[3];
        // Uses the t that came back, not the one in the table, so the tolerance allowed for t does
        // not blur the check of the weights.
        for (int k = 0; k < 3; ++k)
            moved[k] = face[k] + rays[k] * t;
        const Vector3f expected = TriangleBarycentric(moved[0], moved[1], moved[2], p);
        EXPECT_NEAR(expected.x, w[0], 1e-5f);
        EXPECT_NEAR(expected.y, w[1], 1e-5f);
        EXPECT_NEAR(expected.z, w[2], 1e-5f);
        EXPECT_EQ(0.0f, w[3]);
    }
    // Inside the hull relative to the face: step back across face 3.
    ProbeCell cell;
    std::memset(&cell, 0, sizeof(cell));
    cell.indices[3] = -1;
    float w[4], t = 0.0f;
    ComputeHullCellWeights(face, rays, Vector3f(0.25f, 0.25f, 1.0f), cell, w, t);
    // The point is one unit on the inner side of the face, and t comes out as -1. The fourth
    // weight is the only negative one set on purpose, so the step goes across face 3 and no other.
    EXPECT_FLOAT_EQ(-1.0f, t);
    EXPECT_EQ(0.0f, w[0]);
    EXPECT_EQ(-1.0f, w[3]);
}

TEST(LightKeywords, LightmapStateAndShadowKeywords)
{
    ShaderPassContext state;
    state.keywords.Enable(kKeywordLightmapOn);
    state.keywords.Enable(kKeywordDirLightmapCombined);
    state.keywords.Enable(kKeywordDynamicLightmapOn);
    LightmapData data;
    // The data asks for directional lightmaps, yet the combined keyword must still go off: with
    // both indices at 0xffff the object has no lightmap to use it with.
    data.directional = 1;
    SetupLightmapState(data, 0xffff, 0xffff, state);
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordLightmapOn));
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordDirLightmapCombined));
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordDynamicLightmapOn));

    // Soft, stable fit, point light: cube and soft, never split spheres.
    SetShadowKeywords(state, kLightPoint, 2, 1, false, true);
    EXPECT_TRUE(state.keywords.IsEnabled(kKeywordShadowsCube));
    EXPECT_TRUE(state.keywords.IsEnabled(kKeywordShadowsSoft));
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordShadowsSplitSpheres));
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordShadowsDepth));
    // Runs on the state the point light left behind, so the call has to remove the cube and soft
    // keywords as well as set its own. Split spheres now appear because the light is directional.
    SetShadowKeywords(state, kLightDirectional, 1, 1, true, true);
    EXPECT_TRUE(state.keywords.IsEnabled(kKeywordShadowsScreen));
    EXPECT_TRUE(state.keywords.IsEnabled(kKeywordShadowsSplitSpheres));
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordShadowsSoft));
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordShadowsCube));
    ClearShadowKeywords(state);
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordShadowsScreen));
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordShadowsSplitSpheres));
}

TEST(LightKeywords, ShadowFadeValues)
{
    // x is one minus the strength: 1 - 0.75 = 0.25. With a last argument of 0, y becomes 100 / 0,
    // which is infinity, and the ramp distance * z + w is 1 everywhere.
    const Vector4f none = ComputeShadowFadeValues(100.0f, 0.75f, 50.0f, 0.0f);
    EXPECT_FLOAT_EQ(0.25f, none.x);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), none.y);
    EXPECT_EQ(0.0f, none.z);
    EXPECT_EQ(1.0f, none.w);
    // Fade from 40 to 50: z = 1 / 10, w = -4.
    const Vector4f v = ComputeShadowFadeValues(100.0f, 1.0f, 50.0f, 50.0f);
    // y is 100 / 50 = 2. The ramp distance * z + w is 0 at 40, 0.1 * 45 - 4 = 0.5 at 45 and 1 at
    // 50.
    EXPECT_FLOAT_EQ(2.0f, v.y);
    EXPECT_NEAR(0.1f, v.z, 1e-5f);
    EXPECT_NEAR(-4.0f, v.w, 1e-4f);

    ShadowCullData cull;
    cull.shadowDistance = 30.0f;
    // With sphere culling on, the fade centre and radius come from the culling sphere, while the
    // distance is still the plain shadow distance.
    cull.useSphereCulling = true;
    cull.shadowCullCenter = Vector3f(1, 2, 3);
    cull.shadowCullRadius = 12.0f;
    Vector4f center;
    float distance = 0.0f, radius = 0.0f;
    GetShadowFadeCenterAndType(cull, center, distance, radius);
    EXPECT_EQ(Vector4f(1, 2, 3, 1), center);
    EXPECT_EQ(30.0f, distance);
    EXPECT_EQ(12.0f, radius);
}

TEST_F(ObjectLightListTest, AShadowMaskLightSelectsItsChannel)
{
    Light* light = MakeLight(kLightDirectional);
    // Writes the baking output straight into the light's own data, so that the light counts as
    // baked without a bake having run.
    SharedLightData& d = const_cast<SharedLightData&>(light->GetLightData());
    d.m_BakingOutput.isBaked = true;
    d.m_BakingOutput.lightmapBakeMode.lightmapBakeType = kLightmapBakeMixed;
    d.m_BakingOutput.lightmapBakeMode.mixedLightingMode = 2;
    // The channel number becomes a selector with a single one in it: channel 2 gives (0, 0, 1, 0).
    d.m_BakingOutput.occlusionMaskChannel = 2;
    EXPECT_TRUE(IsShadowMaskLight(d));
    ShaderPassContext state;
    LightmapData data;
    // Neither lightmap index is set, so the shadow mask keywords must come from the light's mixed
    // baking mode alone.
    SetupLightShadowMaskState(true, d, data, 0xffff, 0xffff, state);
    EXPECT_TRUE(state.keywords.IsEnabled(kKeywordShadowsShadowmask));
    EXPECT_TRUE(state.keywords.IsEnabled(kKeywordLightmapShadowMixing));
    if (HasDevice())
    {
        EXPECT_EQ(Vector4f(0, 0, 1, 0), DeviceVector("velmo_OcclusionMaskSelector"));
    }
}

TEST_F(LightingDeviceTest, AnAddedPointLightsPositionMatrixAndKeyword)
{
    Light* light = MakeLight(kLightPoint, Vector3f(1, 2, 3));
    light->SetRange(4);
    light->SetIntensity(0.5f);
    const SharedLightData& d = light->GetLightData();
    ShaderPassContext state;
    state.keywords.Enable(kKeywordSpot);
    SetupForwardAddLight(d, state, TextureBindingInfo(), GetDefaultSpotCookieBinding(),
                         GetDefaultPointAttenuationBinding(), 1.0f);
    EXPECT_TRUE(state.keywords.IsEnabled(kKeywordPoint));
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordSpot));
    EXPECT_EQ(Vector4f(1, 2, 3, 1), DeviceVector("_WorldSpaceLightPos0"));
    // The light matrix maps a point at the range's end to unit length.
    Matrix4x4f m;
    CalculateWorldToLightMatrix(d, m);
    // The light is at (1, 2, 3) with range 4, so this point is 4 units along z, and 4 / 4 = 1.
    const Vector3f edge = m.MultiplyPoint3(Vector3f(1, 2, 7));
    EXPECT_NEAR(1.0f, Magnitude(edge), 1e-5f);
}

// Per-object probe values from a snapshot of three probes in an outer cell
// (its fourth index negative) and a fourth probe outside it.
TEST(PerObjectProbeValues, SHAndOcclusionFromTheCellsProbes)
{
    SphericalHarmonicsL2 baked[4], realtime[4];
    for (int p = 0; p < 4; ++p)
    {
        baked[p].SetZero();
        realtime[p].SetZero();
        // Powers of two let the blended sum show which probes took part. With the weights below it
        // is 0.5 * 1 + 0.25 * 2 + 0.25 * 4 = 2. Had the fourth been used, its weight of 10 would
        // have added 80.
        baked[p].sh[0] = static_cast<float>(1 << p); // 1, 2, 4, 8
        realtime[p].sh[0] = 100.0f;
    }
    ProbeCell cell = {};
    const int32_t indices[4] = {0, 1, 2, -1};
    std::memcpy(cell.indices, indices, sizeof(indices));
    LightProbeOcclusion occlusion[4];
    for (LightProbeOcclusion& o : occlusion)
    {
        o.lightIndex[0] = 7;
        o.occlusion[0] = 0.5f;
        o.channel[0] = 1;
    }
    LightProbeSetData probes;
    probes.tetrahedralization.positionCount = 4;
    probes.tetrahedralization.cells = &cell;
    probes.tetrahedralization.cellCount = 1;
    probes.bakedSH = baked;
    probes.bakedCount = 4;
    probes.occlusion = occlusion;
    probes.occlusionCount = 4;
    LightingSnapshot snapshot;
    // The snapshot keeps a pointer, so the changes made to probes later in the test take effect
    // without setting it again.
    snapshot.probes = &probes;

    ProbeSample sample;
    sample.cell = 0;
    const float weights[4] = {0.5f, 0.25f, 0.25f, 10.0f}; // the fourth names no probe
    std::memcpy(sample.weights, weights, sizeof(weights));
    SphericalHarmonicsL2 sh;
    GetInterpolatedProbeSH(snapshot, sample, 6, sh);
    EXPECT_FLOAT_EQ(0.5f + 0.5f + 1.0f, sh.sh[0]) << "three probes blend";

    // Without realtime probe SH, mode 6 keeps the baked part and mode 4 has none.
    GetProbeSH(snapshot, 1, 6, sh);
    EXPECT_FLOAT_EQ(2.0f, sh.sh[0]);
    GetProbeSH(snapshot, 1, 4, sh);
    EXPECT_FLOAT_EQ(0.0f, sh.sh[0]);
    probes.realtimeSH = realtime;
    probes.realtimeCount = 4;
    probes.realtimeIntensity = 0.5f;
    GetProbeSH(snapshot, 1, 6, sh);
    // Probe 1 has 2 baked, and its realtime 100 is scaled by the intensity of 0.5 to 50.
    EXPECT_FLOAT_EQ(2.0f + 50.0f, sh.sh[0]);

    // Channels no entry names: 0 for a single probe, 1 interpolated.
    const Vector4f single = GetSingleProbeOcclusion(snapshot, 3);
    EXPECT_EQ(Vector4f(0, 0.5f, 0, 0), single);
    // The named channel blends to 0.5 * (0.5 + 0.25 + 0.25) = 0.5.
    EXPECT_EQ(Vector4f(1, 0.5f, 1, 1), GetInterpolatedProbeOcclusion(snapshot, sample));
    // A light the probes do not name is unoccluded; a named one blends.
    EXPECT_FLOAT_EQ(1.0f, GetLightProbeOcclusion(snapshot, sample, 3));
    EXPECT_FLOAT_EQ(0.5f, GetLightProbeOcclusion(snapshot, sample, 7));
    EXPECT_FLOAT_EQ(0.5f, GetSingleLightProbeOcclusion(snapshot, 3, 7));
    // With no occlusion data at all, even a single probe reports every channel as 1, unlike the
    // zeros it gives for unnamed channels when there is data.
    probes.occlusion = nullptr;
    probes.occlusionCount = 0;
    EXPECT_EQ(Vector4f(1, 1, 1, 1), GetSingleProbeOcclusion(snapshot, 3));
}

// The vertex-lit pass: up to eight lights in view space. A directional light
// gives its reversed direction, a local one its view position; a spot also
// its reversed direction and cone factors. Unused slots go dark and point
// down z; the light-type keyword is SPOT when any light is one, else POINT
// when any is local, else none.
TEST_F(LightingDeviceTest, VertexLitLightsGoIntoViewSpace)
{
    if (!HasDevice())
        GTEST_SKIP() << "no headless device";
    Matrix4x4f view;
    Quaternionf turn = EulerToQuaternion(Vector3f(0, 90, 0) * (3.1415927f / 180.0f));
    // The matrix both turns and moves, so that directions and positions give different results:
    // MultiplyVector3 leaves the translation out, MultiplyPoint3 applies it. A mix-up of the two
    // would show in the expected values.
    view.SetTRS(Vector3f(1, 2, 3), turn, Vector3f(1, 1, 1));
    SetBuiltinMatrix(GetLightingBuiltins().matrixV, view);

    Light* sun = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(30, 0, 0));
    Light* lamp = MakeLight(kLightPoint, Vector3f(4, 0, 0));
    lamp->SetRange(5);
    Light* spot = MakeLight(kLightSpot, Vector3f(0, 1, 0), Vector3f(90, 0, 0));
    spot->SetRange(5);
    spot->SetSpotAngle(60);
    ActiveLight active[3];
    Light* lights[3] = {sun, lamp, spot};
    const ActiveLight* list[3];
    float occlusion[3] = {1.0f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i)
    {
        active[i].lightData = &lights[i]->GetLightDataForRendering();
        // Only the lamp fades. Its fade of 0.5 times its occlusion of 0.5 gives the factor 0.25
        // checked on its colour below.
        active[i].fade = i == 1 ? 0.5f : 1.0f;
        list[i] = &active[i];
    }
    ObjectLightListHeader header{};
    header.vertexLightCount = 3;
    ObjectLightList objectList{&header, list, occlusion};
    ShaderPassContext state;
    // Left on from an earlier draw, as it were: the vertex-lit setup must switch it off, since it
    // uses no cookies.
    state.keywords.Enable(kKeywordDirectionalCookie);
    SetupVertexLitPass(objectList, state);

    auto expectNear = [](const Vector4f& expected, const Vector4f& actual, const char* what) {
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(expected[k], actual[k], 1e-4f) << what << " component " << k;
    };
    auto slot = [](const char* base, int i) { return std::string(base) + std::to_string(i); };
    const Vector3f sunDir = view.MultiplyVector3(-sun->GetLightData().GetForward());
    expectNear(Vector4f(sunDir.x, sunDir.y, sunDir.z, 0), DeviceVector(slot("velmo_LightPosition", 0).c_str()), "sun");
    expectNear(Vector4f(0, 0, 1, 0), DeviceVector("velmo_SpotDirection0"), "sun direction");
    expectNear(Vector4f(-1, 1, 0, 100), DeviceVector("velmo_LightAtten0"), "sun attenuation");
    const Vector3f lampPos = view.MultiplyPoint3(Vector3f(4, 0, 0));
    expectNear(Vector4f(lampPos.x, lampPos.y, lampPos.z, 1), DeviceVector("velmo_LightPosition1"), "lamp");
    // The cone factors -1 and 1 are those of a light without a cone. z is 25 / range² = 25 / 25 =
    // 1, and w is the range squared.
    expectNear(Vector4f(-1, 1, 1, 25), DeviceVector("velmo_LightAtten1"), "lamp attenuation");
    // Fade times occlusion scales the colour; alpha becomes 1.
    const float* c = lamp->GetLightData().m_VertexLightData.slots + 8;
    expectNear(Vector4f(c[0] * 0.25f, c[1] * 0.25f, c[2] * 0.25f, 1), DeviceVector("velmo_LightColor1"), "lamp colour");
    const Vector3f spotDir = view.MultiplyVector3(-spot->GetLightData().GetForward());
    expectNear(Vector4f(spotDir.x, spotDir.y, spotDir.z, 0), DeviceVector("velmo_SpotDirection2"), "spot direction");
    // Cosines of half and a quarter of the 60 degree cone: about 0.866 and 0.966. The second
    // factor, 1 / (c4 - c2), is then about 10.
    const float c2 = std::cos(30.0f * 3.1415927f / 180.0f), c4 = std::cos(15.0f * 3.1415927f / 180.0f);
    expectNear(Vector4f(c2, 1.0f / (c4 - c2), 1, 25), DeviceVector("velmo_LightAtten2"), "spot attenuation");
    for (int i = 3; i < 8; ++i)
    {
        expectNear(Vector4f(0, 0, 0, 0), DeviceVector(slot("velmo_LightColor", i).c_str()), "unused colour");
        expectNear(Vector4f(0, 0, 1, 0), DeviceVector(slot("velmo_LightPosition", i).c_str()), "unused position");
    }
    expectNear(Vector4f(3, 0, 1, 0), DeviceVector("velmo_VertexLightParams"), "count");
    EXPECT_TRUE(state.keywords.IsEnabled(kKeywordSpot));
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordPoint));
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordDirectionalCookie));

    // Only directional lights: no light-type keyword. A cone so narrow that
    // its half and quarter cosines are equal gives the factor 1.
    VertexLightData records[2] = {sun->GetLightData().m_VertexLightData, spot->GetLightData().m_VertexLightData};
    // The count is 1, so the spot light in the second record must not be looked at. If it were,
    // the SPOT keyword would come on.
    SetupVertexLitLights(1, records, state);
    for (int bit = kKeywordSpot; bit <= kKeywordPointCookie; ++bit)
        EXPECT_FALSE(state.keywords.IsEnabled(bit)) << bit;
    // Slot 14 sets the cone. At this size both cosines round to 1 in a float, so their difference
    // is 0 and dividing by it has to be avoided.
    records[1].slots[14] = 1e-4f;
    SetupVertexLitLights(2, records, state);
    EXPECT_EQ(1.0f, DeviceVector("velmo_LightAtten1").y);
    EXPECT_TRUE(state.keywords.IsEnabled(kKeywordSpot));
}

// Which list each candidate lands in, by render mode, cookie, pixel light
// limit and the object's flags. Candidates come as given (keys falling);
// the records are made directly, with real lights behind them for the SH.
TEST_F(ObjectLightListTest, CandidatesLandByRenderModeCookieLimitAndFlags)
{
    struct Spec
    {
        int type;
        int mode;
        bool cookie;
        // In the cases below, important lights have keys above 1000 and not-important ones
        // negative keys, so the render modes stay apart however the plain keys fall.
        float key;
    };
    const int kAuto = kLightRenderAuto, kImp = kLightRenderImportant, kNot = kLightRenderNotImportant;
    const int P = kLightPoint, D = kLightDirectional;
    struct Case
    {
        const char* name;
        std::vector<Spec> lights;
        bool cameraMain;
        uint32_t flags;
        int limit;
        // Index into the case's lights, as are the entries of pixel and vertex. -1 means that no
        // main light is expected.
        int main;
        std::vector<int> pixel, vertex;
        // The last pixel light's key between its neighbours': in the lightmapped case (40 - 30) /
        // (50 - 30) = 0.5. In the case with the large gap, 40 - (-990) = 1030 is over the limit,
        // so the fade stays at 1.
        float pixelFade;
    } const cases[] = {
        {"limit 0: only important lights are pixel lights",
         {{P, kImp, false, 1010}, {P, kImp, false, 1005}, {P, kAuto, false, 10}, {P, kAuto, false, 5}},
         false, 0, 0, -1, {0, 1}, {2, 3}, 1.0f},
        {"a not-important directional light alone is neither main nor pixel", {{D, kNot, false, -990}}, false, 0, 4, -1, {}, {}, 1.0f},
        {"a directional light with a cookie is a pixel light, not the main one", {{D, kAuto, true, 10}}, false, 0, 4, -1, {0}, {},
         1.0f},
        {"a lightmapped object drops what the pixel lights leave",
         {{D, kAuto, false, 50}, {P, kAuto, false, 40}, {P, kAuto, false, 30}, {P, kAuto, false, 20}},
         true, kObjectLightmapped, 1, 0, {1}, {}, 0.5f},
        {"a key gap of 1000 or more keeps the fade at 1 and hands nothing down",
         {{P, kImp, false, 1050}, {P, kAuto, false, 40}, {P, kNot, false, -990}},
         false, 0, 2, -1, {0, 1}, {2}, 1.0f},
        {"a vertex-lit pass takes eight lights and no main light",
         {{D, kAuto, false, 90}, {P, kAuto, false, 80}, {P, kAuto, false, 70}, {P, kAuto, false, 60}, {P, kAuto, false, 50},
          {P, kAuto, false, 40}, {P, kAuto, false, 30}, {P, kAuto, false, 20}, {P, kAuto, false, 10}},
         true, kObjectVertexLitPass, 4, -1, {}, {0, 1, 2, 3, 4, 5, 6, 7}, 1.0f},
    };
    for (const Case& c : cases)
    {
        ActiveLights lights;
        std::vector<Light*> made;
        for (const Spec& s : c.lights)
        {
            Light* light = MakeLight(s.type, Vector3f(0, 1, 10));
            made.push_back(light);
            ActiveLight record;
            record.lightData = &light->GetLightDataForRendering();
            record.type = s.type;
            record.renderMode = s.mode;
            record.hasCookie = s.cookie;
            record.cullingMask = 0xFFFFFFFFu;
            // The list holds copies, and the checks compare addresses inside it. Those addresses
            // are taken only after the last append, since a growing array may move its elements.
            lights.AppendCopy(record);
        }
        lights.hasMainLight = c.cameraMain;
        dynamic_array<LightCandidate> candidates(kMemTempAlloc);
        for (size_t i = 0; i < c.lights.size(); ++i)
            candidates.push_back(LightCandidate{static_cast<uint32_t>(i), c.lights[i].key});
        ObjectLightingFlags flags;
        flags.flags = c.flags;
        flags.pixelLightLimit = c.limit;
        const size_t at = BuildObjectLightList(m_Buffer, candidates.data(), static_cast<int>(candidates.size()), lights,
                                               m_Node, false, flags, 0.0f);
        ObjectLightList list = GetObjectLightList(m_Buffer, at);
        EXPECT_EQ(c.main < 0 ? nullptr : &lights.lights[static_cast<size_t>(c.main)], list.header->mainLight) << c.name;
        // The counts are asserted before the loops, because reading past the end of a shorter list
        // would be undefined.
        ASSERT_EQ(static_cast<int>(c.pixel.size()), list.header->pixelLightCount) << c.name;
        ASSERT_EQ(static_cast<int>(c.vertex.size()), list.header->vertexLightCount) << c.name;
        for (size_t i = 0; i < c.pixel.size(); ++i)
            EXPECT_EQ(&lights.lights[static_cast<size_t>(c.pixel[i])], list.GetPixelLight(static_cast<int>(i))) << c.name;
        for (size_t i = 0; i < c.vertex.size(); ++i)
            EXPECT_EQ(&lights.lights[static_cast<size_t>(c.vertex[i])], list.GetVertexLight(static_cast<int>(i))) << c.name;
        EXPECT_NEAR(c.pixelFade, list.header->pixelFade, 1e-3f) << c.name;
        // The records point to the lights' data, so the objects may go only after the checks.
        // Removing them here keeps the lights of one case out of the next.
        for (Light* light : made)
            DestroyObject(&light->GetGameObject());
    }
}

// A local light right at the object's probe position adds no direction,
// only what the object's extent lets through.
TEST_F(ObjectLightListTest, ALightAtTheProbePositionAddsByTheObjectsExtent)
{
    Light* light = MakeLight(kLightPoint, NodeProbePosition(m_Node));
    light->SetRange(0.5f);
    ActiveLight record;
    record.lightData = &light->GetLightDataForRendering();
    record.type = kLightPoint;
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    // The last argument is a fade of 0.5 that scales the added light, matched by the factor 0.5 in
    // the expected value. The 0.75 below is the squared half extent of the cube, 3 * 0.5².
    AddLightToObjectSH(NodeProbePosition(m_Node), m_Node, record, sh, 0.5f);
    // e^2 = 0.75 beyond r^2 = 0.25: 1 / (1 + 25 * 3), scaled by r^2 / e^2.
    const float attenuation = 1.0f / 76.0f * (0.25f / 0.75f);
    SphericalHarmonicsL2 expected;
    expected.SetZero();
    // A zero direction leaves only the terms that do not depend on direction, which is what a
    // light at distance zero must add.
    expected.AddDirectionalLight(Vector3f(0, 0, 0), record.lightData->m_FinalColor * (attenuation * 0.5f));
    // Nine coefficients for each of three colour channels.
    for (int i = 0; i < 27; ++i)
        EXPECT_NEAR(expected.sh[i], sh.sh[i], 1e-7f) << i;
    EXPECT_GT(sh.sh[0], 0.0f);
    EXPECT_EQ(0.0f, sh.GetCoefficient(0, 1));
}
