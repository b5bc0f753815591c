// The screen-space shadow collection's choices (subshader, far-plane rays,
// the disabled setting) and the lighting unit's start-up values.

#include <cmath>
#include <map>
#include <string>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightingStartup.h"
#include "Runtime/Camera/ScreenSpaceShadows.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Lighting/LightingTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Subshader indices by "ShadowmapFilter" value.
int FindInMap(const char* value, void* user)
{
    // The user pointer has to be the map itself, as the cast is unchecked.
    const auto& tags = *static_cast<const std::map<std::string, int>*>(user);
    const auto it = tags.find(value);
    // -1 means no such tag. It cannot be 0, because 0 is a valid subshader index, the default one.
    return it != tags.end() ? it->second : -1;
}
}

TEST(ScreenSpaceShadowSubShader, SoftAndInverseProjectionPickTheirTaggedSubshaders)
{
    // Index 0 has no tag in either map: it is what the choice falls back to, not something it
    // finds.
    const std::map<std::string, int> all = {
        {"PCF_SOFT_FORCE_INV_PROJECTION_IN_PS", 3}, {"PCF_SOFT", 1}, {"HardShadow_FORCE_INV_PROJECTION_IN_PS", 2}};
    const std::map<std::string, int> softOnly = {{"PCF_SOFT", 1}};
    struct Case
    {
        bool soft, inverse;
        const std::map<std::string, int>* tags;
        int expected;
    } const cases[] = {
        {false, false, &all, 0},    // hard, implicit projection: the default
        {true, false, &all, 1},     // soft
        {true, true, &all, 3},      // soft with an explicit projection
        {true, true, &softOnly, 1}, // the inverse variant missing: plain soft
        {false, true, &all, 2},     // hard with an explicit projection
        {false, true, &softOnly, 0},
    };
    // The callback takes a plain void pointer, hence the const_cast. FindInMap casts back to a
    // const map, so the maps are not written to.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ChooseScreenSpaceShadowSubShader(c.soft, c.inverse, &FindInMap,
                                                               const_cast<std::map<std::string, int>*>(c.tags)))
            << c.soft << c.inverse;
}

TEST_F(LightingTest, FarPlaneRaysReachTheFarCornersAlongTheView)
{
    // The camera is moved and turned on purpose. The expected rays contain neither its position
    // nor its rotation, so they must be in the camera's own space, with the view along +z.
    Camera* camera = MakeCamera(Vector3f(1, 2, 3), Vector3f(0, 90, 0));
    camera->SetFieldOfView(60.0f);
    camera->SetFarClipPlane(100.0f);
    Vector3f rays[4];
    ComputeFarPlaneRays(*camera, rays);
    // Half of the 60 degree vertical field of view is 30 degrees (pi / 6), which gives a half
    // height of about 57.7 at distance 100.
    const float h = 100.0f * std::tan(3.1415927f / 6.0f);
    const float w = h * camera->GetAspect();
    // The order matters: bottom left, bottom right, top right, top left. Each ray ends on the far
    // plane, so z is the full far distance and the rays are not unit length.
    const Vector3f expected[4] = {Vector3f(-w, -h, 100), Vector3f(w, -h, 100), Vector3f(w, h, 100), Vector3f(-w, h, 100)};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(expected[i].x, rays[i].x, 0.05f) << i;
        EXPECT_NEAR(expected[i].y, rays[i].y, 0.05f) << i;
        EXPECT_NEAR(expected[i].z, rays[i].z, 0.05f) << i;
    }
}

TEST_F(LightingDeviceTest, ADisabledSettingLogsOnceAndHandsTheMapBack)
{
    // The pool has to exist before the first map is requested below.
    CreateTemporaryRenderTexturePool();
    GraphicsSettings* graphics = NewTestObject<GraphicsSettings>();
    graphics->m_ScreenSpaceShadows.m_Mode = 0;
    SetGameManager(kGraphicsSettings, graphics);
    Camera* camera = MakeCamera();
    Light* light = MakeLight(kLightDirectional);
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    ShaderPassContext state;
    // Two frames, so that a message logged on every call would be counted twice.
    for (int frame = 0; frame < 2; ++frame)
    {
        RenderTexture* map = GetTemporaryRenderTexture(pool, 64, 64, kDepthFormat16, kRTFormatShadowMap, 0u, 1, 1, 0);
        ASSERT_NE(nullptr, map);
        // The collection takes over the map even when it returns null: the count of handed out
        // textures is back to 0 right after, so the caller must not release the map again.
        EXPECT_EQ(nullptr, CollectScreenSpaceShadows(*camera, light->GetLightData(), map, 1, 0, state, 0));
        EXPECT_EQ(0, pool->GetHandedOutCount());
    }
    EXPECT_EQ(1, LogCapture::Count("Screenspace cascaded shadow map support is disabled in graphics settings"));
    // Both are global, so they are cleared here for the tests that follow.
    SetGameManager(kGraphicsSettings, nullptr);
    DestroyTemporaryRenderTexturePool();
}

TEST_F(LightingTest, TheLightingUnitSetsUpItsPropertyIDsAndNodePools)
{
    // Has to come first: the property IDs and the node pools used below are set up by this call.
    InitializeLightingUnit();
    const LightingPropertyIDs& ids = GetLightingPropertyIDs();
    EXPECT_EQ(PropertyNameToID("_ShadowMapTexture"), ids.shadowMapTexture.index);
    // Two fields share one property, so a texture set through either is the one shaders read for
    // both. The two HDR lightmap fields are paired in the same way.
    EXPECT_EQ(ids.shadowMapTexture.index, ids.screenSpaceShadowMapTexture.index);
    EXPECT_EQ(ids.lightmapHDR.index, ids.lightmapHDR2.index);
    EXPECT_NE(ids.lightPos.index, ids.lightDir.index);

    ASSERT_TRUE(LightingNodePoolsExist());
    void* small = AllocateLightingNode(72);
    void* large = AllocateLightingNode(80);
    EXPECT_NE(nullptr, small);
    EXPECT_NE(nullptr, large);
    // 80 bytes is the largest node served. One byte more gives null, not a block from elsewhere,
    // so callers have to handle that result.
    EXPECT_EQ(nullptr, AllocateLightingNode(81));
    // A node is freed with the same size it was allocated with.
    FreeLightingNode(small, 72);
    FreeLightingNode(large, 80);
}
