// Particle lights: copies of a template light that follow their carriers,
// their pool, and what a culling pass gathers of them.

#include <cmath>

#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "tests/ParticleSystem/ParticleTestSupport.h"

namespace
{
class LightsTest : public ParticleTest
{
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        m_System = &MakeSystem();
        m_System->GetSettings().moveWithTransform = kSimulationSpaceWorld;
        m_Lamp = MakeLamp(kLightSpot, ColorRGBAf(1, 0, 0, 1));
        LightsModule& l = Lights();
        l.enabled = true;
        l.light = PPtr<Light>(m_Lamp);
    }
    void TearDown() override
    {
        m_Data.Release();
        ParticleTest::TearDown();
    }
    static Light* MakeLamp(int type, const ColorRGBAf& color)
    {
        GameObject* go = CreateGameObjectWithComponents("lamp", {"Transform", "Light"});
        Light* light = go->QueryComponent<Light>();
        light->SetType(type);
        light->SetRange(2.0f);
        light->SetIntensity(3.0f);
        light->SetColor(color);
        return light;
    }
    LightsModule& Lights() { return m_System->GetModules().lights; }
    // n particles 1 apart along x, at rest, carriers as given, packed colour
    // with the alpha, size 1.
    ParticleArrays& Particles(size_t n, uint32_t color = 0x80FF8040u)
    {
        ParticleArrays& ps = m_System->GetParticles();
        ps.Reserve(16);
        ps.Resize(n);
        ps.EnableLightsBitset();
        for (size_t k = 0; k < n; ++k)
        {
            for (int c = 0; c < 3; ++c)
                ps.velocity[c][k] = ps.moduleVelocity[c][k] = ps.position[c][k] = 0.0f;
            ps.position[0][k] = float(k);
            ps.agePercent[k] = 0.0f;
            ps.invStartLifetime[k] = 0.5f;
            ps.randomSeed[k] = uint32_t(k + 1);
            ps.size[0][k] = 1.0f;
            ps.rotation[2][k] = 0.0f;
            ps.color[k] = color;
            ps.lightsBitset.Set(k, true);
        }
        return ps;
    }
    void Update()
    {
        m_Data.Release();
        m_Data.Init(*m_System);
        Lights().Prepare(m_Data);
        Lights().Update(m_Data, m_System->GetParticles(), 0);
    }

    ParticleSystem* m_System = nullptr;
    Light* m_Lamp = nullptr;
    ParticleSystemUpdateData m_Data;
};

// A pass whose culling planes hold the box [-b, b]³.
struct BoxPass
{
    explicit BoxPass(float b, int type)
    {
        job.cullingPlaneCount = 6;
        for (int a = 0; a < 3; ++a)
            for (int s = 0; s < 2; ++s)
            {
                Vector3f n(0, 0, 0);
                (&n.x)[a] = s == 0 ? 1.0f : -1.0f;
                job.cullingPlanes[a * 2 + s] = Plane(n, b);
            }
        job.eyes = 1;
        job.cullingMask = 0xFFFFFFFFu;
        job.worldToClip[0] = job.worldToClip[1] = Matrix4x4f(Matrix4x4f::kIdentity);
        job.nearPlane = Plane(Vector3f(0, 0, 1), 100.0f);
        pass = ExtraLightCallbackData{&job, &results, &extra, &counter, type};
    }
    LightCullingJobData job;
    CullingResults results;
    ActiveLights extra{kMemTempAlloc};
    int counter = 0;
    ExtraLightCallbackData pass;
};
} // namespace

TEST_F(LightsTest, CarriersGetLightsThatFollowColourSizeAndMotion)
{
    ParticleArrays& ps = Particles(3);
    ps.lightsBitset.Set(1, false);
    ps.velocity[0][2] = 0.0f;
    ps.velocity[1][2] = 4.0f; // moving up
    ps.Enable3DSize();
    ps.size[0][2] = 2.0f, ps.size[1][2] = 8.0f, ps.size[2][2] = 1.0f;
    ps.size[1][0] = ps.size[2][0] = 1.0f;
    Update();
    ASSERT_EQ(2u, Lights().activeLights.size());
    const SharedLightData& a = *Lights().activeLights[0];
    const SharedLightData& b = *Lights().activeLights[1];
    EXPECT_EQ(kLightSpot, a.m_Type);
    EXPECT_NEAR(0.0f, a.GetPosition().x, 1e-6f);
    EXPECT_NEAR(2.0f, b.GetPosition().x, 1e-6f);
    // At rest a spot points along x; moving, along its motion.
    EXPECT_NEAR(1.0f, a.GetForward().x, 1e-5f);
    EXPECT_NEAR(1.0f, b.GetForward().y, 1e-5f);
    // The particle's colour, the intensity scaled by its alpha (0x80).
    EXPECT_NEAR(0x40 / 255.0f, a.m_Color.r, 1e-6f);
    EXPECT_NEAR(0xFF / 255.0f, a.m_Color.b, 1e-6f);
    EXPECT_NEAR(3.0f * 128.0f / 255.0f, a.m_Intensity, 1e-5f);
    // Range 2 times the size: (2, 8, 1) counts as 4 for billboards.
    EXPECT_NEAR(2.0f, a.m_Range, 1e-6f);
    EXPECT_NEAR(8.0f, b.m_Range, 1e-5f);
    EXPECT_NE(a.m_OwnerInstanceID, b.m_OwnerInstanceID);

    // The template's colour without the particle's; mesh particles count
    // their size as a volume: the cube root of 16.
    Lights().useParticleColor = false;
    m_System->GetGameObject().QueryComponent<ParticleSystemRenderer>()->SetRenderMode(4);
    Update();
    ASSERT_EQ(2u, Lights().activeLights.size());
    EXPECT_EQ(&a, Lights().activeLights[0]); // reused from the pool
    EXPECT_NEAR(1.0f, a.m_Color.r, 1e-6f);
    EXPECT_NEAR(0.0f, a.m_Color.b, 1e-6f);
    EXPECT_NEAR(3.0f * 128.0f / 255.0f, a.m_Intensity, 1e-5f);
    EXPECT_NEAR(2.0f * std::cbrt(16.0f), b.m_Range, 1e-4f);
}

TEST_F(LightsTest, LightsInUseStayOutOfThePoolAndATemplateChangeRenewsIt)
{
    Particles(2);
    Update();
    ASSERT_EQ(2u, Lights().activeLights.size());
    SharedLightData* held = Lights().activeLights[0];
    held->AddRef(); // the renderer still draws with it
    Update();
    EXPECT_EQ(3u, Lights().activeLights.size());
    EXPECT_EQ(held, Lights().activeLights[0]);
    held->Release();
    Update();
    EXPECT_EQ(2u, Lights().activeLights.size());
    EXPECT_EQ(1u, Lights().freeLights.size());

    // Another template: the pool starts again from its data.
    Light* other = MakeLamp(kLightPoint, ColorRGBAf(0, 1, 0, 1));
    Lights().light = PPtr<Light>(other);
    Update();
    EXPECT_EQ(other->GetInstanceID(), Lights().templateID);
    EXPECT_TRUE(Lights().freeLights.empty());
    ASSERT_EQ(2u, Lights().activeLights.size());
    EXPECT_EQ(kLightPoint, Lights().activeLights[0]->m_Type);

    // No template: nothing is built, the carriers keep their bits.
    Lights().light = PPtr<Light>();
    Update();
    EXPECT_EQ(nullptr, Lights().templateData);
    EXPECT_TRUE(Lights().activeLights.empty());
    EXPECT_TRUE(m_System->GetParticles().lightsBitset.Test(0));
}

TEST_F(LightsTest, APassGathersAtMostMaxLightsOfItsType)
{
    // Ten carriers; the second has alpha 0, so no intensity.
    ParticleArrays& ps = Particles(10);
    ps.color[1] = 0x00FFFFFFu;
    Update();
    ASSERT_EQ(10u, Lights().activeLights.size());
    Lights().maxLights = 3;
    {
        BoxPass spot(50.0f, kLightSpot);
        Lights().GatherLights(spot.pass);
        // Three looked at, the dark one skipped and not replaced.
        EXPECT_EQ(2, spot.counter);
        ASSERT_EQ(2u, spot.extra.lights.size());
        EXPECT_EQ(Lights().activeLights[0], spot.extra.lights[0].lightData);
        EXPECT_EQ(Lights().activeLights[2], spot.extra.lights[1].lightData);
        EXPECT_EQ(2, Lights().activeLights[0]->GetRefCount()); // the module's and the pass's

        // Another type, or maxLights 0: nothing.
        BoxPass point(50.0f, kLightPoint);
        Lights().GatherLights(point.pass);
        EXPECT_TRUE(point.extra.lights.empty());
        Lights().maxLights = 0;
        BoxPass none(50.0f, kLightSpot);
        Lights().GatherLights(none.pass);
        EXPECT_TRUE(none.extra.lights.empty());
    }
    // Lights outside the pass's planes are culled.
    Lights().maxLights = 20;
    BoxPass far(50.0f, kLightSpot);
    for (size_t k = 0; k < 10; ++k)
        ps.position[1][k] = 100.0f;
    Update();
    Lights().GatherLights(far.pass);
    EXPECT_TRUE(far.extra.lights.empty());
}

// Culling passes call for particle lights only once a system with the lights
// module has updated; the per-camera geometry hook lives as long as the
// manager, and the manager takes both away.
TEST_F(LightsTest, TheCullingHooksFollowTheLightsModuleAndTheManager)
{
    GlobalCallbacks& callbacks = GetEngineCallbacks();
    CallbackArray1<void*>& lights = callbacks.extraLightsForCulling;
    EXPECT_FALSE(lights.IsRegistered(&ParticleSystemRenderer::GatherLights));
    Lights().enabled = false;
    m_System->Simulate(0, 0.1f);
    EXPECT_FALSE(lights.IsRegistered(&ParticleSystemRenderer::GatherLights));
    Lights().enabled = true;
    m_System->Simulate(0, 0.1f);
    m_System->Simulate(0, 0.1f);
    EXPECT_EQ(1u, lights.GetNumRegistered());
    EXPECT_EQ(1u, callbacks.visibleParticleRenderers.GetNumRegistered());
    DestroyParticleSystemManager();
    EXPECT_EQ(0u, lights.GetNumRegistered());
    EXPECT_EQ(0u, callbacks.visibleParticleRenderers.GetNumRegistered());
    CreateParticleSystemManager();
    EXPECT_EQ(1u, callbacks.visibleParticleRenderers.GetNumRegistered());
}
