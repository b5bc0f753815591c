/*
 * Checks what culling a camera records about the scene's lights: which ones are kept, their order,
 * screen rectangles, fade, shadow indices and cookie binding. The fixture installs quality
 * settings and a camera; a test then makes lights and calls Cull, which culls, waits for the jobs
 * and returns the light output. That output and the records in it live inside the CullingResults
 * passed in, so the results must outlive each reference, and a second cull uses fresh results.
 */
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "tests/Lighting/LightingTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
class ActiveLightsTest : public LightingTest
{
protected:
    void SetUp() override
    {
        LightingTest::SetUp();
        QualitySettings* quality = NewTestObject<QualitySettings>();
        SetGameManager(kQualitySettings, quality);
        m_Camera = MakeCamera();
        m_Camera->SetRenderingPathSetting(1);
    }
    void TearDown() override
    {
        // The manager slot is cleared before the base tears down, so that it no longer names the
        // settings object when the test's objects go.
        SetGameManager(kQualitySettings, nullptr);
        LightingTest::TearDown();
    }

    const CullingLightOutput& Cull(CullingResults& results)
    {
        m_Camera->CullForFrame(results);
        CullingLightOutput& out = GetCullingLightOutput(results);
        // The jobs must end before the lists are read; otherwise a test could look at records
        // still being filled.
        out.WaitForJobs();
        return out;
    }

    Camera* m_Camera = nullptr;
};
}

TEST_F(ActiveLightsTest, NoLightLeavesTheListEmpty)
{
    CullingResults results;
    const CullingLightOutput& out = Cull(results);
    EXPECT_EQ(0, out.activeLights.GetCount());
    EXPECT_FALSE(out.activeLights.hasMainLight);
    EXPECT_FALSE(out.activeLights.anyShadowedDirectional);
    EXPECT_TRUE(out.lightCullingFence.IsEmpty());
    EXPECT_TRUE(out.lightCompletionFence.IsEmpty());
    EXPECT_TRUE(out.shadowedLights.empty());
}

TEST_F(ActiveLightsTest, DirectionalLightsComeFirstWithTheBrightestInFront)
{
    Light* dim = MakeLight(kLightDirectional);
    Light* point = MakeLight(kLightPoint, Vector3f(0, 0, 10));
    Light* bright = MakeLight(kLightDirectional);
    // The light made last gets intensity 2, so neither creation order nor type alone would put it
    // first.
    bright->SetIntensity(2);
    CullingResults results;
    const CullingLightOutput& out = Cull(results);
    ASSERT_EQ(3, out.activeLights.GetCount());
    EXPECT_TRUE(out.activeLights.hasMainLight);
    EXPECT_EQ(2, out.activeLights.numDirLights);
    EXPECT_EQ(&bright->GetLightData(), out.activeLights.lights[0].lightData);
    EXPECT_EQ(&dim->GetLightData(), out.activeLights.lights[1].lightData);
    EXPECT_EQ(&point->GetLightData(), out.activeLights.lights[2].lightData);
    EXPECT_EQ(1, out.activeLights.numVisiblePointLights);
    EXPECT_TRUE(out.activeLights.lights[0].inView);
    // Element 2 of a rectangle is its width as a fraction of the screen; a directional light
    // covers all of it.
    EXPECT_EQ(1.0f, out.activeLights.lights[0].screenRects[0][2]);

    // Not-important lights: no main light, list order kept.
    dim->SetRenderMode(kLightRenderNotImportant);
    bright->SetRenderMode(kLightRenderNotImportant);
    CullingResults again;
    const CullingLightOutput& out2 = Cull(again);
    EXPECT_FALSE(out2.activeLights.hasMainLight);
    EXPECT_EQ(&dim->GetLightData(), out2.activeLights.lights[0].lightData);
    EXPECT_EQ(&bright->GetLightData(), out2.activeLights.lights[1].lightData);
}

TEST_F(ActiveLightsTest, PointLightsOnAndJustOffScreen)
{
    // The camera looks along +z with a 60 degree vertical field of view.
    Light* inside = MakeLight(kLightPoint, Vector3f(0, 0, 10));
    inside->SetRange(2);
    // About 1.5 radii outside the right plane: off screen.
    Light* behind = MakeLight(kLightPoint, Vector3f(11.5f, 0, 10));
    behind->SetRange(2);
    // Further out: dropped.
    Light* gone = MakeLight(kLightPoint, Vector3f(20, 0, 10));
    // At x = 20 the light is far beyond twice its radius from the plane, where the fade 1 -
    // (distance - 2) / 2 has reached 0.
    gone->SetRange(2);
    CullingResults results;
    const CullingLightOutput& out = Cull(results);
    ASSERT_EQ(2, out.activeLights.GetCount());
    const ActiveLight& a = out.activeLights.lights[0];
    EXPECT_EQ(&inside->GetLightData(), a.lightData);
    EXPECT_TRUE(a.inView);
    EXPECT_FALSE(a.offScreen);
    EXPECT_GT(a.screenRects[0][2], 0.0f);
    EXPECT_LT(a.screenRects[0][2], 1.0f);
    // Left edge plus half the width is the centre: a light on the view axis sits at 0.5.
    EXPECT_NEAR(0.5f, a.screenRects[0][0] + a.screenRects[0][2] * 0.5f, 1e-3f);
    const ActiveLight& b = out.activeLights.lights[1];
    EXPECT_EQ(&behind->GetLightData(), b.lightData);
    EXPECT_TRUE(b.offScreen);
    EXPECT_FALSE(b.inView);
    // About 3 outside the plane with radius 2: fade 1 - (3 - 2) / 2.
    EXPECT_NEAR(0.5f, b.fade, 0.03f);
    EXPECT_EQ(1, out.activeLights.numOffScreenPointLights);
    EXPECT_EQ(-1, b.shadowIndex);
}

TEST_F(ActiveLightsTest, ASpotPointingAwayBeyondTheFarPlaneIsNotInView)
{
    m_Camera->SetFarClipPlane(20);
    // Its sphere reaches into the view, its cone does not.
    Light* spot = MakeLight(kLightSpot, Vector3f(0, 0, 22), Vector3f(0, 0, 0));
    // The sphere spans z 12..32 and so crosses the far plane at 20, while the cone looks along +z
    // and covers 22..32.
    spot->SetRange(10);
    // Shadows are asked for, so a false castsShadows comes from the light being out of view.
    spot->SetShadowType(1);
    CullingResults results;
    const CullingLightOutput& out = Cull(results);
    ASSERT_EQ(1, out.activeLights.GetCount());
    const ActiveLight& s = out.activeLights.lights[0];
    EXPECT_FALSE(s.inView);
    EXPECT_FALSE(s.castsShadows);
    EXPECT_EQ(0.0f, s.screenRects[0][2]);
    EXPECT_EQ(-1, s.shadowIndex);
}

TEST_F(ActiveLightsTest, ShadowIndicesAreDenseInListOrder)
{
    Light* d1 = MakeLight(kLightDirectional);
    d1->SetShadowType(1);
    Light* d2 = MakeLight(kLightDirectional);
    d2->SetShadowType(2);
    Light* spot = MakeLight(kLightSpot, Vector3f(0, 0, 5), Vector3f(0, 0, 0));
    spot->SetShadowType(1);
    Light* unshadowed = MakeLight(kLightPoint, Vector3f(0, 0, 8));
    (void)unshadowed;
    CullingResults results;
    const CullingLightOutput& out = Cull(results);
    ASSERT_EQ(4, out.activeLights.GetCount());
    EXPECT_TRUE(out.activeLights.anyShadowedDirectional);
    EXPECT_EQ(0, out.activeLights.lights[0].shadowIndex);
    EXPECT_EQ(1, out.activeLights.lights[1].shadowIndex);
    EXPECT_EQ(&spot->GetLightData(), out.activeLights.lights[2].lightData);
    EXPECT_EQ(2, out.activeLights.lights[2].shadowIndex);
    // -1 stands for no shadow. The indices of the shadowed lights count up without gaps, and
    // shadowedLights[2] points back to entry 2 of the list.
    EXPECT_EQ(-1, out.activeLights.lights[3].shadowIndex);
    ASSERT_EQ(3u, out.shadowedLights.size());
    EXPECT_EQ(2, out.shadowedLights[2].activeLightIndex);

    // Without shadows in the quality level only the directional lights get
    // an index.
    GetQualitySettings().GetCurrentMutable().shadows = 0;
    // The fixture makes new settings for each test, so this change does not reach other tests.
    CullingResults again;
    const CullingLightOutput& out2 = Cull(again);
    EXPECT_EQ(1, out2.activeLights.lights[1].shadowIndex);
    EXPECT_EQ(-1, out2.activeLights.lights[2].shadowIndex);
    EXPECT_EQ(2u, out2.shadowedLights.size());
}

TEST_F(ActiveLightsTest, RecordsKeepTheDataTheyTook)
{
    Light* light = MakeLight(kLightDirectional);
    light->SetColor(ColorRGBAf(1, 0, 0, 1));
    CullingResults results;
    const CullingLightOutput& out = Cull(results);
    // Setting the colour after the cull must give the light new data instead of changing the block
    // the record points to: the record stays red, the light turns blue.
    light->SetColor(ColorRGBAf(0, 0, 1, 1));
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), out.activeLights.lights[0].lightData->m_Color);
    EXPECT_EQ(ColorRGBAf(0, 0, 1, 1), light->GetLightData().m_Color);
}

TEST_F(ActiveLightsTest, AVolumeOnlyJustPastTheNearPlaneIsClippedAwayByItsSizedMargin)
{
    // The cube of a range-100 point light behind the camera ends 0.005 past
    // the near plane: within the margin of 1e-4 of (range + near offset),
    // so nothing of it is on screen and it is kept as an off-screen light.
    m_Camera->SetNearClipPlane(0.3f);
    // The cube ends at z = 0.305, 0.005 past the plane at 0.3; the margin is 1e-4 * (100 + 0.3),
    // about 0.01, so the overlap is clipped.
    Light* light = MakeLight(kLightPoint, Vector3f(0, 0, 0.305f - 100.0f));
    light->SetRange(100);
    CullingResults results;
    const CullingLightOutput& out = Cull(results);
    ASSERT_EQ(1, out.activeLights.GetCount());
    const ActiveLight& a = out.activeLights.lights[0];
    EXPECT_FALSE(a.inView);
    EXPECT_TRUE(a.offScreen);
    // The light's range still reaches past the plane, so there is no gap to fade over.
    EXPECT_EQ(1.0f, a.fade);
    EXPECT_EQ(0.0f, a.screenRects[0][2]);
}

// A directional record binds its cookie as the texture is at culling time:
// a cookie re-made at another size, or destroyed, is not seen as it was when
// it was set.
TEST_F(ActiveLightsTest, ADirectionalRecordBindsItsCookieAsItIsNow)
{
    Texture2D* cookie = NewTestObject<Texture2D>();
    ASSERT_TRUE(cookie->InitTexture(64, 64, kTexFormatRGBA32, 0, 1, -1, 0));
    Light* sun = MakeLight(kLightDirectional);
    sun->SetCookie(cookie);
    ASSERT_EQ(cookie, sun->GetCookie());
    {
        // The results are declared in the same block as the record, which refers into them.
        CullingResults results;
        const ActiveLight& record = Cull(results).activeLights.lights[0];
        EXPECT_TRUE(record.hasCookie);
        EXPECT_EQ(64, record.cookieBinding.width);
    }
    // The same texture object changes size and SetCookie is not called again, so 128 x 32 has to
    // come from a lookup at culling time.
    ASSERT_TRUE(cookie->InitTexture(128, 32, kTexFormatRGBA32, 0, 1, -1, 0));
    {
        CullingResults results;
        const ActiveLight& record = Cull(results).activeLights.lights[0];
        EXPECT_EQ(128, record.cookieBinding.width);
        EXPECT_EQ(32, record.cookieBinding.height);
    }
    DestroyObject(cookie);
    {
        CullingResults results;
        const ActiveLight& record = Cull(results).activeLights.lights[0];
        // A destroyed cookie leaves texture ID 0 and size 0 in the binding.
        EXPECT_EQ(0u, record.cookieBinding.textureID);
        EXPECT_EQ(0, record.cookieBinding.width);
    }
}
