// The per-particle arithmetic of the modules on particle arrays alone: sizes,
// rotations, velocities, forces, inherited velocity, colour by speed, custom
// data and wind.

#include <cmath>

#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/Terrain/WindZone.h"
#include "Runtime/Transform/Transform.h"
#include "tests/ParticleSystem/ParticleTestSupport.h"

namespace
{
class ArithmeticTest : public ParticleTest
{
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        m_System = &MakeSystem();
        m_Data.Init(*m_System);
    }
    // n particles at rest at the origin with the given ages (percent), seeds
    // 1..n, size 2, lifetime 4 s.
    ParticleArrays& Particles(std::initializer_list<float> ages)
    {
        ParticleArrays& ps = m_System->GetParticles();
        ps.Reserve(32);
        ps.Resize((ages.size() + 3) & ~size_t(3));
        size_t i = 0;
        for (size_t k = 0; k < ps.GetParticleCount(); ++k)
        {
            for (int c = 0; c < 3; ++c)
                ps.position[c][k] = ps.velocity[c][k] = ps.moduleVelocity[c][k] = 0.0f;
            ps.agePercent[k] = 0.0f;
            ps.rotation[2][k] = 0.0f;
            ps.invStartLifetime[k] = 0.25f;
            ps.randomSeed[k] = uint32_t(k + 1);
            ps.size[0][k] = 2.0f;
            ps.color[k] = 0xFFFFFFFFu;
        }
        for (float a : ages)
            ps.agePercent[i++] = a;
        return ps;
    }
    static void SetSpeed(ParticleArrays& ps, size_t i, float speed) { ps.velocity[0][i] = speed; }
    ParticleModuleSet& M() { return m_System->GetModules(); }

    ParticleSystem* m_System = nullptr;
    ParticleSystemUpdateData m_Data;
};
} // namespace

TEST_F(ArithmeticTest, SizeOverLifetimeScalesTheStartSize)
{
    ParticleArrays& ps = Particles({0.0f, 50.0f, 100.0f, 25.0f});
    ps.EnableSize();
    SizeModule& size = M().size;
    size.Update(m_Data, ps, 0, 4);
    const float expected[4] = {0.0f, 1.0f, 2.0f, 0.5f};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(expected[i], ps.currentSize[0][i], 1e-5f);
    EXPECT_EQ(2.0f, ps.size[0][1]);
    size.curve.Reset(kCurveFixedValue, -2.0f);
    size.Update(m_Data, ps, 0, 4);
    EXPECT_EQ(0.0f, ps.currentSize[0][2]);
    // The first index is not used: every size up to the end is recomputed.
    size.curve.Reset(kCurveFixedValue, 3.0f);
    ps.Resize(12);
    size.Update(m_Data, ps, 8, 12);
    EXPECT_EQ(6.0f, ps.currentSize[0][0]);
    // Separate axes: y and z follow their own curves.
    ps.Enable3DSize();
    size.separateAxes = true;
    size.y.Reset(kCurveFixedValue, 0.5f);
    size.Update(m_Data, ps, 0, 4);
    EXPECT_EQ(6.0f, ps.currentSize[0][0]);
    EXPECT_EQ(1.0f, ps.currentSize[1][0]);
    EXPECT_EQ(0.0f, ps.currentSize[2][0]); // the z ramp at age 0
    EXPECT_EQ(ps.size[2][2], ps.currentSize[2][2]);
}

TEST_F(ArithmeticTest, SizeBySpeedMapsTheRange)
{
    ParticleArrays& ps = Particles({50.0f, 50.0f, 50.0f, 50.0f});
    ps.EnableSize();
    const float speeds[4] = {0.0f, 0.5f, 1.0f, 3.0f};
    for (size_t i = 0; i < 4; ++i)
        SetSpeed(ps, i, speeds[i]);
    SizeBySpeedModule& bySpeed = M().sizeBySpeed;
    bySpeed.Update(m_Data, ps, 0, 4, false);
    const float expected[4] = {0.0f, 1.0f, 2.0f, 2.0f};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(expected[i], ps.currentSize[0][i], 1e-5f) << i;
    // After size over lifetime (half life): a quarter at speed 0.5.
    M().size.Update(m_Data, ps, 0, 4);
    bySpeed.Update(m_Data, ps, 0, 4, true);
    EXPECT_NEAR(0.5f, ps.currentSize[0][1], 1e-5f);
    // A range of one speed: the value at 0 up to it, at 1 half a unit on.
    bySpeed.range = Vector2f(2, 2);
    const float fast[4] = {2.0f, 2.5f, 2.25f, 1.0f};
    for (size_t i = 0; i < 4; ++i)
        SetSpeed(ps, i, fast[i]);
    bySpeed.Update(m_Data, ps, 0, 4, false);
    EXPECT_NEAR(0.0f, ps.currentSize[0][0], 1e-5f);
    EXPECT_NEAR(2.0f, ps.currentSize[0][1], 1e-5f);
    EXPECT_NEAR(1.0f, ps.currentSize[0][2], 1e-5f);
}

TEST_F(ArithmeticTest, RotationsAddSignedAngularSpeeds)
{
    ParticleArrays& ps = Particles({10.0f, 20.0f, 30.0f, 40.0f});
    ps.EnableRotationalSpeed();
    M().rotation.Update(m_Data, ps, 0, 4, simd::float4(0.1f), 0.0f);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(0.7853982f, std::fabs(ps.rotationalSpeed[2][i]), 1e-6f);
    for (size_t i = 0; i < 4; ++i)
        ps.rotationalSpeed[2][i] = 0.0f;
    M().rotation.Update(m_Data, ps, 0, 4, simd::float4(0.1f), 1.0f);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(-0.7853982f, ps.rotationalSpeed[2][i]);
    // By speed: a ramp times 2 over speeds 0 to 10.
    RotationBySpeedModule& bySpeed = M().rotationBySpeed;
    bySpeed.range = Vector2f(0, 10);
    bySpeed.curve.Reset(kCurveScaledCurve, 2.0f);
    const float speeds[4] = {5.0f, 20.0f, 0.0f, 4.0f};
    for (size_t i = 0; i < 4; ++i)
    {
        SetSpeed(ps, i, speeds[i]);
        ps.rotationalSpeed[2][i] = 0.0f;
    }
    bySpeed.Update(m_Data, ps, 0, 4, simd::float4(0.1f), 1.0f);
    EXPECT_NEAR(-1.0f, ps.rotationalSpeed[2][0], 1e-5f);
    EXPECT_NEAR(-2.0f, ps.rotationalSpeed[2][1], 1e-5f);
    EXPECT_NEAR(0.0f, ps.rotationalSpeed[2][2], 1e-5f);
    // A range of one speed: 0 at it, 1 from a quarter of a unit above.
    bySpeed.range = Vector2f(4, 4);
    bySpeed.curve.Reset(kCurveScaledCurve, 1.0f);
    const float near[4] = {4.0f, 4.25f, 4.125f, 9.0f};
    for (size_t i = 0; i < 4; ++i)
    {
        SetSpeed(ps, i, near[i]);
        ps.rotationalSpeed[2][i] = 0.0f;
    }
    bySpeed.Update(m_Data, ps, 0, 4, simd::float4(0.1f), 1.0f);
    EXPECT_NEAR(0.0f, ps.rotationalSpeed[2][0], 1e-5f);
    EXPECT_NEAR(-1.0f, ps.rotationalSpeed[2][1], 1e-5f);
    EXPECT_NEAR(-0.5f, ps.rotationalSpeed[2][2], 1e-4f);
}

TEST_F(ArithmeticTest, ClosedFormsIntegrateFromBirth)
{
    ParticleArrays& ps = Particles({50.0f, 0.0f, 100.0f, 25.0f});
    // Velocity x 2 for half of a 4 s life: 4 units.
    M().velocity.x.Reset(kCurveFixedValue, 2.0f);
    M().velocity.UpdateProcedural(m_Data, ps);
    EXPECT_NEAR(4.0f, ps.position[0][0], 1e-4f);
    EXPECT_EQ(0.0f, ps.position[0][1]);
    EXPECT_NEAR(2.0f, ps.moduleVelocity[0][0], 1e-6f);
    // A constant force c: c t L to the velocity, c (t L)^2 / 2 to the
    // position.
    for (size_t i = 0; i < 4; ++i)
        ps.position[1][i] = 0.0f;
    M().force.y.Reset(kCurveFixedValue, -3.0f);
    M().force.UpdateProcedural(m_Data, ps);
    EXPECT_NEAR(-6.0f, ps.velocity[1][0], 1e-4f);
    EXPECT_NEAR(-6.0f, ps.position[1][0], 1e-4f);
    EXPECT_EQ(0.0f, ps.velocity[1][1]);
    // A curve (the ramp times 3): the integrals of its fast form (x, whose
    // mode the axes share, in the curve mode too).
    M().force.x.Reset(kCurveScaledCurve, 0.0f);
    M().force.y.Reset(kCurveScaledCurve, 3.0f);
    for (size_t i = 0; i < 4; ++i)
        ps.velocity[1][i] = ps.position[1][i] = 0.0f;
    M().force.UpdateProcedural(m_Data, ps);
    // v = L * 3 t^2 / 2 at t 0.5; p = L^2 * 3 t^3 / 6.
    EXPECT_NEAR(4.0f * 3.0f * 0.125f, ps.velocity[1][0], 1e-3f);
    EXPECT_NEAR(16.0f * 0.5f * 0.125f, ps.position[1][0], 1e-3f);
    // Angles: a constant speed s adds s d t L.
    ps.EnableRotationalSpeed();
    M().rotation.curve.Reset(kCurveFixedValue, 1.0f);
    M().initial.randomizeRotationDirection = 1.0f;
    M().rotation.UpdateProcedural(m_Data, ps);
    EXPECT_NEAR(-2.0f, ps.rotation[2][0], 1e-4f);
}

TEST_F(ArithmeticTest, ClosedFormsFollowTheModeOfXLikeTheUpdate)
{
    // The three axes share the mode of x: with x in a constant mode, y in a
    // curve mode (the ramp) reads its own constants, in the update and in
    // the closed form alike.
    struct Case
    {
        int xMode;
        float yMin, yMax; // y: the ramp times yMax, minScalar yMin
        float rate;       // what the update gives y
    } cases[] = {
        {kCurveFixedValue, 0.0f, 2.0f, 2.0f},
        {kCurveRandomBetweenValues, 3.0f, 3.0f, 3.0f},
    };
    for (const Case& c : cases)
    {
        ParticleArrays& ps = Particles({50.0f}); // t 0.5 of a 4 s life
        VelocityModule& v = M().velocity;
        ForceModule& f = M().force;
        for (MinMaxCurve* x : {&v.x, &f.x})
        {
            x->Reset(c.xMode, 0.0f);
            x->minScalar = 0.0f;
        }
        for (MinMaxCurve* y : {&v.y, &f.y})
        {
            y->Reset(kCurveScaledCurve, c.yMax);
            y->minScalar = c.yMin;
            y->UpdateOptimized();
        }
        v.Update(m_Data, ps, 0, 4, simd::float4(0.1f));
        EXPECT_FLOAT_EQ(c.rate, ps.moduleVelocity[1][0]) << c.xMode;
        ps.moduleVelocity[1][0] = 0.0f;
        // 2 s at that rate.
        v.UpdateProcedural(m_Data, ps);
        EXPECT_NEAR(2.0f * c.rate, ps.position[1][0], 1e-4f) << c.xMode;
        ps.position[1][0] = 0.0f;
        // A force at that rate for 2 s: rate t L to the velocity and
        // rate (t L)^2 / 2 to the position.
        f.UpdateProcedural(m_Data, ps);
        EXPECT_NEAR(2.0f * c.rate, ps.velocity[1][0], 1e-4f) << c.xMode;
        EXPECT_NEAR(2.0f * c.rate, ps.position[1][0], 1e-4f) << c.xMode;
    }
}

TEST_F(ArithmeticTest, VelocityForceAndInheritedVelocityPerStep)
{
    ParticleArrays& ps = Particles({10.0f, 20.0f, 30.0f, 40.0f});
    VelocityModule& v = M().velocity;
    v.x.Reset(kCurveFixedValue, 2.0f);
    v.speedModifier.Reset(kCurveFixedValue, 2.0f);
    ps.EnableSpeedMultiplier();
    v.Update(m_Data, ps, 0, 4, simd::float4(0.1f));
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(2.0f, ps.moduleVelocity[0][i]);
        EXPECT_EQ(2.0f, ps.speedMultiplier[i]);
    }
    // A force changes the particles' own velocity by force times the step.
    ForceModule& f = M().force;
    f.y.Reset(kCurveFixedValue, -9.81f);
    f.Update(m_Data, ps, 0, 4, simd::float4(0.5f));
    EXPECT_FLOAT_EQ(-4.905f, ps.velocity[1][2]);
    EXPECT_EQ(0.0f, ps.velocity[0][2]);
    // Fresh fractions each update: one particle's force changes.
    f.randomizePerFrame = true;
    f.SeedRandom(7);
    f.y.Reset(kCurveRandomBetweenValues, 1.0f);
    f.y.minScalar = 0.0f;
    f.x.Reset(kCurveRandomBetweenValues, 1.0f);
    f.x.minScalar = 0.0f;
    f.z.Reset(kCurveRandomBetweenValues, 1.0f);
    float first[4];
    f.Update(m_Data, ps, 0, 4, simd::float4(1.0f));
    for (size_t i = 0; i < 4; ++i)
        first[i] = ps.velocity[0][i];
    f.Update(m_Data, ps, 0, 4, simd::float4(1.0f));
    EXPECT_NE(first[0], ps.velocity[0][0] - first[0]);
    EXPECT_NE(first[0], first[1]);
    // Current emitter velocity, halved, in a world-space system only.
    InheritVelocityModule& inherit = M().inheritVelocity;
    inherit.m_Mode = kInheritVelocityCurrent;
    inherit.m_Curve.Reset(kCurveFixedValue, 0.5f);
    m_System->GetState().emitterVelocity = Vector3f(2, 0, 4);
    for (size_t i = 0; i < 4; ++i)
        ps.moduleVelocity[2][i] = 0.0f;
    inherit.Update(m_Data, ps, 0, 4, simd::float4(0.1f));
    EXPECT_EQ(0.0f, ps.moduleVelocity[2][0]);
    m_System->GetSettings().moveWithTransform = kSimulationSpaceWorld;
    inherit.Update(m_Data, ps, 0, 4, simd::float4(0.1f));
    EXPECT_EQ(2.0f, ps.moduleVelocity[2][3]);
}

TEST_F(ArithmeticTest, TheModuleSpaceMatrix)
{
    ParticleRuntimeState& state = m_System->GetState();
    state.worldRotation = EulerToQuaternion(Vector3f(0, 1.5707964f, 0));
    state.emitterScale = Vector3f(2, 3, 4);
    Matrix3x3f m;
    CalculateModuleSpaceMatrix(true, false, state, m);
    EXPECT_NEAR(1.0f, m.Get(0, 2), 1e-5f);
    CalculateModuleSpaceMatrix(true, true, state, m);
    EXPECT_EQ(3.0f, m.Get(1, 1));
    CalculateModuleSpaceMatrix(false, false, state, m);
    EXPECT_EQ(1.0f, m.Get(1, 1));
    state.worldToSimulation.SetIdentity();
    CalculateModuleSpaceMatrix(false, true, state, m);
    EXPECT_EQ(4.0f, m.Get(2, 2));
}

TEST_F(ArithmeticTest, ColourBySpeedReadsTheGradientAtTheSpeed)
{
    ParticleArrays& ps = Particles({0.0f, 0.0f, 0.0f, 0.0f});
    ColorBySpeedModule& c = M().colorBySpeed;
    Gradient::ColorKey keys[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    Gradient::AlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    c.gradient.EnsureMaxGradient().SetColorKeys(keys, 2);
    c.gradient.EnsureMaxGradient().SetAlphaKeys(alphas, 2);
    const float speeds[4] = {0.0f, 1.5f, 5.0f, 2.25f};
    for (size_t i = 0; i < 4; ++i)
        SetSpeed(ps, i, speeds[i]);
    uint32_t colors[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    c.Update(ps, colors, 4);
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255).GetUInt32(), colors[0]);
    EXPECT_EQ(ColorRGBA32(0, 0, 255, 255).GetUInt32(), colors[1]);
    EXPECT_EQ(colors[1], colors[2]);
    // A range of one speed 2: clamp(2 s - 4, 0, 1) -> 0.5 at 2.25.
    c.range = Vector2f(2, 2);
    uint32_t single = 0xFFFFFFFFu;
    ParticleRecord r = ParticleColorRecord(ps, 3);
    c.UpdateSingle(r, single);
    const ColorRGBA32 half = ColorRGBA32::FromUInt32(single);
    EXPECT_NEAR(128, int(half.r), 1);
    EXPECT_NEAR(128, int(half.b), 1);
}

TEST_F(ArithmeticTest, CustomDataStreams)
{
    ParticleArrays& ps = Particles({50.0f, 0.0f, 0.0f, 0.0f});
    ps.EnableCustomData(0);
    ps.EnableCustomData(1);
    CustomDataModule& c = M().customData;
    c.modes[0] = kCustomDataVector;
    c.vectorComponentCounts[0] = 2;
    c.vectors[0][0].Reset(kCurveFixedValue, 3.0f);
    c.vectors[0][1].Reset(kCurveScaledCurve, 1.0f);
    c.vectors[0][2].Reset(kCurveFixedValue, 9.0f);
    c.modes[1] = kCustomDataColor;
    c.colors[1].maxColor = ColorRGBAf(2.0f, 0.5f, 0.0f, 1.0f);
    c.Update(m_Data, ps, 0, 4, simd::float4(0.1f));
    EXPECT_EQ(3.0f, ps.customData[0][0][0]);
    EXPECT_NEAR(0.5f, ps.customData[0][1][0], 1e-6f);
    EXPECT_EQ(0.0f, ps.customData[0][2][0]);
    const float colour[4] = {2.0f, 0.5f, 0.0f, 1.0f};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(colour[k], ps.customData[1][k][1]);
}

TEST_F(ArithmeticTest, CustomDataColourForms)
{
    // Stream 1's colour from each gradient mode: red to blue over the age
    // (blended, or stepped), a flat green, two colours; r is the particle's
    // lifelong value of the stream.
    ParticleArrays& ps = Particles({50.0f, 0.0f, 100.0f, 25.0f});
    ps.EnableCustomData(1);
    CustomDataModule& c = M().customData;
    c.modes[1] = kCustomDataColor;
    const Gradient::ColorKey ramp[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    const Gradient::ColorKey green[2] = {{ColorRGBAf(0, 1, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 1.0f}};
    const float r = ParticleRandom::Value(ps.randomSeed[0], 1940387769u);
    struct Case
    {
        int mode;
        float expected[4];
    } cases[] = {
        {kColorGradient, {0.5f, 0.0f, 0.5f, 1.0f}},
        {kColorRandomGradientSample, {1.0f - r, 0.0f, r, 1.0f}},
        {kColorRandomBetweenColors, {2.0f * r, 4.0f * r, 0.0f, r}},
        {kColorRandomBetweenGradients, {0.5f * r, 1.0f - r, 0.5f * r, 1.0f}},
    };
    for (const Case& k : cases)
    {
        MinMaxGradient& g = c.colors[1];
        g.Reset(k.mode);
        g.minColor = ColorRGBAf(0, 0, 0, 0);
        g.maxColor = ColorRGBAf(2, 4, 0, 1);
        if (k.mode != kColorRandomBetweenColors)
            g.EnsureMaxGradient().SetColorKeys(ramp, 2);
        if (k.mode == kColorRandomBetweenGradients)
            g.EnsureMinGradient().SetColorKeys(green, 2);
        c.Update(m_Data, ps, 0, 4, simd::float4(0.1f));
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_NEAR(k.expected[ch], ps.customData[1][ch][0], 1e-3f) << k.mode << " " << ch;
    }
    // A stepped gradient takes a key's colour, never a blend of two.
    c.colors[1].Reset(kColorGradient);
    c.colors[1].EnsureMaxGradient().SetColorKeys(ramp, 2);
    c.colors[1].EnsureMaxGradient().SetMode(Gradient::kGradientModeFixed);
    c.Update(m_Data, ps, 0, 4, simd::float4(0.1f));
    EXPECT_TRUE(ps.customData[1][0][0] == 0.0f || ps.customData[1][0][0] == 1.0f) << ps.customData[1][0][0];
    EXPECT_EQ(1.0f, ps.customData[1][0][0] + ps.customData[1][2][0]);
}

TEST_F(ArithmeticTest, WindZonesPushTheParticles)
{
    WindZoneList* list = GetWindZoneList();
    ASSERT_NE(nullptr, list);
    GameObject* go = CreateGameObjectWithComponents("wind", {"Transform"});
    WindZone zone;
    zone.gameObject = go;
    zone.mode = kWindZoneDirectional;
    zone.windMain = 2.0f;
    zone.windPulseMagnitude = 0.0f;
    list->PushBack(zone);
    m_System->GetSettings().moveWithTransform = kSimulationSpaceWorld;
    ParticleArrays& ps = Particles({0.0f, 0.0f, 0.0f, 0.0f});
    ExternalForcesModule& wind = M().externalForces;
    wind.Prepare(m_Data);
    wind.Update(m_Data, ps, 0, 4, simd::float4(0.5f));
    EXPECT_FLOAT_EQ(1.0f, ps.velocity[2][0]);
    // Spherical, radius 10: 0.75 toward the centre at 5 units; nothing at
    // the centre or beyond the radius.
    zone.mode = kWindZoneSpherical;
    zone.radius = 10.0f;
    zone.windMain = 1.0f;
    m_System->GetState().boundsMin = Vector3f(-20, -20, -20);
    m_System->GetState().boundsMax = Vector3f(20, 20, 20);
    const float xs[4] = {5.0f, 0.0f, 10.0f, 12.0f};
    for (size_t i = 0; i < 4; ++i)
    {
        ps.position[0][i] = xs[i];
        for (int c = 0; c < 3; ++c)
            ps.velocity[c][i] = 0.0f;
    }
    wind.Prepare(m_Data);
    wind.Update(m_Data, ps, 0, 4, simd::float4(1.0f));
    EXPECT_NEAR(-0.75f, ps.velocity[0][0], 1e-5f);
    EXPECT_EQ(0.0f, ps.velocity[0][1]);
    EXPECT_EQ(0.0f, ps.velocity[0][2]);
    EXPECT_EQ(0.0f, ps.velocity[0][3]);
    // A zone that cannot reach the bounds is skipped, as is an unknown kind.
    m_System->GetState().boundsMin = Vector3f(100, 100, 100);
    m_System->GetState().boundsMax = Vector3f(101, 101, 101);
    wind.Update(m_Data, ps, 0, 4, simd::float4(1.0f));
    EXPECT_NEAR(-0.75f, ps.velocity[0][0], 1e-5f);
    zone.mode = 2;
    wind.Prepare(m_Data);
    wind.Update(m_Data, ps, 0, 4, simd::float4(1.0f));
    EXPECT_NEAR(-0.75f, ps.velocity[0][0], 1e-5f);
    m_Data.Release();
    list->Remove(zone);
    EXPECT_FLOAT_EQ(3.0f * (1.0f + 0.5f * 0.999f), WindZonePulse(3.0f, 0.5f, 0.0f, 12.0f));
}
