// The main module on particle arrays: start values of new particles, the
// draws they take, inherited overrides, and gravity on live particles.

#include "tests/ParticleSystem/ParticleTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace initial_module_tests
{

namespace
{
// Checks the start values, random draws and gravity of the initial module by running it directly
// on a system's particle arrays, without playing the system. Tests set the module's curves first
// and then call Born, which writes the new particles in place. Born returns the system's own
// arrays, so a later call on the same system overwrites what an earlier reference shows. Gravity
// tests go on to call Update on those newborn particles with their own update data and step.
class InitialModuleTest : public ParticleTest
{
protected:
    // n new particles from index 0 of the system's arrays.
    ParticleArrays& Born(ParticleSystem& s, size_t n, const Matrix4x4f& m = Matrix4x4f(Matrix4x4f::kIdentity))
    {
        ParticleArrays& ps = s.GetParticles();
        ps.Reserve(32);
        // The count is rounded up to a multiple of four, so 1 becomes 4 and 5 becomes 8, while
        // start values are requested only for the first n.
        ps.Resize((n + 3) & ~size_t(3));
        ParticleSystemUpdateData data;
        data.Init(s);
        s.GetModules().initial.WriteStartValues(data, ps, m, 0, n, 0.0f);
        return ps;
    }
};

// Packing through ColorRGBA32 keeps the expected values in its own channel order.
uint32_t Packed(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return ColorRGBA32(r, g, b, a).GetUInt32(); }
} // namespace

TEST_F(InitialModuleTest, NewParticlesStartAtTheEmissionOrigin)
{
    ParticleSystem& s = MakeSystem();
    InitialModule& m = s.GetModules().initial;
    m.startLifetime.Reset(kCurveFixedValue, 0.0f); // below the transfer's clamp
    m.startSize.Reset(kCurveFixedValue, -2.0f);
    ParticleArrays& ps = Born(s, 4);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(0.0f, ps.position[0][i]);
        EXPECT_LT(Magnitude(Vector3f(0, 0, 1) - Vector3f(ps.velocity[0][i], ps.velocity[1][i], ps.velocity[2][i])), 1e-6f);
        // A lifetime of 0 is raised to 0.00001 s before it is inverted, so the inverse stays
        // finite at about 100000.
        EXPECT_NEAR(100000.0f, ps.invStartLifetime[i], 1.0f);
        // The negative start size ends up as 0 rather than as a mirrored particle.
        EXPECT_EQ(0.0f, ps.size[0][i]);
        EXPECT_EQ(0.0f, ps.agePercent[i]);
    }
    // A moved and turned emitter: its origin and unit z axis.
    Matrix4x4f m2;
    // A quarter turn about y carries the z axis onto x. The scale of 2 must not lengthen the
    // velocity, which is still expected to be 1.
    m2.SetTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0, 1.5707964f, 0)), Vector3f(2, 2, 2));
    ParticleArrays& moved = Born(s, 1, m2);
    EXPECT_NEAR(1.0f, moved.position[0][0], 1e-6f);
    EXPECT_NEAR(3.0f, moved.position[2][0], 1e-6f);
    EXPECT_NEAR(1.0f, moved.velocity[0][0], 1e-5f);
    EXPECT_NEAR(0.0f, moved.velocity[2][0], 1e-5f);

    // A script's emission draws what it does not give by the same rules.
    s.ClearParticles();
    // Clearing first makes the count exactly the four emitted here, and the default parameters
    // leave size and lifetime to the module's curves.
    s.EmitWithParams(EmitParams(), 4);
    ASSERT_EQ(4u, s.GetParticleCount());
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(0.0f, s.GetParticles().size[0][i]);
        EXPECT_NEAR(100000.0f, s.GetParticles().invStartLifetime[i], 1.0f);
    }
}

TEST_F(InitialModuleTest, EachGroupTakesItsDrawsInOrder)
{
    ParticleSystem& s = MakeSystem();
    InitialModule& m = s.GetModules().initial;
    m.SeedRandom(99);
    // A twin generator with the same seed is stepped by hand; equal states afterwards prove the
    // number of draws, whatever they were used for.
    ModuleRandom4 expected;
    expected.Seed(99);
    Born(s, 4);
    // Seed, lifetime, size, rotation, colour.
    for (int i = 0; i < 5; ++i)
        expected.state.Next();
    EXPECT_EQ(expected.state.w[0], m.random.state.w[0]);
    EXPECT_EQ(expected.state.w[3], m.random.state.w[3]);
    // Three sizes and three rotations drawn separately: four more.
    m.size3D = m.rotation3D = true;
    s.GetParticles().Enable3DSize();
    s.GetParticles().Enable3DRotation();
    Born(s, 4);
    // The twin is not reseeded, so it continues from the first five steps: 5 + 2 extra sizes + 2
    // extra rotations = 9 more, 14 in total.
    for (int i = 0; i < 9; ++i)
        expected.state.Next();
    EXPECT_EQ(expected.state.w[1], m.random.state.w[1]);
}

TEST_F(InitialModuleTest, SignsOverridesAndColourFactors)
{
    ParticleSystem& s = MakeSystem();
    InitialModule& m = s.GetModules().initial;
    m.startRotation.Reset(kCurveFixedValue, 1.0f);
    m.randomizeRotationDirection = 1.0f;
    m.startColor.maxColor = ColorRGBAf(1.0f, 100.0f / 255.0f, 0.0f, 1.0f);
    InheritedValues in;
    in.color = Packed(128, 128, 255, 255);
    in.sizeFactor = Vector3f(3, 3, 3);
    in.rotationOffset = Vector3f(0, 0, 0.5f);
    in.lifetimeFactor = 2.0f;
    m.SetInheritedValues(in);
    ParticleArrays& ps = Born(s, 8);
    for (size_t i = 0; i < 8; ++i)
    {
        // The inherited offset is added before the sign is flipped: -(1 + 0.5) = -1.5. Flipping
        // first would give -0.5.
        EXPECT_FLOAT_EQ(-1.5f, ps.rotation[2][i]);
        EXPECT_FLOAT_EQ(3.0f, ps.size[0][i]);
        // The factor of 2 doubles a start lifetime of 5 s to 10 s, whose inverse is 0.1.
        EXPECT_FLOAT_EQ(0.1f, ps.invStartLifetime[i]);
        // Colours multiply per channel as fractions of 255: green is 100 * 128 / 255 = 50.2,
        // stored as 50.
        EXPECT_EQ(Packed(128, 50, 0, 255), ps.color[i]);
    }
    // Without this reset the second batch would still carry the inherited colour, size, rotation
    // and lifetime.
    m.ResetInheritedValues();
    m.randomizeRotationDirection = 0.0f;
    ParticleArrays& plain = Born(s, 4);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(1.0f, plain.rotation[2][i]);
        EXPECT_EQ(Packed(255, 100, 0, 255), plain.color[i]);
    }
}

TEST_F(InitialModuleTest, GravityWithoutPhysicsUsesTheDefaultOnce)
{
    ParticleSystem& a = MakeSystem("a");
    ParticleSystem& b = MakeSystem("b");
    // Emptied once before the loop, so the count below covers both systems together.
    LogCapture::Clear();
    for (ParticleSystem* s : {&a, &b})
    {
        s->GetModules().initial.gravityModifier.Reset(kCurveFixedValue, 1.0f);
        s->GetSettings().moveWithTransform = kSimulationSpaceWorld;
        ParticleArrays& ps = Born(*s, 4);
        ParticleSystemUpdateData data;
        data.Init(*s);
        s->GetModules().initial.Update(data, ps, 0, 4, simd::float4(0.5f));
        // Half a second of default gravity: -9.81 * 0.5 = -4.905, added to a y velocity of 0.
        EXPECT_FLOAT_EQ(-4.905f, ps.velocity[1][0]);
        EXPECT_FLOAT_EQ(1.0f, ps.velocity[2][3]);
    }
    // Two systems used gravity, yet one message is expected. The text must match to the character,
    // including the double space after "value".
    EXPECT_EQ(1, LogCapture::CountExactly("The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default "
                                          "value  of 9.81m/sec/sec for gravity. Disable stripping in Player Settings to fix this."));
}

TEST_F(InitialModuleTest, GravityMultipliersOfTwoConstantsAreLifelong)
{
    ParticleSystem& s = MakeSystem();
    InitialModule& m = s.GetModules().initial;
    s.GetSettings().moveWithTransform = kSimulationSpaceWorld;
    m.gravityModifier.Reset(kCurveRandomBetweenValues, 2.0f);
    m.gravityModifier.minScalar = 0.0f;
    ParticleArrays& ps = Born(s, 8);
    ParticleSystemUpdateData data;
    data.Init(s);
    float first[8];
    m.Update(data, ps, 0, 8, simd::float4(0.1f));
    for (size_t i = 0; i < 8; ++i)
        first[i] = ps.velocity[1][i];
    m.Update(data, ps, 0, 8, simd::float4(0.1f));
    for (size_t i = 0; i < 8; ++i)
    {
        // Equal steps add equal amounts only if a particle keeps its multiplier between updates,
        // so the second update exactly doubles the first velocity.
        EXPECT_FLOAT_EQ(2.0f * first[i], ps.velocity[1][i]);
        EXPECT_LE(first[i], 0.0f);
        // The largest multiplier bounds the fall: 9.81 * 2 * 0.1 = 1.962.
        EXPECT_GE(first[i], -1.962f - 1e-5f);
    }
    // Neighbouring particles differ, so the multiplier is drawn per particle and not once per
    // update.
    EXPECT_NE(first[0], first[1]);
    // A scalar of 0 turns gravity off whatever the other constant says.
    m.gravityModifier.Reset(kCurveRandomBetweenValues, 0.0f);
    m.gravityModifier.minScalar = 2.0f;
    EXPECT_EQ(Vector3f(0, 0, 0), m.GetGravity());
    const float before = ps.velocity[1][0];
    // A leftover module velocity is planted to show that Update clears it even when gravity is off
    // and the particle's own velocity stays unchanged.
    ps.moduleVelocity[0][0] = 7.0f;
    m.Update(data, ps, 0, 8, simd::float4(0.1f));
    EXPECT_EQ(before, ps.velocity[1][0]);
    EXPECT_EQ(0.0f, ps.moduleVelocity[0][0]);
}

}  // namespace initial_module_tests
