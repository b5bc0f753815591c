/*
 * Checks the shadow code at two levels. Map sizes, split distances, culling planes, cascade masks
 * and sort keys are computed from hand-built input, while lights, casters and map jobs run on the
 * results of a real camera cull. The camera tests share one order: install quality settings, place
 * a camera and a light, call CullForFrame, wait for the light output's jobs, and then read the
 * shadowed lights or start more work on them. Graphics capabilities, the quality manager and the
 * lightmap snapshot source are global, so tests that change them put them back at their end.
 */
#include <climits>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightKeywords.h"
#include "Runtime/Camera/LightingSnapshot.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/ShadowCasterCulling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/Camera/ShadowMaps.h"
#include "Runtime/Camera/ShadowMapRendering.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "tests/Lighting/LightingTestSupport.h"

namespace
{
class ShadowSizeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The capabilities are one global object that tests in this fixture overwrite. The copy is
        // written back in TearDown, which runs after a failed assertion too, so limits set here do
        // not reach later tests.
        m_Saved = *GetGraphicsCaps();
        GraphicsCaps& caps = *GetGraphicsCaps();
        caps.maxRenderTextureSize = 16384;
        caps.maxCubemapSize = 16384;
        caps.videoMemoryMB = 1024.0f;
        // The screen size is the base of the automatic map sizes. For a directional light the
        // larger side counts: 1024 * 3.8 = 3891.2, which rounds up to 4096, while 768 * 3.8 would
        // stay below 3000.
        m_Cull.pixelWidth = 1024.0f;
        m_Cull.pixelHeight = 768.0f;
    }
    void TearDown() override { *GetGraphicsCaps() = m_Saved; }

    GraphicsCaps m_Saved;
    ShadowCullData m_Cull;
};

QualitySetting MakeQuality(int cascades)
{
    QualitySetting q{};
    q.shadowCascades = cascades;
    q.shadowCascade2Split = 0.25f;
    q.shadowCascade4Split = Vector3f(0.1f, 0.2f, 0.5f);
    return q;
}
}

TEST_F(ShadowSizeTest, SizesFollowTheScreenTheLevelAndTheLimits)
{
    // The light's extent as a fraction of the screen's width and height, so 1 and 1 fill the
    // screen.
    const float full[2] = {1.0f, 1.0f};
    // nextPow2(1024 * 3.8) = 4096 at the very high level.
    EXPECT_EQ(4096, CalculateShadowMapSize(m_Cull, kLightDirectional, full, 0, 0));
    // Each step of the level halves the size: 4096 >> 1 = 2048.
    EXPECT_EQ(2048, CalculateShadowMapSize(m_Cull, kLightDirectional, full, 1, 0));
    // Less video memory lowers the size as well: the first case gave 4096 at the same screen size
    // and level.
    GetGraphicsCaps()->videoMemoryMB = 256.0f;
    EXPECT_EQ(2048, CalculateShadowMapSize(m_Cull, kLightDirectional, full, 0, 0));

    // A custom size is rounded up and not shifted.
    EXPECT_EQ(1024, CalculateShadowMapSize(m_Cull, kLightSpot, full, 3, 1000));
    // A huge custom size stops at the limit instead of wrapping.
    EXPECT_EQ(8192, CalculateShadowMapSize(m_Cull, kLightSpot, full, 0, INT_MAX));
    // The next power of two above 2^30 is 2^31, which does not fit a signed int. The size
    // therefore has to be limited before or during the rounding, not after it.
    EXPECT_EQ(8192, CalculateShadowMapSize(m_Cull, kLightPoint, full, 0, (1 << 30) + 1));

    // One pixel of the 1024 by 768 screen, which drives the computed size down to the lower limit
    // of 16 for spot and point lights.
    const float pixel[2] = {1.0f / 1024.0f, 1.0f / 768.0f};
    EXPECT_EQ(16, CalculateShadowMapSize(m_Cull, kLightSpot, pixel, 0, 0));
    EXPECT_EQ(16, CalculateShadowMapSize(m_Cull, kLightPoint, pixel, 0, 0));
    m_Cull.pixelWidth = m_Cull.pixelHeight = 2.0f;
    // A directional light has the higher floor of 32. Here 2 * 3.8 rounds up to 8 and level 3
    // would shift that down to 1.
    EXPECT_EQ(32, CalculateShadowMapSize(m_Cull, kLightDirectional, pixel, 3, 0));
    // An area light still gets 128 on the 2 by 2 screen, so its size does not shrink with the view
    // as the others do.
    EXPECT_EQ(128, CalculateShadowMapSize(m_Cull, kLightArea, full, 0, 0));
}

TEST(ShadowSplits, CascadeCountsAndDistances)
{
    ShadowSplits s;
    // Near 1 and far 101 make a range of 100, so a split fraction reads as a percentage. Entries
    // past the last cascade keep growing by 1% each (102.01, then 103.0301), so the five distances
    // stay strictly increasing.
    ComputeShadowSplits(kLightDirectional, false, 1.0f, 101.0f, MakeQuality(2), true, s);
    EXPECT_EQ(2, s.cascadeCount);
    EXPECT_FLOAT_EQ(26.0f, s.distances[1]);
    EXPECT_FLOAT_EQ(101.0f, s.distances[2]);
    EXPECT_FLOAT_EQ(101.0f * 1.01f, s.distances[3]);
    EXPECT_FLOAT_EQ(101.0f * 1.01f * 1.01f, s.distances[4]);

    // The quality level asks for four cascades here and in the next call, yet either flag, the
    // last one being false or the second argument being true, brings the count down to one.
    ComputeShadowSplits(kLightDirectional, false, 1.0f, 101.0f, MakeQuality(4), false, s);
    EXPECT_EQ(1, s.cascadeCount);
    ComputeShadowSplits(kLightDirectional, true, 1.0f, 101.0f, MakeQuality(4), true, s);
    EXPECT_EQ(1, s.cascadeCount);
    ComputeShadowSplits(kLightDirectional, false, 1.0f, 101.0f, MakeQuality(4), true, s);
    EXPECT_EQ(4, s.cascadeCount);
    EXPECT_FLOAT_EQ(11.0f, s.distances[1]);
    EXPECT_FLOAT_EQ(51.0f, s.distances[3]);
    // Cascades belong to directional lights. With a single one for the spot light, entry 1 is the
    // far distance and the 1% steps begin at entry 2.
    ComputeShadowSplits(kLightSpot, false, 1.0f, 101.0f, MakeQuality(4), true, s);
    EXPECT_EQ(1, s.cascadeCount);
    EXPECT_FLOAT_EQ(101.0f * 1.01f, s.distances[2]);
}

TEST_F(LightingDeviceTest, CascadeConstantsWithOneCascade)
{
    Matrix4x4f m[4];
    for (Matrix4x4f& x : m)
        x.SetIdentity();
    // Cascade 0 keeps the identity, so cascade 1 has twice its scale and the scale constant
    // checked below is 1 / 2 = 0.5.
    m[1].SetScale(Vector3f(2, 2, 2));
    // Laid out as ComputeShadowSplits leaves it for one cascade from 1 to 50: each unused entry is
    // 1% beyond the one before.
    const float d[5] = {1.0f, 50.0f, 50.5f, 51.005f, 51.51505f};
    Vector4f spheres[4];
    // The w component is a squared radius. A value this large marks a cascade without a fitted
    // sphere; the directional cascade test below takes anything under 1e17 as a real one.
    for (Vector4f& v : spheres)
        v = Vector4f(0, 0, 0, 1e18f);
    ShaderKeywordSet keywords;
    SetCascadedShadowConstants(m, 1, d, spheres, keywords);
    EXPECT_TRUE(keywords.IsEnabled(kKeywordShadowsSingleCascade));
    // The far vector is entries 1 to 4 and the near vector entries 0 to 3, so each cascade ends
    // exactly where the next begins.
    EXPECT_EQ(Vector4f(50.0f, 50.5f, 51.005f, 51.51505f), DeviceVector("_LightSplitsFar"));
    EXPECT_EQ(Vector4f(1.0f, 50.0f, 50.5f, 51.005f), DeviceVector("_LightSplitsNear"));
    EXPECT_NEAR(0.5f, DeviceVector("velmo_ShadowCascadeScales").y, 1e-5f);
    // The same keyword set is passed again, so the call has to switch the single-cascade keyword
    // off and not merely leave it unset.
    SetCascadedShadowConstants(m, 2, d, spheres, keywords);
    EXPECT_FALSE(keywords.IsEnabled(kKeywordShadowsSingleCascade));
}

// The receivers of the next light must not inherit the cascade layout of a
// directional light drawn before them.
TEST(ShadowKeywords, ClearingTurnsOffAllSixShadowKeywords)
{
    const int keywords[] = {kKeywordShadowsDepth,        kKeywordShadowsScreen,       kKeywordShadowsCube,
                            kKeywordShadowsSoft,         kKeywordShadowsSplitSpheres, kKeywordShadowsSingleCascade};
    ShaderPassContext state;
    for (int k : keywords)
        state.keywords.Enable(k);
    // A keyword unrelated to shadows acts as the control: a clear that wiped the whole set would
    // pass the loop below but fail on this one.
    state.keywords.Enable(kKeywordLightmapOn);
    ClearShadowKeywords(state);
    for (int k : keywords)
        EXPECT_FALSE(state.keywords.IsEnabled(k)) << "keyword " << k;
    EXPECT_TRUE(state.keywords.IsEnabled(kKeywordLightmapOn));
}

TEST_F(LightingTest, SpotAndPointLightMatrices)
{
    Light* spot = MakeLight(kLightSpot, Vector3f(0, 0, 0));
    // The range is also the far plane of the spot's projection, which is why the point 10 units
    // down the axis must come out at depth 1.
    spot->SetRange(10);
    const SharedLightData& s = spot->GetLightData();
    Matrix4x4f view, projection, toShadow;
    CalculateSpotShadowMatrices(s, false, view, projection, toShadow);
    // Points on the axis at the near plane and the range map to depth 0 and 1.
    Vector3f p;
    ASSERT_TRUE(toShadow.PerspectiveMultiplyPoint3(Vector3f(0, 0, 10), p));
    // The matrix ends in texture space, where coordinates run from 0 to 1, so the light's axis
    // meets the map at 0.5, 0.5 and not at 0, 0 as in clip space.
    EXPECT_NEAR(0.5f, p.x, 1e-5f);
    EXPECT_NEAR(0.5f, p.y, 1e-5f);
    EXPECT_NEAR(1.0f, p.z, 1e-4f);
    ASSERT_TRUE(toShadow.PerspectiveMultiplyPoint3(Vector3f(0, 0, ShadowNearPlane(s)), p));
    EXPECT_NEAR(0.0f, p.z, 1e-4f);

    Light* point = MakeLight(kLightPoint, Vector3f(1, 2, 3));
    point->SetRange(4);
    Vector3f dir;
    // Faces follow the usual cube map order +x, -x, +y, -y, +z, -z, so index 4 looks along +z and
    // index 1 along -x.
    CalculatePointShadowFace(point->GetLightData(), 4, view, projection, dir);
    EXPECT_EQ(Vector3f(0, 0, 1), dir);
    // One unit along the face axis lies one unit down the view's -z.
    const Vector3f v = view.MultiplyPoint3(Vector3f(1, 2, 4));
    EXPECT_NEAR(-1.0f, v.z, 1e-5f);
    CalculatePointShadowFace(point->GetLightData(), 1, view, projection, dir);
    EXPECT_EQ(Vector3f(-1, 0, 0), dir);
    // The light stands at (1, 2, 3), so this point is one unit from it along -x, the axis of face
    // 1.
    EXPECT_NEAR(-1.0f, view.MultiplyPoint3(Vector3f(0, 2, 3)).z, 1e-5f);

    // With the scale at zero and 1 in the corner, a position no longer affects the lookup. Passing
    // true instead of false puts a 1 into the constant column of the depth row.
    const Matrix4x4f never = NeverShadowedMatrix(false);
    EXPECT_EQ(1.0f, never.Get(3, 3));
    EXPECT_EQ(0.0f, never.Get(0, 0));
    EXPECT_EQ(1.0f, NeverShadowedMatrix(true).Get(2, 3));
}

TEST(ShadowMapCache, ASecondStoreKeepsTheFirstAndHandsTheMapBack)
{
    CameraShadowMapCache* cache = CameraShadowMapCache::Create();
    CachedShadowMap a;
    a.cascadeCount = 2;
    CachedShadowMap b;
    b.cascadeCount = 4;
    EXPECT_TRUE(CameraShadowMapCache::Store(*cache, a, 7));
    // Light 7 already has an entry, so the second store is refused and false tells the caller that
    // its map was not taken. The 2 cascades found below show that the first entry was not
    // overwritten.
    EXPECT_FALSE(CameraShadowMapCache::Store(*cache, b, 7));
    const CachedShadowMap* found = CameraShadowMapCache::Find(*cache, 7);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(2, found->cascadeCount);
    // The ID was never set on the stored map: Store stamps it from its last argument.
    EXPECT_EQ(7, found->lightID);
    EXPECT_EQ(nullptr, CameraShadowMapCache::Find(*cache, 8));
    CameraShadowMapCache::Clear(*cache);
    EXPECT_EQ(nullptr, CameraShadowMapCache::Find(*cache, 7));
    EXPECT_EQ(0u, cache->GetCount());
    CameraShadowMapCache::Destroy(cache);
}

TEST(ShadowBounds, MergeGrowsTheTargetBox)
{
    // A box is three minimums followed by three maximums. Starting from an inverted, empty box
    // lets the first merged box replace every bound, where starting from zeros would wrongly
    // include the origin.
    float target[6] = {INFINITY, INFINITY, INFINITY, -INFINITY, -INFINITY, -INFINITY};
    const float boxes[12] = {0, 0, 0, 1, 1, 1, -2, 0.5f, 0, 0, 3, 0.5f};
    MergeBoundsArray(boxes, 2, target);
    // Each bound is taken on its own: min x is min(0, -2) = -2 and min y is min(0, 0.5) = 0, max y
    // is max(1, 3) = 3 and max z is max(1, 0.5) = 1.
    EXPECT_EQ(-2.0f, target[0]);
    EXPECT_EQ(0.0f, target[1]);
    EXPECT_EQ(3.0f, target[4]);
    EXPECT_EQ(1.0f, target[5]);
    // A null target is allowed and means that there is nothing to grow. The test only needs the
    // call to return.
    MergeBoundsArray(boxes, 2, nullptr);
}

namespace
{
struct TestFrustum
{
    Plane planes[6];
    Matrix4x4f clipToWorld;

    // A camera at the origin looking down -z, 60 degrees, near 1, far 100.
    TestFrustum()
    {
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 1.0f, 100.0f);
        // The camera sits at the origin without rotation, so its view matrix is the identity.
        // Planes taken from the projection alone are then world planes, and the inverse projection
        // leads from clip space straight to the world.
        ExtractProjectionPlanes(projection, planes);
        InvertMatrix4x4Full(projection, clipToWorld);
    }
};
}

TEST(ShadowCasterPlanes, APointLightInsideTheViewKeepsTheSixPlanes)
{
    TestFrustum f;
    Plane out[kMaxShadowCasterCullingPlanes];
    // The argument after the light type is a position for a point light and a direction for a
    // directional one. A caster lies on the line between the light and the point it shadows; with
    // both inside the convex view the whole line is inside, so the view's own planes are enough.
    const int n = CalculateShadowCasterCullingPlanes(false, f.planes, f.clipToWorld, Vector3f(0, 0, 0), kLightPoint,
                                                     Vector3f(0, 0, -10), out, nullptr, 1.0f, 1.0f);
    ASSERT_EQ(6, n);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(f.planes[i].normal, out[i].normal);
}

TEST(ShadowCasterPlanes, ALightAlongTheViewKeepsTheFarPlaneAndItsEdges)
{
    TestFrustum f;
    Plane out[kMaxShadowCasterCullingPlanes];
    const Vector3f dir(0, 0, -1);
    // Light travelling along the view can bring in shadows from behind the camera, so the near
    // plane must not reject casters. What remains is the far plane in slot 0 and one plane through
    // each of the four edges of the far rectangle, swept along the light.
    const int n = CalculateShadowCasterCullingPlanes(false, f.planes, f.clipToWorld, Vector3f(0, 0, 0),
                                                     kLightDirectional, dir, out, nullptr, 1.0f, 1.0f);
    ASSERT_EQ(5, n);
    EXPECT_NEAR(1.0f, out[0].normal.z, 1e-4f);
    for (int i = 1; i < 5; ++i)
    {
        // A plane swept along the light contains the light's direction, so its normal is
        // perpendicular to it.
        EXPECT_NEAR(0.0f, Dot(out[i].normal, dir), 1e-4f);
        // The view's centre line lies inside each edge plane.
        EXPECT_GT(out[i].GetDistanceToPoint(Vector3f(0, 0, -50)), 0.0f);
    }
    // The far factor pulls the far edges in to the shadow distance.
    const int m = CalculateShadowCasterCullingPlanes(false, f.planes, f.clipToWorld, Vector3f(0, 0, 0),
                                                     kLightDirectional, dir, out, nullptr, 1.0f, 0.5f);
    ASSERT_EQ(5, m);
    // The far factor 0.5 puts the far edges at 0.5 * 100 = 50. Half of the 60 degree view is 30
    // degrees, so the edge planes lie 50 * tan(30) = 28.87 from the axis, against 57.7 with a
    // factor of 1.
    const float halfWidth = 50.0f * std::tan(30.0f * 3.1415927f / 180.0f);
    EXPECT_NEAR(0.0f, std::fabs(out[1].GetDistanceToPoint(Vector3f(0, 0, -50))) - halfWidth, 1e-2f);
}

TEST_F(LightingTest, ALightWithoutRenderersSchedulesNoCasterJobs)
{
    // The quality settings are in place before the cull and are taken out at the end of the test,
    // so that the next one does not find this test's object.
    SetGameManager(kQualitySettings, NewTestObject<QualitySettings>());
    Camera* camera = MakeCamera();
    camera->SetRenderingPathSetting(1);
    MakeLight(kLightDirectional)->SetShadowType(1);
    CullingResults results;
    camera->CullForFrame(results);
    CullingLightOutput& out = GetCullingLightOutput(results);
    // The light output is filled by jobs, so its lists must not be read before this wait.
    out.WaitForJobs();
    ASSERT_EQ(1u, out.shadowedLights.size());
    // An empty fence means that no caster job was scheduled for the light. The visible lists must
    // then read as empty, not as unset.
    EXPECT_TRUE(out.shadowedLights[0].fence.IsEmpty());
    for (const VisibleIndices& v : out.shadowedLights[0].visible)
        EXPECT_EQ(0, v.count);
    SetGameManager(kQualitySettings, nullptr);
}

TEST_F(LightingTest, CastersAboveTheViewOfALightShiningDownAreKept)
{
    SetGameManager(kQualitySettings, NewTestObject<QualitySettings>());
    Camera* camera = MakeCamera();
    camera->SetRenderingPathSetting(1);
    camera->SetFarClipPlane(40);
    // Pointing straight down.
    MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(90, 0, 0))->SetShadowType(1);
    CullingResults results;
    camera->CullForFrame(results);
    CullingLightOutput& out = GetCullingLightOutput(results);
    out.WaitForJobs();
    ASSERT_EQ(1u, out.shadowedLights.size());

    RenderSceneNode nodes[4];
    // Boxes are given as centre and half size. Node 0 is in view, node 1 is 50 units behind the
    // camera, node 2 is far above the view but straight up the light, so its shadow falls into it,
    // and node 3 is in view but gets its flags cleared below.
    AABB bounds[4] = {AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1)), AABB(Vector3f(0, 0, -50), Vector3f(1, 1, 1)),
                      AABB(Vector3f(0, 50, 10), Vector3f(1, 1, 1)), AABB(Vector3f(1, 0, 12), Vector3f(1, 1, 1))};
    // The nodes need a renderer to pass the camera's test; the casters'
    // test reads it only for lightmapped exclusion, which is off here.
    alignas(16) static char s_Renderer[16];
    for (int i = 0; i < 4; ++i)
    {
        // The shadow casting mode is a field inside the flags, starting at this shift. A 1 makes
        // the node a caster; node 3's zero must keep it out although its box is in view.
        nodes[i].flags = 1u << RenderSceneNode::kShadowCastingShift;
        nodes[i].renderer = reinterpret_cast<BaseRenderer*>(s_Renderer);
    }
    nodes[3].flags = 0;
    // The cull above ran without these nodes, so the list is filled in by hand and the caster
    // culling is started for list 1 alone. Its result appears under the same index in the light's
    // visible lists.
    results.rendererLists[1] = RendererCullingList{bounds, nodes, 4};
    StartLightCasterCulling(1, results.parameters, results);
    // The indices are written by a job behind this fence, so they are read only after it.
    SyncJobFence(out.shadowedLights[0].fence);
    const VisibleIndices& v = out.shadowedLights[0].visible[1];
    ASSERT_EQ(2, v.count);
    EXPECT_EQ(0, v.indices[0]);
    EXPECT_EQ(2, v.indices[1]);
    // The list holds pointers to the local arrays, which are destroyed before the results because
    // they were declared later. Emptying it keeps the results from referring to dead arrays.
    results.rendererLists[1] = RendererCullingList();
    SetGameManager(kQualitySettings, nullptr);
}

namespace
{
// The snapshot source is a table of plain function pointers without a user argument, so the test
// passes its setting through this variable.
bool s_UseShadowmask = false;
bool UseShadowmaskForTest() { return s_UseShadowmask; }
void* AcquireNothing(LightingSnapshot&) { return nullptr; }
void ReleaseNothing(void*) {}
const LightProbeSetData* NoProbes() { return nullptr; }
// No snapshot and no probes are supplied; the last callback is the one that varies between the
// cases below.
const LightmapSnapshotSource kShadowmaskSource = {&AcquireNothing, &ReleaseNothing, &NoProbes, &UseShadowmaskForTest};

// Only the casters' lightmap test reads the renderer.
class CasterRenderer : public BaseRenderer
{
public:
    explicit CasterRenderer(uint16_t lightmapIndex) : BaseRenderer(kRendererMesh) { SetLightmapIndex(lightmapIndex); }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    int32_t GetMaterial(int) const override { return 0; }
};
}

// A mixed light baked into the shadow mask leaves its shadows of lightmapped
// objects to the lightmaps in shadow-mask mode 0, not in distance mode (1).
TEST_F(LightingTest, LightmappedCastersOfAShadowMaskLightFollowTheShadowmaskMode)
{
    QualitySettings* quality = NewTestObject<QualitySettings>();
    SetGameManager(kQualitySettings, quality);
    SetLightmapSnapshotSource(&kShadowmaskSource);
    // The source is global. A guard object takes it out even when a fatal assertion in the loop
    // returns from the test early, which a plain call at the end would miss.
    struct SourceGuard
    {
        ~SourceGuard() { SetLightmapSnapshotSource(nullptr); }
    } sourceGuard;
    Camera* camera = MakeCamera();
    camera->SetRenderingPathSetting(1);
    camera->SetFarClipPlane(40);
    Light* light = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(90, 0, 0));
    light->SetShadowType(1);
    // These fields make the light a mixed one whose shadows are baked into channel 0 of the shadow
    // mask. They are written before the first cull, since the light data is read from there on.
    LightBakingOutput& baking = light->GetWritableLightData().m_BakingOutput;
    baking.isBaked = true;
    baking.lightmapBakeMode.lightmapBakeType = kLightmapBakeMixed;
    baking.lightmapBakeMode.mixedLightingMode = 2;
    baking.occlusionMaskChannel = 0;
    // Lightmap index 0 refers to a lightmap, while 0xFFFF means that the renderer has none.
    CasterRenderer lightmapped(0);
    CasterRenderer dynamicRenderer(0xFFFF);

    // The lightmapped caster is dropped in just one combination, shadow mask in use with mode 0.
    // Mode 1 keeps both casters, and so does mode 0 when the shadow mask is not in use.
    const struct
    {
        bool useShadowmask;
        int mode;
        int expectedCasters;
    } cases[] = {{true, 0, 1}, {true, 1, 2}, {false, 0, 2}};
    for (const auto& c : cases)
    {
        // Both settings are changed before the cull, so the cull and the caster test that follows
        // it see the same case.
        s_UseShadowmask = c.useShadowmask;
        quality->GetCurrentMutable().shadowmaskMode = c.mode;
        CullingResults results;
        camera->CullForFrame(results);
        CullingLightOutput& out = GetCullingLightOutput(results);
        out.WaitForJobs();
        ASSERT_EQ(1u, out.shadowedLights.size());
        RenderSceneNode nodes[2];
        AABB bounds[2] = {AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1)), AABB(Vector3f(1, 0, 12), Vector3f(1, 1, 1))};
        // Both boxes are in view and both nodes cast, so the lightmap test is all that can
        // separate them.
        nodes[0].renderer = &lightmapped;
        nodes[1].renderer = &dynamicRenderer;
        for (RenderSceneNode& node : nodes)
            node.flags = 1u << RenderSceneNode::kShadowCastingShift;
        results.rendererLists[1] = RendererCullingList{bounds, nodes, 2};
        StartLightCasterCulling(1, results.parameters, results);
        SyncJobFence(out.shadowedLights[0].fence);
        const VisibleIndices& v = out.shadowedLights[0].visible[1];
        // Fatal on a mismatch, because the next line indexes with count - 1 and would read before
        // the array if the list were empty.
        ASSERT_EQ(c.expectedCasters, v.count) << "shadowmask " << c.useShadowmask << " mode " << c.mode;
        EXPECT_EQ(1, v.indices[v.count - 1]); // the dynamic caster stays in every case
        results.rendererLists[1] = RendererCullingList();
    }
    SetGameManager(kQualitySettings, nullptr);
}

TEST_F(LightingTest, ShadowMapJobsOfASpotLight)
{
    SetGameManager(kQualitySettings, NewTestObject<QualitySettings>());
    Camera* camera = MakeCamera();
    camera->SetRenderingPathSetting(1);
    Light* spot = MakeLight(kLightSpot, Vector3f(0, 0, 5));
    spot->SetShadowType(1);
    CullingResults results;
    camera->CullForFrame(results);
    CullingLightOutput& out = GetCullingLightOutput(results);
    out.WaitForJobs();
    ASSERT_EQ(1, out.activeLights.GetCount());
    const ActiveLight& active = out.activeLights.lights[0];
    ASSERT_EQ(0, active.shadowIndex);

    // Nothing receives: no map.
    MinMaxAABB none;
    EXPECT_EQ(nullptr, StartShadowMapJob(results, active, &none));

    MinMaxAABB receivers(Vector3f(-1, -1, 8), Vector3f(1, 1, 9));
    // Taken before the job starts, as the light itself and the cull may hold references too. Only
    // the difference of one belongs to the header.
    const int references = spot->GetLightData().GetRefCount();
    ShadowMapJobHeader* h = StartShadowMapJob(results, active, &receivers);
    ASSERT_NE(nullptr, h);
    // The job writes into the header, so none of its results may be read before this wait.
    h->WaitForJob();
    EXPECT_EQ(1, h->splits.cascadeCount);
    EXPECT_FALSE(h->cube);
    EXPECT_EQ(h->width, h->height);
    EXPECT_GE(h->width, 16);
    EXPECT_EQ(kLightSpot, h->lightType);
    // No casters: the lookup never shadows.
    EXPECT_TRUE(h->casters.empty());
    // The same elements as in NeverShadowedMatrix(false): zero scale and 1 in the corner.
    EXPECT_EQ(1.0f, h->worldToShadow[0].Get(3, 3));
    EXPECT_EQ(0.0f, h->worldToShadow[0].Get(0, 0));
    // The header holds the light's data while it lives.
    EXPECT_EQ(references + 1, spot->GetLightData().GetRefCount());
    // Gives up the header and with it the reference to the light's data. The header must not be
    // used after this.
    h->Release();
    EXPECT_EQ(references, spot->GetLightData().GetRefCount());
    SetGameManager(kQualitySettings, nullptr);
}

// A point light's cube map takes the first format its device offers: the
// native shadow-map format, ARGB32 where point shadows are kept in RGBA,
// else RFloat, RGFloat, RHalf; with none, or without point shadows, no map.
TEST_F(LightingTest, PointLightShadowFormatsFollowTheDevice)
{
    SetGameManager(kQualitySettings, NewTestObject<QualitySettings>());
    Camera* camera = MakeCamera();
    camera->SetRenderingPathSetting(1);
    Light* point = MakeLight(kLightPoint, Vector3f(0, 0, 5));
    point->SetShadowType(1);
    CullingResults results;
    camera->CullForFrame(results);
    CullingLightOutput& out = GetCullingLightOutput(results);
    out.WaitForJobs();
    ASSERT_EQ(1, out.activeLights.GetCount());
    const ActiveLight& active = out.activeLights.lights[0];
    ASSERT_EQ(0, active.shadowIndex);

    // A reference to the global object, so the changes in the loop are what StartShadowMapJob
    // sees. The copy beside it restores them.
    GraphicsCaps& caps = *GetGraphicsCaps();
    const GraphicsCaps saved = caps;
    struct Case
    {
        const char* name;
        bool pointShadows, nativeCube, rgba;
        // The order in this list has no effect, because the loop only sets flags from it. RFloat
        // wins below although it is listed last.
        std::vector<int> renderable;
        // A value of -1 means that no format fits, and then the job must not start. In the RGBA
        // case RFloat is no fallback: a device that keeps point shadows in RGBA gets ARGB32 or
        // nothing.
        int expected;
    } cases[] = {
        {"native cube shadows", true, true, false, {}, kRTFormatShadowMap},
        {"kept in RGBA", true, false, true, {kRTFormatARGB32, kRTFormatRFloat}, kRTFormatARGB32},
        {"RGBA without ARGB32", true, false, true, {kRTFormatRFloat}, -1},
        {"RFloat first", true, false, false, {kRTFormatRHalf, kRTFormatRGFloat, kRTFormatRFloat}, kRTFormatRFloat},
        {"RGFloat before RHalf", true, false, false, {kRTFormatRHalf, kRTFormatRGFloat, kRTFormatARGB32}, kRTFormatRGFloat},
        {"only RHalf", true, false, false, {kRTFormatRHalf}, kRTFormatRHalf},
        {"no float format", true, false, false, {kRTFormatARGB32}, -1},
        {"no point shadows", false, true, true, {kRTFormatARGB32}, -1},
    };
    MinMaxAABB receivers(Vector3f(-1, -1, 4), Vector3f(1, 1, 6));
    for (const Case& c : cases)
    {
        // Each case begins from the saved state, so flags set for one do not leak into the next.
        caps = saved;
        caps.hasPointLightShadows = c.pointShadows;
        caps.hasNativeCubeShadowMaps = c.nativeCube;
        caps.pointShadowsInRGBA = c.rgba;
        // With the table zeroed, only the listed formats count as supported. The first case lists
        // none and still expects the native shadow map format, so that choice rests on the native
        // cube flag alone.
        std::fill(std::begin(caps.supportsRenderTextureFormat), std::end(caps.supportsRenderTextureFormat), uint8_t(0));
        for (int format : c.renderable)
            caps.supportsRenderTextureFormat[format] = 1;
        EXPECT_EQ(c.expected, ChoosePointLightShadowFormat(caps)) << c.name;
        // The choice is tested twice, directly above and here through the job, which has to return
        // null for -1 and otherwise carry the same format in its header.
        ShadowMapJobHeader* h = StartShadowMapJob(results, active, &receivers);
        if (c.expected < 0)
        {
            EXPECT_EQ(nullptr, h) << c.name;
            continue;
        }
        ASSERT_NE(nullptr, h) << c.name;
        h->WaitForJob();
        EXPECT_EQ(c.expected, h->format) << c.name;
        EXPECT_TRUE(h->cube) << c.name;
        h->Release();
    }
    caps = saved;
    SetGameManager(kQualitySettings, nullptr);
}

TEST(ShadowCascadeMasks, StableFitKeepsTheCastersThatReachTheSphere)
{
    ShadowCascadeInfo cascade;
    cascade.valid = true;
    cascade.sphereRadius = 5.0f;
    // The fourth component is the squared radius, 5 * 5 = 25, and has to agree with sphereRadius
    // above.
    Vector4f spheres[1] = {Vector4f(0, 0, 10, 25)};
    AABB near(Vector3f(1, 0, 10), Vector3f(1, 1, 1));
    AABB aside(Vector3f(20, 0, 10), Vector3f(1, 1, 1));
    dynamic_array<ShadowCasterEntry> casters(kMemTempAlloc);
    casters.push_back(ShadowCasterEntry{&near, 0, 0, 0, 1});
    casters.push_back(ShadowCasterEntry{&aside, 1, 0, 1, 2});
    ShadowCullData cull;
    Matrix4x4f identity(Matrix4x4f::kIdentity);
    // The last argument is the fit mode. In mode 0 the sphere does not reject casters, so even the
    // one 20 units aside keeps bit 0.
    SetCasterCascadeMasks(casters, &cascade, 1, spheres, identity, Vector3f(0, 0, 1), cull, 0);
    EXPECT_EQ(1, casters[0].passMask);
    EXPECT_EQ(1, casters[1].passMask);
    // Mode 1 tests against the sphere. Seen along the light, the second box comes no closer than
    // 19 to the centre, well outside the radius of 5, and loses its bit; the first one overlaps
    // the sphere.
    SetCasterCascadeMasks(casters, &cascade, 1, spheres, identity, Vector3f(0, 0, 1), cull, 1);
    EXPECT_EQ(1, casters[0].passMask);
    EXPECT_EQ(0, casters[1].passMask);
}

TEST(ShadowCascadeMasks, ACasterBeyondACascadesSlabLeavesThatCascade)
{
    // The view of TestFrustum (down -z, near 1, far 100) in two cascades,
    // 1..10 and 10..50; the light shines along the view.
    TestFrustum f;
    ShadowCullData cull;
    for (int i = 0; i < 6; ++i)
        cull.cullingPlanes[i] = f.planes[i];
    cull.clipToWorld = f.clipToWorld;
    cull.position = Vector3f(0, 0, 0);
    cull.nearClip = 1.0f;
    cull.farClip = 100.0f;
    cull.orthographic = false;
    ShadowCascadeInfo cascades[2];
    cascades[0].valid = cascades[1].valid = true;
    cascades[0].nearDistance = 1.0f, cascades[0].farDistance = 10.0f;
    cascades[1].nearDistance = 10.0f, cascades[1].farDistance = 50.0f;
    // The spheres stay zero because mode 0 works from the cascades' distances and the view's
    // planes.
    Vector4f spheres[2] = {};
    AABB close(Vector3f(0, 0, -5), Vector3f(1, 1, 1));  // shadows reach on into cascade 1
    AABB far(Vector3f(0, 0, -30), Vector3f(1, 1, 1));   // beyond cascade 0's far split
    // At cascade 0's far split of 10 the view is only 10 * tan(30) = 5.8 wide to each side, and
    // this box starts at x = 39.
    AABB aside(Vector3f(40, 0, -5), Vector3f(1, 1, 1)); // outside cascade 0's extruded edges
    dynamic_array<ShadowCasterEntry> casters(kMemTempAlloc);
    casters.push_back(ShadowCasterEntry{&close, 0, 0, 0, 1});
    casters.push_back(ShadowCasterEntry{&far, 1, 0, 1, 2});
    casters.push_back(ShadowCasterEntry{&aside, 2, 0, 2, 3});
    Matrix4x4f identity(Matrix4x4f::kIdentity);
    SetCasterCascadeMasks(casters, cascades, 2, spheres, identity, Vector3f(0, 0, -1), cull, 0);
    // Bit k of the mask stands for cascade k, so 3 means both cascades and 2 the second one only.
    // The light moves away from the camera, so a caster in the near slice also shadows the far
    // one, but a caster beyond the near slice cannot shadow back into it.
    EXPECT_EQ(3, casters[0].passMask);
    EXPECT_EQ(2, casters[1].passMask);
    EXPECT_EQ(2, casters[2].passMask);
}

TEST_F(LightingTest, DirectionalCascadesCoverTheCastersAndTheView)
{
    SetGameManager(kQualitySettings, NewTestObject<QualitySettings>());
    Camera* camera = MakeCamera();
    camera->SetRenderingPathSetting(1);
    camera->SetFarClipPlane(50);
    Light* sun = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(90, 0, 0));
    sun->SetShadowType(1);
    CullingResults results;
    camera->CullForFrame(results);
    CullingLightOutput& out = GetCullingLightOutput(results);
    out.WaitForJobs();

    for (int fit : {0, 1})
        for (int cascades : {1, 2})
        {
            // The header is filled by hand, so the cascades are computed directly on known input
            // instead of inside a job. The splits have to be ready before
            // ComputeDirectionalCascades, since they carry the cascade count.
            ShadowMapJobHeader* h = VELMO_NEW(ShadowMapJobHeader, kMemTempJobAlloc, sun->GetLightData());
            h->cull = out.shadowCullData;
            h->cull.shadowDistance = 20.0f;
            h->projectionMode = fit;
            h->width = 1024;
            // Two cascades lie side by side in one map. At 1024 by 512 each gets a square tile of
            // 512, while a single cascade takes the full 1024 by 1024.
            h->height = cascades == 2 ? 512 : 1024;
            h->lightForward = sun->GetLightData().GetForward();
            QualitySetting q{};
            q.shadowCascades = cascades;
            q.shadowCascade2Split = 0.3f;
            ComputeShadowSplits(kLightDirectional, false, h->cull.nearClip, 20.0f, q, true, h->splits);
            h->casterBounds = MinMaxAABB(Vector3f(-2, 3, 8), Vector3f(2, 5, 12));
            ComputeDirectionalCascades(*h, sun->GetLightData());
            SCOPED_TRACE(::testing::Message() << "fit " << fit << ", cascades " << cascades);
            ASSERT_EQ(cascades, h->cascadeRecords);
            for (int k = 0; k < cascades; ++k)
            {
                EXPECT_TRUE(h->cascades[k].valid);
                // A point of the view inside cascade k lands in its tile.
                const float z = 0.5f * (h->cascades[k].nearDistance + std::min(h->cascades[k].farDistance, 20.0f));
                Vector3f p;
                // The point is on the view's axis, halfway through the cascade's depth range. The
                // range is capped at 20, the shadow distance, because there is nothing to cover
                // behind it.
                ASSERT_TRUE(h->worldToShadow[k].PerspectiveMultiplyPoint3(Vector3f(0, 0, z), p));
                // Tile k starts at 0.5 * k when there are two, so cascade 1 must land between 0.5
                // and 1 in x. A single cascade uses the whole width from 0 to 1.
                const float x0 = cascades == 2 ? 0.5f * static_cast<float>(k) : 0.0f;
                EXPECT_GT(p.x, x0);
                EXPECT_LT(p.x, x0 + 1.0f / static_cast<float>(cascades));
                EXPECT_GT(p.y, 0.0f);
                EXPECT_LT(p.y, 1.0f);
                EXPECT_GT(p.z, 0.0f);
                EXPECT_LT(p.z, 1.0f);
            }
            // The casters above lie nearer the light than the floor of the view.
            Vector3f caster, floor;
            h->worldToShadow[0].PerspectiveMultiplyPoint3(Vector3f(0, 4, 10), caster);
            h->worldToShadow[0].PerspectiveMultiplyPoint3(Vector3f(0, -2, 10), floor);
            EXPECT_LT(caster.z, floor.z);
            // Only fit 1 yields a real split sphere; with fit 0 the squared radius remains at a
            // huge value.
            EXPECT_EQ(fit == 1, h->splitSpheres[0].w < 1e17f);
            h->Release();
        }
    SetGameManager(kQualitySettings, nullptr);
}

TEST_F(LightingTest, CloseFitCascadesCoverOnlyTheReceiversAndSkipSlicesWithoutThem)
{
    SetGameManager(kQualitySettings, NewTestObject<QualitySettings>());
    Camera* camera = MakeCamera();
    camera->SetRenderingPathSetting(1);
    camera->SetFarClipPlane(50);
    Light* sun = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(90, 0, 0));
    sun->SetShadowType(1);
    CullingResults results;
    camera->CullForFrame(results);
    CullingLightOutput& out = GetCullingLightOutput(results);
    out.WaitForJobs();

    // Two cascades split at 30% of 20: the receivers lie in the far one.
    const MinMaxAABB receivers(Vector3f(-1, -1, 10), Vector3f(1, 0, 12));
    // Indexed by the clip flag: entry 0 is the fit around the view, entry 1 the fit around the
    // receivers.
    float texelSize[2] = {};
    for (int clip : {0, 1})
    {
        ShadowMapJobHeader* h = VELMO_NEW(ShadowMapJobHeader, kMemTempJobAlloc, sun->GetLightData());
        h->cull = out.shadowCullData;
        h->cull.shadowDistance = 20.0f;
        h->width = 1024;
        h->height = 512;
        h->lightForward = sun->GetLightData().GetForward();
        // The header stores a pointer, so the box is declared outside the loop and outlives each
        // header. Null means that the fit is not clipped to receivers.
        h->receiverBounds = clip ? &receivers : nullptr;
        QualitySetting q{};
        q.shadowCascades = 2;
        q.shadowCascade2Split = 0.3f;
        ComputeShadowSplits(kLightDirectional, false, h->cull.nearClip, 20.0f, q, true, h->splits);
        h->casterBounds = MinMaxAABB(Vector3f(-2, 3, 8), Vector3f(2, 5, 12));
        // A cascade without receivers is skipped and its matrix is not written. It therefore has
        // to hold the never-shadowed matrix beforehand, or lookups in that slice would use
        // leftover values.
        for (Matrix4x4f& m : h->worldToShadow)
            m = NeverShadowedMatrix(false);
        ComputeDirectionalCascades(*h, sun->GetLightData());
        SCOPED_TRACE(clip ? "receivers" : "no receiver bounds");
        // The near slice ends at about 6 and the receivers start at 10, so with clipping cascade 0
        // has nothing to cover and must be marked invalid.
        EXPECT_EQ(clip == 0, h->cascades[0].valid);
        if (clip)
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(NeverShadowedMatrix(false).m_Data[i], h->worldToShadow[0].m_Data[i]) << i;
        ASSERT_TRUE(h->cascades[1].valid);
        texelSize[clip] = h->cascades[1].texelSizeX;
        // A receiver's point still lands in the far cascade's tile.
        Vector3f p;
        // The point is chosen close to the side and the far end of the receiver box, where a fit
        // that is too tight would show first. The second tile spans 0.5 to 1 in x.
        ASSERT_TRUE(h->worldToShadow[1].PerspectiveMultiplyPoint3(Vector3f(0.9f, -0.5f, 11.9f), p));
        EXPECT_GT(p.x, 0.5f);
        EXPECT_LT(p.x, 1.0f);
        EXPECT_GT(p.y, 0.0f);
        EXPECT_LT(p.y, 1.0f);
        h->Release();
    }
    // The fit around 2 units of receivers is far finer than around the view.
    EXPECT_LT(texelSize[1], 0.25f * texelSize[0]);
    SetGameManager(kQualitySettings, nullptr);
}

// A caster part's sort key: two-sidedness on top, then the material's key,
// the mesh, then either the static batch's range or the sub-mesh and the
// depth in the camera's view.
TEST(ShadowCasterSortKey, BitsByTwoSidednessMaterialMeshAndDepth)
{
    RenderNode node;
    // Zeroing also leaves the static batch's sub-mesh count at 0, which selects the layout with
    // sub-mesh and depth for the first keys.
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.rendererFlags = 2u << 6; // two-sided
    // Wider than the 16 bits the key has for the mesh, so only 0x2345 may arrive at bits 24 to 39.
    node.kindValue = 0x12345;
    SharedMaterialData material(kMemTempAlloc);
    // All 32 bits are set, but the key keeps 23 of them at bits 40 to 62. Any more would spill
    // into bit 63 and make a one-sided caster look two-sided.
    material.shadowCasterHash = 0xFFFFFFFFu;
    // The sub-mesh 0x1FF is likewise cut to its low 8 bits, 0xFF, so that it cannot change the
    // mesh bits above it.
    ShadowCasterPart part{0x1FF, 0, nullptr, &material};
    const uint64_t key = ShadowCasterSortKey(node, part, 0.5f);
    EXPECT_EQ(1u, key >> 63);
    EXPECT_EQ(0x7FFFFFu, (key >> 40) & 0x7FFFFFu);
    EXPECT_EQ(0x2345u, (key >> 24) & 0xFFFFu);
    EXPECT_EQ(0xFFu, (key >> 16) & 0xFFu);
    // Depth takes the low 16 bits, scaled to 14 bits and truncated: 0.5 * 16383 = 8191.5 becomes
    // 8191.
    EXPECT_EQ(static_cast<uint64_t>(0.5f * 16383.0f), key & 0xFFFFu);

    // Depth is clamped to the view's range; a one-sided caster sorts first.
    node.rendererFlags = 1u << 6;
    // Without the clamp a depth of 2 would give 32766 instead of 16383 (0x3FFF), and a negative
    // one would wrap into the higher fields.
    EXPECT_EQ(0x3FFFu, ShadowCasterSortKey(node, part, 2.0f) & 0xFFFFu);
    EXPECT_EQ(0u, ShadowCasterSortKey(node, part, -1.0f) & 0xFFFFu);
    // The one-sided key has the larger depth here and is still smaller, because bit 63 outweighs
    // everything below it.
    EXPECT_LT(ShadowCasterSortKey(node, part, 1.0f), key);

    // A static batch's node keys by its sub-mesh range, not depth.
    node.staticBatchFirstSubMesh = 3;
    node.staticBatchSubMeshCount = 2;
    // The count sits above the first sub-mesh: (2 << 16) | 3 = 0x20003. The part's own sub-mesh
    // 0x1FF and the depth 0.7 leave no trace in these 24 bits.
    EXPECT_EQ(0x20003u, ShadowCasterSortKey(node, part, 0.7f) & 0xFFFFFFu);
}
